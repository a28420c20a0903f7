// Runs the two reference npm clients against the interop server: graphql-ws speaks graphql-transport-ws,
// subscriptions-transport-ws speaks graphql-ws.
import assert from 'node:assert/strict';

import {createClient} from 'graphql-ws';
import subscriptionsTransportWs from 'subscriptions-transport-ws';
import WebSocket from 'ws';

const {SubscriptionClient} = subscriptionsTransportWs;

async function get(base, path) {
  const response = await fetch(base + path);
  const text = await response.text();
  assert.equal(response.status, 200, `${path}: ${text}`);
  return text;
}

const publish = (base, value) => get(base, `/publish?value=${value}`);

// Every operation of the server has ended (its response handler released).
async function noOperationLeft(base) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const stats = JSON.parse(await get(base, '/stats'));
    if (stats.live === 0 && stats.streams === 0) return;
    if (Date.now() > deadline) assert.fail(`operations left running: ${JSON.stringify(stats)}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

// Collects what a subscription sink receives.
function recorder() {
  const r = {values: [], waiters: []};
  r.push = (item) => {
    r.values.push(item);
    for (const w of r.waiters.splice(0)) w();
  };
  // Resolves once n items have arrived.
  r.count = (n) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`waited for ${n}, got ${JSON.stringify(r.values)}`)), 10000);
      const check = () => {
        if (r.values.length >= n) {
          clearTimeout(timer);
          resolve(r.values);
        } else {
          r.waiters.push(check);
        }
      };
      check();
    });
  return r;
}

export async function checkGraphqlWs(base) {
  const client = createClient({
    url: base.replace('http', 'ws') + '/query',
    webSocketImpl: WebSocket,
    connectionParams: {user: 'ann'},
    retryAttempts: 0,
  });
  const sink = (r) => ({
    next: (value) => r.push({next: value}),
    error: (error) => r.push({error}),
    complete: () => r.push('complete'),
  });
  try {
    const query = recorder();
    client.subscribe({query: '{ hello(name: "ws") whoami }'}, sink(query));
    assert.deepEqual(await query.count(2), [{next: {data: {hello: 'Hello, ws!', whoami: 'ann'}}}, 'complete']);

    const bounded = recorder();
    client.subscribe({query: 'subscription { ticks(count: 2) }'}, sink(bounded));
    await publish(base, 1);
    await bounded.count(1);
    await publish(base, 2);
    assert.deepEqual(await bounded.count(3), [{next: {data: {ticks: 1}}}, {next: {data: {ticks: 2}}}, 'complete']);

    const open = recorder();
    const unsubscribe = client.subscribe({query: 'subscription S { ticks }', operationName: 'S'}, sink(open));
    await publish(base, 5);
    assert.deepEqual(await open.count(1), [{next: {data: {ticks: 5}}}]);
    unsubscribe();
    await noOperationLeft(base);

    const broken = recorder();
    client.subscribe({query: '{ hello('}, sink(broken));
    const [failure] = await broken.count(1);
    assert.ok(Array.isArray(failure.error), JSON.stringify(failure));
    assert.match(failure.error[0].message, /^Syntax Error: /);
  } finally {
    await client.dispose();
  }
  await noOperationLeft(base);
}

export async function checkSubscriptionsTransportWs(base) {
  const client = new SubscriptionClient(
      base.replace('http', 'ws') + '/query', {connectionParams: {user: 'bo'}, reconnect: false}, WebSocket);
  const observer = (r) => ({
    next: (value) => r.push({next: value}),
    error: (error) => r.push({error}),
    complete: () => r.push('complete'),
  });
  try {
    const query = recorder();
    client.request({query: '{ whoami }'}).subscribe(observer(query));
    assert.deepEqual(await query.count(2), [{next: {data: {whoami: 'bo'}}}, 'complete']);

    const open = recorder();
    const subscription = client.request({query: 'subscription { ticks }'}).subscribe(observer(open));
    await publish(base, 3);
    await open.count(1);
    await publish(base, 4);
    assert.deepEqual(await open.count(2), [{next: {data: {ticks: 3}}}, {next: {data: {ticks: 4}}}]);
    subscription.unsubscribe();
    await noOperationLeft(base);

    const broken = recorder();
    client.request({query: '{ hello('}).subscribe(observer(broken));
    // This client hands its observer the first error of the list.
    const [failure] = await broken.count(1);
    assert.match(failure.error.message, /^Syntax Error: /, JSON.stringify(failure));
    assert.deepEqual(failure.error.locations, [{line: 1, column: 9}]);
  } finally {
    client.close();
  }
  await noOperationLeft(base);
}
