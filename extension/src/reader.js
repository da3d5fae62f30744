'use strict';
// Reads links with the page's WebAssembly module: the codec, the reader and
// its GBK table, the code vantrel-cli runs, so that every address is the one
// `vantrel-cli extract --url` gives. Shared by the popup, the service worker
// (Chromium) and the background page (Firefox).
/* global createVantrel */
// eslint-disable-next-line no-unused-vars
var VantrelReader = (() => {
  const api = globalThis.browser ?? globalThis.chrome;
  const PIECE = 32 * 1024;
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  let loading = null;
  function load() {
    // The module's bytes come from the package itself; nothing is fetched
    // from anywhere else.
    loading ??= fetch(api.runtime.getURL('vantrel-module.wasm'))
      .then((response) => response.arrayBuffer())
      .then((bytes) => createVantrel({ wasmBinary: new Uint8Array(bytes) }));
    return loading;
  }

  // The module's records are `vantrel-cli extract --json`'s: the link as
  // "input", the error's key as "code" and its English as "error". Here a
  // record is {line, link, format, address, url, charset, repairs, code,
  // error}, from an older module's records too (the link as "link", the key
  // as "error", the English as "message").
  function ownRecord(r) {
    const older = !('code' in r);
    return {
      line: r.line,
      link: r.input ?? r.link ?? null,
      format: r.format ?? null,
      address: r.address ?? null,
      url: r.url ?? null,
      charset: r.charset ?? null,
      repairs: r.repairs ?? [],
      code: (older ? r.error : r.code) || null,
      error: (older ? r.message : r.error) || null,
    };
  }

  // The module's records from..to-1 of the text under way.
  function recordsOf(module, from, to) {
    if (to <= from) return [];
    const result = module._vantrel_records_json(from, to - from);
    const records = JSON.parse(decoder.decode(module.HEAPU8.subarray(result, result + module._vantrel_result_size())));
    return records.map(ownRecord);
  }

  // The module reads one text at a time: texts wait for the one before.
  let queue = Promise.resolve();

  // Every link in `text`, as records (see ownRecord). `pause` is awaited
  // between pieces (the popup paints meanwhile).
  function readText(text, pause = null) {
    const run = queue.then(async () => {
      const module = await load();
      const bytes = encoder.encode(text);
      const records = [];
      let count = 0;
      const more = (total) => {
        records.push(...recordsOf(module, count, total));
        count = total;
      };
      module._vantrel_extract_begin(0, 1);
      for (let at = 0; at < bytes.length; at += PIECE) {
        const piece = bytes.subarray(at, at + PIECE);
        const pointer = module._malloc(Math.max(1, piece.length));
        if (!pointer) throw new Error('out of memory');
        try {
          module.HEAPU8.set(piece, pointer);
          more(module._vantrel_extract_feed(pointer, piece.length));
        } finally {
          module._free(pointer);
        }
        if (pause) await pause(at / bytes.length);
      }
      more(module._vantrel_extract_finish());
      return records;
    });
    queue = run.catch(() => {});
    return run;
  }

  // Only these become a link's target or a tab; everything else is shown as
  // text. javascript: and data: (and the like) are refused outright.
  const LINKABLE = /^(?:(?:https?|ftp):\/\/|magnet:\?|ed2k:\/\/)/i;
  const PROTOCOLS = new Set(['http:', 'https:', 'ftp:']);
  const REFUSED = /^[\s\0-\x1f]*(?:javascript|data|vbscript|blob|file|about|chrome|resource|view-source):/i;
  // ed2k and magnet by their own syntax: a URL parser takes no "|" in a
  // host, so `new URL` throws on every ed2k link. ed2k://|file|NAME|SIZE|
  // MD4|, its optional fields (h=, p=, s=...), then "/"; or a server's or
  // server list's link.
  const ED2K =
    /^ed2k:\/\/\|(?:file\|[^|]+\|\d{1,20}\|[0-9a-f]{32}(?:\|[^|]+)*|server\|[^|]+\|\d{1,5}|serverlist\|[^|]+)\|\/?$/i;
  // magnet:? and one or more key=value parameters.
  const MAGNET_PARAMETER = /^[a-z][\w.-]*=[^#]*$/i;
  const isMagnet = (target) => {
    const parameters = target.slice('magnet:?'.length).split('&').filter(Boolean);
    return parameters.length > 0 && parameters.every((p) => MAGNET_PARAMETER.test(p));
  };

  function isTarget(target) {
    if (/[\s\0-\x1f\x7f]/.test(target)) return false;
    if (/^ed2k:/i.test(target)) return ED2K.test(target);
    if (/^magnet:/i.test(target)) return isMagnet(target);
    try {
      return PROTOCOLS.has(new URL(target).protocol);
    } catch {
      return false;
    }
  }

  // What may be done with a read record: 'link' (a target: its URL form),
  // 'text' (shown and copied only) or 'refused'.
  function classify(record) {
    if (record.error) return { kind: 'error' };
    const address = record.address;
    const target = record.url ?? address;
    if (REFUSED.test(address) || REFUSED.test(target)) return { kind: 'refused' };
    if (!LINKABLE.test(target) || !isTarget(target)) return { kind: 'text' };
    const opensInTab = /^(?:https?|ftp):/i.test(target);
    // Chromium goes to no URL with "|" where its host would be ("Invalid
    // url"; a link so written does nothing): an ed2k target has its bars
    // percent-encoded, which Chromium and Firefox both hand over.
    if (/^ed2k:/i.test(target)) return { kind: 'link', target: target.replace(/\|/g, '%7C'), opensInTab };
    return { kind: 'link', target, opensInTab };
  }

  // The links of a page: its links' targets, one a line, then its text.
  // Gives the records to list, each address once (where it first
  // appears), and for each link of the page the target to give it, if any.
  async function readPage(found, pause = null) {
    const hrefs = found.hrefs ?? [];
    const text = `${hrefs.join('\n')}\n${found.text ?? ''}`;
    const records = await readText(text, pause);
    const listed = [];
    const seen = new Set();
    const targets = new Array(hrefs.length).fill(null);
    for (const record of records) {
      const anchor = record.line <= hrefs.length ? record.line - 1 : -1;
      const use = classify(record);
      if (anchor >= 0 && targets[anchor] === null && use.kind === 'link')
        targets[anchor] = { target: use.target, title: record.address };
      const key = record.error ? `!${record.link}` : record.address;
      if (seen.has(key)) continue;
      seen.add(key);
      record.use = use;
      listed.push(record);
    }
    return { records: listed, targets };
  }

  // Why a link cannot be read, in the browser's language; a key this
  // version has no text for says the module's English.
  function errorText(record) {
    const text = api.i18n.getMessage(`error_${String(record.code).replace(/-/g, '_')}`);
    return text || record.error;
  }

  return { load, readText, readPage, classify, errorText };
})();
