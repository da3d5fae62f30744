// The page in headless Chromium, driven as a user would: paste, convert,
// read the results, copy them; a link that cannot be read; a file; the
// English switch; 10,000 links; 20 MB pasted and opened, the page answering
// within 200 ms and never busy for more than 50 ms at a time; and from
// file://, nothing asked of any server. Served from 127.0.0.1 elsewhere,
// where the clipboard may be granted.
//   node page_test.mjs PAGE NODE_MODULES BROWSER [firefox]
// BROWSER is Chromium's program, or with `firefox` Firefox's, which
// puppeteer-core drives through WebDriver BiDi.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';

const [pagePath, modulesDir, executablePath, kind = 'chrome'] = process.argv.slice(2);
const firefox = kind === 'firefox';
const puppeteer = createRequire(path.resolve(modulesDir, 'index.js'))('puppeteer-core');

// The links the tests paste, made here from their bytes.
const gbk = (text) => Buffer.from(text, 'latin1');
const base64 = (...parts) => Buffer.concat(parts.map((p) => (typeof p === 'string' ? Buffer.from(p) : p))).toString('base64');
const CHINESE = gbk('http://example.com/\xD6\xD0\xCE\xC4.zip'); // 中文 in GBK
const THUNDER = `thunder://${base64('AA', CHINESE, 'ZZ')}`;
const FLASHGET_LOWER = `flashget://${base64('[FLASHGET]http://example.com/b.rar[FLASHGET]')}`;
const CUT_SHORT = `thunder://${base64('AAhttp://example.com/c.zip')}`;
const PASTED = [
  `<p>下载：<a href="${THUNDER}">中文</a></p>`,
  `镜像 "${FLASHGET_LOWER}"。`,
  `坏的：${CUT_SHORT}`,
].join('\n');

let browser;
let server;
let origin;
const failures = []; // console errors and requests for anything but the page

