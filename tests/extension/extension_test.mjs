// The extension loaded into headless Chromium, used as a person would: the
// toolbar button on a download page lists every link's address, the same as
// `vantrel-cli extract --url` gives for the page's links and text; the
// page's links get their addresses as targets; the context menu's handler
// copies and opens; a page with a strict Content-Security-Policy works the
// same; the page's scripts read nothing; 10,000 links list without freezing
// the tab; and no request leaves the browser (every other host goes through
// a proxy here that only counts).
//   node extension_test.mjs EXTENSION_BUILD_DIR VANTREL_CLI NODE_MODULES CHROMIUM
// With VANTREL_SHOTS=DIR, screenshots of the listing and of a replaced page go there.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, test } from 'node:test';

const [buildDir, cli, modulesDir, chromium] = process.argv.slice(2);
const puppeteer = createRequire(path.resolve(modulesDir, 'index.js'))('puppeteer-core');
const shots = process.env.VANTREL_SHOTS;
const zh = JSON.parse(readFileSync(path.join(buildDir, 'chromium/_locales/zh_CN/messages.json'), 'utf8'));
const en = JSON.parse(readFileSync(path.join(buildDir, 'chromium/_locales/en/messages.json'), 'utf8'));
const say = (key, ...args) => zh[key].message.replace(/\$(\d)/g, (_, i) => String(args[Number(i) - 1]));

// The links, made here from their bytes.
const bytes = (...parts) => Buffer.concat(parts.map((p) => (typeof p === 'string' ? Buffer.from(p, 'latin1') : p)));
const b64 = (...parts) => bytes(...parts).toString('base64');
const CHINESE = 'http://example.com/\xD6\xD0\xCE\xC4.zip'; // 中文 in GBK
const THUNDER_GBK = `thunder://${b64('AA', CHINESE, 'ZZ')}`;
const FLASHGET_TAIL = `Flashget://${b64('[FLASHGET]http://example.com/b.rar[FLASHGET]')}&18`;
const QQDL = `qqdl://${b64('http://example.com/q.exe')}`;
const FLASHGET_LOWER = `flashget://${b64('[FLASHGET]ftp://example.com/c.iso[FLASHGET]')}`;
const URL_SAFE = `thunder://${b64('AAhttp://example.com/~~~?>>>ZZ').replace(/\+/g, '-').replace(/\//g, '_')}`;
const CUT = `thunder://${b64('AAhttp://example.com/cut.zip')}`;
const SCRIPT = `thunder://${b64('AAjavascript:alert(document.domain)ZZ')}`;
const MAGNET = `thunder://${b64('AAmagnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567ZZ')}`;
const OTHER = `thunder://${b64('AAgopher://example.com/1ZZ')}`;
const ED2K_ADDRESS = 'ed2k://|file|ubuntu-24.04.iso|6114656256|0123456789ABCDEF0123456789ABCDEF|/';
const ED2K = `thunder://${b64('AA', ED2K_ADDRESS, 'ZZ')}`;
// The addresses that try to show as something else, from the table the
// C++ tests share, in well-framed links (a variant scheme is a repair, and a
// repaired reading with control characters is refused), then two links of
// the variant schemes that newer clients write.
const HOSTILE = JSON.parse(readFileSync(new URL('../support/hostile_addresses.json', import.meta.url), 'utf8'));
const VARIANTS = [
  `thunderxl://${b64('AAhttp://example.com/xl.zipZZ')}`,
  `fg://${b64('[FLASHGET]http://example.com/fg.zip[FLASHGET]')}`,
];
const hostileLink = (row, i) =>
  i % 2 === 0
    ? `thunder://${b64('AA', Buffer.from(row.address, 'utf8'), 'ZZ')}`
    : `Flashget://${b64('[FLASHGET]', Buffer.from(row.address, 'utf8'), '[FLASHGET]')}`;
