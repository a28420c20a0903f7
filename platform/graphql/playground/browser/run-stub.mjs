// Runs the playground check against a stand-in server: it serves the page that PAGE_TOOL prints on every GET
// and answers a POST /query of exactly `{ __typename }` with {"data":{"__typename":"Query"}}.
// Usage: node run-stub.mjs --page-tool PROGRAM [--node-modules DIR] [--screenshot FILE]
import {execFileSync} from 'node:child_process';
import http from 'node:http';
import {parseArgs} from 'node:util';

import {checkPlayground} from './check.mjs';

const {values} = parseArgs({
  options: {'page-tool': {type: 'string'}, 'node-modules': {type: 'string'}, screenshot: {type: 'string'}},
});
if (!values['page-tool']) {
  console.error('usage: node run-stub.mjs --page-tool PROGRAM [--node-modules DIR] [--screenshot FILE]');
  process.exit(2);
}
const page = execFileSync(values['page-tool'], ['GraphQL playground', '/query'], {maxBuffer: 64 << 20});

const answer = (response, status, body) => {
  response.writeHead(status, {'Content-Type': 'application/json'});
  response.end(JSON.stringify(body));
};
const server = http.createServer((request, response) => {
  if (request.method === 'POST' && request.url === '/query') {
    let body = '';
    request.setEncoding('utf8');
    request.on('data', (chunk) => (body += chunk));
    request.on('end', () => {
      let query;
      try {
        query = JSON.parse(body).query;
      } catch {
        return answer(response, 400, {errors: [{message: 'body is not JSON'}]});
      }
      if (typeof query === 'string' && query.replace(/\s+/g, '') === '{__typename}') {
        return answer(response, 200, {data: {__typename: 'Query'}});
      }
      answer(response, 200, {errors: [{message: 'the stand-in server answers only { __typename }'}]});
    });
    return;
  }
  response.writeHead(200, {'Content-Type': 'text/html; charset=UTF-8', 'Content-Length': page.length});
  response.end(request.method === 'HEAD' ? undefined : page);
});

await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const baseUrl = `http://127.0.0.1:${server.address().port}/`;
let status = 0;
try {
  const {result} = await checkPlayground(baseUrl, {
    nodeModules: values['node-modules'] ?? undefined,
    screenshot: values.screenshot,
  });
  console.log(`playground check passed against ${baseUrl}: ${result.replace(/\s+/g, ' ')}`);
} catch (error) {
  console.error(`playground check failed against ${baseUrl}: ${error.message}`);
  status = 1;
}
server.close();
server.closeAllConnections?.();
process.exit(status);
