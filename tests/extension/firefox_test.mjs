// The extension in Debian's Firefox ESR, driven by puppeteer-core through
// WebDriver BiDi: its listing (popup.html opened as a tab beside the page)
// equal to `vantrel-cli extract --url` on a page whose elements are named
// over the extension's names, 替换本页链接 after the page has changed, the
// context menu's handler (called on the background page), and a site
// granted by its host, with a port and without one, whose links are then
// replaced by themselves. BiDi navigates to no moz-extension:// page and
// Firefox has no button to press from outside: privileged script
// (--remote-allow-system-access) opens popup.html as a tab and gives the
// extension the page's tab as a press of its button would (activeTab).
// A step that cannot be driven here says so and why.
//   node firefox_test.mjs EXTENSION_BUILD_DIR VANTREL_CLI NODE_MODULES FIREFOX
// With VANTREL_SHOTS=DIR, screenshots of the listing and of the replaced page go there.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, test } from 'node:test';

const [buildDir, cli, modulesDir, firefox] = process.argv.slice(2);
const puppeteer = createRequire(path.resolve(modulesDir, 'index.js'))('puppeteer-core');
const shots = process.env.VANTREL_SHOTS;
const xpi = path.resolve(buildDir, readdirSync(buildDir).find((f) => f.endsWith('-firefox.xpi')));
// Firefox here runs in English: the extension's English texts.
const en = JSON.parse(readFileSync(path.join(buildDir, 'firefox/_locales/en/messages.json'), 'utf8'));
const say = (key, ...args) => en[key].message.replace(/\$(\d)/g, (_, i) => String(args[Number(i) - 1]));

const b64 = (text) => Buffer.from(text, 'latin1').toString('base64');
const thunder = (address) => `thunder://${b64(`AA${address}ZZ`)}`;
const ED2K_ADDRESS = 'ed2k://|file|ubuntu-24.04.iso|6114656256|0123456789ABCDEF0123456789ABCDEF|/';
const ANCHORS = [
  ['gbk', thunder('http://example.com/\xD6\xD0\xCE\xC4.zip'), '中文.zip'], // 中文 in GBK
  ['flashget', `Flashget://${b64('[FLASHGET]http://example.com/b.rar[FLASHGET]')}&18`, 'b.rar'],
  ['ed2k', thunder(ED2K_ADDRESS), 'eMule'],
  ['magnet', thunder('magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567'), 'magnet'],
  ['script', thunder('javascript:alert(1)'), 'script'],
  ['other', thunder('gopher://example.com/1'), 'gopher'],
];
const TEXT_LINKS = [`qqdl://${b64('http://example.com/q.exe')}`, `thunder://${b64('AAhttp://example.com/cut.zip')}`];
const QQDL = TEXT_LINKS[0];
// Named over what the extension's scripts might look up (see extension_test.mjs).
const CLOBBERING = `<a id="vantrelPage" href="${ANCHORS[0][1]}">a</a><img name="vantrelPage"><iframe name="vantrelPage"></iframe>
<form id="vantrelPage"></form><img name="body"><form name="querySelectorAll"></form><img name="documentElement">
<a id="browser"></a><a id="chrome"></a>`;

function downloadPage() {
  const items = ANCHORS.map(([id, href, text]) => `<li><a id="${id}" href="${href}">${text}</a></li>`);
  return `<!doctype html><html lang="zh-CN"><meta charset="utf-8"><title>下载</title>
<style>body { font: 14px sans-serif; margin: 16px; } p, li { margin: 4px 0; word-break: break-all; }</style>
<h1>软件下载</h1><ul>${items.join('')}</ul>${TEXT_LINKS.map((l) => `<p>下载：${l} 。</p>`).join('')}${CLOBBERING}`;
}

