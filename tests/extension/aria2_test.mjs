// The extension hands real addresses to a real aria2 over its JSON-RPC, in
// Chromium: the options page, 发送全部 and a row's button in the popup, the
// context menu. aria2c runs here with a secret on a free loopback port and
// downloads from a local server whose files have GBK Chinese names, so that
// what it fetched shows the URL form's bytes; then a wrong secret, aria2
// stopped and an RPC that never answers. The browser runs with a window on
// an Xvfb display of its own, so that the permission prompt is a real one,
// answered by a key press (xdotool).
//   node aria2_test.mjs EXTENSION_BUILD_DIR VANTREL_CLI NODE_MODULES CHROMIUM ARIA2C XVFB XDOTOOL
// With VANTREL_SHOTS=DIR, screenshots of the options page and of the popup after sending go there.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { createServer as createTcpServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

const [buildDir, cli, modulesDir, chromium, aria2c, xvfb, xdotool] = process.argv.slice(2);
const puppeteer = createRequire(path.resolve(modulesDir, 'index.js'))('puppeteer-core');
const shots = process.env.VANTREL_SHOTS;
const zh = JSON.parse(readFileSync(path.join(buildDir, 'chromium/_locales/zh_CN/messages.json'), 'utf8'));
const say = (key, ...args) => zh[key].message.replace(/\$(\d)/g, (_, i) => String(args[Number(i) - 1]));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const SECRET = 'vantrel-test-secret-7Qx';
const b64 = (text) => Buffer.from(text, 'latin1').toString('base64');
// The files: GBK names (中文, 文件, 测试) and bytes of their own.
const FILES = [
  { name: '\xD6\xD0\xCE\xC4.bin', body: Buffer.from('zhongwen '.repeat(300)) },
  { name: '\xCE\xC4\xBC\xFE 1.zip', body: Buffer.from(Array.from({ length: 5000 }, (_, i) => i % 251)) },
  { name: '\xB2\xE2\xCA\xD4.txt', body: Buffer.from('ceshi\n') },
  { name: '\xCF\xC2\xD4\xD8.iso', body: Buffer.from('xiazai '.repeat(50)) },
];
const HASH = '0123456789abcdef0123456789abcdef01234567';

const tmp = mkdtempSync(path.join(tmpdir(), 'vantrel-aria2-'));
const children = [];
const servers = [];
let files; // the file server: its origin, and the requests it had
let browser;
let worker;
let cdp;
let extensionId;
let display;
let aria2; // {port, url, rpc(method, ...params)}
const failures = [];
const escaped = [];

function start(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ['ignore', 'ignore', 'pipe'], ...options });
  let stderr = '';
  child.stderr?.on('data', (d) => {
    stderr = (stderr + d).slice(-4000);
  });
  child.stderr$ = () => stderr;
  children.push(child);
  return child;
}

