// The offline page's figures: its size, the time from loading it to the
// first possible conversion in headless Chromium, and links read per second
// in the page beside the native vantrel-cli extract on the same file (one
// thread). Medians, with the range in brackets.
//   node bench/web_bench.mjs PAGE VANTREL_CLI NODE_MODULES [CHROMIUM]
// `make web-bench` builds what it needs and runs it.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { cpus, loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

const [pagePath, cli, modulesDir, chromium = '/usr/bin/chromium'] = process.argv.slice(2);
if (!modulesDir) {
  console.error('usage: node web_bench.mjs PAGE VANTREL_CLI NODE_MODULES [CHROMIUM]');
  process.exit(2);
}
const puppeteer = createRequire(path.resolve(modulesDir, 'index.js'))('puppeteer-core');
const here = path.dirname(new URL(import.meta.url).pathname);

const LOADS = 15;
const RUNS = 7;
const LINKS = 10000;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const summary = (values, digits = 0) =>
  `${median(values).toFixed(digits)} (${Math.min(...values).toFixed(digits)}-${Math.max(...values).toFixed(digits)})`;
const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

console.log(`machine: ${cpus().length} cores, ${cpus()[0].model}; load: ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);

// Size: the one file, whole and gzipped, and the module's share of it.
const html = readFileSync(pagePath);
const wasm = /<script type="application\/wasm;base64" id="module">([^<]*)<\/script>/.exec(html.toString('latin1'))[1];
console.log(`\npage ${path.basename(pagePath)}: ${kib(html.length)}, gzipped (level 9) ${kib(gzipSync(html, { level: 9 }).length)}`);
console.log(`  of which the module: ${kib(Buffer.from(wasm, 'base64').length)} of WebAssembly, ${kib(wasm.length)} as Base64`);

// The benchmark's input: bench/make_links.py's reproducible links, a fifth with Chinese.
const folder = mkdtempSync(path.join(tmpdir(), 'vantrel-web-bench-'));
spawnSync('python3', [path.join(here, 'make_links.py'), String(LINKS), folder], { stdio: 'inherit' });
const linksFile = path.join(folder, 'links.txt');
const linksBytes = readFileSync(linksFile).length;

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  args: process.getuid?.() === 0 ? ['--no-sandbox'] : [],
});
const url = pathToFileURL(path.resolve(pagePath)).href;

async function openPage() {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForSelector('html[data-state="ready"]');
  return page;
}

// Load to ready: a fresh page each time; the page marks the moment its
// Convert button becomes usable, in ms from the start of navigation, and the
// end of the work it does then to have the module compiled fully.
const ready = [];
const warm = [];
for (let i = 0; i < LOADS; i += 1) {
  const page = await openPage();
  await page.waitForFunction(() => performance.getEntriesByName('vantrel-warm').length > 0);
  ready.push(await page.evaluate(() => performance.getEntriesByName('vantrel-ready')[0].startTime));
  warm.push(await page.evaluate(() => performance.getEntriesByName('vantrel-warm')[0].startTime));
  await page.close();
}
console.log(`\nload to ready in headless Chromium (file://, ${LOADS} fresh pages): ${summary(ready, 1)} ms`);
console.log(`  and to the end of the start-up work that compiles the module fully: ${summary(warm, 1)} ms`);

// Links per second: the page reads the file opened through its file picker,
// keeps every result and shows the first rows (the rest as the list is
// scrolled); vantrel-cli extract reads the same file to /dev/null. The page
// both at once when ready and after its start-up work, as after a paste.
// Interleaved, so that the machine's other work weighs on all alike.
async function pageRun(afterWarmUp) {
  const page = await openPage();
  if (afterWarmUp) await page.waitForFunction(() => performance.getEntriesByName('vantrel-warm').length > 0);
  await page.evaluate(() => {
    window.longestTask = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longestTask = Math.max(window.longestTask, entry.duration);
    }).observe({ type: 'longtask' });
  });
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#openButton')]);
  await chooser.accept([linksFile]);
  await page.waitForSelector('html[data-state="done"]');
  const { ms, read, task } = await page.evaluate(() => ({
    ms: performance.getEntriesByName('vantrel-run', 'measure')[0].duration,
    // The summary, as the page shows it: how many were found and read.
    read: Number(/(\d+) 个已读出/.exec(document.querySelector('#status').textContent)?.[1]),
    task: window.longestTask,
  }));
  if (read !== LINKS) throw new Error(`the page read ${read} of ${LINKS} links`);
  await page.close();
  return { rate: (LINKS * 1000) / ms, task };
}

const cold = [];
const warmed = [];
const nativeRuns = [];
for (let i = 0; i < RUNS; i += 1) {
  cold.push(await pageRun(false));
  warmed.push(await pageRun(true));
  const start = process.hrtime.bigint();
  const result = spawnSync(cli, ['extract', linksFile], { stdio: ['ignore', 'ignore', 'inherit'] });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (result.status !== 0) throw new Error(`vantrel-cli extract: status ${result.status}`);
  nativeRuns.push(LINKS / seconds);
}
await browser.close();
rmSync(folder, { recursive: true });

console.log(`\nlinks read per second, ${LINKS} links (${kib(linksBytes)}), ${RUNS} runs each:`);
console.log(`  vantrel-cli extract (one thread, whole process):    ${summary(nativeRuns)}`);
for (const [name, runs] of [['page, converting as soon as it is ready', cold], ['page, after its start-up work', warmed]]) {
  const rates = runs.map((r) => r.rate);
  console.log(`  ${`${name}:`.padEnd(50)} ${summary(rates)}, ${(median(rates) / median(nativeRuns)).toFixed(2)} of native;` +
    ` longest task ${summary(runs.map((r) => r.task))} ms`);
}
console.log(`load after: ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