function variantsPage() {
  const links = [...HOSTILE.map(hostileLink), ...VARIANTS];
  const items = links.map((link, i) => `<li><a href="${escape(link)}">${i}</a></li>`);
  return `<!doctype html><meta charset="utf-8"><title>variants</title><ul>${items.join('')}</ul>`;
}
// Its target: a browser takes no "|" in a URL's host.
const ED2K_TARGET = ED2K_ADDRESS.replace(/\|/g, '%7C');
assert.match(URL_SAFE, /[-_]/, 'the URL-safe link has a character of its own');

const escape = (text) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
const ANCHORS = [
  ['gbk', THUNDER_GBK, '中文.zip'],
  ['tail', FLASHGET_TAIL, 'b.rar'],
  ['safe', URL_SAFE, 'd.bin'],
  ['magnet', MAGNET, '磁力链接'],
  ['ed2k', ED2K, 'eMule'],
  ['script', SCRIPT, '脚本'],
  ['other', OTHER, 'gopher'],
  ['plain', 'http://example.com/about', '关于'],
];
const TEXT_LINKS = [QQDL, FLASHGET_LOWER, CUT, OTHER, THUNDER_GBK];

// The page's own script: it listens for anything the extension might say
// and looks for anything the extension might leave in its world.
const PAGE_SCRIPT = `
  window.heard = [];
  window.addEventListener('message', (event) => window.heard.push(String(event.data)));
  document.addEventListener('copy', () => window.heard.push('copy'));`;

function downloadPage(withScript, extra = '') {
  const items = ANCHORS.map(([id, href, text]) => `<li><a id="${id}" href="${escape(href)}">${text}</a></li>`);
  const texts = TEXT_LINKS.map((link) => `<p>下载：${link} 。</p>`);
  return `<!doctype html><html lang="zh-CN"><meta charset="utf-8"><title>下载</title>
<style>body { font: 14px sans-serif; margin: 16px; } p, li { margin: 4px 0; word-break: break-all; }</style>
<h1>软件下载</h1><ul>${items.join('')}</ul>${texts.join('')}${extra}
${withScript ? `<script>${PAGE_SCRIPT}</script>` : ''}`;
}

// Elements whose id or name shows as a property of window or document,
// over the names the extension's scripts might look up. The anchors are
// links of their own (to the GBK address).
const CLOBBERING = [
  ...['a', 'img', 'iframe', 'form'].flatMap((tag) =>
    ['id', 'name'].map((attribute) =>
      tag === 'a'
        ? `<a ${attribute}="vantrelPage" href="${escape(THUNDER_GBK)}">a</a>`
        : `<${tag} ${attribute}="vantrelPage"></${tag}>`.replace('</img>', ''),
    ),
  ),
  '<img name="body">',
  '<form name="querySelectorAll"></form>',
  // auto.js's: the document's root and the extension's namespace.
  '<img name="documentElement"><a id="browser"></a><a id="chrome"></a>',
];

function manyPage(count) {
  const links = [];
  for (let i = 0; i < count; i += 1) {
    const address = `http://example.com/\xCE\xC4\xBC\xFE/${i}.zip`; // 文件 in GBK
    const link = [
      `thunder://${b64('AA', address, 'ZZ')}`,
      `Flashget://${b64('[FLASHGET]', address, '[FLASHGET]')}`,
      `qqdl://${b64(address)}`,
    ][i % 3];
    links.push(`<li><a href="${link}">${i}</a></li>`);
  }
  return `<!doctype html><meta charset="utf-8"><title>many</title><ul>${links.join('')}</ul><script>${PAGE_SCRIPT}</script>`;
}

// What vantrel-cli extract --json --url gives for a text (status 1 when a
// link could not be read).
function cliRecords(text) {
  const run = spawnSync(cli, ['extract', '--json', '--url'], { input: text, encoding: 'utf8' });
  assert.ok(run.status === 0 || run.status === 1, run.stderr);
  return run.stdout.split('\n').filter(Boolean).map((line) => JSON.parse(line));
}
// The popup's text for the command line's message: the English texts are its messages.
const errorText = (message) => {
  const key = Object.keys(en).find((k) => k.startsWith('error_') && en[k].message === message);
  assert.ok(key, `a text for "${message}"`);
  return say(key);
};

let browser;
let proxyPort;
let server;
let origin;
let extensionId;
let worker;
let cdp;
const served = []; // paths the test server was asked for
const escaped = []; // requests that went for any other host (the proxy's log)
const failures = [];