before(async () => {
  const html = readFileSync(pagePath);
  server = createServer((request, response) => {
    response.writeHead(request.url === '/' ? 200 : 404, { 'content-type': 'text/html; charset=utf-8' });
    response.end(request.url === '/' ? html : '');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await puppeteer.launch({
    browser: firefox ? 'firefox' : 'chrome',
    executablePath,
    headless: true,
    // Chromium's sandbox refuses to start as root (containers, CI).
    args: !firefox && process.getuid?.() === 0 ? ['--no-sandbox'] : [],
    // Firefox grants the clipboard to tests by a preference, Chromium by permissions.
    extraPrefsFirefox: { 'dom.events.testing.asyncClipboard': true },
  });
  if (!firefox) {
    await browser
      .defaultBrowserContext()
      .overridePermissions(origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  }
});

after(async () => {
  await browser?.close();
  server?.close();
  assert.deepEqual(failures, []);
});

async function openPage(url = `${origin}/`) {
  const page = await browser.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') failures.push(`console: ${message.text()}`);
  });
  // Firefox asks for a tab icon of its own accord, which the page's policy refuses.
  const tabIcon = (message) => firefox && /\/favicon\.ico\b/.test(message);
  page.on('pageerror', (error) => {
    if (!tabIcon(error.message)) failures.push(`page error: ${error.message}`);
  });
  // The worker's script comes from a blob: URL the page made: memory, no server.
  page.on('request', (request) => {
    if (request.url() !== url && !request.url().startsWith('blob:')) failures.push(`request: ${request.url()}`);
  });
  await page.goto(url);
  await page.waitForSelector('html[data-state="ready"]');
  return page;
}

const text = (page, selector) => page.$eval(selector, (e) => e.textContent);

// Each result row: its line, result, tags, reason and whether it can be copied.
const rows = (page) =>
  page.$$eval('#list > li', (items) =>
    items.map((item) => ({
      line: item.querySelector('.num').textContent,
      result: item.querySelector('.result').textContent,
      tags: Array.from(item.querySelectorAll('.tag'), (t) => t.textContent),
      reason: item.querySelector('.reason')?.textContent ?? null,
      copy: item.querySelector('button.copy') !== null,
    })),
  );

async function convert(page) {
  await page.click('#convert');
  await page.waitForSelector('html[data-state="done"]');
}

async function pressPaste(page, value) {
  await page.evaluate((v) => navigator.clipboard.writeText(v), value);
  await page.focus('#input');
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyV', { commands: ['Paste'] });
  await page.keyboard.up('Control');
}

async function paste(page, value) {
  await page.$eval('#input', (e) => {
    e.value = '';
  });
  await pressPaste(page, value);
  assert.equal(await page.$eval('#input', (e) => e.value), value, 'the paste arrived');
}

// A text longer than the page takes into its text box: taken aside.
async function pasteAside(page, value) {
  await pressPaste(page, value);
  await page.waitForSelector('#file:not([hidden])');
}

// Where the clipboard is not granted (file://), and for texts too long to paste quickly.
async function fill(page, value) {
  await page.$eval('#input', (e, v) => {
    e.value = v;
  }, value);
}

const clipboard = (page) => page.evaluate(() => navigator.clipboard.readText());

test('pasted text: every link found and read, named, and copied', async () => {
  const page = await openPage();
  assert.equal(await page.$eval('html', (e) => e.lang), 'zh-CN');
  await paste(page, PASTED);
  await convert(page);
  assert.deepEqual(await rows(page), [
    { line: '第 1 行', result: 'http://example.com/中文.zip', tags: ['迅雷', 'GBK'], reason: null, copy: true },
    {
      line: '第 2 行',
      result: 'http://example.com/b.rar',
      tags: ['快车', 'ASCII', '已修复：协议名大小写'],
      reason: null,
      copy: true,
    },
    { line: '第 3 行', result: CUT_SHORT, tags: ['迅雷'], reason: '无法读取：链接被截断：缺少结尾标记', copy: false },
  ]);
  assert.equal(await text(page, '#status'), '找到 3 个链接：2 个已读出，1 个无法读取。');

  await page.click('#list > li:nth-child(2) button.copy');
  await page.waitForFunction(() => document.querySelector('#status').textContent.includes('第 2 行'));
  assert.equal(await clipboard(page), 'http://example.com/b.rar');
  await page.click('#copyAll');
  await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('已复制 2'));
  assert.equal(await clipboard(page), 'http://example.com/中文.zip\nhttp://example.com/b.rar');

  // The URL form: the address in its own bytes, for a download tool.
  await page.click('#url');
  await convert(page);
  assert.equal((await rows(page))[0].result, 'http://example.com/%D6%D0%CE%C4.zip');
  await page.close();
});

// The table of hostile addresses the C++ tests share.
const HOSTILE = JSON.parse(readFileSync(new URL('../support/hostile_addresses.json', import.meta.url), 'utf8'));

test('an address that would pose as another, or as two, shows on one line, escaped', async () => {
  const page = await openPage();
  // Shown as they are, ".../\u202Eexe.piz" reads ".../zip.exe", and CR LF makes one address two.
  const links = HOSTILE.map((row) => `thunder://${base64('AA', row.address, 'ZZ')}`);
  await fill(page, links.join('\n'));
  await convert(page);
  const shown = HOSTILE.map((row) => row.shown);
  assert.deepEqual(
    (await rows(page)).map((r) => r.result),
    shown,
  );
  await page.click('#copyAll');
  await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('已复制 '));
  assert.equal(await clipboard(page), shown.join('\n'));
  await page.close();
});

