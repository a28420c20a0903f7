// Starts kuv over a seeded database, runs the npm clients against it, and stops it.
// Usage: node run.mjs SEEDED_SERVER_PROGRAM SCHEMA_FILE
import {spawn} from 'node:child_process';
import {createInterface} from 'node:readline';

import {checkApolloPersistedQueries, checkGraphqlWs, checkPrintedSchema, checkSubscriptionsTransportWs} from './clients.mjs';

const [program, schemaPath] = process.argv.slice(2);
if (!program || !schemaPath) {
  console.error('usage: node run.mjs SEEDED_SERVER_PROGRAM SCHEMA_FILE');
  process.exit(2);
}
const server = spawn(program, [], {stdio: ['pipe', 'pipe', 'inherit']});
const port = await new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error('the server did not start')), 20000);
  server.on('exit', (code) => reject(new Error(`the server exited with ${code}`)));
  createInterface({input: server.stdout}).on('line', (line) => {
    const match = /^listening on (\d+)$/.exec(line);
    if (match) {
      clearTimeout(timer);
      resolve(Number(match[1]));
    }
  });
});
const base = `http://127.0.0.1:${port}`;

const checks = [
  ['graphql-ws', () => checkGraphqlWs(base)],
  ['subscriptions-transport-ws', () => checkSubscriptionsTransportWs(base)],
  ['@apollo/client persisted queries', () => checkApolloPersistedQueries(base)],
  ['graphql client schema', () => checkPrintedSchema(base, schemaPath)],
];
let failed = 0;
for (const [name, check] of checks) {
  try {
    await check();
    console.log(`ok: ${name}`);
  } catch (error) {
    console.error(`FAILED: ${name}: ${error.stack ?? error}`);
    failed++;
  }
}
server.removeAllListeners('exit');
const exited = new Promise((resolve) => server.on('exit', resolve));
server.stdin.end();
await exited;
console.log(`${checks.length - failed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
