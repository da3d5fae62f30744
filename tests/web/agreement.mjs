// Runs the agreement program built natively and in WebAssembly and compares
// what they print, line by line; both must also read every address back.
//   node agreement.mjs NATIVE_PROGRAM WASM_PROGRAM_JS
import { spawnSync } from 'node:child_process';

const [native, wasm] = process.argv.slice(2);
const run = (command, args) => {
  const result = spawnSync(command, args, { encoding: 'utf8', maxBuffer: 1 << 30 });
  if (result.error) throw result.error;
  if (result.status !== 0) {
    console.error(`${command} ${args.join(' ')}: status ${result.status}\n${result.stderr}`);
    console.error(result.stdout.split('\n').slice(-2).join('\n'));
    process.exit(1);
  }
  return result.stdout.split('\n');
};

const expected = run(native, []);
const got = run(process.execPath, ['--no-experimental-fetch', wasm]);
const differing = [];
for (let i = 0; i < Math.max(expected.length, got.length); i += 1)
  if (expected[i] !== got[i]) differing.push(i);
if (differing.length) {
  const first = differing[0];
  console.error(`${differing.length} of ${expected.length} lines differ; the first, line ${first + 1}:`);
  // Where the two lines part, and a little before.
  const [a = '', b = ''] = [expected[first], got[first]];
  let at = 0;
  while (a[at] === b[at]) at += 1;
  const from = Math.max(0, at - 60);
  console.error(`  native:      …${a.slice(from, at + 60)}`);
  console.error(`  WebAssembly: …${b.slice(from, at + 60)}`);
  process.exit(1);
}
console.log(`${expected.length} lines agree; ${expected.at(-2)}`);
