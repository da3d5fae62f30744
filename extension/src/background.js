'use strict';
// The extension's background: the context menu on links of the reader's
// schemes, reading for the sites the user let it work on by itself, and
// those sites' content script. The service worker (Chromium) loads the
// module and the reader here; Firefox's event page lists them before this.
/* global VantrelReader, VantrelAria2, sendToAria2 */
if (typeof importScripts === 'function') importScripts('vantrel-module.js', 'reader.js', 'rpc.js', 'aria2.js');

const api = globalThis.browser ?? globalThis.chrome;
const menus = api.contextMenus ?? api.menus;
// The reader's schemes and the limits, built in from the C++ side.
const TABLES = /* vantrel-tables.json */ null;
// Chromium (a service worker here) takes a scheme of its own as `scheme:*`
// but then matches no link with it (`scheme://*/*` is refused), so there the
// menu is on every link, as it is where Firefox refuses the patterns (they
// know only the schemes it loads itself); the handler says when a link is
// none of these. Chromium groups the entries under the extension's name.
const LINK_PATTERNS = typeof importScripts === 'function' ? null : TABLES.schemes.map((scheme) => `${scheme}:*`);
const MAX_HREFS = TABLES.maxPageLinks;
const MAX_HREF = TABLES.maxLinkSize;
const MAX_HREFS_SIZE = TABLES.maxPageHrefCharacters;

function createMenu(id, title, patterns) {
  const item = { id, title: api.i18n.getMessage(title), contexts: ['link'] };
  if (patterns) item.targetUrlPatterns = LINK_PATTERNS;
  return new Promise((resolve) => {
    try {
      menus.create(item, () => resolve(api.runtime.lastError?.message ?? null));
    } catch (error) {
      resolve(String(error?.message ?? error));
    }
  });
}

async function createMenus() {
  await menus.removeAll();
  for (const [id, title] of [
    ['vantrel-copy', 'menuCopy'],
    ['vantrel-open', 'menuOpen'],
    ['vantrel-aria2', 'menuAria2'],
  ]) {
    if (LINK_PATTERNS) {
      const refused = await createMenu(id, title, true);
      if (!refused) continue;
      console.info(`menu ${id} on every link: ${refused}`);
    }
    await createMenu(id, title, false);
  }
}

// What went wrong, on the toolbar button of that tab, without asking for
// the notifications permission.
async function tell(tabId, message) {
  if (tabId === undefined || tabId < 0) return;
  await api.action.setBadgeBackgroundColor({ tabId, color: '#b3261e' });
  await api.action.setBadgeText({ tabId, text: '!' });
  await api.action.setTitle({ tabId, title: message });
}

// The next command that works takes the mark away.
async function untell(tabId) {
  if (tabId === undefined || tabId < 0) return;
  await api.action.setBadgeText({ tabId, text: '' });
  await api.action.setTitle({ tabId, title: api.i18n.getMessage('actionTitle') });
}

let offscreen = null;
// A service worker has no clipboard: Chromium copies in an offscreen
// document of the extension's own; Firefox's background page copies itself.
async function copyText(text) {
  if (!api.offscreen) {
    await navigator.clipboard.writeText(text);
    return;
  }
  offscreen ??= (async () => {
    if (!(await api.offscreen.hasDocument()))
      await api.offscreen.createDocument({
        url: 'offscreen.html',
        reasons: ['CLIPBOARD'],
        justification: 'Copies the address read from the link the user chose',
      });
  })().catch((error) => {
    offscreen = null;
    throw error;
  });
  await offscreen;
  const copied = await api.runtime.sendMessage({ target: 'vantrel-offscreen', copy: text });
  if (copied !== true) throw new Error('the clipboard refused');
}

async function userWantsUrl() {
  const { urlForm } = await api.storage.local.get('urlForm');
  return urlForm === true;
}