test('each line encoded to the chosen format, GBK in the link', async () => {
  const page = await openPage();
  await page.click('input[name="mode"][value="encode"]');
  assert.equal(await page.$eval('#format', (e) => e.closest('[data-mode]').hidden), false);
  await paste(page, 'http://example.com/中文.zip\n\n  ftp://example.com/b.rar  \n');
  await page.select('#format', '1');
  await convert(page);
  const results = await rows(page);
  assert.deepEqual(
    results.map((r) => [r.line, r.result, r.tags]),
    [
      ['第 1 行', `Flashget://${base64('[FLASHGET]', CHINESE, '[FLASHGET]')}`, ['快车', 'GBK']],
      ['第 3 行', `Flashget://${base64('[FLASHGET]ftp://example.com/b.rar[FLASHGET]')}`, ['快车', 'GBK']],
    ],
  );
  await page.click('#copyAll');
  await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('已复制 2'));
  assert.equal(await clipboard(page), results.map((r) => r.result).join('\n'));
  await page.close();
});

test('a GBK file opened: its bytes read as they are; edited and chosen again, read again', async () => {
  const folder = mkdtempSync(path.join(tmpdir(), 'vantrel-page-'));
  const file = path.join(folder, '下载.html');
  // A page saved as GBK: the text around the link is GBK too.
  writeFileSync(file, Buffer.concat([gbk('<p>\xCF\xC2\xD4\xD8 <a href="'), Buffer.from(THUNDER), gbk('">x</a>')]));
  const page = await openPage();
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#openButton')]);
  await chooser.accept([file]);
  await page.waitForSelector('html[data-state="done"]');
  assert.match(await text(page, '#fileName'), /下载\.html/);
  assert.equal(await page.$eval('#input', (e) => e.disabled), true);
  assert.deepEqual(
    (await rows(page)).map((r) => r.result),
    ['http://example.com/中文.zip'],
  );

  // Edited and chosen again: read again, though the input chose that file before.
  writeFileSync(file, `<a href="${FLASHGET_LOWER}">x</a>`);
  // Straight to the input, as the chooser does: Firefox opens no second chooser for a page
  // driven through WebDriver BiDi.
  await (await page.$('#open')).uploadFile(file);
  await page
    .waitForFunction(() => document.querySelector('#list .result')?.textContent === 'http://example.com/b.rar', { timeout: 10000 })
    .catch(() => assert.fail('the file chosen again was not read again'));
  await page.waitForSelector('html[data-state="done"]');
  assert.deepEqual((await rows(page)).map((r) => r.result), ['http://example.com/b.rar']);
  await page.click('#fileClear');
  assert.equal(await page.$eval('#input', (e) => e.disabled), false);
  await page.close();
  rmSync(folder, { recursive: true });
});

test('a GBK text file of addresses encoded as vantrel-cli encodes it', async () => {
  const folder = mkdtempSync(path.join(tmpdir(), 'vantrel-page-'));
  const file = path.join(folder, '网址.txt');
  // Notepad's "ANSI" on Chinese Windows; 小说 first, whose bytes are valid UTF-8 too ("С˵").
  const lines = ['http://a.com/\xD0\xA1\xCB\xB5', 'http://a.com/\xD6\xD0\xCE\xC4', 'http://a.com/\xD1\xA7\xCF\xB0'].map(gbk);
  writeFileSync(file, Buffer.concat(lines.flatMap((l) => [l, Buffer.from('\r\n')])));
  const page = await openPage();
  await page.click('input[name="mode"][value="encode"]');
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#openButton')]);
  await chooser.accept([file]);
  await page.waitForSelector('html[data-state="done"]');
  assert.deepEqual(
    (await rows(page)).map((r) => r.result),
    lines.map((l) => `thunder://${base64('AA', l, 'ZZ')}`),
  );
  await page.close();
  rmSync(folder, { recursive: true });
});