before(async () => {
  server = createServer((request, response) => {
    served.push(request.url);
    const [route] = request.url.split('?');
    const pages = {
      '/page': () => downloadPage(true),
      '/strict': () => downloadPage(false),
      '/many': () => manyPage(10000),
      '/variants': () => variantsPage(),
      '/clobbered': () => downloadPage(true, CLOBBERING[Number(new URL(request.url, origin).searchParams.get('case'))]),
    };
    const headers = { 'content-type': 'text/html; charset=utf-8' };
    // A strict policy of the page's own: no script at all, nothing fetched.
    if (route === '/strict') headers['content-security-policy'] = "default-src 'none'; style-src 'unsafe-inline'";
    response.writeHead(pages[route] ? 200 : 404, headers);
    response.end(pages[route]?.() ?? '');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;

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
  await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));
  after(() => proxy.close());

  proxyPort = proxy.address().port;
  browser = await launch('zh_CN');
  const workerTarget = await browser.waitForTarget(
    (t) => t.type() === 'service_worker' && t.url().endsWith('/background.js'),
  );
  extensionId = new URL(workerTarget.url()).host;
  worker = await workerTarget.worker();
  cdp = await browser.target().createCDPSession();
  await browser.defaultBrowserContext().overridePermissions(origin, ['clipboard-read', 'clipboard-write']);
});

after(async () => {
  await browser?.close();
  server?.close();
  assert.deepEqual(failures, []);
  // Chromium itself asks Google for updates, the time and accounts, with
  // or without the extension; nothing else may go out.
  const browsersOwn = /^(?:CONNECT )?(?:https?:\/\/)?[^/]*\.(?:google\.com|googleapis\.com)(?::443)?(?:\/|$)/;
  assert.deepEqual(escaped.filter((r) => !browsersOwn.test(r)), [], 'no request left the browser');
});

// Chromium with the extension, in a language: LANGUAGE picks the UI's,
// which the extension's texts follow (Debian's chromium-l10n has them).
function launch(language) {
  return puppeteer.launch({
    executablePath: chromium,
    headless: true,
    pipe: true,
    enableExtensions: [path.join(buildDir, 'chromium')],
    args: [
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
      `--lang=${language.replace('_', '-')}`,
      `--proxy-server=http://127.0.0.1:${proxyPort}`,
      '--window-size=1000,800',
      // The browser's own calls home (updates, time, accounts), which are not the extension's.
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-pings',
    ],
    env: { ...process.env, LANGUAGE: language },
  });
}

async function openPage(route) {
  const page = await browser.newPage();
  await page.setViewport({ width: 900, height: 700 });
  page.on('pageerror', (error) => failures.push(`page error: ${error.message}`));
  await page.goto(`${origin}${route}`);
  return page;
}

// The toolbar button pressed on a page's tab: its listing, once read.
async function pressButton(page) {
  const url = page.url();
  const { targetInfos } = await cdp.send('Target.getTargets', { filter: [{ type: 'tab' }] });
  const tab = targetInfos.find((t) => t.url === url);
  const popupUrl = `chrome-extension://${extensionId}/popup.html`;
  const opened = browser.waitForTarget((t) => t.url() === popupUrl);
  await cdp.send('Extensions.triggerAction', { id: extensionId, targetId: tab.targetId });
  const popup = await (await opened).asPage();
  popup.on('pageerror', (error) => failures.push(`popup error: ${error.message}`));
  popup.on('console', (message) => {
    if (message.type() === 'error') failures.push(`popup console: ${message.text()}`);
  });
  await popup.waitForSelector('html[data-state="done"]', { timeout: 60000 });
  return popup;
}

const rows = (popup) =>
  popup.$$eval('#rows > li', (items) =>
    items.map((item) => ({
      address: item.querySelector('.address').textContent,
      tags: Array.from(item.querySelectorAll('.tag'), (t) => t.textContent),
      copy: item.querySelector('button.copy') !== null,
    })),
  );

