// Runs the real kuv binary for the SDK interop script: a fresh directory, one user put in with sqlite3,
// a login over GraphQL, then "port token userId graphql" on standard output; ends the server when
// standard input closes. Usage: node real_server.mjs <kuv binary>
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// bcrypt (cost 10) of "interop-password".
const HASH = '$2b$10$ZwQOeDVJZaXyTr9aCvgcc.pAWOqiB2U8rd0KKuELke2NSfdxRF1fq';

const port = await new Promise((resolve) => {
  const probe = createServer().listen(0, '127.0.0.1', () => {
    const { port } = probe.address();
    probe.close(() => resolve(port));
  });
});
const dir = mkdtempSync(join(tmpdir(), 'kuv-mcp-interop-'));
const kuv = spawn(process.argv[2], [], {
  cwd: dir,
  env: { ...process.env, PORT: String(port), KUV_TOKEN_SECRET: 'interop-signing-key' },
  stdio: ['ignore', 'ignore', 'inherit'],
});
const stop = () => {
  kuv.kill('SIGKILL');
  rmSync(dir, { recursive: true, force: true });
};
process.stdin.on('end', () => {
  stop();
  process.exit(0);
});
process.stdin.resume();

const url = `http://127.0.0.1:${port}/query`;
async function graphql(query, variables, token) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const res = await fetch(url, { method: 'POST', headers, body: JSON.stringify({ query, variables }) });
  return res.json();
}

for (let i = 0; ; ++i) {
  try {
    await graphql('{ __typename }');
    break;
  } catch (error) {
    if (i > 200) throw error;
    await new Promise((r) => setTimeout(r, 25));
  }
}
execFileSync('sqlite3', [
  join(dir, 'kuv.db'),
  `INSERT INTO users (email, password, created_at, updated_at) VALUES ('agent@example.com', '${HASH}', datetime('now'), datetime('now'))`,
]);
const login = await graphql(
  'mutation($e: String!, $p: String!) { login(email: $e, password: $p) { token user { id } } }',
  { e: 'agent@example.com', p: 'interop-password' },
);
if (!login.data) throw new Error(`login failed: ${JSON.stringify(login)}`);
console.log(`${port} ${login.data.login.token} ${login.data.login.user.id} graphql`);
