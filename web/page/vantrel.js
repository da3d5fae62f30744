'use strict';
// The page's behaviour. Everything pasted or dropped is untrusted text: it
// reaches the page only through textContent, never as markup, and nothing
// leaves the page but what the user copies.
(() => {
  const TEXTS = {
    zh: {
      documentTitle: 'Vantrel 链接转换',
      title: 'Vantrel 链接转换',
      privacy: '离线运行：文字只在本页中处理，不发送到任何地方。',
      switchLanguage: 'English',
      switchLanguageLabel: 'Switch to English',
      modeLegend: '要做什么',
      modeRead: '读出地址',
      modeEncode: '生成链接',
      hintRead: '粘贴任意文字或网页源码，或拖入文件：其中每个迅雷、快车、QQ旋风链接都会被找出并读出地址。',
      hintEncode: '每行一个地址（http://、ftp://、ed2k:// 等），每行生成一个所选格式的链接。',
      inputLabel: '要转换的文字',
      placeholderRead: '在此粘贴文字或链接，或把文件拖到这里',
      placeholderEncode: '在此粘贴地址，每行一个，或把文件拖到这里',
      fileClear: '改用文本框',
      fileShown: '文件：{0}（{1}）',
      pasteShown: '粘贴的文字：{0} 个字符，不放入文本框，按文件处理。开头几行：',
      dropHere: '松开以读取文件',
      readCharsetLabel: '地址的编码',
      charsetAuto: '自动识别',
      urlLabel: '给出可直接下载的 URL 形式',
      formatLabel: '链接格式',
      formatThunder: '迅雷 (thunder://)',
      formatFlashget: '快车 (Flashget://)',
      formatQqdl: 'QQ旋风 (qqdl://)',
      encodeCharsetLabel: '链接中地址的编码',
      charsetGbkDefault: 'GBK（下载工具的默认）',
      convert: '转换',
      openFile: '打开文件…',
      clear: '清空',
      results: '结果',
      copyAll: '复制全部结果',
      footNote: '与 vantrel-cli 读法一致：同一份 C++ 代码编译为 WebAssembly。',
      loading: '正在载入…',
      loadFailed: '无法载入转换模块：{0}',
      failed: '转换失败：{0}',
      ready: '准备就绪。',
      emptyInput: '请先粘贴文字或打开文件。',
      working: '正在处理… {0}%',
      doneRead: '找到 {0} 个链接：{1} 个已读出，{2} 个无法读取。',
      noneFound: '没有找到迅雷、快车或 QQ旋风链接。',
      doneEncode: '{0} 个地址：{1} 个链接已生成，{2} 个无法转换。',
      noneToEncode: '没有要转换的地址。',
      fileFailed: '无法读取文件 {0}。',
      copy: '复制',
      copyLine: '复制第 {0} 行的结果',
      copied: '已复制第 {0} 行的结果。',
      copiedAll: '已复制 {0} 条结果。',
      copyFailed: '剪贴板拒绝写入：请手动选择并复制。',
      showMore: '显示后 {0} 条（还有 {1} 条）',
      line: '第 {0} 行',
      repaired: '已修复：{0}',
      listSeparator: '、',
      cannotRead: '无法读取：{0}',
      cannotEncode: '无法转换：{0}',
      thunder: '迅雷',
      flashget: '快车',
      qqdl: 'QQ旋风',
      ascii: 'ASCII',
      'utf-8': 'UTF-8',
      gbk: 'GBK',
      binary: '二进制',
      'repair:blanks': '空白',
      'repair:punctuation': '两端标点',
      'repair:percent': '百分号编码',
      'repair:scheme-case': '协议名大小写',
      'repair:variant': '变体协议名',
      'repair:tail': '尾部多余文字',
      'repair:slash': '末尾斜杠',
      'repair:padding': 'Base64 填充',
      'repair:url-safe': 'URL 安全的 Base64',
      'repair:no-markers': '缺少首尾标记',
      'repair:one-marker': '缺少结尾标记',
      'repair:nested': '嵌套链接',
      'error:empty': '空行',
      'error:not-a-link': '不是迅雷、快车或 QQ旋风链接',
      'error:bad-base64': '链接的 Base64 文本已损坏',
      'error:cut-short': '链接被截断：缺少结尾标记',
      'error:no-address': '链接中没有地址',
      'error:bad-nested-link': '链接中嵌套的另一个链接无法读取',
      'error:too-long': '链接超过 4 MiB，已跳过',
      'error:not-utf8': '不是 UTF-8 文本',
      'error:not-gbk': '不是 GBK 文本',
      'error:link-too-long': '生成的链接会超过 4 MiB',
    },
    en: {
      documentTitle: 'Vantrel link converter',
      title: 'Vantrel link converter',
      privacy: 'Works offline: your text stays in this page and is sent nowhere.',
      switchLanguage: '中文',
      switchLanguageLabel: '切换到中文',
      modeLegend: 'What to do',
      modeRead: 'Read addresses',
      modeEncode: 'Make links',
      hintRead: 'Paste any text or page source, or drop a file: every Thunder, FlashGet and qqdl link in it is found and read.',
      hintEncode: 'One address a line (http://, ftp://, ed2k:// …): each becomes a link of the chosen format.',
      inputLabel: 'Text to convert',
      placeholderRead: 'Paste text or links here, or drop a file',
      placeholderEncode: 'Paste addresses here, one a line, or drop a file',
      fileClear: 'Use the text box',
      fileShown: 'File: {0} ({1})',
      pasteShown: 'Pasted text: {0} characters, kept out of the text box and read as a file. Its first lines:',
      dropHere: 'Drop to read the file',
      readCharsetLabel: 'Address charset',
      charsetAuto: 'Detect',
      urlLabel: 'Give addresses as URLs to download from',
      formatLabel: 'Link format',
      formatThunder: 'Thunder (thunder://)',
      formatFlashget: 'FlashGet (Flashget://)',
      formatQqdl: 'QQ Xuanfeng (qqdl://)',
      encodeCharsetLabel: 'Charset of the address in the link',
      charsetGbkDefault: 'GBK (what download managers expect)',
      convert: 'Convert',
      openFile: 'Open a file…',
      clear: 'Clear',
      results: 'Results',
      copyAll: 'Copy all results',
      footNote: 'Reads as vantrel-cli does: the same C++ code, compiled to WebAssembly.',
      loading: 'Loading…',
      loadFailed: 'The converter could not be loaded: {0}',
      failed: 'The conversion failed: {0}',
      ready: 'Ready.',
      emptyInput: 'Paste some text or open a file first.',
      working: 'Working… {0}%',
      doneRead: 'Found {0} links: {1} read, {2} could not be read.',
      noneFound: 'No Thunder, FlashGet or qqdl link found.',
      doneEncode: '{0} addresses: {1} links made, {2} could not be converted.',
      noneToEncode: 'No address to convert.',
      fileFailed: 'The file {0} could not be read.',
      copy: 'Copy',
      copyLine: 'Copy the result of line {0}',
      copied: 'Copied the result of line {0}.',
      copiedAll: 'Copied {0} results.',
      copyFailed: 'The clipboard refused: select the text and copy it by hand.',
      showMore: 'Show the next {0} ({1} more)',
      line: 'line {0}',
      repaired: 'repaired: {0}',
      listSeparator: ', ',
      cannotRead: 'Cannot read: {0}',
      cannotEncode: 'Cannot convert: {0}',
      thunder: 'Thunder',
      flashget: 'FlashGet',
      qqdl: 'qqdl',
      ascii: 'ASCII',
      'utf-8': 'UTF-8',
      gbk: 'GBK',
      binary: 'binary',
      'repair:blanks': 'blanks',
      'repair:punctuation': 'punctuation around it',
      'repair:percent': 'percent-encoded',
      'repair:scheme-case': 'scheme case',
      'repair:variant': 'variant scheme',
      'repair:tail': 'text after it',
      'repair:slash': 'trailing slash',
      'repair:padding': 'Base64 padding',
      'repair:url-safe': 'URL-safe Base64',
      'repair:no-markers': 'no markers',
      'repair:one-marker': 'closing marker missing',
      'repair:nested': 'nested link',
    },
  };

  const $ = (id) => document.getElementById(id);
  const form = $('form');
  const input = $('input');
  const list = $('list');
  const status = $('status');
  const convertButton = $('convert');
  const copyAllButton = $('copyAll');
  const moreButton = $('more');
  const openInput = $('open');
  const root = document.documentElement;

  // The module reads the text in the page's worker: the text goes there in
  // pieces, one a task, and the page shows how far the worker got. A paste
  // longer than PASTE_LIMIT characters is kept out of the text box, which
  // would take seconds to lay it out, and read as a file is.
  const PIECE = 1 << 18;
  const PASTE_LIMIT = 1 << 20;

  let language = 'zh';
  try {
    if (localStorage.getItem('vantrel.language') === 'en') language = 'en';
  } catch {
    // Storage refused (a private window, a file:// policy): Chinese it is.
  }
  let worker = null;
  let ready = false;
  let run = 0;
  // While a file or a long paste stands in for the text box: {name, blob}
  // for a file; for a paste, which the worker holds, its length in
  // characters and its first ones: {name: null, characters, head}.
  let file = null;
  let records = []; // the rows of the last conversion the page has, from the first on
  let found = 0; // how many results the worker holds, and how many are failures
  let failed = 0;
  let size = 0; // of what is being converted, for the progress shown
  let sentAt = -1; // the first row asked for and not yet come, or -1
  let copying = null; // the copy of all results asked for, until it comes
  let languageRun = 0;
  let lastStatus = ['loading'];

  const t = (key, ...args) => {
    const text = TEXTS[language][key] ?? TEXTS.en[key] ?? key;
    return text.replace(/\{(\d)\}/g, (_, i) => String(args[Number(i)]));
  };
  const mode = () => form.elements.mode.value;
  // Lets the browser paint and handle input, then goes on at once: a message,
  // which no minimum delay holds back as nested timers are.
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()?.();
  const yieldToBrowser = () =>
    new Promise((resolve) => {
      waiting.push(resolve);
      channel.port2.postMessage(null);
    });

  function setStatus(key, ...args) {
    lastStatus = [key, ...args];
    status.textContent = t(key, ...args);
    status.classList.toggle('failed', ['loadFailed', 'failed', 'fileFailed', 'copyFailed'].includes(key));
  }

  function sizeText(bytes) {
    if (bytes < 1024) return `${bytes} B`;
    if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KiB`;
    return `${(bytes / 1024 / 1024).toFixed(1)} MiB`;
  }

  function applyLanguage() {
    root.lang = language === 'zh' ? 'zh-CN' : 'en';
    document.title = t('documentTitle');
    for (const element of document.querySelectorAll('[data-i18n]')) element.textContent = t(element.dataset.i18n);
    const languageButton = $('language');
    languageButton.textContent = t('switchLanguage');
    languageButton.lang = language === 'zh' ? 'en' : 'zh-CN';
    languageButton.setAttribute('aria-label', t('switchLanguageLabel'));
    applyMode();
    if (file) showTaken();
    setStatus(...lastStatus);
    rerender();
  }

  function applyMode() {
    const reading = mode() === 'read';
    for (const option of document.querySelectorAll('[data-mode]')) option.hidden = option.dataset.mode !== mode();
    $('hint').textContent = t(reading ? 'hintRead' : 'hintEncode');
    input.placeholder = t(reading ? 'placeholderRead' : 'placeholderEncode');
  }

  // One result as a list item: its line, the result (or what could not be
  // converted), what the reading found, and a copy button.
  function renderRecord(record) {
    const item = document.createElement('li');
    item.className = record.error ? 'row bad' : 'row ok';
    const number = document.createElement('span');
    number.className = 'num';
    number.textContent = t('line', record.line);
    const body = document.createElement('div');
    body.className = 'body';
    const result = document.createElement('code');
    result.className = 'result';
    breakable(result, record.error ? (record.input ?? '') : resultOf(record));
    body.append(result);
    if (record.error) {
      const reason = document.createElement('div');
      reason.className = 'reason';
      const key = `error:${record.code}`;
      const why = language === 'en' || !(key in TEXTS.zh) ? record.error : t(key);
      reason.textContent = t(isEncoded(record) ? 'cannotEncode' : 'cannotRead', why);
      body.append(reason);
    }
    const meta = document.createElement('div');
    meta.className = 'meta';
    const tag = (text, kind) => {
      const span = document.createElement('span');
      span.className = kind ? `tag ${kind}` : 'tag';
      span.textContent = text;
      meta.append(span);
    };
    if (record.format) tag(t(record.format));
    if (record.charset && !record.error) tag(t(record.charset));
    if (record.repairs?.length) {
      tag(t('repaired', record.repairs.map((r) => t(`repair:${r}`)).join(t('listSeparator'))), 'repair');
    }
    if (meta.childElementCount) body.append(meta);
    item.append(number, body);
    if (!record.error) {
      const copy = document.createElement('button');
      copy.type = 'button';
      copy.className = 'copy';
      copy.textContent = t('copy');
      copy.setAttribute('aria-label', t('copyLine', record.line));
      copy.dataset.index = String(record.index);
      item.append(copy);
    }
    return item;
  }

  // Text with a place to break after each "/", "?" and "&": text nodes and
  // <wbr> elements, never markup.
  function breakable(element, text) {
    const parts = text.split(/(?<=[/?&])/);
    element.append(parts[0]);
    for (let i = 1; i < parts.length; i += 1) element.append(document.createElement('wbr'), parts[i]);
  }

  const isEncoded = (record) => 'link' in record;
  const resultOf = (record) => (isEncoded(record) ? record.link : (record.url ?? record.address));

  // Rows are shown 200 at a time: the first at once, the next when
  // the list is scrolled to its end or "show more" is pressed. Every result is
  // kept for copying however many there are; making 10,000 rows at once would
  // hold the page for seconds in layout.
  const ROWS_AT_ONCE = 200;
  // While the text is read, no more than fill a screen, and not before
  // ROWS_AFTER ms: the page's thread leaves the processor to the worker
  // (and to its own file reading), and a text read sooner has its rows laid
  // out once, with the end; the rest of the first 200 come with the end.
  const ROWS_WHILE_READING = 30;
  const ROWS_AFTER = 100;
  let shownLimit = ROWS_AT_ONCE;
  let reading = false;
  let readingSince = 0;
  let rowsLater = 0; // the timer that shows the first rows while reading
  // The progress is shown at most every STATUS_EVERY ms, the first at once.
  const STATUS_EVERY = 50;
  let statusAt = -Infinity;

  function showRows() {
    const wait = readingSince + ROWS_AFTER - performance.now();
    if (reading && wait > 0) {
      rowsLater ||= setTimeout(() => {
        rowsLater = 0;
        showRows();
      }, wait);
      return;
    }
    const limit = reading ? Math.min(shownLimit, ROWS_WHILE_READING) : shownLimit;
    const start = list.childElementCount;
    const end = Math.min(records.length, limit);
    if (end > start) {
      const fragment = document.createDocumentFragment();
      for (let i = start; i < end; i += 1) fragment.append(renderRecord(records[i]));
      list.append(fragment);
    }
    // Rows the worker has and the page not yet: asked for, shown when they come.
    const wanted = Math.min(found, limit);
    if (records.length < wanted && sentAt < 0) {
      sentAt = records.length;
      worker.postMessage({ type: 'rows', id: run, from: records.length, count: wanted - records.length });
    }
    const hidden = found - list.childElementCount;
    moreButton.hidden = hidden <= 0;
    if (hidden > 0) moreButton.textContent = t('showMore', Math.min(hidden, ROWS_AT_ONCE), hidden);
  }

  function appendRecords(batch, from) {
    if (from !== records.length) return;
    for (const record of batch) records.push(record);
    showRows();
  }

  function showMore() {
    shownLimit = list.childElementCount + ROWS_AT_ONCE;
    showRows();
  }

  // The rows shown in the other language, in place, a chunk at a time; a
  // conversion under way goes on and writes its next ones in the new language.
  async function rerender() {
    const id = ++languageRun;
    let item = list.firstElementChild;
    for (let i = 0; item && i < records.length; i += 1) {
      const next = item.nextElementSibling;
      item.replaceWith(renderRecord(records[i]));
      item = next;
      if (i % 1000 === 999) {
        await yieldToBrowser();
        if (id !== languageRun || !item?.isConnected) return;
      }
    }
    showRows();
  }

  // One row laid out out of sight and taken away at once, while nothing
  // else happens: the browser finds the fonts for Chinese text in a row now,
  // which held the first results back by several milliseconds.
  function warmUpRows() {
    const row = renderRecord({ line: 1, format: 'thunder', address: 'http://例子.com/文件.zip', charset: 'utf-8', index: 0 });
    row.classList.add('unseen');
    row.setAttribute('aria-hidden', 'true');
    list.append(row);
    row.getBoundingClientRect();
    row.remove();
  }

  function clearResults() {
    clearTimeout(rowsLater);
    rowsLater = 0;
    records = [];
    found = 0;
    failed = 0;
    sentAt = -1;
    languageRun += 1;
    shownLimit = ROWS_AT_ONCE;
    list.replaceChildren();
    moreButton.hidden = true;
    copyAllButton.disabled = true;
  }

  // The worker's answers: how far it got, the first rows, the rows asked for,
  // the text of all results; those of an earlier conversion are dropped.
  function fromWorker({ data }) {
    if (data.type === 'ready') {
      ready = true;
      convertButton.disabled = false;
      setStatus('ready');
      root.dataset.state = 'ready';
      performance.mark('vantrel-ready');
      return;
    }
    if (data.type === 'warm') {
      // A conversion begun meanwhile lays out rows of its own.
      if (!reading) warmUpRows();
      performance.mark('vantrel-warm');
      return;
    }
    // The paste taken aside is in the worker's hands: a conversion begins at once.
    if (data.type === 'held') {
      performance.mark('vantrel-held');
      return;
    }
    if (data.type === 'dropped') {
      if (file && !file.blob) dropFile();
      setStatus('failed', data.message);
      return;
    }
    if (data.id !== run) return;
    if (data.type === 'rows') {
      // None yet (asked for while converting): asked again with the next progress.
      sentAt = -1;
      if (data.rows.length) appendRecords(data.rows, data.from);
    } else if (data.type === 'copy') {
      copying?.(data);
      copying = null;
    } else if (data.type === 'error') {
      setStatus('failed', data.message);
      finish();
    } else {
      if (!performance.getEntriesByName('vantrel-progress').length) performance.mark('vantrel-progress');
      found = data.found;
      failed = data.failed;
      taken = data.at;
      takenMore?.();
      takenMore = null;
      if (data.type === 'progress') {
        if (data.rows) appendRecords(data.rows, data.from);
        else showRows();
        const now = performance.now();
        if (now - statusAt >= STATUS_EVERY) {
          statusAt = now;
          setStatus('working', Math.floor((data.at * 100) / (data.of || size)));
        }
        return;
      }
      const [done, none] = mode() === 'read' ? ['doneRead', 'noneFound'] : ['doneEncode', 'noneToEncode'];
      if (found) setStatus(done, found, found - failed, failed);
      else setStatus(none);
      performance.measure('vantrel-run', 'vantrel-run');
      finish();
      if (data.rows) appendRecords(data.rows, data.from);
      else showRows();
    }
  }

  function finish() {
    reading = false;
    list.removeAttribute('aria-busy');
    convertButton.disabled = false;
    copyAllButton.disabled = found - failed <= 0;
    root.dataset.state = 'done';
  }

  // A text to the worker in pieces, one a task, none ending between the two
  // halves of a surrogate pair: a small first one, for the first rows at once.
  async function send(id, text) {
    for (let at = 0, piece = PIECE; at < text.length; piece = 4 * PIECE) {
      let end = Math.min(text.length, at + piece);
      const last = text.charCodeAt(end - 1);
      if (end < text.length && last >= 0xd800 && last < 0xdc00) end -= 1;
      worker.postMessage({ type: 'piece', id, text: text.slice(at, end), last: end === text.length });
      at = end;
      await yieldToBrowser();
      if (id !== run) return;
    }
  }

  // A file to the worker as the browser streams it, each part handed over,
  // not copied: reading it on this thread leaves the worker's to the module.
  // No more than READ_AHEAD bytes wait for the worker.
  const READ_AHEAD = 8 << 20;
  let taken = 0; // bytes of the file the worker has read
  let takenMore = null;
  async function sendFile(id, blob) {
    taken = 0;
    try {
      const reader = blob.stream().getReader();
      for (let sent = 0; ; ) {
        const { done, value } = await reader.read();
        if (id !== run) {
          reader.cancel().catch(() => {});
          return;
        }
        const bytes = value ?? new Uint8Array();
        // Handed over when the part is its buffer's whole, copied otherwise.
        const whole = bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength;
        worker.postMessage({ type: 'piece', id, bytes, last: done }, whole ? [bytes.buffer] : []);
        if (done) return;
        sent += bytes.length;
        // A task a part: the stream has the parts it holds already come at
        // once, which would read and hand over megabytes in one task.
        await yieldToBrowser();
        while (sent - taken > READ_AHEAD && id === run) await new Promise((resolve) => (takenMore = resolve));
      }
    } catch {
      if (id !== run) return;
      run += 1; // what the worker still sends of it is dropped
      setStatus('fileFailed', file?.name ?? '');
      finish();
    }
  }

  function convert() {
    if (!ready) return;
    const id = ++run;
    clearResults();
    const text = file ? '' : input.value;
    size = file ? (file.blob?.size ?? file.characters) : text.length;
    if (!size) {
      setStatus('emptyInput');
      return;
    }
    root.dataset.state = 'working';
    list.setAttribute('aria-busy', 'true');
    convertButton.disabled = true;
    setStatus('working', 0);
    for (const name of ['vantrel-run', 'vantrel-progress']) performance.clearMarks(name);
    performance.clearMeasures('vantrel-run');
    performance.mark('vantrel-run');
    const options =
      mode() === 'read'
        ? { charset: Number($('readCharset').value), url: $('url').checked }
        : { format: Number($('format').value), charset: Number($('encodeCharset').value) };
    const held = file !== null && !file.blob;
    reading = true;
    readingSince = performance.now();
    statusAt = -Infinity;
    const rows = { firstRows: ROWS_WHILE_READING, doneRows: ROWS_AT_ONCE };
    worker.postMessage({ type: 'begin', id, mode: mode(), options, ...rows, file: !!file?.blob, held });
    if (file?.blob) sendFile(id, file.blob);
    else if (!file) send(id, text);
  }

  async function copyText(text) {
    try {
      await navigator.clipboard.writeText(text);
      return true;
    } catch {
      // No clipboard API here (an insecure context): the older way.
      const area = document.createElement('textarea');
      area.value = text;
      area.setAttribute('readonly', '');
      area.className = 'visually-hidden';
      document.body.append(area);
      area.select();
      let copied = false;
      try {
        copied = document.execCommand('copy');
      } catch {
        copied = false;
      }
      area.remove();
      return copied;
    }
  }

  // What stands in for the text box: a file's name and size, or a paste's
  // size and first lines, as text.
  function showTaken() {
    const preview = $('preview');
    if (file.name !== null) {
      $('fileName').textContent = t('fileShown', file.name, sizeText(file.blob.size));
      preview.hidden = true;
      return;
    }
    $('fileName').textContent = t('pasteShown', file.characters.toLocaleString(language === 'zh' ? 'zh-CN' : 'en'));
    const lines = file.head.split('\n', 4);
    preview.textContent = lines.map((line) => (line.length > 200 ? `${line.slice(0, 200)}…` : line)).join('\n');
    preview.hidden = false;
  }

  function take(taken) {
    file = taken;
    showTaken();
    $('file').hidden = false;
    input.disabled = true;
  }

  function dropFile() {
    if (file && !file.blob) worker.postMessage({ type: 'hold', text: '' });
    file = null;
    $('file').hidden = true;
    input.disabled = false;
  }

  function loadFile(chosen) {
    if (!chosen) return;
    take({ name: chosen.name, blob: chosen });
    convert();
  }

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    convert();
  });
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      convert();
    }
  });
  for (const radio of form.elements.mode) radio.addEventListener('change', applyMode);
  $('language').addEventListener('click', () => {
    language = language === 'zh' ? 'en' : 'zh';
    try {
      localStorage.setItem('vantrel.language', language);
    } catch {
      // Not remembered; the switch still holds for this visit.
    }
    applyLanguage();
  });
  $('openButton').addEventListener('click', () => openInput.click());
  // The input let go of at once: the same file chosen again (edited since,
  // say) is a change, and is read again.
  openInput.addEventListener('change', () => {
    const [chosen] = openInput.files;
    openInput.value = '';
    loadFile(chosen);
  });
  $('fileClear').addEventListener('click', () => {
    dropFile();
    input.focus();
  });
  $('clear').addEventListener('click', () => {
    run += 1;
    dropFile();
    input.value = '';
    clearResults();
    setStatus(ready ? 'ready' : 'loading');
    if (ready) {
      convertButton.disabled = false;
      root.dataset.state = 'ready';
      list.removeAttribute('aria-busy');
    }
    input.focus();
  });

  list.addEventListener('click', async (event) => {
    const button = event.target.closest('button.copy');
    if (!button) return;
    const record = records[Number(button.dataset.index)];
    if (!record) return;
    if (await copyText(resultOf(record))) {
      setStatus('copied', record.line);
      button.classList.add('done');
    } else {
      setStatus('copyFailed');
    }
  });
  moreButton.addEventListener('click', showMore);
  new IntersectionObserver((entries) => {
    if (entries.some((entry) => entry.isIntersecting)) showMore();
  }, { rootMargin: '600px' }).observe(moreButton);
  // All results, however many: the worker joins them.
  copyAllButton.addEventListener('click', async () => {
    if (copying) return;
    const { text, count } = await new Promise((resolve) => {
      copying = resolve;
      worker.postMessage({ type: 'copy', id: run });
    });
    if (await copyText(text)) setStatus('copiedAll', count);
    else setStatus('copyFailed');
  });

  // Characters as the user counts them: a surrogate pair (an emoji, a rare
  // Chinese character) is one, not two UTF-16 units.
  function characters(text) {
    let pairs = 0;
    const pair = /[\uD800-\uDBFF][\uDC00-\uDFFF]/g;
    while (pair.exec(text)) pairs += 1;
    return text.length - pairs;
  }

  // A long paste is taken aside, as a file: the text box never holds it.
  input.addEventListener('paste', (event) => {
    const text = event.clipboardData?.getData('text/plain') ?? '';
    if (text.length <= PASTE_LIMIT) return;
    event.preventDefault();
    // The worker keeps it, and the page no copy of it.
    worker.postMessage({ type: 'hold', text });
    take({ name: null, characters: characters(text), head: text.slice(0, 4096) });
    setStatus(ready ? 'ready' : 'loading');
  });

  // A file dropped anywhere on the page; the text box shows where it lands.
  const source = document.querySelector('.source');
  let dragDepth = 0;
  const carriesFiles = (event) => Array.from(event.dataTransfer?.types ?? []).includes('Files');
  document.addEventListener('dragenter', (event) => {
    if (!carriesFiles(event)) return;
    dragDepth += 1;
    source.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (!carriesFiles(event)) return;
    dragDepth = Math.max(0, dragDepth - 1);
    if (!dragDepth) source.classList.remove('dragging');
  });
  document.addEventListener('dragover', (event) => {
    if (carriesFiles(event)) event.preventDefault();
  });
  document.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    dragDepth = 0;
    source.classList.remove('dragging');
    loadFile(event.dataTransfer.files[0]);
  });

  applyLanguage();
  // The worker: the module's loader and the worker's script, which the page
  // carries as text (neither runs here), started from a blob: URL, the one
  // kind of worker the page's policy admits. It gets the module's bytes.
  try {
    const source = new Blob([$('worker').textContent], { type: 'text/javascript' });
    worker = new Worker(URL.createObjectURL(source));
    worker.onmessage = fromWorker;
    worker.onerror = (event) => {
      event.preventDefault?.();
      setStatus(ready ? 'failed' : 'loadFailed', event.message || 'worker');
      if (ready) finish();
    };
    worker.postMessage({ type: 'init', wasm: $('module').textContent.trim() });
  } catch (error) {
    setStatus('loadFailed', error?.message ?? String(error));
  }
})();