// The rows the listing should show for a page: vantrel-cli's records for
// its links' targets and its text, each address once, tagged as the popup
// tags them.
async function expectedRows(page, urlForm = false) {
  const text = await page.evaluate(() => {
    // Through the prototypes: the page may have named elements over document's own.
    const all = Document.prototype.querySelectorAll.call(document, 'a[href]');
    const hrefs = Array.from(all, (a) => a.getAttribute('href')).filter((h) => /^(thunder|flashget|qqdl|thunderxl|fg):/i.test(h));
    const body = Object.getOwnPropertyDescriptor(Document.prototype, 'body').get.call(document);
    return `${hrefs.join('\n')}\n${body.innerText}`;
  });
  const seen = new Set();
  const expected = [];
  for (const r of cliRecords(text)) {
    const key = r.error ? `!${r.input}` : r.address;
    if (seen.has(key)) continue;
    seen.add(key);
    const tags = [say(`format_${r.format}`)];
    if (r.error) {
      tags.push(say('cannotRead', errorText(r.error)));
    } else {
      tags.push(say(`charset_${r.charset.replace(/-/g, '_')}`));
      if (r.repairs.length)
        tags.push(say('repaired', r.repairs.map((x) => say(`repair_${x.replace(/-/g, '_')}`)).join(say('listSeparator'))));
      if (/^javascript:/.test(r.address)) tags.push(say('refusedTag'));
      else if (/^gopher:/.test(r.address)) tags.push(say('notALinkTarget'));
    }
    const address = r.error ? r.input : urlForm ? r.url : r.address;
    expected.push({ address, tags, copy: !r.error && !/^javascript:/.test(r.address) });
  }
  return expected;
}

async function clipboard(page) {
  await page.bringToFront();
  return page.evaluate(() => navigator.clipboard.readText());
}

const anchors = (page) =>
  page.$$eval('a', (all) => all.map((a) => ({ id: a.id, href: a.getAttribute('href'), title: a.title })));

async function checkDownloadPage(route) {
  const page = await openPage(route);
  const before = await anchors(page);
  const popup = await pressButton(page);

  const expected = await expectedRows(page);
  assert.equal(expected.length, 10, "vantrel-cli's records: each address once, the cut link among them");
  assert.deepEqual(await rows(popup), expected);
  assert.equal(await popup.$eval('#status', (e) => e.textContent), say('found', 10, 9, 1));
  // Spot checks of what the table above holds.
  const listed = await rows(popup);
  assert.equal(listed[0].address, 'http://example.com/中文.zip');
  assert.equal(listed[1].address, 'http://example.com/b.rar', 'the FlashGet link without its & tail');
  assert.ok(listed.some((r) => r.tags.includes('已修复：URL 安全的 Base64')));

  // The URL form, remembered as the user's choice.
  await popup.click('#urlForm');
  assert.deepEqual(await rows(popup), await expectedRows(page, true));
  assert.equal((await rows(popup))[0].address, 'http://example.com/%D6%D0%CE%C4.zip');
  await popup.click('#urlForm');

  // The page's own scripts saw nothing of it.
  if (route === '/page') {
    assert.deepEqual(
      await page.evaluate(() => ({
        heard: window.heard,
        globals: [typeof vantrelPage, typeof VantrelReader, typeof createVantrel],
        runtime: typeof globalThis.chrome?.runtime?.sendMessage,
        text: document.documentElement.outerHTML.includes('example.com/b.rar'),
      })),
      { heard: [], globals: ['undefined', 'undefined', 'undefined'], runtime: 'undefined', text: false },
    );
  }

  await popup.click('#replace');
  await popup.waitForFunction(() => document.querySelector('#status').textContent.startsWith('已替换'));
  assert.equal(await popup.$eval('#status', (e) => e.textContent), say('replaced', 5));
  const afterReplace = Object.fromEntries((await anchors(page)).map((a) => [a.id, a]));
  const original = Object.fromEntries(before.map((a) => [a.id, a]));
  const [gbk, tail, safe] = cliRecords(`${THUNDER_GBK}\n${FLASHGET_TAIL}\n${URL_SAFE}\n`);
  assert.deepEqual(afterReplace.gbk, { id: 'gbk', href: gbk.url, title: gbk.address });
  assert.deepEqual(afterReplace.tail, { id: 'tail', href: tail.url, title: tail.address });
  assert.deepEqual(afterReplace.safe, { id: 'safe', href: safe.url, title: safe.address });
  assert.equal(afterReplace.magnet.href, 'magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567');
  assert.deepEqual(afterReplace.ed2k, { id: 'ed2k', href: ED2K_TARGET, title: ED2K_ADDRESS });
  // javascript: is never a target, nor is any other scheme; other links stay as they were.
  assert.deepEqual(afterReplace.script, original.script);
  assert.deepEqual(afterReplace.other, original.other);
  assert.deepEqual(afterReplace.plain, original.plain);

  // A row's copy button on one page, the one for all of them on the other.
  // Reading the clipboard in the tab takes the focus, which closes the popup.
  if (route === '/page') {
    await popup.click('#rows > li:first-child button.copy');
    await popup.waitForFunction(() => document.querySelector('#status').textContent === '已复制。');
    assert.equal(await clipboard(page), 'http://example.com/中文.zip');
  } else {
    await popup.click('#copyAll');
    await popup.waitForFunction(() => document.querySelector('#status').textContent.startsWith('已复制 '));
    assert.equal(await clipboard(page), expected.filter((r) => r.copy).map((r) => r.address).join('\n'));
  }
  if (!popup.isClosed()) await popup.close();
  return page;
}

