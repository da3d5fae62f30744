'use strict';
// The options: the download tool's JSON-RPC address and its secret, kept in
// storage.local only (never synced). The secret is never shown again once
// saved: its box stays empty, and saving an empty box keeps it.
/* global VantrelAria2 */
(() => {
  const api = globalThis.browser ?? globalThis.chrome;
  const $ = (id) => document.getElementById(id);
  const t = (key, ...args) => api.i18n.getMessage(key, args.map(String)) || key;
  const preset = $('preset');
  const address = $('address');
  const secret = $('secret');
  const status = $('status');

  for (const element of document.querySelectorAll('[data-i18n]')) element.textContent = t(element.dataset.i18n);
  document.documentElement.lang = api.i18n.getUILanguage().toLowerCase().startsWith('zh') ? 'zh-CN' : 'en';
  document.title = t('optionsAria2');

  function setStatus(text, failed = false) {
    status.textContent = text;
    status.classList.toggle('failed', failed);
  }

  const presetOf = (url) =>
    Object.keys(VantrelAria2.PRESETS).find((name) => VantrelAria2.PRESETS[name] === url) ?? 'other';

  function showSecretState(stored) {
    secret.value = '';
    secret.placeholder = stored ? t('optionsSecretKept') : t('optionsSecretNone');
    $('clearSecret').disabled = !stored;
  }

  preset.addEventListener('change', () => {
    if (preset.value in VantrelAria2.PRESETS) address.value = VantrelAria2.PRESETS[preset.value];
    else address.focus();
  });
  address.addEventListener('input', () => {
    preset.value = presetOf(address.value.trim());
  });

  $('form').addEventListener('submit', async (event) => {
    event.preventDefault();
    const checked = VantrelAria2.checkAddress(address.value);
    if (checked.error) {
      setStatus(t(checked.error), true);
      return;
    }
    const values = { aria2Address: checked.url };
    if (secret.value) values.aria2Secret = secret.value.slice(0, VantrelAria2.MAX_SECRET);
    await api.storage.local.set(values);
    address.value = checked.url;
    preset.value = presetOf(checked.url);
    showSecretState(secret.value !== '' || !$('clearSecret').disabled);
    setStatus(t('optionsSaved', checked.url));
  });

  $('clearSecret').addEventListener('click', async () => {
    await api.storage.local.remove('aria2Secret');
    showSecretState(false);
    setStatus(t('optionsSecretCleared'));
  });

  (async () => {
    const stored = await api.storage.local.get(['aria2Address', 'aria2Secret']);
    address.value = typeof stored.aria2Address === 'string' ? stored.aria2Address : VantrelAria2.PRESETS.aria2;
    preset.value = presetOf(address.value);
    showSecretState(typeof stored.aria2Secret === 'string' && stored.aria2Secret !== '');
    document.documentElement.dataset.state = 'done';
  })();
})();
