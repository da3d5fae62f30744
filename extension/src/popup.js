'use strict';
// The toolbar button's listing: every link of the reader's schemes in the
// current tab's links and text, read by the module here, in the extension's
// own page, which the tab's scripts cannot reach. Addresses are shown as
// text only. Opened as a tab with ?tab=ID it lists that tab.
/* global VantrelReader, VantrelAria2, vantrelPage */ // vantrelPage: collect.js's, in the tab
(() => {
  const api = globalThis.browser ?? globalThis.chrome;
  const $ = (id) => document.getElementById(id);
  const t = (key, ...args) => api.i18n.getMessage(key, args.map(String)) || key;
  const status = $('status');
  const viewport = $('viewport');
  const spacer = $('spacer');
  const rows = $('rows');
  const ROW = 52; // px, as .row in popup.css
  const EXTRA = 6; // rows drawn above and below the visible ones
  const REPLACE_PIECE = 250; // links' targets handed to the tab at a time

  let tabId = null;
  let found = null; // what the tab gave: its links' targets and text
  let result = { records: [], targets: [] };
  let urlForm = false;

  for (const element of document.querySelectorAll('[data-i18n]')) element.textContent = t(element.dataset.i18n);
  document.documentElement.lang = api.i18n.getUILanguage().toLowerCase().startsWith('zh') ? 'zh-CN' : 'en';

  function setStatus(text, failed = false) {
    status.textContent = text;
    status.classList.toggle('failed', failed);
  }

  // Lets the popup paint and answer between pieces of a long text.
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()?.();
  let lastPause = 0;
  const pause = (done) => {
    if (performance.now() - lastPause < 16) return null;
    setStatus(t('working', Math.floor(done * 100)));
    return new Promise((resolve) => {
      waiting.push(() => {
        lastPause = performance.now();
        resolve();
      });
      channel.port2.postMessage(null);
    });
  };

  const shown = (record) => (urlForm ? (record.url ?? record.address) : record.address);

  function tag(meta, text, warn = false) {
    const span = document.createElement('span');
    span.className = warn ? 'tag warn' : 'tag';
    span.textContent = text;
    meta.append(span);
  }

  function renderRow(record, index) {
    const item = document.createElement('li');
    item.className = record.use.kind === 'link' || record.use.kind === 'text' ? 'row ok' : 'row bad';
    const address = document.createElement('code');
    address.className = 'address';
    address.textContent = record.error ? (record.link ?? '') : shown(record);
    address.title = address.textContent;
    const meta = document.createElement('div');
    meta.className = 'meta';
    if (record.format) tag(meta, t(`format_${record.format}`));
    if (record.error) {
      tag(meta, t('cannotRead', VantrelReader.errorText(record)), true);
    } else {
      tag(meta, t(`charset_${record.charset.replace(/-/g, '_')}`));
      if (record.repairs.length)
        tag(meta, t('repaired', record.repairs.map((r) => t(`repair_${r.replace(/-/g, '_')}`)).join(t('listSeparator'))));
      if (record.use.kind === 'text') tag(meta, t('notALinkTarget'), true);
      if (record.use.kind === 'refused') tag(meta, t('refusedTag'), true);
    }
    if (record.aria2) tag(meta, record.aria2.text, record.aria2.failed);
    item.append(address, meta);
    if (record.use.kind === 'link' || record.use.kind === 'text') {
      const copy = document.createElement('button');
      copy.type = 'button';
      copy.className = 'copy';
      copy.textContent = t('copy');
      copy.dataset.index = String(index);
      item.append(copy);
    }
    if (VantrelAria2.target(record).uri) {
      const send = document.createElement('button');
      send.type = 'button';
      send.className = record.aria2?.sent ? 'send done' : 'send';
      send.textContent = t('sendToAria2');
      send.dataset.index = String(index);
      item.append(send);
    }
    return item;
  }

  // Only the rows in view (and a few around them) exist: 10,000 links
  // scroll as smoothly as ten.
  let drawn = [-1, -1];
  function draw(force = false) {
    const count = result.records.length;
    const first = Math.max(0, Math.floor(viewport.scrollTop / ROW) - EXTRA);
    const last = Math.min(count, Math.ceil((viewport.scrollTop + viewport.clientHeight) / ROW) + EXTRA);
    if (!force && drawn[0] === first && drawn[1] === last) return;
    drawn = [first, last];
    const fragment = document.createDocumentFragment();
    for (let i = first; i < last; i += 1) fragment.append(renderRow(result.records[i], i));
    rows.replaceChildren(fragment);
    rows.style.transform = `translateY(${first * ROW}px)`;
  }
  let drawing = false;
  viewport.addEventListener('scroll', () => {
    if (drawing) return;
    drawing = true;
    requestAnimationFrame(() => {
      drawing = false;
      draw();
    });
  });

  function showResult() {
    spacer.style.height = `${result.records.length * ROW}px`;
    draw(true);
    rows.removeAttribute('aria-busy');
    const failed = result.records.filter((r) => r.error).length;
    const replaceable = result.targets.filter(Boolean).length;
    $('copyAll').disabled = result.records.length === failed;
    $('replace').disabled = replaceable === 0;
    $('sendAll').disabled = result.records.length === failed;
    let text = result.records.length
      ? t('found', result.records.length, result.records.length - failed, failed)
      : t('noneFound');
    if (found.hrefs.length < found.total) text += ` ${t('linksCapped', found.hrefs.length, found.total)}`;
    if (found.text.length < found.textSize) text += ` ${t('textCapped')}`;
    setStatus(text);
  }

  async function copyText(text) {
    try {
      await navigator.clipboard.writeText(text);
      return true;
    } catch {
      return false;
    }
  }

  rows.addEventListener('click', async (event) => {
    const button = event.target.closest('button.copy');
    const record = button && result.records[Number(button.dataset.index)];
    if (!record) return;
    if (await copyText(shown(record))) {
      button.classList.add('done');
      setStatus(t('copied'));
    } else {
      setStatus(t('copyFailed'), true);
    }
  });

  $('copyAll').addEventListener('click', async () => {
    const texts = result.records.filter((r) => r.use.kind === 'link' || r.use.kind === 'text').map(shown);
    if (await copyText(texts.join('\n'))) setStatus(t('copiedAll', texts.length));
    else setStatus(t('copyFailed'), true);
  });

  // The background sends (see sendForPopup there); `waitForGrant`: after
  // the permission asked for here.
  const handOver = (uris, waitForGrant, notSent) =>
    api.runtime.sendMessage({ type: 'vantrel-aria2-send', uris, tabId, waitForGrant, notSent });

  // Asks for the RPC's origin, the background waiting to send: the prompt
  // may close the popup, and the sending goes on without it.
  function askThenSend(pattern, uris, notSent) {
    const sending = handOver(uris, true, notSent);
    let asking;
    try {
      asking = api.permissions.request({ origins: [pattern] });
    } catch (error) {
      asking = Promise.reject(error);
    }
    asking.then(
      (granted) => granted || api.runtime.sendMessage({ type: 'vantrel-aria2-stop', why: 'aria2Denied' }),
      // No gesture left to ask in (Firefox's ends with the click's handler).
      () => api.runtime.sendMessage({ type: 'vantrel-aria2-stop', why: 'aria2AskAgain' }),
    );
    return sending;
  }

  // To aria2: each record's URL form, those it cannot take marked why.
  // The permission for the RPC, once known to be needed, is asked for in
  // the click's own handler, before anything is awaited.
  async function sendToAria2(records) {
    const sendable = [];
    const uris = [];
    for (const record of records) {
      const { uri, cannot } = VantrelAria2.target(record);
      if (cannot) {
        record.aria2 = { text: t(cannot), failed: true };
        continue;
      }
      sendable.push(record);
      uris.push(uri);
    }
    const notSent = records.length - sendable.length;
    if (!sendable.length) {
      draw(true);
      setStatus(t('aria2NothingSent'), true);
      return;
    }
    const pattern = VantrelAria2.patternToAsk();
    const sending = pattern ? askThenSend(pattern, uris, notSent) : handOver(uris, false, notSent);
    setStatus(t('aria2Sending', sendable.length));
    $('sendAll').disabled = true;
    try {
      let answer = await sending;
      if (answer.failure === 'aria2NeedsPermission') answer = await askThenSend(answer.pattern, uris, notSent);
      if (answer.failure === 'failed') throw new Error(answer.message);
      const { results, failure } = answer;
      let sent = 0;
      results.forEach((answer, i) => {
        if (answer?.gid) {
          sent += 1;
          sendable[i].aria2 = { text: t('aria2Sent', answer.gid), sent: true };
        } else if (answer) {
          sendable[i].aria2 = { text: t('aria2Refused', answer.refused), failed: true };
        }
      });
      const refused = results.filter((a) => a && !a.gid).length;
      let text = sendable.length === 1 && sent === 1 ? t('aria2Sent', results[0].gid) : t('aria2SentCount', sent);
      const gap = api.i18n.getMessage('sentenceSeparator');
      if (notSent + refused) text += `${gap}${t('aria2NotSentCount', notSent + refused)}`;
      if (failure) text = sent ? `${text}${gap}${VantrelAria2.text(failure)}` : VantrelAria2.text(failure);
      setStatus(text, !!failure || sent === 0);
    } catch (error) {
      setStatus(t('failed', error?.message ?? String(error)), true);
    } finally {
      $('sendAll').disabled = false;
      draw(true);
    }
  }

  rows.addEventListener('click', (event) => {
    const button = event.target.closest('button.send');
    const record = button && result.records[Number(button.dataset.index)];
    if (record) sendToAria2([record]);
  });

  $('sendAll').addEventListener('click', () => {
    sendToAria2(result.records.filter((r) => !r.error));
  });

  $('aria2Options').addEventListener('click', () => api.runtime.openOptionsPage());

  $('urlForm').addEventListener('change', async (event) => {
    urlForm = event.target.checked;
    await api.storage.local.set({ urlForm });
    draw(true);
  });

  $('replace').addEventListener('click', async () => {
    $('replace').disabled = true;
    try {
      // The links as listed, by identity, a piece at a time; none where
      // the page was loaded again since (a new page, without the listing
      // or collect.js).
      const counts = { replaced: 0, changed: 0, gone: 0 };
      for (let from = 0; from < result.targets.length; from += REPLACE_PIECE) {
        const [{ result: done }] = await api.scripting.executeScript({
          target: { tabId },
          func: (listing, targets, at) => {
            try {
              if (Object.getPrototypeOf(vantrelPage) === Object.prototype) return vantrelPage.replace(listing, targets, at);
            } catch {
              // not there: the page was loaded again
            }
            return null;
          },
          args: [found.listing, result.targets.slice(from, from + REPLACE_PIECE), from],
        });
        if (!done) {
          setStatus(t('replaceNoListing'), true);
          return;
        }
        for (const key of Object.keys(counts)) counts[key] += done[key];
      }
      let text = t('replaced', counts.replaced);
      if (counts.changed || counts.gone)
        text += ` ${t('replaceLeft', counts.changed + counts.gone, counts.changed, counts.gone)}`;
      setStatus(text);
    } catch (error) {
      setStatus(t('failed', error?.message ?? String(error)), true);
    }
  });

  // Working by itself on this site: the user grants the site here, at run
  // time; the background registers the content script for granted sites.
  async function setUpAuto(pageUrl) {
    let origin;
    try {
      const url = new URL(pageUrl);
      if (url.protocol !== 'http:' && url.protocol !== 'https:') return;
      // The pattern the browser grants: Firefox's patterns take no port,
      // and one without a port covers every port in Chromium too.
      origin = `${url.protocol}//${url.hostname}/*`;
      $('autoLabel').textContent = t('autoOnSite', url.hostname);
    } catch {
      return;
    }
    const box = $('auto');
    box.checked = await api.permissions.contains({ origins: [origin] });
    $('autoOption').hidden = false;
    box.addEventListener('change', async () => {
      try {
        const done = box.checked
          ? await api.permissions.request({ origins: [origin] })
          : await api.permissions.remove({ origins: [origin] });
        if (!done) box.checked = !box.checked;
        // Remembered as the user's own choice: in Firefox a grant for the
        // download tool's RPC host looks the same as one for a site.
        const { autoSites = [] } = await api.storage.local.get('autoSites');
        const sites = new Set(autoSites);
        if (box.checked) sites.add(origin);
        else sites.delete(origin);
        await api.storage.local.set({ autoSites: [...sites] });
      } catch (error) {
        box.checked = !box.checked;
        setStatus(t('failed', error?.message ?? String(error)), true);
      }
    });
  }

  async function start() {
    setStatus(t('working', 0));
    urlForm = (await api.storage.local.get('urlForm')).urlForm === true;
    $('urlForm').checked = urlForm;
    const asked = new URLSearchParams(location.search).get('tab');
    if (asked !== null) {
      tabId = Number(asked);
    } else {
      const [tab] = await api.tabs.query({ active: true, currentWindow: true });
      tabId = tab?.id;
    }
    try {
      // collect.js once a page: its constant cannot be declared twice. An
      // element the page names vantrelPage is no such object.
      const [{ result: present }] = await api.scripting.executeScript({
        target: { tabId },
        func: () => {
          try {
            return Object.getPrototypeOf(vantrelPage) === Object.prototype && Object.isFrozen(vantrelPage);
          } catch {
            return false;
          }
        },
      });
      if (!present) await api.scripting.executeScript({ target: { tabId }, files: ['collect.js'] });
      [{ result: found }] = await api.scripting.executeScript({ target: { tabId }, func: () => vantrelPage.list() });
      // The links' targets (a line each) and the text in pieces, each a
      // short task in the tab.
      const read = async (name, length) => {
        let text = '';
        let part;
        do {
          [{ result: part }] = await api.scripting.executeScript({
            target: { tabId },
            func: (listing, which, at) => vantrelPage.piece(listing, which, at),
            args: [found.listing, name, text.length],
          });
          if (typeof part !== 'string') throw new Error('the page was loaded again');
          text += part;
        } while (part && text.length < length);
        return text;
      };
      const hrefs = await read('hrefs', found.hrefs);
      found.hrefs = hrefs ? hrefs.split('\n') : [];
      found.text = await read('text', found.text);
    } catch {
      setStatus(t('cannotReadPage'), true);
      rows.removeAttribute('aria-busy');
      return;
    }
    setUpAuto(found.url);
    const started = performance.now();
    result = await VantrelReader.readPage(found, pause);
    performance.measure('vantrel-list', { start: started, end: performance.now() });
    showResult();
    document.documentElement.dataset.state = 'done';
  }

  start().catch((error) => {
    setStatus(t('failed', error?.message ?? String(error)), true);
    document.documentElement.dataset.state = 'failed';
  });
})();