test('the listing and the replaced links are vantrel-cli extract --url’s addresses', async () => {
  const page = await checkDownloadPage('/page');
  if (shots) {
    // The targets shown beside each link, for the picture only.
    await page.evaluate(() => {
      for (const a of document.querySelectorAll('a')) {
        const note = document.createElement('small');
        note.style.color = '#555';
        note.textContent = `  → ${a.getAttribute('href')}  (title: ${a.title || '—'})`;
        a.after(note);
      }
    });
    await page.screenshot({ path: path.join(shots, 'extension-replaced.png') });
  }
  await page.close();
});

test('a page with a strict Content-Security-Policy of its own works the same', async () => {
  const page = await checkDownloadPage('/strict');
  await page.close();
});

const statusOf = (popup) => popup.$eval('#status', (e) => e.textContent);
async function replaceInPage(popup) {
  const before = await statusOf(popup);
  await popup.click('#replace');
  await popup.waitForFunction((text) => document.querySelector('#status').textContent !== text, {}, before);
  return statusOf(popup);
}

test('替换本页链接 finds the listed links whatever the page changed since, and says what it left', async () => {
  const page = await openPage('/page');
  const popup = await pressButton(page);
  // A link added before the others, one taken out, one with another target, one moved.
  await page.evaluate((link) => {
    const list = document.querySelector('ul');
    const added = document.createElement('li');
    added.innerHTML = `<a id="added" href="${link}">新</a>`;
    list.prepend(added);
    document.getElementById('tail').parentNode.remove();
    document.getElementById('safe').setAttribute('href', link);
    list.append(document.getElementById('gbk').parentNode);
  }, QQDL);
  assert.equal(await replaceInPage(popup), `${say('replaced', 3)} ${say('replaceLeft', 2, 1, 1)}`);
  const [gbk] = cliRecords(`${THUNDER_GBK}\n`);
  const now = Object.fromEntries((await anchors(page)).map((a) => [a.id, a]));
  assert.deepEqual(now.gbk, { id: 'gbk', href: gbk.url, title: gbk.address }, 'the moved link');
  assert.equal(now.ed2k.href, ED2K_TARGET);
  assert.deepEqual(now.added, { id: 'added', href: QQDL, title: '' }, 'not listed: left alone');
  assert.deepEqual(now.safe, { id: 'safe', href: QQDL, title: '' }, 'its target changed: left alone');
  await popup.close();
  await page.close();
});

