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

  // The module reads pieces of the text (some 200 links each) for a slice of
  // time, then the page paints and answers: it never stalls, whatever the size.
  const PIECE = 32 * 1024;
  const SLICE_MS = 20;
  const encoder = new TextEncoder();

  let language = 'zh';
  try {
    if (localStorage.getItem('vantrel.language') === 'en') language = 'en';
  } catch {
    // Storage refused (a private window, a file:// policy): Chinese it is.
  }
  let vantrel = null;
  let run = 0;
  let file = null; // {name, bytes} while a file stands in for the text box
  let records = []; // every result of the last conversion, for copying and for the other language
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
    if (file) $('fileName').textContent = t('fileShown', file.name, sizeText(file.bytes.length));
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
    result.textContent = record.error ? (record.input ?? '') : resultOf(record);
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

  const isEncoded = (record) => 'link' in record;
  const resultOf = (record) => (isEncoded(record) ? record.link : (record.url ?? record.address));

  // Rows are shown 200 at a time: the first at once, the next when
  // the list is scrolled to its end or "show more" is pressed. Every result is
  // kept for copying however many there are; making 10,000 rows at once would
  // hold the page for seconds in layout.
  const ROWS_AT_ONCE = 200;
  let shownLimit = ROWS_AT_ONCE;

  function showRows() {
    const start = list.childElementCount;
    const end = Math.min(records.length, shownLimit);
    if (end > start) {
      const fragment = document.createDocumentFragment();
      for (let i = start; i < end; i += 1) fragment.append(renderRecord(records[i]));
      list.append(fragment);
    }
    const hidden = records.length - list.childElementCount;
    moreButton.hidden = hidden <= 0;
    if (hidden > 0) moreButton.textContent = t('showMore', Math.min(hidden, ROWS_AT_ONCE), hidden);
  }

  function appendRecords(batch) {
    for (const record of batch) {
      record.index = records.length;
      records.push(record);
    }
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

  function clearResults() {
    records = [];
    languageRun += 1;
    shownLimit = ROWS_AT_ONCE;
    list.replaceChildren();
    moreButton.hidden = true;
    copyAllButton.disabled = true;
  }

  const decoder = new TextDecoder();
  function call(name, ...args) {
    const result = vantrel[name](...args);
    return JSON.parse(decoder.decode(vantrel.HEAPU8.subarray(result, result + vantrel._vantrel_result_size())));
  }

  // Copies bytes into the module's memory for one call; frees them after.
  function withBytes(bytes, use) {
    const pointer = vantrel._malloc(Math.max(1, bytes.length));
    if (!pointer) throw new Error('out of memory');
    try {
      vantrel.HEAPU8.set(bytes, pointer);
      return use(pointer, bytes.length);
    } finally {
      vantrel._free(pointer);
    }
  }

  // Runs `step` (false once all is done) for a slice of time, shows what it
  // gave, and lets the browser paint and answer before the next slice;
  // false when another conversion began meanwhile.
  async function inSlices(id, step, progress) {
    for (let more = true; more; ) {
      const start = performance.now();
      const batch = [];
      do more = step(batch);
      while (more && performance.now() - start < SLICE_MS);
      appendRecords(batch);
      setStatus('working', progress());
      await yieldToBrowser();
      if (id !== run) return false;
    }
    return true;
  }

  const collect = (batch, results) => {
    for (const record of results) batch.push(record);
  };

  async function readAll(bytes, id) {
    const charset = Number($('readCharset').value);
    vantrel._vantrel_extract_begin(charset, $('url').checked ? 1 : 0);
    let at = 0;
    const step = (batch) => {
      const piece = bytes.subarray(at, at + PIECE);
      collect(batch, withBytes(piece, (p, n) => call('_vantrel_extract_feed', p, n)));
      at += piece.length;
      if (at < bytes.length) return true;
      collect(batch, call('_vantrel_extract_finish'));
      return false;
    };
    if (!(await inSlices(id, step, () => Math.floor((at * 100) / bytes.length)))) return false;
    const failed = records.filter((r) => r.error).length;
    if (records.length) setStatus('doneRead', records.length, records.length - failed, failed);
    else setStatus('noneFound');
    return true;
  }

  async function encodeAll(bytes, id) {
    const format = Number($('format').value);
    const charset = Number($('encodeCharset').value);
    // Typed text is UTF-8, and so is every line after a UTF-8 byte-order
    // mark; a file's other text is found out, as on the command line.
    const bom = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;
    vantrel._vantrel_encode_begin(format, charset, bom || !file ? 2 : 0);
    let start = bom ? 3 : 0;
    let line = 1;
    const step = (batch) => {
      if (start >= bytes.length) return false;
      // Whole lines only: up to the last line break in the next piece, or a
      // longer line whole.
      let end = bytes.length;
      if (start + PIECE < bytes.length) {
        const last = bytes.subarray(start, start + PIECE).lastIndexOf(0x0a);
        const next = last >= 0 ? start + last : bytes.indexOf(0x0a, start + PIECE);
        end = next >= 0 ? next + 1 : bytes.length;
      }
      const chunk = bytes.subarray(start, end);
      collect(batch, withBytes(chunk, (p, n) => call('_vantrel_encode', p, n, line)));
      for (const b of chunk) if (b === 0x0a) line += 1;
      start = end;
      return start < bytes.length;
    };
    if (!(await inSlices(id, step, () => Math.floor((start * 100) / bytes.length)))) return false;
    const failed = records.filter((r) => r.error).length;
    if (records.length) setStatus('doneEncode', records.length, records.length - failed, failed);
    else setStatus('noneToEncode');
    return true;
  }

  // The module's code runs at full speed once the browser has compiled it
  // fully, which it does for code that has run a while: some work right
  // after start-up, in short slices, makes the first conversion as fast as
  // the next ones. A conversion started meanwhile takes the module over.
  async function warmUp() {
    const id = run;
    const utf8 = String.fromCharCode(...encoder.encode('中文'));
    const addresses = [];
    for (let i = 0; i < 1500; i += 1)
      addresses.push(`http://example.com/${['file', '\xD6\xD0\xCE\xC4', utf8][i % 3]}/${i}.zip`);
    const links = addresses.map((a, i) =>
      [`thunder://${btoa(`AA${a}ZZ`)}`, `Flashget://${btoa(`[FLASHGET]${a}[FLASHGET]`)}`, `qqdl://${btoa(a)}`][i % 3]);
    const bytes = encoder.encode(`${links.join('\n')}\n`);
    vantrel._vantrel_extract_begin(0, 0);
    for (let at = 0; at < bytes.length; at += PIECE) {
      withBytes(bytes.subarray(at, at + PIECE), (p, n) => vantrel._vantrel_extract_feed(p, n));
      await yieldToBrowser();
      if (id !== run) return;
    }
    vantrel._vantrel_extract_finish();
    vantrel._vantrel_encode_begin(0, 1, 0);
    withBytes(encoder.encode(addresses.slice(0, 300).join('\n')), (p, n) => vantrel._vantrel_encode(p, n, 1));
    performance.mark('vantrel-warm');
  }

  async function convert() {
    if (!vantrel) return;
    const id = ++run;
    const bytes = file ? file.bytes : encoder.encode(input.value);
    clearResults();
    if (!bytes.length) {
      setStatus('emptyInput');
      return;
    }
    root.dataset.state = 'working';
    list.setAttribute('aria-busy', 'true');
    convertButton.disabled = true;
    performance.clearMarks('vantrel-run');
    performance.clearMeasures('vantrel-run');
    performance.mark('vantrel-run');
    let finished = false;
    try {
      finished = await (mode() === 'read' ? readAll(bytes, id) : encodeAll(bytes, id));
    } catch (error) {
      setStatus('failed', error?.message ?? String(error));
    }
    if (id !== run && !finished) return;
    performance.measure('vantrel-run', 'vantrel-run');
    list.removeAttribute('aria-busy');
    convertButton.disabled = false;
    copyAllButton.disabled = !records.some((r) => !r.error);
    root.dataset.state = 'done';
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

  function useFile(name, bytes) {
    file = { name, bytes };
    $('fileName').textContent = t('fileShown', name, sizeText(bytes.length));
    $('file').hidden = false;
    input.disabled = true;
    convert();
  }

  function dropFile() {
    file = null;
    $('file').hidden = true;
    input.disabled = false;
    openInput.value = '';
  }

  async function loadFile(chosen) {
    if (!chosen) return;
    try {
      useFile(chosen.name, new Uint8Array(await chosen.arrayBuffer()));
    } catch {
      setStatus('fileFailed', chosen.name);
    }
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
  openInput.addEventListener('change', () => loadFile(openInput.files[0]));
  $('fileClear').addEventListener('click', () => {
    dropFile();
    input.focus();
  });
  $('clear').addEventListener('click', () => {
    run += 1;
    dropFile();
    input.value = '';
    clearResults();
    setStatus(vantrel ? 'ready' : 'loading');
    if (vantrel) {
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
  copyAllButton.addEventListener('click', async () => {
    const results = records.filter((r) => !r.error).map(resultOf);
    if (await copyText(results.join('\n'))) setStatus('copiedAll', results.length);
    else setStatus('copyFailed');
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
  // createVantrel comes from the module's loader, the script before this one.
  const wasmBinary = Uint8Array.from(atob($('module').textContent.trim()), (c) => c.charCodeAt(0));
  createVantrel({ wasmBinary }).then(
    (module) => {
      vantrel = module;
      convertButton.disabled = false;
      setStatus('ready');
      root.dataset.state = 'ready';
      performance.mark('vantrel-ready');
      warmUp();
    },
    (error) => setStatus('loadFailed', error?.message ?? String(error)),
  );
})();
