// The offline page's figures: its size, the time from loading it to the
// first possible conversion in headless Chromium, and for 10,000 links and a
// 20 MB page: links read per second in the page beside the native
// vantrel-cli extract on the same file (one thread; and with --json, which
// writes the records the page makes), each less its own time on one link;
// the time from Convert to the first progress shown, for the file opened and
// for the text pasted; and the longest main-thread task while converting.
// Medians, with the range in brackets.
//   node bench/web_bench.mjs PAGE VANTREL_CLI NODE_MODULES [CHROMIUM]
// `make web-bench` builds what it needs and runs it.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { cpus, loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { gzipSync } from 'node:zlib';

const [pagePath, cli, modulesDir, chromium = '/usr/bin/chromium'] = process.argv.slice(2);
if (!modulesDir) {
  console.error('usage: node web_bench.mjs PAGE VANTREL_CLI NODE_MODULES [CHROMIUM]');
  process.exit(2);
}
const puppeteer = createRequire(path.resolve(modulesDir, 'index.js'))('puppeteer-core');
const here = path.dirname(new URL(import.meta.url).pathname);

const LOADS = 10;
const RUNS = 9;
const BIG_RUNS = 5;
const LINKS = 10000;
const PAGE_BYTES = 20 * 1000 * 1000;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const summary = (values, digits = 0) =>
  `${median(values).toFixed(digits)} (${Math.min(...values).toFixed(digits)}-${Math.max(...values).toFixed(digits)})`;
const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const load = () => loadavg().map((l) => l.toFixed(2)).join(' ');

console.log(`machine: ${cpus().length} cores, ${cpus()[0].model}; load: ${load()}`);

// Size: the one file, whole and gzipped, and the module's share of it.
const html = readFileSync(pagePath);
const wasm = /<script type="application\/wasm;base64" id="module">([^<]*)<\/script>/.exec(html.toString('latin1'))[1];
console.log(`\npage ${path.basename(pagePath)}: ${kib(html.length)}, gzipped (level 9) ${kib(gzipSync(html, { level: 9 }).length)}`);
console.log(`  of which the module: ${kib(Buffer.from(wasm, 'base64').length)} of WebAssembly, ${kib(wasm.length)} as Base64`);

// The inputs: bench/make_links.py's reproducible links (a fifth with
// Chinese), 10,000 of them one a line, and as many as fill 20 MB of a web
// page, each in a list item; and one link, for the command's start-up.
const folder = mkdtempSync(path.join(tmpdir(), 'vantrel-web-bench-'));
const makeLinks = (count, into) => {
  spawnSync('python3', [path.join(here, 'make_links.py'), String(count), into], { stdio: 'inherit' });
  return readFileSync(path.join(into, 'links.txt'), 'latin1').split('\n').filter(Boolean);
};
const smallFile = path.join(folder, 'links.txt');
makeLinks(LINKS, folder);
const bigFolder = mkdtempSync(path.join(folder, 'big-'));
const items = [];
let bigSize = 0;
for (const [i, link] of makeLinks(150000, bigFolder).entries()) {
  const item = `<li><a href="${link}">文件 ${i + 1}</a></li>\n`;
  if (bigSize + Buffer.byteLength(item) > PAGE_BYTES) break;
  items.push(item);
  bigSize += Buffer.byteLength(item);
}
const bigFile = path.join(folder, 'page.html');
const bigText = `<!doctype html><meta charset="utf-8"><title>下载</title><ul>\n${items.join('')}</ul>\n`;
writeFileSync(bigFile, bigText);
const oneFile = path.join(folder, 'one.txt');
writeFileSync(oneFile, `${readFileSync(smallFile, 'latin1').split('\n')[0]}\n`);
const inputs = [
  { name: `${LINKS.toLocaleString('en')} links`, file: smallFile, links: LINKS, runs: RUNS },
  { name: `a ${(Buffer.byteLength(bigText) / 1e6).toFixed(1)} MB page`, file: bigFile, links: items.length, runs: BIG_RUNS },
];

// Served from 127.0.0.1, where the clipboard can be granted for the paste.
const server = createServer((request, response) => {
  response.writeHead(request.url === '/' ? 200 : 404, { 'content-type': 'text/html; charset=utf-8' });
  response.end(request.url === '/' ? html : '');
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  protocolTimeout: 600000,
  args: [
    ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    // The browser's own omnibox popup, a web page of its own that headless
    // Chromium loads at some moment of its choosing, took a second core's
    // worth of time in the middle of conversions: left out of the runs.
    '--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup',
  ],
});
await browser.defaultBrowserContext().overridePermissions(new URL(url).origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);

async function openPage() {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForSelector('html[data-state="ready"]');
  return page;
}

// Load to ready: a fresh page each time; the page marks the moment its
// Convert button becomes usable, in ms from the start of navigation.
const ready = [];
for (let i = 0; i < LOADS; i += 1) {
  const page = await openPage();
  ready.push(await page.evaluate(() => performance.getEntriesByName('vantrel-ready')[0].startTime));
  await page.close();
}
console.log(`\nload to ready in headless Chromium (${LOADS} fresh pages): ${summary(ready, 1)} ms`);

// While converting, the browser reports the page's main-thread tasks over
// 50 ms (long tasks): the longest of them, 0 for none.
// The time to the first progress runs from the click on Convert or the file
// being chosen, as the page's events see them.
const watch = () => {
  window.longTask = 0;
  window.began = null;
  const begin = () => {
    window.began ??= performance.now();
  };
  document.querySelector('#convert').addEventListener('click', begin, true);
  document.querySelector('#open').addEventListener('change', begin, true);
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.longTask = Math.max(window.longTask, entry.duration);
  }).observe({ type: 'longtask' });
};

