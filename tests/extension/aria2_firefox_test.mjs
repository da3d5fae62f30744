// The sending to aria2 in Firefox ESR, as far as puppeteer-core reaches
// there (WebDriver BiDi: the extension's pages, not its popup or event page):
// the options page, and rpc.js in it against a real aria2c on loopback,
// which downloads a file with a GBK name. Firefox's permission prompt is
// its own test switch here (optional permissions granted without a
// prompt), but the request still needs a click: the first send, which
// cannot ask after trying, says so; the next click asks at once.
//   node aria2_firefox_test.mjs EXTENSION_BUILD_DIR VANTREL_CLI NODE_MODULES FIREFOX ARIA2C
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { createServer as createTcpServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

const [buildDir, cli, modulesDir, firefox, aria2c] = process.argv.slice(2);
const puppeteer = createRequire(path.resolve(modulesDir, 'index.js'))('puppeteer-core');
// Debian's Firefox ESR without a language pack: the English texts.
const messages = JSON.parse(readFileSync(path.join(buildDir, 'firefox/_locales/en/messages.json'), 'utf8'));
const say = (key, ...args) => messages[key].message.replace(/\$(\d)/g, (_, i) => String(args[Number(i) - 1]));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const SECRET = 'vantrel-firefox-secret-5Kd';
const UUID = '6f1c2a3e-0d4b-4e8a-9c5f-7a2b3c4d5e6f'; // the extension's moz-extension host, fixed by a pref
const NAME = '\xC6\xF0\xB2\xBD.dat'; // 起步 in GBK
const BODY = Buffer.from('qibu '.repeat(100));
const tmp = mkdtempSync(path.join(tmpdir(), 'vantrel-aria2-firefox-'));
const children = [];
const servers = [];
let origin;
let browser;
let options; // the options page

async function listen(server) {
  servers.push(server);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return server.address().port;
}

async function freePort() {
  const server = createTcpServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

async function startAria2(...extra) {
  const port = await freePort();
  const dir = mkdtempSync(path.join(tmp, 'dl-'));
  const child = spawn(aria2c, [
    '--no-conf', '--enable-rpc', '--rpc-listen-all=false', `--rpc-listen-port=${port}`, `--rpc-secret=${SECRET}`,
    `--dir=${dir}`, '--quiet', '--enable-dht=false', '--enable-dht6=false', '--bt-enable-lpd=false', '--split=1',
    '--file-allocation=none', '--max-tries=1', ...extra,
  ], { stdio: 'ignore' });
  children.push(child);
  const url = `http://127.0.0.1:${port}/jsonrpc`;
  const rpc = async (method, ...params) => {
    const response = await fetch(url, {
      method: 'POST',
      body: JSON.stringify({ jsonrpc: '2.0', id: '1', method, params: [`token:${SECRET}`, ...params] }),
    });
    const answer = await response.json();
    if (answer.error) throw new Error(`${method}: ${answer.error.message}`);
    return answer.result;
  };
  for (let i = 0; ; i += 1) {
    try {
      await rpc('aria2.getVersion');
      return { port, url, dir, child, rpc };
    } catch (error) {
      if (i === 100 || child.exitCode !== null) throw new Error(`aria2c did not start: ${error}`);
      await sleep(100);
    }
  }
}

before(async () => {
  const files = createServer((request, response) => {
    const found = unescape(request.url) === `/${NAME}`;
    response.writeHead(found ? 200 : 404);
    response.end(found ? BODY : '');
  });
  origin = `http://127.0.0.1:${await listen(files)}`;
  browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: firefox,
    headless: true,
    // Navigation to the extension's own pages (Firefox 153 and later).
    args: ['--remote-allow-system-access'],
    extraPrefsFirefox: {
      'extensions.webextensions.uuids': JSON.stringify({ 'vantrel@mellowby.example': UUID }),
      'extensions.webextOptionalPermissionPrompts': false,
    },
  });
  await browser.installExtension(path.resolve(buildDir, 'firefox'));
  options = await browser.newPage();
  // The navigation's end is not reported for an extension's page: wait for the page itself.
  options.goto(`moz-extension://${UUID}/options.html`).catch(() => {});
  await options.waitForSelector('html[data-state="done"]', { timeout: 30000 });
});

after(async () => {
  await browser?.close();
  for (const child of children) if (child.exitCode === null) child.kill();
  for (const server of servers) server.close();
  rmSync(tmp, { recursive: true, force: true });
});

