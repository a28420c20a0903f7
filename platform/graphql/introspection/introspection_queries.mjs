// Writes the introspection queries that common clients send, as JSON, so the tests run exactly those texts:
// the graphql package's getIntrospectionQuery with every option on, and the query GraphiQL 3 sends with its
// default settings.
import {writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import {join} from 'node:path';

const [nodeModules, out] = process.argv.slice(2);
const {getIntrospectionQuery} = createRequire(join(nodeModules, 'noop.js'))('graphql');

const allOptions = getIntrospectionQuery({
  descriptions: true,
  specifiedByUrl: true,
  directiveIsRepeatable: true,
  schemaDescription: true,
  inputValueDeprecation: true,
  oneOf: true,
});
const graphiql = getIntrospectionQuery({inputValueDeprecation: false, schemaDescription: false});
writeFileSync(out, JSON.stringify({allOptions, graphiql}));
