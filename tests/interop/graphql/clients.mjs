// Real GraphQL clients against kuv's /query over a seeded database (see tests/e2e/graphql_fixture.hpp):
// graphql-ws (graphql-transport-ws), subscriptions-transport-ws (graphql-ws), Apollo Client with its
// persisted-queries link, and the graphql package's client schema.
import assert from 'node:assert/strict';
import {createHash} from 'node:crypto';
import {readFile} from 'node:fs/promises';

import {ApolloClient, HttpLink, InMemoryCache, gql} from '@apollo/client/core/index.js';
import {createPersistedQueryLink} from '@apollo/client/link/persisted-queries/index.js';
import {buildClientSchema, getIntrospectionQuery, printSchema} from 'graphql';
import {createClient} from 'graphql-ws';
import subscriptionsTransportWs from 'subscriptions-transport-ws';
import WebSocket from 'ws';

const {SubscriptionClient} = subscriptionsTransportWs;

async function post(base, query, token = '', variables = undefined) {
  const headers = {'Content-Type': 'application/json'};
  if (token) headers.Authorization = `Bearer ${token}`;
  const response = await fetch(base + '/query', {method: 'POST', headers, body: JSON.stringify({query, variables})});
  const body = await response.json();
  assert.equal(response.status, 200, JSON.stringify(body));
  assert.equal(body.errors, undefined, JSON.stringify(body));
  return body.data;
}

async function login(base, email) {
  const data = await post(base, 'mutation ($e: String!) { login(email: $e, password: "secret") { token } }', '', {e: email});
  return data.login.token;
}

const createTask = (base, admin, title) =>
  post(base, 'mutation ($t: String!) { createTask(input: {title: $t, content: "c", createdById: 1, assigneeId: 2, priority: "p"}) { id } }',
       admin, {t: title});
const createMessage = (base, admin, content) =>
  post(base, 'mutation ($c: String!) { createMessage(input: {content: $c, receivers: [2]}) { id } }', admin, {c: content});

// Collects what a subscription's sink or observer receives.
function recorder() {
  const r = {values: [], waiters: []};
  r.push = (item) => {
    r.values.push(item);
    for (const w of r.waiters.splice(0)) w();
  };
  // Resolves with whether done() held within ms; it is asked again as each item arrives.
  r.until = (done, ms) =>
    new Promise((resolve) => {
      const timer = setTimeout(() => resolve(false), ms);
      const check = () => {
        if (done()) {
          clearTimeout(timer);
          resolve(true);
        } else {
          r.waiters.push(check);
        }
      };
      check();
    });
  // Resolves with whether n items arrived within ms.
  r.within = (n, ms) => r.until(() => r.values.length >= n, ms);
  r.sink = {
    next: (value) => r.push({next: value}),
    error: (error) => r.push({error}),
    complete: () => r.push('complete'),
  };
  return r;
}

// The server starts a subscription on its own time, so events published before that are not its own:
// publish until one arrives. A second event could follow a late first one, so each attempt waits well
// beyond a delivery's time.
async function publishUntilReceived(r, publish) {
  for (let attempt = 0; attempt < 20; attempt++) {
    await publish();
    if (await r.within(1, 1000)) return;
  }
  assert.fail(`no event arrived: ${JSON.stringify(r.values)}`);
}

const taskSubscription = 'subscription { taskCreated { title assignee { email } } }';
const messageSubscription = 'subscription { messageAdded { content sender { email } } }';

export async function checkGraphqlWs(base) {
  const admin = await login(base, 'admin@example.com');
  const bob = await login(base, 'bob@example.com');
  const client = createClient({
    url: base.replace('http', 'ws') + '/query',
    webSocketImpl: WebSocket,
    connectionParams: {Authorization: bob},
    retryAttempts: 0,
  });
  try {
    const tasks = recorder();
    const messages = recorder();
    const stopTasks = client.subscribe({query: taskSubscription}, tasks.sink);
    const stopMessages = client.subscribe({query: messageSubscription}, messages.sink);
    await publishUntilReceived(tasks, () => createTask(base, admin, 'from graphql-ws'));
    await publishUntilReceived(messages, () => createMessage(base, admin, 'from graphql-ws'));
    assert.deepEqual(tasks.values[0],
                     {next: {data: {taskCreated: {title: 'from graphql-ws', assignee: {email: 'bob@example.com'}}}}});
    assert.deepEqual(messages.values[0],
                     {next: {data: {messageAdded: {content: 'from graphql-ws', sender: {email: 'admin@example.com'}}}}});
    // Stopping sends "complete" and completes the sink.
    stopTasks();
    stopMessages();
    assert.ok(await tasks.within(2, 10000) && await messages.within(2, 10000));
    assert.deepEqual(tasks.values.slice(1), ['complete']);
    assert.deepEqual(messages.values.slice(1), ['complete']);
  } finally {
    await client.dispose();
  }
}