test('a long paste and a file with a byte-order mark: lines longer than a piece made whole', async () => {
  // A first line longer than the first pieces the worker reads, then enough
  // lines that the paste is taken aside.
  const addresses = [`http://a.com/${'x'.repeat(400000)}`];
  for (let i = 0; i < 40000; i += 1) addresses.push(`http://a.com/${i}/file.zip`);
  const text = `${addresses.join('\n')}\n`;
  const links = addresses.map((a) => `thunder://${base64('AA', a, 'ZZ')}`);
  const page = await openPage();
  await page.click('input[name="mode"][value="encode"]');
  await pasteAside(page, text);
  await convert(page);
  const copied = async () => {
    await page.click('#copyAll');
    await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('已复制'));
    return (await clipboard(page)).split('\n');
  };
  assert.deepEqual(await copied(), links);

  // The mark is read before the first line's end comes, and is no part of it.
  const folder = mkdtempSync(path.join(tmpdir(), 'vantrel-page-'));
  const file = path.join(folder, 'addresses.txt');
  writeFileSync(file, `\uFEFF${text}`);
  await page.click('#fileClear');
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#openButton')]);
  await chooser.accept([file]);
  await page.waitForSelector('html[data-state="done"]');
  assert.deepEqual(await copied(), links);
  await page.close();
  rmSync(folder, { recursive: true });
});

test('a paste of emoji taken aside: its note counts characters, not UTF-16 units', async () => {
  // Over a million UTF-16 units, so taken aside, and half as many characters; the link after
  // them read from the paste held.
  const pasted = `${'😀🇨🇳'.repeat(200000)}\n<a href="${THUNDER}">中文</a>\n`;
  const page = await openPage();
  await pasteAside(page, pasted);
  const characters = Array.from(pasted).length;
  assert.match(await text(page, '#fileName'), new RegExp(`：${characters.toLocaleString('zh-CN')} 个字符`));
  await convert(page);
  assert.deepEqual((await rows(page)).map((r) => r.result), ['http://example.com/中文.zip']);
  await page.close();
});

