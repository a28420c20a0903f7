// Starts the interop server, runs both npm clients against it, and stops it.
// Usage: node run.mjs SERVER_PROGRAM
import {checkGraphqlWs, checkSubscriptionsTransportWs} from './clients.mjs';
import {runChecks, startServer} from './interop_harness.mjs';

const program = process.argv[2];
if (!program) {
  console.error('usage: node run.mjs SERVER_PROGRAM');
  process.exit(2);
}
const {server, port} = await startServer(program, [], 10000);
const base = `http://127.0.0.1:${port}`;
await runChecks(server, [
  ['graphql-ws', () => checkGraphqlWs(base)],
  ['subscriptions-transport-ws', () => checkSubscriptionsTransportWs(base)],
]);