const local = (values) => options.evaluate((v) => browser.storage.local.set(v), values);
// rpc.js in the options page, for the URL form of a GBK address.
const send = (uri, settings) => options.evaluate((u, s) => VantrelAria2.send([u], null, s), uri, settings);
// The same from a click on the page, as a button of the extension's would:
// asked for at once if known to be needed (askFirst), else after trying.
async function sendOnClick(uri) {
  await options.evaluate((u) => {
    const button = document.createElement('button');
    button.id = 'probe';
    button.textContent = 'send';
    button.addEventListener('click', () => {
      const asked = VantrelAria2.askFirst();
      window.sent = VantrelAria2.send([u], asked);
    });
    document.body.append(button);
  }, uri);
  await options.click('#probe');
  const answer = await options.evaluate(() => window.sent);
  await options.evaluate(() => document.getElementById('probe').remove());
  return answer;
}

function urlForm(address) {
  const link = `thunder://${Buffer.from(`AA${address}ZZ`, 'latin1').toString('base64')}`;
  const run = spawnSync(cli, ['extract', '--json', '--url'], { input: `${link}\n`, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout.split('\n')[0]).url;
}

test('the options page in Firefox: the default address, the address and secret saved to storage.local only', async () => {
  assert.equal(await options.$eval('#address', (e) => e.value), 'http://127.0.0.1:6800/jsonrpc');
  const aria2 = 'http://127.0.0.1:6801/jsonrpc';
  await options.$eval('#address', (e) => {
    e.value = '';
  });
  await options.type('#address', aria2);
  await options.type('#secret', SECRET);
  await options.click('#save');
  await options.waitForFunction(() => document.querySelector('#status').textContent !== '');
  assert.deepEqual(
    await options.evaluate(async () => [await browser.storage.local.get(null), await browser.storage.sync.get(null)]),
    [{ aria2Address: aria2, aria2Secret: SECRET }, {}],
  );
  assert.equal(await options.$eval('#secret', (e) => e.value), '');
});

test('rpc.js in Firefox: sent where aria2 allows other origins; elsewhere its host asked for on the next click', async () => {
  const uri = urlForm(`${origin}/${NAME}`);
  assert.match(uri, /%C6%F0%B2%BD\.dat$/);

  const open = await startAria2('--rpc-allow-origin-all=true');
  await local({ aria2Address: open.url });
  const sent = await send(uri);
  assert.equal(sent.failure, null);
  const gid = sent.results[0].gid;
  let done;
  for (let i = 0; i < 100 && done?.status !== 'complete'; i += 1) {
    await sleep(100);
    done = await open.rpc('aria2.tellStatus', gid, ['status', 'files']);
  }
  assert.equal(done.status, 'complete');
  assert.equal(done.files[0].uris[0].uri, uri);
  assert.deepEqual(readFileSync(done.files[0].path), BODY);

  const closed = await startAria2();
  await local({ aria2Address: closed.url });
  // Firefox's patterns take no port: the host is what is asked for.
  assert.deepEqual(await send(uri, { ask: false }), {
    results: [null],
    failure: 'aria2NeedsPermission',
    pattern: 'http://127.0.0.1/*',
  });
  await local({ aria2NeedsAccess: null });
  // A click: tried, then too late to ask (Firefox's gesture ends with the handler).
  assert.equal((await sendOnClick(uri)).failure, 'aria2AskAgain');
  assert.deepEqual((await options.evaluate(() => browser.permissions.getAll())).origins, []);
  await sleep(200);
  // The next click asks at once, and sends.
  const second = await sendOnClick(uri);
  assert.equal(second.failure, null);
  assert.ok(second.results[0].gid);
  assert.deepEqual((await options.evaluate(() => browser.permissions.getAll())).origins, ['http://127.0.0.1/*']);
  assert.equal((await closed.rpc('aria2.tellStatus', second.results[0].gid, ['files'])).files[0].uris[0].uri, uri);

  // The failures, in this browser's words.
  const text = (answer) => options.evaluate((key) => VantrelAria2.text(key), answer.failure);
  await local({ aria2Secret: 'wrong' });
  assert.equal(await text(await send(uri)), say('aria2Unauthorized'));
  await local({ aria2Secret: SECRET });
  const silent = createServer(() => {});
  const silentUrl = `http://127.0.0.1:${await listen(silent)}/jsonrpc`;
  await local({ aria2Address: silentUrl });
  const started = performance.now();
  const slow = await send(uri);
  assert.ok(performance.now() - started >= 4900);
  assert.equal(await text(slow), say('aria2Timeout', silentUrl));
  silent.closeAllConnections();
  await local({ aria2Address: closed.url });
  await closed.rpc('aria2.shutdown');
  await new Promise((resolve) => (closed.child.exitCode !== null ? resolve() : closed.child.once('exit', resolve)));
  assert.equal(await text(await send(uri)), say('aria2NotRunning', closed.url));
});
