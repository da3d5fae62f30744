// Puts the page together: the HTML with its style, its script, and in data
// blocks, which no browser runs or fetches, the module (Base64) and the
// worker's script (the module's loader, then worker.js), which the page's
// script starts from a blob: URL. A Content-Security-Policy lets in only
// that script and that style, by their SHA-256 digests, and blob: workers.
//   node assemble.mjs PAGE_SOURCE_DIR MODULE_JS VERSION OUTPUT
// The module's bytes are MODULE_JS with .wasm for .js.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [sourceDir, modulePath, version, output] = process.argv.slice(2);
const read = (path) => readFileSync(path, 'utf8');
const digest = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;

// Inline scripts end at the first "</script"; none of ours may hold one, nor
// "<!--", which changes how the rest of a script element is parsed.
const safe = (text, what) => {
  if (/<\/(script|style)|<!--/i.test(text)) throw new Error(`${what} holds a closing tag or a comment`);
  return text;
};

const style = safe(read(join(sourceDir, 'vantrel.css')), 'the style');
const worker = safe(`${read(modulePath)}\n${read(join(sourceDir, 'worker.js'))}`, 'the worker');
const wasm = readFileSync(modulePath.replace(/\.js$/, '.wasm')).toString('base64');
const script = safe(read(join(sourceDir, 'vantrel.js')), 'the script');

const policy = [
  "default-src 'none'",
  // The worker inherits this policy: it compiles the module.
  `script-src ${digest(script)} 'wasm-unsafe-eval'`,
  'worker-src blob:',
  `style-src ${digest(style)}`,
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

const fill = { POLICY: policy, VERSION: version, STYLE: style, WORKER: worker, WASM: wasm, SCRIPT: script };
const page = read(join(sourceDir, 'vantrel.html')).replace(/@(POLICY|VERSION|STYLE|WORKER|WASM|SCRIPT)@/g,
  (_, key) => fill[key]);
writeFileSync(output, page);