// The context menu's commands. Gives what it did, for the record:
// {action, record, use, text}; a failure is shown on the toolbar button.
// `asked` is the permission asked for at the click (VantrelAria2.askFirst).
async function handleMenuClick(info, tab, asked = null) {
  const tabId = tab?.id;
  const link = String(info.linkUrl ?? '').slice(0, MAX_HREF);
  const [record] = await VantrelReader.readText(link);
  if (!record) {
    await tell(tabId, api.i18n.getMessage('noLink'));
    return { action: 'none' };
  }
  if (record.error) {
    await tell(tabId, api.i18n.getMessage('cannotRead', [VantrelReader.errorText(record)]));
    return { action: 'none', record };
  }
  if (info.menuItemId === 'vantrel-aria2') return sendToAria2(tabId, record, asked);
  const use = VantrelReader.classify(record);
  if (info.menuItemId === 'vantrel-copy') {
    if (use.kind === 'refused') {
      await tell(tabId, api.i18n.getMessage('refused', [record.address]));
      return { action: 'none', record, use };
    }
    const text = (await userWantsUrl()) ? (record.url ?? record.address) : record.address;
    await copyText(text);
    await untell(tabId);
    return { action: 'copied', record, use, text };
  }
  if (info.menuItemId === 'vantrel-open') {
    if (use.kind !== 'link') {
      await tell(tabId, api.i18n.getMessage(use.kind === 'refused' ? 'refused' : 'notOpenable', [record.address]));
      return { action: 'none', record, use };
    }
    if (use.opensInTab) {
      const beside = Number.isInteger(tab?.index) && tab.index >= 0 ? { index: tab.index + 1, openerTabId: tabId } : {};
      await api.tabs.create({ url: use.target, active: true, ...beside });
      await untell(tabId);
      return { action: 'opened-tab', record, use, text: use.target };
    }
    // magnet: and ed2k:// go to the program the system has for them: the
    // browser hands them over and the page stays.
    await api.tabs.update(tabId, { url: use.target });
    await untell(tabId);
    return { action: 'handed-over', record, use, text: use.target };
  }
  return { action: 'none' };
}

// The sites the user granted: their pages get the content script that
// replaces links' targets by themselves. No site is granted at install.
async function syncAutoSites() {
  await VantrelAria2.ready();
  // The download tool's RPC is no site to work on, unless the user also
  // chose that host as one (in Firefox the two grants are the same pattern).
  const { autoSites = [] } = await api.storage.local.get('autoSites');
  const chosen = new Set(autoSites);
  const origins = ((await api.permissions.getAll()).origins ?? []).filter(
    (o) => chosen.has(o) || !VantrelAria2.isRpcPattern(o),
  );
  const registered = await api.scripting.getRegisteredContentScripts({ ids: ['vantrel-auto'] });
  if (registered.length) await api.scripting.unregisterContentScripts({ ids: ['vantrel-auto'] });
  if (!origins.length) return;
  await api.scripting.registerContentScripts([
    { id: 'vantrel-auto', matches: origins, js: ['collect.js', 'auto.js'], runAt: 'document_idle' },
  ]);
}

async function readLinksFor(sender, hrefs) {
  // Only from a page of a site the user granted, and bounded.
  // By the pattern the popup asks for: the host without its port, which
  // Firefox's patterns do not take.
  const { protocol, hostname } = new URL(sender.url);
  if (!(await api.permissions.contains({ origins: [`${protocol}//${hostname}/*`] }))) return null;
  if (!Array.isArray(hrefs) || hrefs.length > MAX_HREFS) return null;
  const clean = hrefs.map((h) => String(h).replace(/[\r\n]/g, '').slice(0, MAX_HREF));
  if (clean.reduce((sum, h) => sum + h.length, 0) > MAX_HREFS_SIZE) return null;
  const { targets } = await VantrelReader.readPage({ hrefs: clean, text: '' });
  return targets;
}

api.runtime.onInstalled.addListener(() => {
  createMenus();
  syncAutoSites();
});
api.runtime.onStartup?.addListener(syncAutoSites);
api.permissions.onAdded.addListener(syncAutoSites);
api.permissions.onRemoved.addListener(syncAutoSites);
api.storage.onChanged.addListener((changes, area) => {
  if (area === 'local' && changes.autoSites) syncAutoSites();
});
menus.onClicked.addListener((info, tab) => {
  // Asked before anything is awaited, while the click counts as the user's gesture.
  const asked = info.menuItemId === 'vantrel-aria2' ? VantrelAria2.askFirst() : null;
  handleMenuClick(info, tab, asked).catch((error) => tell(tab?.id, api.i18n.getMessage('failed', [String(error?.message ?? error)])));
});
api.runtime.onMessage.addListener((message, sender, sendResponse) => {
  // Only this extension's own content script, in a tab, asks this.
  if (sender.id !== api.runtime.id || !sender.tab || !sender.url || message?.type !== 'vantrel-read-links') return false;
  readLinksFor(sender, message.hrefs).then(sendResponse, () => sendResponse(null));
  return true;
});