export async function checkSubscriptionsTransportWs(base) {
  const admin = await login(base, 'admin@example.com');
  const bob = await login(base, 'bob@example.com');
  // This client drops an operation as it sends "stop" and ignores what arrives for it later, so the
  // server's answer to the stop is seen on the socket.
  const sent = [];
  const received = recorder();
  class RecordingWebSocket extends WebSocket {
    constructor(...args) {
      super(...args);
      this.on('message', (data) => received.push(JSON.parse(data)));
    }
    send(data, ...rest) {
      sent.push(JSON.parse(data));
      super.send(data, ...rest);
    }
  }
  const client = new SubscriptionClient(
      base.replace('http', 'ws') + '/query', {connectionParams: {Authorization: bob}, reconnect: false},
      RecordingWebSocket);
  try {
    const tasks = recorder();
    const messages = recorder();
    const taskStream = client.request({query: taskSubscription}).subscribe(tasks.sink);
    const messageStream = client.request({query: messageSubscription}).subscribe(messages.sink);
    await publishUntilReceived(tasks, () => createTask(base, admin, 'from subscriptions-transport-ws'));
    await publishUntilReceived(messages, () => createMessage(base, admin, 'from subscriptions-transport-ws'));
    assert.deepEqual(tasks.values[0], {
      next: {data: {taskCreated: {title: 'from subscriptions-transport-ws', assignee: {email: 'bob@example.com'}}}},
    });
    assert.deepEqual(messages.values[0], {
      next: {data: {messageAdded: {content: 'from subscriptions-transport-ws', sender: {email: 'admin@example.com'}}}},
    });
    // Stopping sends "stop"; the server completes each stopped operation once, and it takes no more events.
    const idOf = (query) => sent.find((m) => m.type === 'start' && m.payload.query === query).id;
    const ids = [idOf(taskSubscription), idOf(messageSubscription)];
    const typesFor = (id) => received.values.filter((m) => m.id === id).map((m) => m.type);
    taskStream.unsubscribe();
    messageStream.unsubscribe();
    assert.deepEqual(sent.filter((m) => m.type === 'stop').map((m) => m.id), ids);
    assert.ok(await received.until(() => ids.every((id) => typesFor(id).includes('complete')), 10000),
              JSON.stringify(received.values));
    await createTask(base, admin, 'after stop');
    const answer = recorder();
    client.request({query: '{ __typename }'}).subscribe(answer.sink);
    assert.ok(await answer.within(2, 10000), JSON.stringify(answer.values));
    assert.deepEqual(answer.values, [{next: {data: {__typename: 'Query'}}}, 'complete']);
    assert.equal(tasks.values.length, 1, JSON.stringify(tasks.values));
    // Each stopped operation got its events, then one complete and nothing after it.
    for (const id of ids) {
      const types = typesFor(id);
      assert.deepEqual(types, [...types.slice(0, -1).map(() => 'data'), 'complete'], JSON.stringify(received.values));
    }
  } finally {
    client.close();
  }
}

export async function checkApolloPersistedQueries(base) {
  const admin = await login(base, 'admin@example.com');
  const bodies = [];
  const recordingFetch = (uri, options) => {
    bodies.push(JSON.parse(options.body));
    return fetch(uri, options);
  };
  const sha256 = (text) => createHash('sha256').update(text).digest('hex');
  const link = createPersistedQueryLink({sha256}).concat(
      new HttpLink({uri: base + '/query', fetch: recordingFetch, headers: {authorization: `Bearer ${admin}`}}));
  const client = new ApolloClient({link, cache: new InMemoryCache()});
  const query = gql`query Statuses { taskStatuses { code label } }`;

  const first = await client.query({query, fetchPolicy: 'network-only'});
  assert.deepEqual(first.data.taskStatuses.map((s) => s.code), ['open']);
  // By hash first; the server does not know it and asks for the text, which the second request carries.
  assert.equal(bodies.length, 2, JSON.stringify(bodies));
  assert.equal(bodies[0].query, undefined, JSON.stringify(bodies[0]));
  assert.equal(bodies[0].extensions.persistedQuery.version, 1);
  assert.equal(typeof bodies[1].query, 'string');
  assert.equal(bodies[1].extensions.persistedQuery.sha256Hash, sha256(bodies[1].query));
  assert.equal(bodies[0].extensions.persistedQuery.sha256Hash, bodies[1].extensions.persistedQuery.sha256Hash);

  // Now the hash alone is enough.
  const second = await client.query({query, fetchPolicy: 'network-only'});
  assert.deepEqual(second.data.taskStatuses.map((s) => s.label), ['Open']);
  assert.equal(bodies.length, 3, JSON.stringify(bodies));
  assert.equal(bodies[2].query, undefined);
  client.stop();
}

// What is compared: the client schema that graphql builds from the server's introspection answer, printed by
// printSchema, against graph/schema.graphqls. Both sides drop blank lines and trailing blanks; the file also
// drops its "#" comment lines (they carry no meaning and introspection cannot show them); the printed side
// drops the definition of the built-in @defer directive, which the server declares and graphql 16 does not
// count among its own. Everything else must be equal line by line: types in order, fields in order with
// their types, no descriptions.
export async function checkPrintedSchema(base, schemaPath) {
  const data = await post(base, getIntrospectionQuery());
  const printed = printSchema(buildClientSchema(data));
  const withoutDefer = printed.replace(/(?:"""[\s\S]*?"""\n)?directive @defer\([^)]*\) on [A-Z_| ]+\n/, '');
  const lines = (text) => text.split('\n').map((l) => l.trimEnd()).filter((l) => l !== '');
  const file = lines(await readFile(schemaPath, 'utf8')).filter((l) => !l.trimStart().startsWith('#'));
  assert.deepEqual(lines(withoutDefer), file);
}
