'use strict';
// The background's side of sending to aria2 (see rpc.js): the context
// menu's 发送到 aria2, and the popup's sending, which goes on here when the
// browser's permission prompt closes the popup. Loaded with background.js,
// whose `api`, `tell` and limits it uses when called.
/* global VantrelAria2, api, tell, MAX_HREF, MAX_HREFS */

// The address's URL form to aria2; what came of it on the toolbar button:
// its gid, or why it was not sent. Called by the menu's handler.
// eslint-disable-next-line no-unused-vars
async function sendToAria2(tabId, record, asked) {
  const { uri, cannot } = VantrelAria2.target(record);
  if (cannot) {
    await tell(tabId, api.i18n.getMessage(cannot));
    return { action: 'none', record, why: cannot };
  }
  const { results, failure } = await VantrelAria2.send([uri], asked);
  const [answer] = results;
  if (!answer?.gid) {
    const why = failure ? VantrelAria2.text(failure) : api.i18n.getMessage('aria2Refused', [answer.refused]);
    await tell(tabId, why);
    return { action: 'none', record, text: uri, why: failure ?? 'aria2Refused', message: why };
  }
  const message = api.i18n.getMessage('aria2Sent', [answer.gid]);
  await tellSent(tabId, message);
  return { action: 'sent', record, text: uri, gid: answer.gid, message };
}

async function tellSent(tabId, message) {
  if (tabId === undefined || tabId < 0) return;
  await api.action.setBadgeBackgroundColor({ tabId, color: '#1a7f37' });
  await api.action.setBadgeText({ tabId, text: '✓' });
  await api.action.setTitle({ tabId, title: message });
}

// The popup's sending, done here so that it goes on when the browser's
// permission prompt closes the popup; the outcome is also shown on the
// tab's button. `waitForGrant`: the popup is asking for the RPC's origin.
async function sendForPopup({ uris, tabId, waitForGrant, notSent }) {
  if (!Array.isArray(uris) || uris.length > MAX_HREFS) return { results: [], failure: 'aria2CannotTake' };
  const clean = uris.map((uri) => VantrelAria2.target({ url: String(uri).slice(0, MAX_HREF) }).uri ?? null);
  if (clean.includes(null)) return { results: [], failure: 'aria2CannotTake' };
  if (waitForGrant) {
    const granted = await VantrelAria2.waitForGrant();
    if (granted !== true) {
      await tell(tabId, VantrelAria2.text(granted));
      return { results: [], failure: granted };
    }
  }
  const answer = await VantrelAria2.send(clean, null, { ask: false });
  if (answer.failure === 'aria2NeedsPermission') return answer;
  const sent = answer.results.filter((r) => r?.gid).length;
  const unsent = answer.results.length - sent + (Number(notSent) || 0);
  let message = sent === 1 && clean.length === 1 ? api.i18n.getMessage('aria2Sent', [answer.results[0].gid])
    : api.i18n.getMessage('aria2SentCount', [String(sent)]);
  const gap = api.i18n.getMessage('sentenceSeparator');
  if (unsent) message += `${gap}${api.i18n.getMessage('aria2NotSentCount', [String(unsent)])}`;
  if (answer.failure) await tell(tabId, sent ? `${message}${gap}${VantrelAria2.text(answer.failure)}` : VantrelAria2.text(answer.failure));
  else if (sent) await tellSent(tabId, message);
  else await tell(tabId, message);
  return answer;
}

(globalThis.browser ?? globalThis.chrome).runtime.onMessage.addListener((message, sender, sendResponse) => {
  // Only the extension's own popup sends to aria2.
  if (sender.id !== api.runtime.id || !String(sender.url).startsWith(api.runtime.getURL('popup.html'))) return false;
  if (message?.type === 'vantrel-aria2-stop') VantrelAria2.stopWaiting(message.why);
  if (message?.type !== 'vantrel-aria2-send') return false;
  sendForPopup(message).then(sendResponse, (error) =>
    sendResponse({ results: [], failure: 'failed', message: String(error?.message ?? error) }),
  );
  return true;
});
