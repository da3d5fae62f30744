'use strict';
// Chromium's service worker has no clipboard: it asks this document of the
// extension's own to copy an address. Only the extension itself, never a
// tab, is answered.
chrome.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (sender.id !== chrome.runtime.id || sender.tab || message?.target !== 'vantrel-offscreen') return false;
  const area = document.getElementById('text');
  area.value = String(message.copy);
  area.select();
  let copied = false;
  try {
    copied = document.execCommand('copy');
  } finally {
    area.value = '';
  }
  sendResponse(copied);
  return false;
});