// The page's own timer, whose longest gap is the longest the tab was busy
// (Firefox reports no long tasks to pages).
const TICKS = `<script>
  window.ticks = { last: performance.now(), longest: 0 };
  setInterval(() => {
    const now = performance.now();
    window.ticks.longest = Math.max(window.ticks.longest, now - window.ticks.last);
    window.ticks.last = now;
  }, 20);
</script>`;
function manyPage(count) {
  const links = [];
  for (let i = 0; i < count; i += 1) links.push(`<li><a href="${thunder(`http://example.com/\xCE\xC4/${i}.zip`)}">${i}</a></li>`);
  return `<!doctype html><meta charset="utf-8"><title>many</title><ul>${links.join('')}</ul>${TICKS}`;
}

function cliRecords(text) {
  const run = spawnSync(cli, ['extract', '--json', '--url'], { input: text, encoding: 'utf8' });
  assert.ok(run.status === 0 || run.status === 1, run.stderr);
  return run.stdout.split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

let browser;
let extensionId;
let popupUrl;
let chromeContext;
const servers = [];
const served = [];
const failures = [];

function serve(host, port) {
  const server = createServer((request, response) => {
    served.push(request.url);
    const pages = { '/page': downloadPage, '/many': () => manyPage(10000) };
    const page = pages[request.url.split('?')[0]];
    response.writeHead(page ? 200 : 404, { 'content-type': 'text/html; charset=utf-8' });
    response.end(page?.() ?? '');
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      servers.push(server);
      resolve(port === 80 ? `http://${host}` : `http://${host}:${server.address().port}`);
    });
  });
}

let origin;
before(async () => {
  origin = await serve('127.0.0.1', 0);
  browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: firefox,
    headless: true,
    args: ['--remote-allow-system-access'],
    extraPrefsFirefox: {
      // The clipboard for the test's reading; a site granted without asking
      // (the grant itself is the browser's, not the extension's).
      'dom.events.testing.asyncClipboard': true,
      'extensions.webextOptionalPermissionPrompts': false,
    },
  });
  // The unsigned package, as a temporary add-on.
  extensionId = await browser.installExtension(xpi);
  const { result } = await browser.connection.send('browsingContext.getTree', { 'moz:scope': 'chrome' });
  chromeContext = result.contexts[0].context;
  popupUrl = await privileged((id) => WebExtensionPolicy.getByID(id).getURL('popup.html'), extensionId);
});

after(async () => {
  await browser?.close();
  for (const server of servers) server.close();
  assert.deepEqual(failures, []);
});

// A function run in the browser's own window, with its privileges.
async function privileged(fn, ...args) {
  const { result } = await browser.connection.send('script.callFunction', {
    functionDeclaration: `async (...args) => JSON.stringify(await (${fn})(...args.map((a) => JSON.parse(a))))`,
    arguments: args.map((a) => ({ type: 'string', value: JSON.stringify(a) })),
    target: { context: chromeContext },
    awaitPromise: true,
  });
  if (result.type !== 'success') throw new Error(`privileged script: ${JSON.stringify(result.exceptionDetails)}`);
  return JSON.parse(result.result.value ?? 'null');
}

async function openPage(url) {
  const page = await browser.newPage();
  page.on('pageerror', (error) => failures.push(`page error: ${error.message}`));
  await page.goto(url);
  return page;
}

