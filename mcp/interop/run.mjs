// The official MCP TypeScript SDK against the agent endpoint, over its SSE client transport with the
// bearer token on the stream and on every post. Usage: node run.mjs <interop_server> [its arguments]
// The server prints "port token userId", and "graphql" last when the task is to be made over GraphQL.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { SSEClientTransport } from '@modelcontextprotocol/sdk/client/sse.js';
import { ResultSchema } from '@modelcontextprotocol/sdk/types.js';

const server = spawn(process.argv[2], process.argv.slice(3), { stdio: ['pipe', 'pipe', 'inherit'] });
const [port, token, userId, via] = await new Promise((resolve, reject) => {
  createInterface({ input: server.stdout }).once('line', (line) => resolve(line.trim().split(' ')));
  server.once('exit', (code) => reject(new Error(`server exited with ${code}`)));
});

function text(result) {
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  return result.content[0].text;
}

const steps = [];
async function step(name, body) {
  await body();
  steps.push(name);
}

let failed = false;
const client = new Client({ name: 'KUV Agent', version: '1.0.0' }, { capabilities: { roots: {} } });
try {
  const transport = new SSEClientTransport(new URL(`http://127.0.0.1:${port}/mcp`), {
    requestInit: { headers: { Authorization: `Bearer ${token}` } },
  });
  const notifications = [];
  let notified = () => {};
  client.fallbackNotificationHandler = async (notification) => {
    notifications.push(notification);
    notified();
  };

  await step('connect and initialize', async () => {
    await client.connect(transport);
    assert.deepEqual(client.getServerVersion(), { name: 'KUV MCP Server', version: '1.0.0' });
    const capabilities = client.getServerCapabilities();
    assert.deepEqual(capabilities.tools, {});
    assert.deepEqual(capabilities.resources, { subscribe: true });
    assert.match(client.getInstructions(), /^Use the introspect tool/);
  });

  await step('list the tools', async () => {
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name), ['introspect', 'query', 'mutate']);
    assert.deepEqual(tools[1].inputSchema.required, ['query']);
  });

  await step('call introspect', async () => {
    const result = await client.callTool({ name: 'introspect', arguments: { typeName: 'Task' } });
    assert.match(text(result), /^Type: Task \(Object\)\n/);
  });

  await step('call query', async () => {
    const result = await client.callTool({ name: 'query', arguments: { query: '{ users { id email } }' } });
    assert.equal(result.isError, undefined);
    const users = JSON.parse(text(result)).users;
    assert.ok(users.some((u) => u.id === userId && u.email === 'agent@example.com'));
  });

  await step('call query without its argument', async () => {
    const result = await client.callTool({ name: 'query', arguments: {} });
    assert.equal(result.isError, true);
    assert.equal(text(result), "Missing required 'query' parameter");
  });

  await step('call mutate', async () => {
    const result = await client.callTool({
      name: 'mutate',
      arguments: {
        mutation: 'mutation($in: NewTaskStatus!) { createTaskStatus(input: $in) { id } }',
        variables: { in: { code: 'todo', label: 'To do' } },
      },
    });
    assert.equal(result.isError, undefined, text(result));
    assert.equal(JSON.parse(text(result)).createTaskStatus.code, 'todo');
  });

  await step('list the resources', async () => {
    const { resources } = await client.listResources();
    assert.deepEqual(resources.map((r) => r.uri), [
      'graphql://subscription/taskCreated',
      'graphql://subscription/taskUpdated',
      'graphql://subscription/taskDeleted',
      'graphql://subscription/messageAdded',
    ]);
  });

  const uri = 'graphql://subscription/taskCreated';
  await step('subscribe', async () => {
    // The answer carries "subscribed" and "uri"; the SDK's own subscribe call expects an empty result
    // and refuses it, so the request goes through the generic call with a lenient result schema.
    const refused = await client.subscribeResource({ uri }).then(() => false, () => true);
    console.log(`the SDK's subscribeResource ${refused ? 'refuses' : 'accepts'} the subscribe answer`);
    const answer = await client.request({ method: 'resources/subscribe', params: { uri } }, ResultSchema);
    assert.equal(answer.subscribed, true);
    assert.equal(answer.uri, uri);
  });

  await step('create a task for this user and receive its notification', async () => {
    const arrived = new Promise((resolve, reject) => {
      notified = () => resolve();
      setTimeout(() => reject(new Error('no notification within 10 s')), 10_000);
    });
    const mutation = 'mutation($in: NewTask!) { createTask(input: $in) { id } }';
    const variables = {
      in: { title: 'interop', content: 'from the SDK', createdById: userId, assigneeId: userId, priority: 'high' },
    };
    if (via === 'graphql') {
      const res = await fetch(`http://127.0.0.1:${port}/query`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
        body: JSON.stringify({ query: mutation, variables }),
      });
      const body = await res.json();
      assert.ok(body.data && body.data.createTask.id, JSON.stringify(body));
    } else {
      const result = await client.callTool({ name: 'mutate', arguments: { mutation, variables } });
      assert.equal(result.isError, undefined, text(result));
    }
    await arrived;
    const notification = notifications.find((n) => n.method === 'notifications/resources/updated');
    assert.ok(notification, JSON.stringify(notifications));
    assert.equal(notification.params.uri, uri);
    assert.equal(notification.params.contents.uri, uri);
    assert.equal(notification.params.contents.mimeType, 'application/json');
    const task = JSON.parse(notification.params.contents.text);
    assert.equal(task.title, 'interop');
    assert.equal(task.assigneeId, userId);
  });
} catch (error) {
  failed = true;
  console.error(`after ${JSON.stringify(steps)}:`, error);
} finally {
  await client.close().catch(() => {});
  server.stdin.end();
}
if (!failed) console.log(`MCP SDK interop: ${steps.length} steps passed`);
process.exit(failed ? 1 : 0);