test('ed2k and magnet addresses are targets by their own syntax; only http(s), ftp, magnet, ed2k are', async () => {
  const cases = [
    [ED2K_ADDRESS, 'link'],
    ['ed2k://|file|a%20b.iso|1|0123456789abcdef0123456789abcdef|h=ABCDEFGHIJKLMNOPQRSTUVWXYZ234567|/', 'link'],
    ['ed2k://|file|a.iso|1|0123456789abcdef0123456789abcdef|', 'link'],
    ['ed2k://|server|192.0.2.1|4661|/', 'link'],
    ['ed2k://|file|a.iso|1|0123456789abcdef|/', 'text'],
    ['ed2k://|file|a b.iso|1|0123456789abcdef0123456789abcdef|/', 'text'],
    ['ed2k://|file||1|0123456789abcdef0123456789abcdef|/', 'text'],
    ['ed2k://example.com/a.iso', 'text'],
    ['magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=a%20b&tr=udp%3A%2F%2Fexample.com', 'link'],
    ['magnet:?', 'text'],
    ['magnet:?xt=urn:btih:0123 4567', 'text'],
    ['magnet:?=urn:btih:01234567', 'text'],
    ['http://example.com/a.zip', 'link'],
    ['ftp://example.com/a.zip', 'link'],
    ['gopher://example.com/1', 'text'],
    ['javascript:alert(1)', 'refused'],
  ];
  const kinds = await worker.evaluate(
    (addresses) => addresses.map((address) => VantrelReader.classify({ address, url: address }).kind),
    cases.map(([address]) => address),
  );
  assert.deepEqual(kinds.map((kind, i) => [cases[i][0], kind]), cases);
});

test('elements named as the extension’s names hide no link', async () => {
  const [gbk] = cliRecords(`${THUNDER_GBK}\n`);
  for (const [index, markup] of CLOBBERING.entries()) {
    const page = await openPage(`/clobbered?case=${index}`);
    const popup = await pressButton(page);
    assert.deepEqual(await rows(popup), await expectedRows(page), markup);
    const links = markup.startsWith('<a ') ? 6 : 5;
    assert.equal(await replaceInPage(popup), say('replaced', links), markup);
    assert.equal(await page.evaluate(() => document.getElementById('gbk').getAttribute('href')), gbk.url, markup);
    await popup.close();
    await page.close();
  }
});

test('thunderxl:// and fg:// links count, and each address shows on one line', async () => {
  const page = await openPage('/variants');
  const popup = await pressButton(page);
  const listed = await rows(popup);
  assert.deepEqual(listed, await expectedRows(page));
  assert.deepEqual(listed.map((r) => r.address), [
    ...HOSTILE.map((row) => row.shown),
    'http://example.com/xl.zip',
    'http://example.com/fg.zip',
  ]);
  await popup.close();
  await page.close();
});