// The toolbar button pressed on a page's tab, as far as the extension can
// tell: the tab's activeTab grant, and popup.html?tab=ID opened in a tab
// behind it. Gives the listing, once read.
async function pressButton(page) {
  const url = page.url();
  const tabId = await privileged(
    (id, address) => {
      const { extension } = WebExtensionPolicy.getByID(id);
      const tab = gBrowser.tabs.find((t) => t.linkedBrowser.currentURI.spec === address);
      extension.tabManager.addActiveTabPermission(tab);
      return extension.tabManager.getWrapper(tab).id;
    },
    extensionId,
    url,
  );
  const before = new Set(await browser.pages());
  await privileged((address) => {
    const triggeringPrincipal = Services.scriptSecurityManager.getSystemPrincipal();
    gBrowser.addTab(address, { triggeringPrincipal, inBackground: true });
  }, `${popupUrl}?tab=${tabId}`);
  // BiDi does not report the tab's moz-extension:// address: the new tab is
  // found as the one page more.
  let popup;
  for (let i = 0; i < 100 && !popup; i += 1) {
    popup = (await browser.pages()).find((p) => !before.has(p));
    if (!popup) await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.ok(popup, 'popup.html opened as a tab');
  popup.on('pageerror', (error) => failures.push(`popup error: ${error.message}`));
  await popup.waitForFunction(() => document.documentElement.dataset.state === 'done', { timeout: 60000 });
  assert.ok((await popup.evaluate(() => location.href)).startsWith(popupUrl));
  return { popup, tabId };
}

const statusOf = (popup) => popup.$eval('#status', (e) => e.textContent);
const rows = (popup) =>
  popup.$$eval('#rows > li', (items) =>
    items.map((item) => ({
      address: item.querySelector('.address').textContent,
      tags: Array.from(item.querySelectorAll('.tag'), (t) => t.textContent),
    })),
  );
const anchors = (page) =>
  page.evaluate(() =>
    Object.fromEntries(
      Array.from(Document.prototype.querySelectorAll.call(document, 'a[id]'), (a) => [
        a.id,
        { href: a.getAttribute('href'), title: a.title },
      ]),
    ),
  );

async function replaceInPage(popup) {
  const before = await statusOf(popup);
  await popup.bringToFront();
  await popup.click('#replace');
  await popup.waitForFunction((text) => document.querySelector('#status').textContent !== text, {}, before);
  return statusOf(popup);
}

test('the listing is vantrel-cli extract --url’s; 替换本页链接 finds the listed links after the page changed', async () => {
  const page = await openPage(`${origin}/page`);
  const { popup } = await pressButton(page);

  // The command line's addresses for the page's links and its text, each once.
  const text = await page.evaluate(() => {
    const all = Document.prototype.querySelectorAll.call(document, 'a[href]');
    const hrefs = Array.from(all, (a) => a.getAttribute('href')).filter((h) => /^(thunder|flashget|qqdl):/i.test(h));
    const body = Object.getOwnPropertyDescriptor(Document.prototype, 'body').get.call(document);
    return `${hrefs.join('\n')}\n${body.innerText}`;
  });
  const expected = [...new Set(cliRecords(text).map((r) => (r.error ? r.input : r.address)))];
  const listed = await rows(popup);
  assert.deepEqual(listed.map((r) => r.address), expected);
  assert.equal(await statusOf(popup), say('found', expected.length, expected.length - 1, 1));
  const tagsOf = (address) => listed.find((r) => r.address === address).tags;
  assert.ok(!tagsOf(ED2K_ADDRESS).includes(say('notALinkTarget')), 'ed2k is a target');
  assert.ok(tagsOf('gopher://example.com/1').includes(say('notALinkTarget')));
  if (shots) {
    await popup.bringToFront();
    await popup.screenshot({ path: path.join(shots, 'firefox-listing.png') });
  }

  // A link added before the others, one taken out, one with another target.
  await page.evaluate((link) => {
    const list = document.getElementById('gbk').closest('ul');
    const added = document.createElement('li');
    added.innerHTML = `<a id="added" href="${link}">新</a>`;
    list.prepend(added);
    document.getElementById('flashget').parentNode.remove();
    document.getElementById('magnet').setAttribute('href', link);
  }, QQDL);
  // gbk, ed2k and the clobbering <a id="vantrelPage"> replaced; flashget gone, magnet changed.
  assert.equal(await replaceInPage(popup), `${say('replaced', 3)} ${say('replaceLeft', 2, 1, 1)}`);
  const now = await anchors(page);
  const [gbk] = cliRecords(`${ANCHORS[0][1]}\n`);
  assert.deepEqual(now.gbk, { href: gbk.url, title: gbk.address });
  assert.deepEqual(now.ed2k, { href: ED2K_ADDRESS.replace(/\|/g, '%7C'), title: ED2K_ADDRESS });
  assert.deepEqual(now.added, { href: QQDL, title: '' });
  assert.deepEqual(now.magnet, { href: QQDL, title: '' });
  assert.equal(now.script.href, ANCHORS[4][1]);
  if (shots) {
    await page.bringToFront();
    await page.evaluate(() => {
      for (const a of Document.prototype.querySelectorAll.call(document, 'li a')) {
        const note = document.createElement('small');
        note.style.color = '#555';
        note.textContent = `  → ${a.getAttribute('href')}  (title: ${a.title || '—'})`;
        a.after(note);
      }
    });
    await page.screenshot({ path: path.join(shots, 'firefox-replaced.png') });
  }
  await popup.close();
  await page.close();
});

test('the context menu’s handler copies and opens the address; javascript: is refused', async () => {
  const page = await openPage(`${origin}/page`);
  const { popup, tabId } = await pressButton(page);
  // The background page's handler, as the menu calls it.
  const click = (menuItemId, linkUrl) =>
    popup.evaluate(
      async (info, id) => {
        const background = await browser.runtime.getBackgroundPage();
        const tab = await browser.tabs.get(id);
        try {
          return await background.handleMenuClick(info, tab);
        } catch (error) {
          return { action: 'failed', error: String(error?.message ?? error) };
        }
      },
      { menuItemId, linkUrl },
      tabId,
    );
  const copied = await click('vantrel-copy', ANCHORS[1][1]);
  assert.equal(copied.action, 'copied');
  assert.equal(copied.text, 'http://example.com/b.rar');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'http://example.com/b.rar');

  const opened = await click('vantrel-open', thunder(`${origin}/opened.zip`));
  assert.equal(opened.action, 'opened-tab');
  for (let i = 0; i < 100 && !served.includes('/opened.zip'); i += 1) await new Promise((r) => setTimeout(r, 100));
  assert.ok(served.includes('/opened.zip'), 'the address opened in a tab');

  const handed = await click('vantrel-open', ANCHORS[2][1]);
  assert.deepEqual([handed.action, handed.text], ['handed-over', ED2K_ADDRESS.replace(/\|/g, '%7C')]);
  const refused = await click('vantrel-open', ANCHORS[4][1]);
  assert.deepEqual([refused.action, refused.use?.kind], ['none', 'refused']);
  await popup.close();
  for (const p of await browser.pages()) if (p.url().endsWith('/opened.zip')) await p.close();
  await page.close();
});

