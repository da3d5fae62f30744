'use strict';
// On a site the user granted: the page's links of the three schemes get
// their addresses as targets once the page has loaded. The links' targets
// go to the extension's background for reading, the only place the
// WebAssembly module runs whatever the page's Content-Security-Policy.
(async () => {
  const api = globalThis.browser ?? globalThis.chrome;
  const found = globalThis.vantrelPage.collect({ withText: false });
  if (!found.hrefs.length) return;
  const targets = await api.runtime.sendMessage({ type: 'vantrel-read-links', hrefs: found.hrefs });
  if (Array.isArray(targets) && targets.length === found.hrefs.length) globalThis.vantrelPage.replace(found, targets);
})();