test('a file dropped on the page', async () => {
  const page = await openPage();
  await page.evaluate(async (link) => {
    const data = new DataTransfer();
    data.items.add(new File([`<a href="${link}">`], 'dropped.html', { type: 'text/html' }));
    document.body.dispatchEvent(new DragEvent('dragenter', { dataTransfer: data, bubbles: true }));
    window.overlayShown = getComputedStyle(document.querySelector('.drop')).display !== 'none';
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, THUNDER);
  assert.equal(await page.evaluate(() => window.overlayShown), true);
  await page.waitForSelector('html[data-state="done"]');
  assert.match(await text(page, '#fileName'), /dropped\.html/);
  assert.deepEqual((await rows(page)).map((r) => r.result), ['http://example.com/中文.zip']);
  assert.equal(await page.$eval('.drop', (e) => getComputedStyle(e).display), 'none');
  await page.close();
});

test("every control named for screen readers; dark mode; a phone's width", async () => {
  const page = await openPage();
  await paste(page, PASTED);
  await convert(page);
  // The accessibility tree and the colour scheme come through Chromium's protocol only.
  if (!firefox) {
    const unnamed = [];
    const walk = (node) => {
      if (['button', 'textbox', 'combobox', 'checkbox', 'radio'].includes(node.role) && !node.name?.trim())
        unnamed.push(node.role);
      for (const child of node.children ?? []) walk(child);
    };
    walk(await page.accessibility.snapshot({ interestingOnly: false }));
    assert.deepEqual(unnamed, []);
  }

  const background = () => page.$eval('body', (e) => getComputedStyle(e.parentElement).backgroundColor);
  if (!firefox) {
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
    const light = await background();
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
    assert.notEqual(await background(), light);
  }

  // Nothing wider than a phone's screen: no sideways scrolling.
  await page.setViewport({ width: 390, height: 844 });
  assert.ok((await page.evaluate(() => document.documentElement.scrollWidth)) <= 390);
  await page.close();
});

test('English one click away, and remembered', async () => {
  const page = await openPage();
  await paste(page, PASTED);
  await convert(page);
  await page.click('#language');
  assert.equal(await page.$eval('html', (e) => e.lang), 'en');
  assert.equal(await text(page, '#language'), '中文');
  assert.equal(await text(page, '#convert'), 'Convert');
  assert.equal(await page.$eval('#input', (e) => e.placeholder), 'Paste text or links here, or drop a file');
  assert.equal(await text(page, '#status'), 'Found 3 links: 2 read, 1 could not be read.');
  const [first, second, third] = await rows(page);
  assert.deepEqual([first.line, first.tags], ['line 1', ['Thunder', 'GBK']]);
  assert.deepEqual(second.tags, ['FlashGet', 'ASCII', 'repaired: scheme case']);
  assert.equal(third.reason, 'Cannot read: the link is cut short: its closing marker is missing');
  await page.reload();
  await page.waitForSelector('html[data-state="ready"]');
  assert.equal(await text(page, 'h1'), 'Vantrel link converter');
  await page.click('#language');
  assert.equal(await text(page, 'h1'), 'Vantrel 链接转换');
  await page.close();
});

test('10,000 links: every one read, the page answering between pieces', async () => {
  const page = await openPage();
  const links = Array.from({ length: 10000 }, (_, i) => `thunder://${base64(`AAhttp://example.com/${i}.zip`, 'ZZ')}`);
  await fill(page, links.join('\n'));
  // Each step of progress the page shows is a point where it let the browser
  // run: a page that froze would show none.
  await page.evaluate(() => {
    window.progressShown = 0;
    new MutationObserver(() => {
      if (document.documentElement.dataset.state === 'working') window.progressShown += 1;
    }).observe(document.querySelector('#status'), { childList: true, characterData: true, subtree: true });
  });
  await convert(page);
  assert.ok((await page.evaluate(() => window.progressShown)) > 1);
  assert.equal(await text(page, '#status'), '找到 10000 个链接：10000 个已读出，0 个无法读取。');
  // The first rows are shown; the next as the list is scrolled to its end or
  // on request; all of them are copied.
  const shown = () => page.$$eval('#list > li.ok', (items) => items.length);
  assert.equal(await shown(), 200);
  assert.equal(await text(page, '#more'), '显示后 200 条（还有 9800 条）');
  // Pressed where it stands (a click from puppeteer would scroll it into view first).
  await page.$eval('#more', (e) => e.click());
  // The worker sends the next rows when asked for them.
  await page.waitForFunction(() => document.querySelectorAll('#list > li.ok').length === 400);
  await page.$eval('#more', (e) => e.scrollIntoView());
  await page.waitForFunction(() => document.querySelectorAll('#list > li').length === 600);
  await page.click('#copyAll');
  await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('已复制 10000'));
  assert.deepEqual((await clipboard(page)).split('\n'), links.map((_, i) => `http://example.com/${i}.zip`));
  await page.close();
});

test('from file://: ready, with a policy that lets nothing out', async () => {
  const url = pathToFileURL(path.resolve(pagePath)).href;
  const page = await openPage(url);
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (e) => e.content);
  assert.match(policy, /^default-src 'none'; script-src 'sha256-[^']+' 'wasm-unsafe-eval'; worker-src blob:; /);
  assert.doesNotMatch(policy, /unsafe-inline|https?:|\*/);
  await fill(page, THUNDER);
  await convert(page);
  assert.equal((await rows(page))[0].result, 'http://example.com/中文.zip');
  await page.close();
});

// 20 MB of a page's source: links to addresses with Chinese in UTF-8 and in
// GBK among them, each in a list item.
function bigPage() {
  const addresses = [];
  const items = [];
  let size = 0;
  for (let i = 0; size < 20e6; i += 1) {
    const name = ['release', '中文', 'setup'][i % 3];
    const address = `http://dl.example.com/${name}/${i}/${'x'.repeat(i % 60)}.zip`;
    const bytes = i % 6 === 1 ? Buffer.concat([Buffer.from(`http://dl.example.com/`), gbk('\xD6\xD0\xCE\xC4'),
      Buffer.from(`/${i}/${'x'.repeat(i % 60)}.zip`)]) : Buffer.from(address);
    const item = `<li><a href="thunder://${base64('AA', bytes, 'ZZ')}">文件 ${i}</a></li>\n`;
    addresses.push(address);
    items.push(item);
    size += Buffer.byteLength(item);
  }
  return { text: `<ul>\n${items.join('')}</ul>\n`, addresses };
}

