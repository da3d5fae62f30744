'use strict';
// On a site the user granted: the page's links of the reader's schemes get
// their addresses as targets once the page has loaded, and so do links the
// page adds later, each once. The links' targets go to the extension's
// background for reading, the only place the WebAssembly module runs
// whatever the page's Content-Security-Policy. collect.js, loaded before
// this, defines vantrelPage; the page's elements cannot shadow it.
/* global chrome, vantrelPage */
(() => {
  // `chrome`, which both browsers give content scripts as the world's own:
  // a `browser` the page names (<a id="browser">) would show where Chromium
  // has none.
  const api = chrome;
  const seen = new WeakSet();
  const root = Object.getOwnPropertyDescriptor(Document.prototype, 'documentElement').get.call(document);
  let timer = null;

  async function replaceNew() {
    timer = null;
    const found = await vantrelPage.collect({ withText: false, seen });
    if (!found.hrefs.length) return;
    const targets = await api.runtime.sendMessage({ type: 'vantrel-read-links', hrefs: found.hrefs });
    // Replaced, or (no answer) let go of.
    const read = Array.isArray(targets) && targets.length === found.hrefs.length;
    await vantrelPage.replace(found.listing, read ? targets : found.hrefs.map(() => null));
  }

  replaceNew();
  // Pages that build their lists as they go: what they add is read at most
  // twice a second.
  new MutationObserver(() => {
    timer ??= setTimeout(replaceNew, 500);
  }).observe(root, { childList: true, subtree: true, attributes: true, attributeFilter: ['href'] });
})();
