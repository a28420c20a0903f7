// Starts the interop server, runs both npm clients against it, and stops it.
// Usage: node run.mjs SERVER_PROGRAM
import {spawn} from 'node:child_process';
import {createInterface} from 'node:readline';

import {checkGraphqlWs, checkSubscriptionsTransportWs} from './clients.mjs';

const program = process.argv[2];
if (!program) {
  console.error('usage: node run.mjs SERVER_PROGRAM');
  process.exit(2);
}
const server = spawn(program, [], {stdio: ['pipe', 'pipe', 'inherit']});
const port = await new Promise((resolve, reject) => {
  const timer = setTimeout(() => reject(new Error('the server did not start')), 10000);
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

let passed = 0;
let failed = 0;
for (const [name, check] of [['graphql-ws', checkGraphqlWs], ['subscriptions-transport-ws', checkSubscriptionsTransportWs]]) {
  try {
    await check(base);
    console.log(`ok: ${name}`);
    passed++;
  } catch (error) {
    console.error(`FAILED: ${name}: ${error.stack ?? error}`);
    failed++;
  }
}
server.removeAllListeners('exit');
const exited = new Promise((resolve) => server.on('exit', resolve));
server.stdin.end();
await exited;
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