// One conversion in a fresh page: the file opened through the file picker,
// or the text pasted (taken aside, then Convert). The page keeps every result
// and shows the first rows; from Convert to the last result is its time.
async function pageRun(input, pasted, afterWarmUp) {
  const page = await openPage();
  if (afterWarmUp) await page.waitForFunction(() => performance.getEntriesByName('vantrel-warm').length > 0);
  let pasteMs = null;
  if (pasted) {
    const text = readFileSync(input.file, 'utf8');
    await page.evaluate((t) => navigator.clipboard.writeText(t), text);
    await page.focus('#input');
    const start = Date.now();
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyV', { commands: ['Paste'] });
    await page.keyboard.up('Control');
    await page.waitForSelector('#file:not([hidden])');
    pasteMs = Date.now() - start;
    await page.evaluate(watch);
    await page.click('#convert');
  } else {
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#openButton')]);
    await page.evaluate(watch);
    await chooser.accept([input.file]);
  }
  await page.waitForSelector('html[data-state="done"]', { timeout: 300000 });
  const result = await page.evaluate(() => {
    return {
      ms: performance.getEntriesByName('vantrel-run', 'measure')[0].duration,
      first: performance.getEntriesByName('vantrel-progress')[0].startTime - window.began,
      read: Number(/(\d+) 个已读出/.exec(document.querySelector('#status').textContent)?.[1]),
      longTask: window.longTask,
    };
  });
  await page.close();
  if (result.read !== input.links) throw new Error(`the page read ${result.read} of ${input.links} links`);
  return { pasteMs, ...result };
}

// The command's time on the file less its time on one link: its start-up
// (loading, ICU) does not count, as the page's does not. On a machine busy
// with other work, the best of several runs is the steadiest figure.
function cliSeconds(file, json = false) {
  const start = process.hrtime.bigint();
  const result = spawnSync(cli, ['extract', ...(json ? ['--json'] : []), file], { stdio: ['ignore', 'ignore', 'inherit'] });
  if (result.status !== 0) throw new Error(`vantrel-cli extract: status ${result.status}`);
  return Number(process.hrtime.bigint() - start) / 1e9;
}
const startup = [];
const jsonStartup = [];
for (let i = 0; i < 15; i += 1) {
  startup.push(cliSeconds(oneFile));
  jsonStartup.push(cliSeconds(oneFile, true));
}
const cliStartup = Math.min(...startup);
const cliJsonStartup = Math.min(...jsonStartup);
// The page's own start-up on a conversion: from Convert to the last result
// for that one link (the message to its worker, the file's first read, the
// answer and the first row shown), the best of five fresh pages.
const oneInput = { file: oneFile, links: 1 };
const pageOne = [];
for (let i = 0; i < 5; i += 1) pageOne.push((await pageRun(oneInput, false, true)).ms);
const pageStartup = Math.min(...pageOne);

console.log('\nlinks read per second, start-up excluded on both sides: each side\'s time on the file less its time on');
console.log(`one link. vantrel-cli extract (one thread, output to /dev/null), the best of 15 runs on one link:`);
console.log(`${(cliStartup * 1000).toFixed(1)} ms (with --json ${(cliJsonStartup * 1000).toFixed(1)} ms); the page from Convert to its last result, the best of`);
console.log(`5 fresh pages on one link: ${pageStartup.toFixed(1)} ms; after the start-up work in its worker that has the browser`);
console.log('compile the module fully, or ("at once") as soon as the page is ready. Interleaved, so that the machine\'s');
console.log('other work weighs on all alike; the ratio of the medians, then of the best runs, to plain extract.');
for (const input of inputs) {
  const native = [];
  const nativeJson = [];
  const opened = [];
  const openedAtOnce = [];
  const pasted = [];
  for (let i = 0; i < input.runs; i += 1) {
    native.push(input.links / Math.max(1e-6, cliSeconds(input.file) - cliStartup));
    nativeJson.push(input.links / Math.max(1e-6, cliSeconds(input.file, true) - cliJsonStartup));
    opened.push(await pageRun(input, false, true));
    openedAtOnce.push(await pageRun(input, false, false));
    if (input.file === bigFile) pasted.push(await pageRun(input, true, true));
  }
  console.log(`\n${input.name} (${input.links} links, ${kib(readFileSync(input.file).length)}), ${input.runs} runs each:`);
  console.log(`  vantrel-cli extract:   ${summary(native)} links/s`);
  console.log(`    with --json:         ${summary(nativeJson)} links/s`);
  for (const [name, runs] of [['file opened', opened], ['text pasted', pasted], ['file at once', openedAtOnce]]) {
    if (!runs.length) continue;
    const rates = runs.map((r) => (input.links * 1000) / Math.max(1e-3, r.ms - pageStartup));
    const ratios = [median(rates) / median(native), Math.max(...rates) / Math.max(...native)];
    console.log(`  page, ${`${name}:`.padEnd(15)}${summary(rates)} links/s, ${ratios.map((r) => r.toFixed(2)).join(' / ')} of native`);
    console.log(`    from Convert to the last result ${summary(runs.map((r) => r.ms))} ms, start-up included`);
    console.log(`    Convert to first progress ${summary(runs.map((r) => r.first))} ms;` +
      ` longest main-thread task ${summary(runs.map((r) => r.longTask))} ms (0: none over 50 ms)`);
    if (runs[0].pasteMs !== null) console.log(`    the paste taken aside in ${summary(runs.map((r) => r.pasteMs))} ms`);
  }
}
await browser.close();
server.close();
rmSync(folder, { recursive: true });
console.log(`\nload after: ${load()}`);