async function freePort() {
  const server = createTcpServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// aria2 on a free loopback port, with a secret; nothing of BitTorrent's that
// would leave the machine (no DHT, no local discovery, no peer exchange).
async function startAria2(...extra) {
  const port = await freePort();
  const dir = mkdtempSync(path.join(tmp, 'dl-'));
  const child = start(aria2c, [
    '--no-conf', '--enable-rpc', '--rpc-listen-all=false', `--rpc-listen-port=${port}`, `--rpc-secret=${SECRET}`,
    `--dir=${dir}`, '--quiet', '--enable-dht=false', '--enable-dht6=false', '--bt-enable-lpd=false',
    '--enable-peer-exchange=false', '--split=1', '--file-allocation=none', '--max-tries=1', ...extra,
  ]);
  const url = `http://127.0.0.1:${port}/jsonrpc`;
  let serial = 0;
  const rpc = async (method, ...params) => {
    const response = await fetch(url, {
      method: 'POST',
      body: JSON.stringify({ jsonrpc: '2.0', id: String((serial += 1)), method, params: [`token:${SECRET}`, ...params] }),
    });
    const answer = await response.json();
    if (answer.error) throw new Error(`${method}: ${answer.error.message}`);
    return answer.result;
  };
  for (let i = 0; ; i += 1) {
    try {
      await rpc('aria2.getVersion');
      break;
    } catch (error) {
      if (i === 100 || child.exitCode !== null) throw new Error(`aria2c did not start: ${child.stderr$()} ${error}`);
      await sleep(100);
    }
  }
  return { port, url, dir, child, rpc };
}

async function listen(server) {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return server.address().port;
}

// What vantrel-cli extract --json --url gives for a link.
function cliRecord(link) {
  const run = spawnSync(cli, ['extract', '--json', '--url'], { input: `${link}\n`, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return JSON.parse(run.stdout.split('\n')[0]);
}

const fileUrl = (file) => `${files.origin}/${file.name}`; // as bytes: each GBK byte one latin1 character
const thunder = (address) => `thunder://${b64(`AA${address}ZZ`)}`;

before(async () => {
  // The file server: GBK names, percent-encoded in the request's path.
  files = { requests: [] };
  const fileServer = createServer((request, response) => {
    files.requests.push({ url: request.url, agent: request.headers['user-agent'] ?? '' });
    const pages = { '/page': downloadPage, '/first': () => downloadPage([thunder(fileUrl(FILES[3]))]) };
    if (pages[request.url]) {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(pages[request.url]());
      return;
    }
    // The path's bytes, each %XX one byte.
    const name = unescape(request.url.split('?')[0].slice(1));
    const file = FILES.find((f) => f.name === name);
    response.writeHead(file ? 200 : 404, { 'content-type': 'application/octet-stream' });
    response.end(file?.body ?? '');
  });
  files.origin = `http://127.0.0.1:${await listen(fileServer)}`;
  servers.push(fileServer);

  // Every request for another host goes to this proxy, which answers none.
  const proxy = createServer((request, response) => {
    escaped.push(request.url);
    response.writeHead(502);
    response.end();
  });
  proxy.on('connect', (request, socket) => {
    escaped.push(`CONNECT ${request.url}`);
    socket.destroy();
  });
  const proxyPort = await listen(proxy);
  servers.push(proxy);

  aria2 = await startAria2();

  // A display of its own for the browser's window and its permission prompt.
  const x = start(xvfb, ['-displayfd', '3', '-screen', '0', '1280x900x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  display = await new Promise((resolve, reject) => {
    let text = '';
    x.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    x.on('exit', () => reject(new Error(`Xvfb ended: ${x.stderr$()}`)));
  });

  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: false,
    pipe: true,
    enableExtensions: [path.join(buildDir, 'chromium')],
    args: [
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
      '--lang=zh-CN',
      '--ozone-platform=x11',
      `--proxy-server=http://127.0.0.1:${proxyPort}`,
      '--window-size=1000,800',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-pings',
      '--no-first-run',
    ],
    env: { ...process.env, LANGUAGE: 'zh_CN', DISPLAY: display },
  });
  const workerTarget = await browser.waitForTarget(
    (t) => t.type() === 'service_worker' && t.url().endsWith('/background.js'),
  );
  extensionId = new URL(workerTarget.url()).host;
  worker = await workerTarget.worker();
  cdp = await browser.target().createCDPSession();
});

after(async () => {
  await browser?.close();
  for (const server of servers) server.close();
  for (const child of children.reverse()) if (child.exitCode === null) child.kill();
  rmSync(tmp, { recursive: true, force: true });
  assert.deepEqual(failures, []);
  const browsersOwn = /^(?:CONNECT )?(?:https?:\/\/)?[^/]*\.(?:google\.com|googleapis\.com)(?::443)?(?:\/|$)/;
  assert.deepEqual(escaped.filter((r) => !browsersOwn.test(r)), [], 'no request left the browser');
});

function downloadPage(
  links = [
    ...FILES.slice(0, 2).map((f) => thunder(fileUrl(f))),
    thunder('ed2k://|file|a.iso|1|0123456789abcdef0123456789abcdef|/'),
    thunder(`magnet:?xt=urn:btih:${HASH}`),
  ],
) {
  return `<!doctype html><meta charset="utf-8"><title>下载</title><ul>${links
    .map((l, i) => `<li><a href="${l}">文件 ${i}</a></li>`)
    .join('')}</ul>`;
}

async function openPage(url) {
  const page = await browser.newPage();
  page.on('pageerror', (error) => failures.push(`page error: ${error.message}`));
  await page.goto(url);
  return page;
}

// The toolbar button pressed on a page's tab: its listing, once read.
async function pressButton(page) {
  const { targetInfos } = await cdp.send('Target.getTargets', { filter: [{ type: 'tab' }] });
  const tab = targetInfos.find((t) => t.url === page.url());
  const popupUrl = `chrome-extension://${extensionId}/popup.html`;
  const opened = browser.waitForTarget((t) => t.url() === popupUrl);
  await cdp.send('Extensions.triggerAction', { id: extensionId, targetId: tab.targetId });
  const popup = await (await opened).asPage();
  popup.on('pageerror', (error) => failures.push(`popup error: ${error.message}`));
  await popup.waitForSelector('html[data-state="done"]', { timeout: 60000 });
  return popup;
}

const statusOf = (page) => page.$eval('#status', (e) => e.textContent);
// The popup's status once what `action` began has ended.
async function statusAfter(popup, action) {
  await popup.$eval('#status', (e) => {
    e.textContent = '';
  });
  await action();
  await popup.waitForFunction(
    (sending) => {
      const text = document.querySelector('#status').textContent;
      return text !== '' && !text.startsWith(sending);
    },
    { timeout: 20000 },
    say('aria2Sending', 1).split(' ')[0],
  );
  return statusOf(popup);
}
const rows = (popup) =>
  popup.$$eval('#rows > li', (items) =>
    items.map((item) => ({
      address: item.querySelector('.address').textContent,
      tags: Array.from(item.querySelectorAll('.tag'), (t) => t.textContent),
      send: item.querySelector('button.send') !== null,
    })),
  );

// Answers the browser's permission prompt as a person would, with the keyboard.
// With VANTREL_SHOTS, the screen with the first prompt is kept (ImageMagick's import).
let promptShot = !!shots;
async function answerPrompt(allow) {
  await sleep(1500);
  if (promptShot) {
    promptShot = false;
    spawnSync('import', ['-window', 'root', path.join(shots, 'permission-prompt.png')], { env: { ...process.env, DISPLAY: display } });
  }
  const keys = allow ? ['Tab', 'Return'] : ['Escape'];
  const run = spawnSync(xdotool, ['key', '--delay', '150', ...keys], { env: { ...process.env, DISPLAY: display } });
  assert.equal(run.status, 0, String(run.stderr));
}

// The page's tab (the active one), and the title of its toolbar button.
const activeTab = () =>
  worker.evaluate(async () => (await chrome.tabs.query({ active: true, lastFocusedWindow: true }))[0].id);
const buttonTitle = (tabId) => worker.evaluate((id) => chrome.action.getTitle({ tabId: id }), tabId);

const granted = () => worker.evaluate(async () => (await chrome.permissions.getAll()).origins);
const setOptions = (values) => worker.evaluate((v) => chrome.storage.local.set(v), values);
const menuSend = (link) =>
  worker.evaluate(async (info) => {
    const [tab] = await chrome.tabs.query({ active: true, lastFocusedWindow: true });
    const done = await handleMenuClick(info, tab);
    return { ...done, record: undefined, title: await chrome.action.getTitle({ tabId: tab.id }) };
  }, { menuItemId: 'vantrel-aria2', linkUrl: link });

// Every download aria2 knows of, by gid.
async function downloads(rpc) {
  const keys = ['gid', 'status', 'files', 'infoHash', 'errorMessage', 'completedLength', 'totalLength'];
  const lists = await Promise.all([
    rpc('aria2.tellActive', keys),
    rpc('aria2.tellWaiting', 0, 1000, keys),
    rpc('aria2.tellStopped', 0, 1000, keys),
  ]);
  return new Map(lists.flat().map((d) => [d.gid, d]));
}

// aria2 fetched `file` under `gid`, from its URL form, and has its bytes.
async function assertDownloaded(gid, file) {
  const url = cliRecord(thunder(fileUrl(file))).url;
  assert.match(url, /%[0-9A-F]{2}%/, 'the URL form has the GBK bytes percent-encoded');
  let download;
  for (let i = 0; i < 100; i += 1) {
    const stopped = await aria2.rpc('aria2.tellStopped', 0, 1000, ['gid', 'status', 'files', 'errorMessage']);
    download = stopped.find((d) => d.gid === gid);
    if (download) break;
    await sleep(100);
  }
  assert.ok(download, `aria2 finished ${gid}`);
  assert.equal(download.status, 'complete', download.errorMessage);
  assert.equal(download.files[0].uris[0].uri, url);
  // The server gives a file only for its name's GBK bytes; aria2 keeps
  // a name that is not UTF-8 percent-encoded.
  const saved = path.join(aria2.dir, url.slice(url.lastIndexOf('/') + 1));
  assert.equal(download.files[0].path, saved);
  assert.deepEqual(readFileSync(saved), file.body);
}

test('the options page keeps the address and the secret in storage.local, the secret never shown', async () => {
  assert.deepEqual(await granted(), [], 'no host at install');
  assert.deepEqual(await worker.evaluate(() => chrome.runtime.getManifest().host_permissions ?? []), []);
  const page = await openPage(`chrome-extension://${extensionId}/options.html`);
  await page.waitForSelector('html[data-state="done"]');
  assert.equal(await page.$eval('#address', (e) => e.value), 'http://127.0.0.1:6800/jsonrpc');
  await page.select('#preset', 'motrix');
  assert.equal(await page.$eval('#address', (e) => e.value), 'http://127.0.0.1:16800/jsonrpc');

  const type = async (address) => {
    await page.$eval('#address', (e) => {
      e.value = '';
    });
    await page.type('#address', address);
    await page.click('#save');
    return statusOf(page);
  };
  for (const [address, key] of [
    ['ftp://127.0.0.1:6800/jsonrpc', 'aria2AddressScheme'],
    ['javascript:alert(1)', 'aria2AddressScheme'],
    ['http://user:pw@127.0.0.1:6800/jsonrpc', 'aria2AddressCredentials'],
    ['http://2130706433:6800/jsonrpc', 'aria2AddressHost'],
    ['http://0x7f.1:6800/jsonrpc', 'aria2AddressHost'],
    ['localhost:6800', 'aria2AddressScheme'],
    ['127.0.0.1:6800', 'aria2AddressBad'],
    ['not an address', 'aria2AddressBad'],
  ])
    assert.equal(await type(address), say(key), address);
  assert.deepEqual(await worker.evaluate(() => chrome.storage.local.get(null)), {}, 'nothing saved from a refused address');

  await page.type('#secret', SECRET);
  assert.equal(await type(aria2.url), say('optionsSaved', aria2.url));
  assert.equal(await page.$eval('#preset', (e) => e.value), 'other');
  const stored = await worker.evaluate(async () => [await chrome.storage.local.get(null), await chrome.storage.sync.get(null)]);
  assert.deepEqual(stored, [{ aria2Address: aria2.url, aria2Secret: SECRET }, {}]);
  // Not shown again: the box is empty, and saving it empty keeps the secret.
  assert.equal(await page.$eval('#secret', (e) => e.value), '');
  assert.equal(await page.$eval('#secret', (e) => e.placeholder), say('optionsSecretKept'));
  await page.click('#save');
  assert.equal((await worker.evaluate(() => chrome.storage.local.get('aria2Secret'))).aria2Secret, SECRET);
  assert.ok(!(await page.content()).includes(SECRET));
  if (shots) await page.screenshot({ path: path.join(shots, 'options.png') });
  await page.close();
});

test('the first send asks for the RPC origin only, and goes on when the prompt closes the popup', async () => {
  const page = await openPage(`${files.origin}/first`);
  const tabId = await activeTab();
  const popup = await pressButton(page);
  // aria2 allows no other origin by default: the browser asks for its origin.
  await popup.click('#sendAll');
  await answerPrompt(true);
  let title;
  for (let i = 0; i < 100 && !/GID/.test(title); i += 1) {
    await sleep(100);
    title = await buttonTitle(tabId);
  }
  assert.match(title, /^已发送到 aria2，GID [0-9a-f]{16}$/);
  assert.deepEqual(await granted(), [`http://127.0.0.1:${aria2.port}/*`], 'the RPC origin only');
  await assertDownloaded(/GID (\w+)/.exec(title)[1], FILES[3]);
  // The try before the permission reached aria2 with nothing.
  assert.equal((await downloads(aria2.rpc)).size, 1);
  if (!popup.isClosed()) await popup.close();
  await page.close();
});

test('发送全部 in the popup: aria2 downloads each address, the rows show their gids', async () => {
  const page = await openPage(`${files.origin}/page`);
  const popup = await pressButton(page);
  const status = await statusAfter(popup, () => popup.click('#sendAll'));
  assert.equal(status, `${say('aria2SentCount', 3)}${say('aria2NotSentCount', 1)}`);

  const listed = await rows(popup);
  const gids = listed.map((r) => /GID ([0-9a-f]{16})/.exec(r.tags.join(' '))?.[1]);
  assert.equal(listed.length, 4);
  assert.deepEqual(listed.map((r) => r.send), [true, true, false, true]);
  assert.ok(listed[2].tags.includes(say('aria2NoEd2k')), 'the ed2k row says why');
  await assertDownloaded(gids[0], FILES[0]);
  await assertDownloaded(gids[1], FILES[1]);
  const all = await downloads(aria2.rpc);
  assert.equal(all.get(gids[3]).infoHash, HASH, 'the magnet link, as aria2 took it');
  assert.equal(all.size, 4, 'each address there once');
  await aria2.rpc('aria2.remove', gids[3]);
  if (shots) await popup.screenshot({ path: path.join(shots, 'popup-sent.png') });
  await popup.close();
  await page.close();
});

test('the context menu sends the address to aria2, shows its gid, and says why ed2k is not sent', async () => {
  const page = await openPage(`${files.origin}/page`);
  const sent = await menuSend(thunder(fileUrl(FILES[2])));
  assert.equal(sent.action, 'sent');
  assert.equal(sent.title, say('aria2Sent', sent.gid));
  await assertDownloaded(sent.gid, FILES[2]);

  const ed2k = await menuSend(thunder('ed2k://|file|a.iso|1|0123456789abcdef0123456789abcdef|/'));
  assert.equal(ed2k.action, 'none');
  assert.equal(ed2k.title, say('aria2NoEd2k'));

  // Over a WebSocket too (aria2's own, on the same port): no permission needed for it.
  await setOptions({ aria2Address: `ws://127.0.0.1:${aria2.port}/jsonrpc` });
  const overSocket = await menuSend(thunder(fileUrl(FILES[0])));
  assert.equal(overSocket.action, 'sent', overSocket.title);
  const status = (await aria2.rpc('aria2.tellStatus', overSocket.gid, ['files'])).files[0].uris[0].uri;
  assert.equal(status, cliRecord(thunder(fileUrl(FILES[0]))).url);
  await setOptions({ aria2Address: aria2.url });
  await page.close();
});

test('an RPC that allows other origins is sent to with no permission asked', async () => {
  const open = await startAria2('--rpc-allow-origin-all=true');
  try {
    await setOptions({ aria2Address: open.url });
    // Not from a gesture here: asking would fail and say so.
    const sent = await menuSend(thunder(fileUrl(FILES[1])));
    assert.equal(sent.action, 'sent', sent.title);
    assert.deepEqual([...(await downloads(open.rpc)).keys()], [sent.gid]);
    assert.deepEqual(await granted(), [`http://127.0.0.1:${aria2.port}/*`], 'nothing more asked for');
  } finally {
    open.child.kill();
    await setOptions({ aria2Address: aria2.url });
  }
});

test('each failure says what happened: wrong secret, aria2 stopped, no answer in 5 s, permission refused', async () => {
  const page = await openPage(`${files.origin}/page`);
  // The popup's page in a tab of its own, which the prompt does not close.
  const tabId = await activeTab();
  await (await pressButton(page)).close(); // which lets the extension read the tab
  const popup = await openPage(`chrome-extension://${extensionId}/popup.html?tab=${tabId}`);
  await popup.waitForSelector('html[data-state="done"]', { timeout: 60000 });
  const sendFirstRow = () => statusAfter(popup, () => popup.click('#rows > li:first-child button.send'));
  const link = thunder(fileUrl(FILES[0]));
  const before = (await downloads(aria2.rpc)).size;

  await setOptions({ aria2Secret: 'wrong' });
  assert.equal(await sendFirstRow(), say('aria2Unauthorized'));
  assert.equal((await menuSend(link)).title, say('aria2Unauthorized'));
  await setOptions({ aria2Secret: SECRET });
  assert.equal((await downloads(aria2.rpc)).size, before, 'nothing added with the wrong secret');

  // An RPC that takes the connection and never answers.
  const silent = createServer(() => {});
  const silentPort = await listen(silent);
  try {
    const address = `http://127.0.0.1:${silentPort}/jsonrpc`;
    await setOptions({ aria2Address: address });
    const started = performance.now();
    const slow = await menuSend(link);
    const waited = performance.now() - started;
    assert.equal(slow.title, say('aria2Timeout', address));
    assert.ok(waited >= 4900 && waited < 8000, `gave up after ${Math.round(waited)} ms`);
  } finally {
    silent.closeAllConnections();
    silent.close();
  }

  // A port where nothing listens, never allowed: the menu cannot ask after
  // trying (its gesture is spent), says so, and the next click asks at once;
  // refused there, nothing is sent.
  const nowhere = `http://127.0.0.1:${await freePort()}/jsonrpc`;
  await setOptions({ aria2Address: nowhere });
  assert.equal((await menuSend(link)).title, say('aria2AskAgain', nowhere));
  const denied = await statusAfter(popup, async () => {
    await popup.click('#rows > li:first-child button.send');
    await answerPrompt(false);
  });
  assert.equal(denied, say('aria2Denied', nowhere));

  // aria2 stopped: refused at its address, whose permission is held.
  await setOptions({ aria2Address: aria2.url });
  await aria2.rpc('aria2.shutdown');
  await new Promise((resolve) => (aria2.child.exitCode !== null ? resolve() : aria2.child.once('exit', resolve)));
  assert.equal(await sendFirstRow(), say('aria2NotRunning', aria2.url));
  if (shots) await popup.screenshot({ path: path.join(shots, 'popup-not-running.png') });
  assert.equal((await menuSend(link)).title, say('aria2NotRunning', aria2.url));
  await popup.close();
  await page.close();
});

test('nothing went anywhere but the configured addresses; the files only to aria2', () => {
  const fetched = files.requests.filter((r) => FILES.some((f) => unescape(r.url) === `/${f.name}`));
  assert.ok(fetched.length >= FILES.length);
  for (const r of fetched) assert.match(r.agent, /^aria2\//, `${r.url} fetched by aria2 alone`);
});