// Converts `what` in a fresh page, after `setup`, as `start` begins it, watching
// from inside the page: the time from Convert to the first progress shown,
// and the longest main-thread task (the browser reports those over 50 ms;
// Firefox reports none, and there only the first bound is tried). On a busy
// machine a task can be held up by other work: the best of three tries
// counts. Each try has a page of its own, so that nothing one left behind
// (a file still chosen, a run not ended) bears on the next; a try that does
// not end within 30 s counts as failed. Returns the page of the try that
// passed; the failure gives every try's figures.
async function timed(what, setup, start) {
  const tries = [];
  for (let i = 0; i < 3; i += 1) {
    const page = await openPage();
    await setup(page);
    await page.evaluate(() => {
      window.longTask = 0;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.longTask = Math.max(window.longTask, entry.duration);
      }).observe({ type: 'longtask' });
    });
    await start(page);
    const ended = await page
      .waitForFunction(() => document.documentElement.dataset.state === 'done', { timeout: 30000 })
      .then(() => true, (error) => {
        if (!(error instanceof puppeteer.TimeoutError)) throw error;
        return false;
      });
    const figures = await page.evaluate(() => {
      const at = (name) => performance.getEntriesByName(name, 'mark')[0]?.startTime;
      return { first: at('vantrel-progress') - at('vantrel-run'), longTask: window.longTask };
    });
    tries.push(ended ? figures : { ...figures, ended });
    if (ended && figures.first <= 200 && figures.longTask <= 50) return page;
    await page.close();
  }
  return assert.fail(`${what}: progress within 200 ms and no task over 50 ms in none of ${JSON.stringify(tries)}`);
}

test('20 MB pasted and opened: taken aside, read in the worker, the page answering', async () => {
  const { text: big, addresses } = bigPage();
  // The paste: kept out of the text box, shown by its size and first lines.
  // Convert once the worker holds it, as the file is read once chosen: a
  // Convert at once waits for the paste to be made UTF-8 first.
  const pasted = async (p) => {
    await pasteAside(p, big);
    await p.waitForFunction(() => performance.getEntriesByName('vantrel-held').length > 0);
  };
  let page = await timed('20 MB pasted', pasted, (p) => p.click('#convert'));
  assert.equal(await page.$eval('#input', (e) => e.value), '');
  assert.match(await text(page, '#fileName'), new RegExp(big.length.toLocaleString('zh-CN')));
  assert.equal(await text(page, '#preview'), big.split('\n').slice(0, 4).map((l) => (l.length > 200 ? `${l.slice(0, 200)}…` : l)).join('\n'));
  const count = addresses.length;
  assert.equal(await text(page, '#status'), `找到 ${count} 个链接：${count} 个已读出，0 个无法读取。`);
  await page.click('#copyAll');
  await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('已复制'), { timeout: 60000 });
  const copied = (await clipboard(page)).split('\n');
  assert.equal(copied.length, count);
  assert.deepEqual(copied, addresses);
  await page.close();

  // The same text as a file.
  const folder = mkdtempSync(path.join(tmpdir(), 'vantrel-page-'));
  const file = path.join(folder, 'page.html');
  writeFileSync(file, big);
  page = await timed('20 MB opened', async () => {}, async (p) => {
    const [chooser] = await Promise.all([p.waitForFileChooser(), p.click('#openButton')]);
    await chooser.accept([file]);
  });
  assert.equal(await text(page, '#status'), `找到 ${count} 个链接：${count} 个已读出，0 个无法读取。`);
  assert.deepEqual(
    await page.$$eval('#list > li .result', (items) => items.map((item) => item.textContent)),
    addresses.slice(0, 200),
  );
  await page.close();
  rmSync(folder, { recursive: true });
});
