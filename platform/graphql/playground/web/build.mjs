// Bundles the playground into one HTML file with every script, style and font inlined.
// Usage: node build.mjs --out FILE [--node-modules DIR]
import {mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {parseArgs} from 'node:util';
import vm from 'node:vm';

const here = path.dirname(fileURLToPath(import.meta.url));
const {values: args} = parseArgs({
  options:
      {out: {type: 'string'}, 'node-modules': {type: 'string', default: path.join(here, 'node_modules')}},
});
if (!args.out) {
  console.error('usage: node build.mjs --out FILE [--node-modules DIR]');
  process.exit(2);
}
const nodeModules = path.resolve(args['node-modules']);
const esbuild = createRequire(path.join(nodeModules, 'noop.js'))('esbuild');

const result = await esbuild.build({
  entryPoints: [path.join(here, 'src', 'main.js')],
  nodePaths: [nodeModules],
  bundle: true,
  minify: true,
  format: 'iife',
  platform: 'browser',
  target: ['es2020'],
  legalComments: 'none',
  define: {'process.env.NODE_ENV': '"production"'},
  // Fonts and images become data: URLs so that the page fetches nothing besides its endpoint.
  loader: {'.woff': 'dataurl', '.woff2': 'dataurl', '.ttf': 'dataurl', '.svg': 'dataurl', '.png': 'dataurl'},
  outdir: 'out',
  write: false,
  logLevel: 'warning',
});

const byExt = (ext) => {
  const files = result.outputFiles.filter((f) => f.path.endsWith(ext));
  if (files.length !== 1) throw new Error(`expected one ${ext} output, got ${files.length}`);
  return files[0].text;
};
// "<!--" inside a script can swallow the closing tag (HTML's escaped script states); "\x3C" means "<" in
// every string, template and regular expression, the only places where minified code holds it.
const script = byExt('.js').replaceAll('<!--', '\\x3C!--');
const style = byExt('.css');

const fail = (why) => {
  console.error(`playground bundle rejected: ${why}`);
  process.exit(1);
};
// Inline content must not be able to close its own element or open an HTML comment inside a script.
if (/<\/script/i.test(script) || /<!--/.test(script)) fail('script text would end the inline <script>');
try {
  new vm.Script(script);
} catch (e) {
  fail(`script no longer compiles: ${e.message}`);
}
if (/<\/style/i.test(style)) fail('style text would end the inline <style>');
if (/@import/i.test(style)) fail('stylesheet imports another stylesheet');
for (const m of style.matchAll(/url\(\s*(['"]?)([^'")]*)/gi)) {
  if (!m[2].startsWith('data:') && !m[2].startsWith('#')) fail(`stylesheet fetches ${m[2].slice(0, 80)}`);
}

const template = readFileSync(path.join(here, 'src', 'page.html'), 'utf8');
for (const marker of ['@@PLAYGROUND_TITLE@@', '@@PLAYGROUND_ENDPOINT@@']) {
  if (template.split(marker).length !== 2) fail(`template must hold ${marker} once`);
  if (script.includes(marker) || style.includes(marker)) fail(`bundle contains ${marker}`);
}
// Split and join rather than String.replace, whose replacement text treats "$&" and friends specially.
const page = template.split('@@PLAYGROUND_STYLE@@').join(style).split('@@PLAYGROUND_SCRIPT@@').join(script);

mkdirSync(path.dirname(path.resolve(args.out)), {recursive: true});
writeFileSync(args.out, page);
