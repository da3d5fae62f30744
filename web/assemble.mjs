// Puts the page together: the HTML with its style, its script, the module's
// loader and the module itself (Base64 in a data block, which no browser
// runs or fetches) inlined, and a Content-Security-Policy that lets only
// these scripts and this style in, by their SHA-256 digests.
//   node assemble.mjs PAGE_SOURCE_DIR MODULE_JS VERSION OUTPUT
// The module's bytes are MODULE_JS with .wasm for .js.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [sourceDir, modulePath, version, output] = process.argv.slice(2);
const read = (path) => readFileSync(path, 'utf8');
const digest = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;

// Inline scripts end at the first "</script"; none of ours may hold one.
const safe = (text, what) => {
  if (/<\/(script|style)/i.test(text)) throw new Error(`${what} holds a closing tag`);
  return text;
};

const style = safe(read(join(sourceDir, 'vantrel.css')), 'the style');
const module = safe(read(modulePath), 'the module');
const wasm = readFileSync(modulePath.replace(/\.js$/, '.wasm')).toString('base64');
const script = safe(read(join(sourceDir, 'vantrel.js')), 'the script');

const policy = [
  "default-src 'none'",
  `script-src ${digest(module)} ${digest(script)} 'wasm-unsafe-eval'`,
  `style-src ${digest(style)}`,
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

const fill = { POLICY: policy, VERSION: version, STYLE: style, MODULE: module, WASM: wasm, SCRIPT: script };
const page = read(join(sourceDir, 'vantrel.html')).replace(/@(POLICY|VERSION|STYLE|MODULE|WASM|SCRIPT)@/g,
  (_, key) => fill[key]);
writeFileSync(output, page);
