// Shared by the interoperability runs: starts a server program that prints "listening on PORT", runs named
// checks against it one after another, stops it by closing its standard input, and exits with the outcome.
import {spawn} from 'node:child_process';
import {createInterface} from 'node:readline';

// The started program and its port.
export async function startServer(program, args, timeoutMs) {
  const server = spawn(program, args, {stdio: ['pipe', 'pipe', 'inherit']});
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the server did not start')), timeoutMs);
    server.on('exit', (code) => reject(new Error(`the server exited with ${code}`)));
    createInterface({input: server.stdout}).on('line', (line) => {
      const match = /^listening on (\d+)$/.exec(line);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
  });
  return {server, port};
}

// checks: [name, async function] pairs. Never returns.
export async function runChecks(server, checks) {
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
}