test('the context menu copies and opens the address; javascript: is refused', async () => {
  const page = await openPage('/page');
  await page.bringToFront();
  const tab = await worker.evaluate(async () => (await chrome.tabs.query({ active: true, lastFocusedWindow: true }))[0]);
  assert.equal(tab.url, undefined, 'the handler sees no page address it was not given');
  // Chromium hands the handler the link as it parsed it.
  const linkUrl = await page.$eval('#tail', (a) => a.href);
  const click = (menuItemId, link) =>
    worker.evaluate((info, t) => handleMenuClick(info, t), { menuItemId, linkUrl: link }, tab);

  const [tail] = cliRecords(`${FLASHGET_TAIL}\n`);
  const copied = await click('vantrel-copy', linkUrl);
  assert.equal(copied.action, 'copied');
  assert.equal(copied.text, tail.address);
  assert.equal(await clipboard(page), tail.address);

  // Opened in a new tab: a GBK address as its bytes, here on the test server.
  const local = `thunder://${b64('AA', `${origin}/\xD6\xD0\xCE\xC4.zip`, 'ZZ')}`;
  const newTab = browser.waitForTarget((t) => t.url().startsWith(`${origin}/%D6%D0`));
  const opened = await click('vantrel-open', local);
  assert.equal(opened.action, 'opened-tab');
  assert.equal(opened.text, `${origin}/%D6%D0%CE%C4.zip`);
  await (await (await newTab).asPage()).close();
  assert.ok(served.includes('/%D6%D0%CE%C4.zip'));

  // ed2k (and magnet) go to the system's program, the page staying.
  const handed = await click('vantrel-open', ED2K);
  assert.equal(handed.action, 'handed-over');
  assert.equal(handed.text, ED2K_TARGET);

  const refused = await click('vantrel-open', SCRIPT);
  assert.equal(refused.action, 'none');
  assert.equal(refused.use.kind, 'refused');
  assert.equal((await click('vantrel-copy', SCRIPT)).action, 'none');
  const cut = await click('vantrel-copy', CUT);
  assert.equal(cut.action, 'none');
  assert.equal(cut.record.code, 'cut-short');
  assert.equal(await clipboard(page), tail.address, 'nothing else copied');
  // What could not be done shows on the tab's button until a command works.
  const badge = () => worker.evaluate((tabId) => chrome.action.getBadgeText({ tabId }), tab.id);
  assert.equal(await badge(), '!');
  assert.equal(await worker.evaluate((tabId) => chrome.action.getTitle({ tabId }), tab.id), say('cannotRead', say('error_cut_short')));
  assert.equal((await click('vantrel-copy', linkUrl)).action, 'copied');
  assert.equal(await badge(), '');

  // The menu is on every link: Chromium takes `thunder:*` as a link pattern
  // but matches no link with it. Its entries as made, then the real ones again.
  const made = await worker.evaluate(async () => {
    const create = chrome.contextMenus.create;
    const items = [];
    chrome.contextMenus.create = (item, done) => {
      items.push(item);
      return create.call(chrome.contextMenus, item, done);
    };
    try {
      await createMenus();
    } finally {
      chrome.contextMenus.create = create;
    }
    return items;
  });
  assert.deepEqual(made.map(({ id, contexts, targetUrlPatterns }) => ({ id, contexts, targetUrlPatterns })), [
    { id: 'vantrel-copy', contexts: ['link'], targetUrlPatterns: undefined },
    { id: 'vantrel-open', contexts: ['link'], targetUrlPatterns: undefined },
    { id: 'vantrel-aria2', contexts: ['link'], targetUrlPatterns: undefined },
  ]);
  assert.equal(await worker.evaluate(() => chrome.contextMenus.update('vantrel-copy', {}).then(() => 'ok')), 'ok');
  // On a link of no such scheme, the entry says so.
  assert.equal((await click('vantrel-copy', `${origin}/plain.zip`)).action, 'none');
  assert.equal(await worker.evaluate((tabId) => chrome.action.getTitle({ tabId }), tab.id), say('noLink'));
  assert.equal((await click('vantrel-copy', linkUrl)).action, 'copied');
  assert.deepEqual(await worker.evaluate(() => [chrome.i18n.getMessage('menuCopy'), chrome.i18n.getMessage('menuOpen')]),
    ['复制真实地址', '打开真实地址']);
  await page.close();
});

test('no site is granted and nothing runs by itself until the user asks', async () => {
  assert.deepEqual(
    await worker.evaluate(async () => ({
      origins: (await chrome.permissions.getAll()).origins,
      scripts: await chrome.scripting.getRegisteredContentScripts(),
      manifest: chrome.runtime.getManifest().host_permissions ?? [],
    })),
    { origins: [], scripts: [], manifest: [] },
  );
});

test('a page script cannot ask the extension to read', async () => {
  const page = await openPage('/page');
  const answer = await page.evaluate(async (id, link) => {
    try {
      return await chrome.runtime.sendMessage(id, { type: 'vantrel-read-links', hrefs: [link] });
    } catch (error) {
      return `refused: ${error.message}`;
    }
  }, extensionId, THUNDER_GBK);
  assert.match(String(answer), /^refused/);
  await page.close();
});

