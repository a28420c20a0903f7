import 'graphiql/graphiql.css';

import {createGraphiQLFetcher} from '@graphiql/toolkit';
import {GraphiQL} from 'graphiql';
import {createElement} from 'react';
import {createRoot} from 'react-dom/client';

// The endpoint is resolved against the page's own address, so the page talks to whichever host served it.
const httpUrl = new URL(globalThis.playgroundEndpoint, window.location.href);
const wsUrl = new URL(httpUrl);
wsUrl.protocol = window.location.protocol === 'https:' ? 'wss:' : 'ws:';

const fetcher = createGraphiQLFetcher({url: httpUrl.href, subscriptionUrl: wsUrl.href});

createRoot(document.getElementById('graphiql')).render(createElement(GraphiQL, {fetcher}));