// Before any site is granted: auto.js would replace the links first.
test('10,000 links listed and replaced', async () => {
  const page = await openPage(`${origin}/many`);
  // The page's own first frames drawn, then its timer watched idle for 1.5 s (the machine's own delays).
  const reset = () =>
    page.evaluate(async () => {
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      window.ticks.longest = 0;
      window.ticks.last = performance.now();
    });
  await reset();
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const idle = Math.round(await page.evaluate(() => window.ticks.longest));
  await reset();
  const started = performance.now();
  const { popup } = await pressButton(page);
  const listed = Math.round(performance.now() - started);
  const longest = Math.round(await page.evaluate(() => window.ticks.longest));
  console.log(`# Firefox, 10,000 links: listed in ${listed} ms from the button; the longest gap between the runs of ` +
    `the tab's 20 ms timer ${longest} ms, idle ${idle} ms (Firefox reports no long tasks to a page)`);
  assert.equal(await statusOf(popup), say('found', 10000, 10000, 0));
  assert.equal(await replaceInPage(popup), say('replaced', 10000));
  assert.equal(await page.$eval('li:last-child a', (a) => a.getAttribute('href')), 'http://example.com/%CE%C4/9999.zip');
  await popup.close();
  await page.close();
});

// 在 … 上自动替换 ticked on a page of the site, then a new page of it: its
// links replaced by themselves.
async function grantAndLoad(siteOrigin) {
  const page = await openPage(`${siteOrigin}/page`);
  const { popup } = await pressButton(page);
  await popup.bringToFront();
  assert.equal(await popup.$eval('#auto', (box) => box.checked), false);
  await popup.click('#auto');
  await popup.waitForFunction(() => document.querySelector('#auto').checked);
  await popup.close();
  await page.close();
  const next = await openPage(`${siteOrigin}/page`);
  const [gbk] = cliRecords(`${ANCHORS[0][1]}\n`);
  await next.waitForFunction((url) => document.getElementById('gbk').getAttribute('href') === url, { timeout: 15000 }, gbk.url);
  // The popup on that page shows the site as granted.
  const { popup: again } = await pressButton(next);
  assert.equal(await again.$eval('#auto', (box) => box.checked), true);
  await again.close();
  await next.close();
}

test('a site granted by its host: links replaced by themselves, with a port and without one', async () => {
  await grantAndLoad(origin);
  // Port 80 on another loopback address, where this machine lets the test listen there.
  let portless = null;
  try {
    portless = await serve('127.0.0.33', 80);
  } catch (error) {
    console.log(`# SKIP the site without a port: cannot listen on 127.0.0.33:80 here (${error.code ?? error.message})`);
  }
  if (portless) await grantAndLoad(portless);
});
