'use strict';
// Runs in the page's tab, in the extension's isolated world: the page's own
// scripts see neither these functions nor what they return. Finds the
// targets of the page's links of the reader's schemes and its visible text,
// bounded in count and size, and later replaces those targets.
//
// The page cannot reach or shadow anything here. `vantrelPage` is a
// top-level constant of this world's scripts, not a property of window: an
// element with that id or name shows as one, and never hides a binding.
// Document's properties are hidden by its named elements (a <form
// name="querySelectorAll">, an <img name="body">), so the DOM is read
// through the prototypes' own getters and methods. The popup injects this
// file only where `vantrelPage` is not yet this object (see popup.js).
const vantrelPage = (() => {
  // The reader's schemes (any case) and the limits, built in from the C++ side.
  const TABLES = /* vantrel-tables.json */ null;
  const SCHEMES = new RegExp(`^[\\s\\0-\\x1f]*(?:${TABLES.schemes.join('|')}):`, 'i');
  const MAX_LINKS = TABLES.maxPageLinks;
  const MAX_HREFS = TABLES.maxPageHrefCharacters; // all the links' targets together
  const MAX_TEXT = TABLES.maxPageTextCharacters;
  const MAX_LISTINGS = 8; // listings kept for a later replace, the latest ones
  const SLICE = 4; // ms of work at a time, then the page's own tasks run
  const PIECE = 16 * 1024; // characters handed to the popup at a time

  const own = (proto, name) => Object.getOwnPropertyDescriptor(proto, name);
  const querySelectorAll = Document.prototype.querySelectorAll;
  const bodyOf = own(Document.prototype, 'body').get;
  const innerTextOf = own(HTMLElement.prototype, 'innerText').get;
  const getBoundingClientRect = Element.prototype.getBoundingClientRect;
  const anchorsOf = () => querySelectorAll.call(document, 'a[href], area[href]');
  // As a browser reads an href: tabs and line breaks dropped, blanks trimmed.
  const cleaned = (href) => href.replace(/[\t\n\r]/g, '').trim();

  // Lets the page's own tasks run: a channel of this world's own, which
  // background tabs do not slow down as they do timers.
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()?.();
  const yieldToPage = () =>
    new Promise((resolve) => {
      waiting.push(resolve);
      channel.port2.postMessage(null);
    });
  // Calls work(i) for i in 0..count-1, a slice at a time.
  async function inSlices(count, work) {
    let sliceEnd = performance.now() + SLICE;
    for (let i = 0; i < count; i += 1) {
      work(i);
      if ((i & 31) === 31 && performance.now() > sliceEnd) {
        await yieldToPage();
        sliceEnd = performance.now() + SLICE;
      }
    }
  }

  // The listed links themselves, by listing: found again by identity
  // whatever the page has added, removed or moved since.
  const listings = new Map();
  function keep(kept) {
    const listing = crypto.getRandomValues(new Uint32Array(2)).join('-');
    listings.set(listing, kept);
    if (listings.size > MAX_LISTINGS) listings.delete(listings.keys().next().value);
    return listing;
  }

  // `seen`, where given, holds the links already collected, which are
  // skipped, and takes the new ones. Gives the links' targets and the
  // page's text, and `listing`, which names the links for replace().
  async function collect({ withText = true, seen = null } = {}) {
    const hrefs = [];
    const anchors = [];
    const originals = [];
    let total = 0;
    let size = 0;
    const all = anchorsOf();
    await inSlices(all.length, (i) => {
      const href = all[i].getAttribute('href');
      if (!SCHEMES.test(href) || seen?.has(all[i])) return;
      seen?.add(all[i]);
      total += 1;
      if (hrefs.length >= MAX_LINKS || size + href.length > MAX_HREFS) return;
      size += href.length;
      hrefs.push(cleaned(href));
      anchors.push(all[i]);
      originals.push(href);
    });
    let text = '';
    let textSize = 0;
    const body = bodyOf.call(document);
    if (withText && body) {
      // The page's layout first, a task of its own, then its text.
      getBoundingClientRect.call(body);
      await yieldToPage();
      text = innerTextOf.call(body);
      textSize = text.length;
      if (text.length > MAX_TEXT) text = text.slice(0, text.lastIndexOf('\n', MAX_TEXT) + 1 || MAX_TEXT);
    }
    const listing = anchors.length ? keep({ anchors, originals }) : null;
    return { listing, hrefs, total, text, textSize, url: location.href };
  }

  // For the popup: collect(), its result handed over in pieces (piece()),
  // each a task of its own, for the browser copies what a script gives in
  // one task. Gives what is not in pieces, and the pieces' lengths.
  async function list() {
    const { hrefs, text, ...found } = await collect();
    await yieldToPage();
    const held = { hrefs: hrefs.join('\n'), text };
    found.listing ??= keep({ anchors: [], originals: [] });
    listings.get(found.listing).held = held;
    return { ...found, hrefs: held.hrefs.length, text: text.length };
  }

  // The listing's links' targets (one a line) or text, from `at`; both
  // are let go of with the text's last piece.
  function piece(listing, name, at) {
    const kept = listings.get(listing);
    if (!kept?.held) return null;
    const part = kept.held[name].slice(at, at + PIECE);
    if (name === 'text' && at + PIECE >= kept.held.text.length) delete kept.held;
    return part;
  }

  // Each listed link from `from` on still in the page with the target it
  // had then gets its address as its target and title, set as attributes:
  // never as markup. Gives how many were replaced, and how many were left
  // because the page changed their target or took them out since; null
  // when this page holds no such listing (it was loaded again since). The
  // listing is let go of with its last link.
  async function replace(listing, targets, from = 0) {
    const kept = listings.get(listing);
    if (!kept) return null;
    if (from + targets.length >= kept.anchors.length) listings.delete(listing);
    const counts = { replaced: 0, changed: 0, gone: 0 };
    const count = Math.max(0, Math.min(targets.length, kept.anchors.length - from));
    await inSlices(count, (i) => {
      const t = targets[i];
      const anchor = kept.anchors[from + i];
      if (!t) return;
      if (!anchor.isConnected || anchor.ownerDocument !== document) counts.gone += 1;
      else if (anchor.getAttribute('href') !== kept.originals[from + i]) counts.changed += 1;
      else {
        anchor.setAttribute('href', t.target);
        anchor.setAttribute('title', t.title);
        counts.replaced += 1;
      }
    });
    return counts;
  }

  return Object.freeze({ collect, list, piece, replace });
})();
