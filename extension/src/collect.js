'use strict';
// Runs in the page's tab, in the extension's isolated world: the page's own
// scripts see neither these functions nor what they return. Finds the
// targets of the page's links of the reader's schemes and its visible text,
// bounded in count and size, and later replaces those targets.
(() => {
  if (globalThis.vantrelPage) return;
  // The reader's schemes (any case) and the limits, built in from the C++ side.
  const TABLES = /* vantrel-tables.json */ null;
  const SCHEMES = new RegExp(`^[\\s\\0-\\x1f]*(?:${TABLES.schemes.join('|')}):`, 'i');
  const MAX_LINKS = TABLES.maxPageLinks;
  const MAX_HREFS = TABLES.maxPageHrefCharacters; // all the links' targets together
  const MAX_TEXT = TABLES.maxPageTextCharacters;

  const anchorsOf = () => document.querySelectorAll('a[href], area[href]');
  // As a browser reads an href: tabs and line breaks dropped, blanks trimmed.
  const cleaned = (href) => href.replace(/[\t\n\r]/g, '').trim();

  // `seen`, where given, holds the links already collected, which are
  // skipped, and takes the new ones.
  function collect({ withText = true, seen = null } = {}) {
    const hrefs = [];
    const anchors = [];
    const originals = [];
    let total = 0;
    let size = 0;
    const all = anchorsOf();
    for (let i = 0; i < all.length; i += 1) {
      const href = all[i].getAttribute('href');
      if (!SCHEMES.test(href) || seen?.has(all[i])) continue;
      seen?.add(all[i]);
      total += 1;
      if (hrefs.length >= MAX_LINKS || size + href.length > MAX_HREFS) continue;
      size += href.length;
      hrefs.push(cleaned(href));
      anchors.push(i);
      originals.push(href);
    }
    let text = '';
    let textSize = 0;
    if (withText && document.body) {
      text = document.body.innerText;
      textSize = text.length;
      if (text.length > MAX_TEXT) text = text.slice(0, text.lastIndexOf('\n', MAX_TEXT) + 1 || MAX_TEXT);
    }
    return { hrefs, anchors, originals, total, text, textSize, url: location.href };
  }

  // Each link still as it was found gets its address as its target and
  // title, set as attributes: never as markup.
  function replace(found, targets) {
    const all = anchorsOf();
    let replaced = 0;
    targets.forEach((t, i) => {
      const anchor = all[found.anchors[i]];
      if (!t || !anchor || anchor.getAttribute('href') !== found.originals[i]) return;
      anchor.setAttribute('href', t.target);
      anchor.setAttribute('title', t.title);
      replaced += 1;
    });
    return replaced;
  }

  globalThis.vantrelPage = { collect, replace };
})();
