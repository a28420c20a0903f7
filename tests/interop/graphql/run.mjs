// Starts kuv over a seeded database, runs the npm clients against it, and stops it.
// Usage: node run.mjs SEEDED_SERVER_PROGRAM SCHEMA_FILE
import {checkApolloPersistedQueries, checkGraphqlWs, checkPrintedSchema, checkSubscriptionsTransportWs} from './clients.mjs';
import {runChecks, startServer} from './interop_harness.mjs';

const [program, schemaPath] = process.argv.slice(2);
if (!program || !schemaPath) {
  console.error('usage: node run.mjs SEEDED_SERVER_PROGRAM SCHEMA_FILE');
  process.exit(2);
}
const {server, port} = await startServer(program, [], 20000);
const base = `http://127.0.0.1:${port}`;
await runChecks(server, [
  ['graphql-ws', () => checkGraphqlWs(base)],
  ['subscriptions-transport-ws', () => checkSubscriptionsTransportWs(base)],
  ['@apollo/client persisted queries', () => checkApolloPersistedQueries(base)],
  ['graphql client schema', () => checkPrintedSchema(base, schemaPath)],
]);