// The toolbar button on 10,000 links, then 替换本页链接: the time to the
// listing, and while it lists and while it replaces, the tab's tasks over
// 50 ms as the browser reports them, and the longest gap between the runs
// of the page's 10 ms timer, beside its longest gap over 1.5 s before,
// with nothing to do (the machine's own delays). The browser misses some
// tasks of the extension's world (the whole collection in one task, in a
// version before this one, showed as a gap of a second, and no long task):
// the gap is the measure that holds.
async function tenThousand() {
  const page = await openPage('/many');
  const watchTasks = () =>
    page.evaluate(async () => {
      // The page's own first frames drawn before.
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      window.longTasks = [];
      window.observer?.disconnect();
      window.observer = new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.longTasks.push(Math.round(entry.duration));
      });
      window.observer.observe({ type: 'longtask' });
      clearInterval(window.timer);
      window.gap = 0;
      let last = performance.now();
      window.timer = setInterval(() => {
        const now = performance.now();
        window.gap = Math.max(window.gap, Math.round(now - last));
        last = now;
      }, 10);
    });
  const watched = () => page.evaluate(() => ({ tasks: window.longTasks, gap: window.gap }));
  await watchTasks();
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const idle = (await watched()).gap;
  await watchTasks();
  const started = performance.now();
  const popup = await pressButton(page);
  const listed = Math.round(performance.now() - started);
  const listing = await watched();
  assert.equal(await popup.$eval('#status', (e) => e.textContent), say('found', 10000, 10000, 0));
  assert.ok((await rows(popup)).length < 40, 'only the rows in view are drawn');
  if (shots) await popup.screenshot({ path: path.join(shots, 'extension-listing-10000.png') });
  await popup.$eval('#viewport', (v) => {
    v.scrollTop = v.scrollHeight;
  });
  await popup.waitForFunction(() =>
    Array.from(document.querySelectorAll('.address')).some((a) => a.textContent.endsWith('/9999.zip')));
  await watchTasks();
  assert.equal(await replaceInPage(popup), say('replaced', 10000));
  const replacing = await watched();
  assert.equal(await page.$eval('li:last-child a', (a) => a.getAttribute('href')), 'http://example.com/%CE%C4%BC%FE/9999.zip');
  await popup.close();
  await page.close();
  return { listed, idle, listing, replacing };
}

test('10,000 links listed and replaced, the tab never busy for over 50 ms at a time', async () => {
  // On a busy machine a task can be held up by other work: the best of three tries counts.
  const tries = [];
  // 50 ms, the timer's own 10 ms, and the machine's delays as measured. A
  // machine that holds the idle tab up for over 50 ms holds up any task as
  // long: there the timer's gap alone is judged.
  const busy = (t) => t.idle > 50;
  const clean = (t) =>
    [t.listing, t.replacing].every((w) => (w.tasks.length === 0 || busy(t)) && w.gap <= 60 + t.idle);
  while (tries.length < 3 && !tries.some(clean)) {
    const t = await tenThousand();
    console.log(`10,000 links: listed in ${t.listed} ms from the button; the idle tab's timer's longest gap ` +
      `${t.idle} ms; the tab's tasks over 50 ms ` +
      `while listing [${t.listing.tasks}], while replacing [${t.replacing.tasks}]; its timer's longest gap ` +
      `while listing ${t.listing.gap} ms, while replacing ${t.replacing.gap} ms`);
    tries.push(t);
  }
  assert.ok(tries.some(clean), `the tab was busy for over 50 ms at a time in every try: ${JSON.stringify(tries)}`);
  if (busy(tries.find(clean))) console.log('# the long tasks not judged: the machine held the idle tab up for over 50 ms');
});

test('in an English browser its texts are English', async () => {
  const english = await launch('en_US');
  try {
    const target = await english.waitForTarget((t) => t.type() === 'service_worker' && t.url().endsWith('/background.js'));
    const englishWorker = await target.worker();
    assert.deepEqual(
      await englishWorker.evaluate(() => [
        chrome.runtime.getManifest().name,
        chrome.i18n.getMessage('menuCopy'),
        chrome.i18n.getMessage('menuOpen'),
      ]),
      ['Vantrel real addresses', 'Copy the real address', 'Open the real address'],
    );
  } finally {
    await english.close();
  }
});

test('the listing screenshot', { skip: !shots }, async () => {
  const page = await openPage('/page?shot');
  const popup = await pressButton(page);
  await popup.screenshot({ path: path.join(shots, 'extension-listing.png') });
  await popup.close();
  await page.close();
});
