'use strict';
// On a site the user granted: the page's links of the reader's schemes get
// their addresses as targets once the page has loaded, and so do links the
// page adds later, each once. The links' targets go to the extension's
// background for reading, the only place the WebAssembly module runs
// whatever the page's Content-Security-Policy.
(() => {
  const api = globalThis.browser ?? globalThis.chrome;
  const seen = new WeakSet();
  let timer = null;

  async function replaceNew() {
    timer = null;
    const found = globalThis.vantrelPage.collect({ withText: false, seen });
    if (!found.hrefs.length) return;
    const targets = await api.runtime.sendMessage({ type: 'vantrel-read-links', hrefs: found.hrefs });
    if (Array.isArray(targets) && targets.length === found.hrefs.length) globalThis.vantrelPage.replace(found, targets);
  }

  replaceNew();
  // Pages that build their lists as they go: what they add is read at most
  // twice a second.
  new MutationObserver(() => {
    timer ??= setTimeout(replaceNew, 500);
  }).observe(document.documentElement, { childList: true, subtree: true, attributes: true, attributeFilter: ['href'] });
})();
