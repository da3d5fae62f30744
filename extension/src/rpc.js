'use strict';
// Hands addresses to aria2 (alone, or inside Motrix) over its JSON-RPC: the
// address and secret the user set in the options, aria2.addUri for one
// address and system.multicall for many. Nothing goes anywhere but the one
// configured address. Shared by the popup, the options page and the
// background (service worker in Chromium, event page in Firefox).
// eslint-disable-next-line no-unused-vars
var VantrelAria2 = (() => {
  const api = globalThis.browser ?? globalThis.chrome;
  const PRESETS = { aria2: 'http://127.0.0.1:6800/jsonrpc', motrix: 'http://127.0.0.1:16800/jsonrpc' };
  const TIMEOUT = 5000; // ms for each request, answer included
  const BATCH = 100; // addresses in one system.multicall
  const MAX_BATCH_BYTES = 1024 * 1024;
  const MAX_ANSWER = 1024 * 1024;
  const MAX_ADDRESS = 2048;
  const MAX_SECRET = 1024;
  const MAX_MESSAGE = 300; // of aria2's own error text, shown as text
  // Firefox's match patterns take no port; Chromium's do, so there the
  // permission is for the RPC's origin exactly.
  const PORTS_IN_PATTERNS = typeof api.runtime.getBrowserInfo !== 'function';

  // The RPC address the user typed, checked: {url, pattern} or {error}.
  // `pattern` is the host permission to ask for (none for WebSockets,
  // which cross-origin rules do not hold back).
  function checkAddress(text) {
    const typed = String(text ?? '').trim();
    let url;
    try {
      if (typed.length > MAX_ADDRESS) throw new Error('too long');
      url = new URL(typed);
    } catch {
      return { error: 'aria2AddressBad' };
    }
    if (!['http:', 'https:', 'ws:', 'wss:'].includes(url.protocol)) return { error: 'aria2AddressScheme' };
    if (url.username || url.password) return { error: 'aria2AddressCredentials' };
    // The host as the user wrote it: not a number spelled in another base,
    // not a name the parser rewrote, so that the address reached is the one read.
    const written = /^[a-z][a-z0-9+.-]*:\/\/(\[[^\]]*\]|[^/?#:]*)/i.exec(typed)?.[1]?.toLowerCase();
    if (!url.hostname || written !== url.hostname) return { error: 'aria2AddressHost' };
    url.hash = '';
    const web = url.protocol === 'http:' || url.protocol === 'https:';
    const port = PORTS_IN_PATTERNS && url.port ? `:${url.port}` : '';
    return { url: url.href, pattern: web ? `${url.protocol}//${url.hostname}${port}/*` : null };
  }

  // The options as stored, and whether the permission is held: kept here
  // so that a click can ask for the permission at once, while the browser
  // still counts it as the user's gesture.
  let state = null;
  async function load() {
    const stored = await api.storage.local.get(['aria2Address', 'aria2Secret', 'aria2NeedsAccess']);
    const address = typeof stored.aria2Address === 'string' ? stored.aria2Address : PRESETS.aria2;
    const checked = checkAddress(address);
    const granted = checked.pattern ? await api.permissions.contains({ origins: [checked.pattern] }) : true;
    state = {
      typed: address,
      url: checked.url ?? null,
      error: checked.error ?? null,
      pattern: checked.pattern ?? null,
      secret: typeof stored.aria2Secret === 'string' ? stored.aria2Secret : '',
      granted,
      needsAccess: !!checked.pattern && stored.aria2NeedsAccess === checked.pattern,
    };
    return state;
  }
  let loading = load();
  const reload = () => {
    loading = load();
  };
  api.storage.onChanged.addListener((changes, area) => {
    if (area === 'local' && Object.keys(changes).some((key) => key.startsWith('aria2'))) reload();
  });
  api.permissions.onAdded?.addListener(reload);
  api.permissions.onRemoved?.addListener(reload);

  // The origin to ask for at once, at a click, when an earlier send showed
  // that it is needed; null when it is not (or not known yet).
  function patternToAsk() {
    return state && !state.granted && state.needsAccess ? state.pattern : null;
  }

  // Called first thing in a click's handler, before anything is awaited:
  // asks for the RPC origin when an earlier send showed that it is needed
  // (the RPC answered no cross-origin request). Gives the browser's answer
  // as a promise, or null when nothing was asked.
  function askFirst() {
    if (!patternToAsk()) return null;
    try {
      // null: the browser would not ask (no gesture left).
      return api.permissions.request({ origins: [state.pattern] }).catch(() => null);
    } catch {
      return Promise.resolve(null);
    }
  }

  // Which addresses aria2 takes: http, https, ftp and sftp URLs, and magnet
  // links. The URL form is what is sent: the bytes the server expects.
  function target(record) {
    if (!record || record.error) return { cannot: 'aria2CannotRead' };
    const form = record.url ?? record.address ?? '';
    if (/^ed2k:/i.test(form)) return { cannot: 'aria2NoEd2k' };
    if (!/^(?:(?:https?|s?ftp):\/\/[^/?#\s]|magnet:\?)/i.test(form) || /[\s\0-\x1f\x7f]/.test(form))
      return { cannot: 'aria2CannotTake' };
    return { uri: form };
  }

  class Failure extends Error {
    constructor(key) {
      super(key);
      this.key = key;
    }
  }

  async function readBounded(response) {
    const reader = response.body.getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > MAX_ANSWER) {
        reader.cancel();
        throw new Failure('aria2BadAnswer');
      }
      parts.push(value);
    }
    return new TextDecoder().decode(await new Blob(parts).arrayBuffer());
  }

  async function postHttp(url, body) {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), TIMEOUT);
    try {
      // application/json makes the browser ask the RPC first (CORS), so
      // that a server that does not allow it never sees the request.
      const response = await fetch(url, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body,
        signal: controller.signal,
        credentials: 'omit',
        cache: 'no-store',
        redirect: 'error',
        referrerPolicy: 'no-referrer',
      });
      return await readBounded(response);
    } catch (error) {
      if (error instanceof Failure) throw error;
      throw new Failure(controller.signal.aborted ? 'aria2Timeout' : 'aria2NotRunning');
    } finally {
      clearTimeout(timer);
    }
  }

  function postWebSocket(url, body, id) {
    return new Promise((resolve, reject) => {
      let socket;
      const timer = setTimeout(() => finish(new Failure('aria2Timeout')), TIMEOUT);
      const finish = (outcome) => {
        clearTimeout(timer);
        socket?.close();
        if (outcome instanceof Error) reject(outcome);
        else resolve(outcome);
      };
      try {
        socket = new WebSocket(url);
      } catch {
        finish(new Failure('aria2NotRunning'));
        return;
      }
      socket.onopen = () => socket.send(body);
      socket.onerror = () => finish(new Failure('aria2NotRunning'));
      socket.onclose = () => finish(new Failure('aria2NotRunning'));
      socket.onmessage = (event) => {
        if (typeof event.data !== 'string' || event.data.length > MAX_ANSWER) {
          finish(new Failure('aria2BadAnswer'));
          return;
        }
        // aria2 also tells of downloads starting and ending: only the answer counts.
        try {
          if (JSON.parse(event.data)?.id === id) finish(event.data);
        } catch {
          finish(new Failure('aria2BadAnswer'));
        }
      };
    });
  }

  const isUnauthorized = (error) => error && typeof error === 'object' && error.message === 'Unauthorized';
  const ownText = (error) => String(error?.message ?? error).slice(0, MAX_MESSAGE);
  const isGid = (gid) => typeof gid === 'string' && /^[0-9a-f]{16}$/i.test(gid);

  let serial = 0;
  // One request for `uris`: their results, {gid} or {refused: aria2's text}.
  async function call(s, uris) {
    const token = `token:${s.secret}`;
    const id = `vantrel-${Date.now()}-${(serial += 1)}`;
    const request =
      uris.length === 1
        ? { jsonrpc: '2.0', id, method: 'aria2.addUri', params: [token, uris] }
        : {
            jsonrpc: '2.0',
            id,
            method: 'system.multicall',
            params: [uris.map((uri) => ({ methodName: 'aria2.addUri', params: [token, [uri]] }))],
          };
    const body = JSON.stringify(request);
    const text = /^wss?:/.test(s.url) ? await postWebSocket(s.url, body, id) : await postHttp(s.url, body);
    let answer;
    try {
      answer = JSON.parse(text);
    } catch {
      throw new Failure('aria2BadAnswer');
    }
    if (answer?.error !== undefined) {
      if (isUnauthorized(answer.error)) throw new Failure('aria2Unauthorized');
      return uris.map(() => ({ refused: ownText(answer.error) }));
    }
    const results = uris.length === 1 ? [answer?.result] : answer?.result;
    if (!Array.isArray(results) || results.length !== uris.length) throw new Failure('aria2BadAnswer');
    return results.map((result) => {
      // In a multicall, a call's result comes in an array of its own and an error as itself.
      const value = uris.length === 1 ? result : Array.isArray(result) ? result[0] : result;
      if (isGid(value)) return { gid: value };
      if (isUnauthorized(value)) throw new Failure('aria2Unauthorized');
      return { refused: ownText(value ?? 'no answer') };
    });
  }

  // Sends the addresses still without a result, in batches; stops at the
  // first failure of the connection, which it gives.
  async function sendPending(s, uris, results) {
    let batch = [];
    let bytes = 0;
    const flush = async () => {
      if (!batch.length) return;
      const answers = await call(s, batch.map((i) => uris[i]));
      batch.forEach((i, k) => {
        results[i] = answers[k];
      });
      batch = [];
      bytes = 0;
    };
    try {
      for (let i = 0; i < uris.length; i += 1) {
        if (results[i]) continue;
        if (batch.length === BATCH || (batch.length && bytes + uris[i].length > MAX_BATCH_BYTES)) await flush();
        batch.push(i);
        bytes += uris[i].length;
      }
      await flush();
      return null;
    } catch (error) {
      if (error instanceof Failure) return error.key;
      throw error;
    }
  }

  // Waits for the RPC's origin to be granted, asked for by a page of the
  // extension (the popup, which the browser's prompt may close); gives true,
  // or the key of why not.
  let stopWaiting = null;
  function waitForGrant(timeout = 60000) {
    stopWaiting?.('aria2Denied');
    return new Promise((resolve) => {
      const check = async () => {
        if ((await load()).granted) done(true);
      };
      const timer = setTimeout(() => done('aria2Denied'), timeout);
      const done = (outcome) => {
        clearTimeout(timer);
        api.permissions.onAdded.removeListener(check);
        stopWaiting = null;
        resolve(outcome);
      };
      stopWaiting = done;
      api.permissions.onAdded.addListener(check);
      check();
    });
  }

  // Sends the URIs to the configured RPC. `asked` is askFirst()'s answer.
  // Where the permission turns out to be needed, `ask` says whether to ask
  // for it here (in a click's handler); if not, the failure is
  // 'aria2NeedsPermission'.
  // Gives {results, failure, pattern}: a result per URI ({gid} or
  // {refused}) for those sent, and the key of what stopped the rest (see
  // text()).
  async function send(uris, asked = null, { ask = true } = {}) {
    const results = new Array(uris.length).fill(null);
    // Not asked (null): sent below without the permission, and asked for after.
    if (asked && (await asked) === false) return { results, failure: 'aria2Denied' };
    // The options as they are now, read again: they may have just changed.
    const s = await (loading = load());
    if (s.error) return { results, failure: s.error };
    let failure = await sendPending(s, uris, results);
    // Refused before an answer, without the permission: the RPC may not
    // allow other origins. Ask for its origin, once, and try again.
    if (failure === 'aria2NotRunning' && s.pattern && !(await api.permissions.contains({ origins: [s.pattern] }))) {
      if (!ask) {
        await api.storage.local.set({ aria2NeedsAccess: s.pattern });
        return { results, failure: 'aria2NeedsPermission', pattern: s.pattern };
      }
      let granted;
      try {
        granted = await api.permissions.request({ origins: [s.pattern] });
      } catch {
        // The gesture is spent (a service worker's or Firefox's ends with
        // the click's handler): the next click asks at once.
        await api.storage.local.set({ aria2NeedsAccess: s.pattern });
        return { results, failure: 'aria2AskAgain' };
      }
      if (!granted) return { results, failure: 'aria2Denied' };
      failure = await sendPending(s, uris, results);
    }
    return { results, failure };
  }

  // What a failure or a result says, in the browser's language; the
  // address is shown, never the secret.
  function text(key, ...args) {
    const address = state?.url ?? state?.typed ?? '';
    const shown = {
      aria2NotRunning: [address],
      aria2Timeout: [address],
      aria2Denied: [address],
      aria2AskAgain: [address],
      aria2BadAnswer: [address],
    };
    return api.i18n.getMessage(key, (shown[key] ?? args).map(String)) || key;
  }

  return {
    PRESETS,
    MAX_SECRET,
    checkAddress,
    target,
    askFirst,
    patternToAsk,
    waitForGrant,
    stopWaiting: (why) => stopWaiting?.(why),
    send,
    text,
    ready: () => loading,
    isRpcPattern: (pattern) => !!state?.pattern && state.pattern === pattern,
  };
})();
