// Opens the GraphQL playground in the system's headless Chromium, runs `{ __typename }` and waits until the
// result pane shows `"__typename": "Query"`, then starts a subscription and waits for the page to open its
// WebSocket to the endpoint on the same host. Fails when the page reaches anything outside its own host.
// Usage: node check.mjs [--node-modules DIR] [--screenshot FILE] [--endpoint PATH] BASE_URL
import {accessSync, constants, mkdirSync, mkdtempSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {parseArgs} from 'node:util';

const here = path.dirname(fileURLToPath(import.meta.url));
const QUERY = '{ __typename }';
const SUBSCRIPTION = 'subscription { __typename }';
const EXPECTED = '"__typename": "Query"';

// Users' browsers live in different places: CHROMIUM names one, else the first chromium on PATH.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
      const candidate = path.join(dir || '.', name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
      }
    }
  }
  throw new Error('no chromium on PATH (install Debian\'s chromium, or set CHROMIUM to the browser binary)');
}

export async function checkPlayground(baseUrl, options = {}) {
  const {nodeModules = path.join(here, 'node_modules'), screenshot, endpoint = '/query', timeoutMs = 30000} =
      options;
  const {chromium} = createRequire(path.join(nodeModules, 'noop.js'))('playwright-core');
  const origin = new URL(baseUrl).origin;
  const socketUrl = new URL(endpoint, baseUrl);
  socketUrl.protocol = socketUrl.protocol === 'https:' ? 'wss:' : 'ws:';
  const userDataDir = mkdtempSync(path.join(os.tmpdir(), 'playground-check-'));
  const isRoot = process.getuid?.() === 0;
  // Playwright adds --headless and the --user-data-dir itself; without the background-networking flags
  // Chromium keeps calling out to services that a closed network refuses. Chromium refuses to run as root
  // inside its sandbox, so only then is the sandbox turned off.
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: !isRoot,
    args: [
      '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'
    ],
    viewport: {width: 1280, height: 800},
  });
  const foreign = [];
  const errors = [];
  context.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(origin + '/') && !url.startsWith('data:') && !url.startsWith('blob:'))
      foreign.push(url);
  });
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    page.setDefaultTimeout(timeoutMs);
    page.on('websocket', (socket) => {
      if (new URL(socket.url()).host !== socketUrl.host) foreign.push(socket.url());
    });
    page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(`console: ${message.text()}`);
    });

    await page.goto(baseUrl, {waitUntil: 'load'});
    const title = await page.title();
    if (title !== 'GraphQL playground') throw new Error(`page title is ${JSON.stringify(title)}`);

    // The editors are CodeMirror instances; setting the text directly avoids the editor's bracket completion.
    // GraphiQL parses the text after a short debounce and picks HTTP or WebSocket from that parse, so the
    // run waits until the parse matches the new text.
    await page.waitForFunction(
        () => document.querySelector('.graphiql-query-editor .CodeMirror')?.CodeMirror);
    const setQuery = async (query) => {
      await page.evaluate(
          (text) => document.querySelector('.graphiql-query-editor .CodeMirror').CodeMirror.setValue(text),
          query);
      await page.waitForFunction(
          (text) => document.querySelector('.graphiql-query-editor .CodeMirror')
                        .CodeMirror.documentAST?.loc?.source.body === text,
          query);
    };
    await setQuery(QUERY);
    await page.click('.graphiql-execute-button');
    const resultText = () => page.evaluate(
        () => document.querySelector('.graphiql-response .CodeMirror')?.CodeMirror?.getValue() ?? '');
    try {
      await page.waitForFunction(
          (expected) => document.querySelector('.graphiql-response .CodeMirror')
                            ?.CodeMirror?.getValue()
                            .includes(expected),
          EXPECTED);
    } catch (error) {
      throw new Error(`no ${EXPECTED} in the result pane, which shows ${JSON.stringify(await resultText())}`);
    }
    const result = await resultText();
    const shown = await page.locator('.graphiql-response').innerText();
    if (!shown.includes('"__typename"') || !shown.includes('"Query"'))
      throw new Error(`result pane shows ${JSON.stringify(shown)}`);

    if (screenshot) {
      mkdirSync(path.dirname(path.resolve(screenshot)), {recursive: true});
      await page.screenshot({path: screenshot});
    }

    // Only the socket's address is checked: what the server then says to this subscription is its own affair.
    const socketOpened =
        page.waitForEvent('websocket', {predicate: (socket) => socket.url() === socketUrl.href});
    await setQuery(SUBSCRIPTION);
    await page.click('.graphiql-execute-button');
    await socketOpened;

    if (foreign.length) throw new Error(`page requested outside ${origin}: ${foreign.join(', ')}`);
    return {title, result};
  } catch (error) {
    if (errors.length) error.message += `\n${errors.join('\n')}`;
    throw error;
  } finally {
    await context.close();
    rmSync(userDataDir, {recursive: true, force: true});
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const {values, positionals} = parseArgs({
    allowPositionals: true,
    options: {'node-modules': {type: 'string'}, screenshot: {type: 'string'}, endpoint: {type: 'string'}},
  });
  if (positionals.length !== 1) {
    console.error(
        'usage: node check.mjs [--node-modules DIR] [--screenshot FILE] [--endpoint PATH] BASE_URL');
    process.exit(2);
  }
  try {
    const {result} = await checkPlayground(positionals[0], {
      nodeModules: values['node-modules'] ?? undefined,
      screenshot: values.screenshot,
      endpoint: values.endpoint,
    });
    console.log(`playground check passed: ${result.replace(/\s+/g, ' ')}`);
  } catch (error) {
    console.error(`playground check failed: ${error.message}`);
    process.exit(1);
  }
}
