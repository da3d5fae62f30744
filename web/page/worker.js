'use strict';
// The page's worker: the module reads the text here, piece by piece, so that
// the page itself never waits for it. The module keeps every result, and
// writes records only when asked for them; the worker tells the page how far
// it got, and the page asks for the rows it shows and for the text of all
// results to copy.
// createVantrel comes from the module's loader, which stands before this.
(() => {
  let vantrel = null;
  let wasmBinary = null; // the module's bytes, to make it anew
  let job = null; // the conversion under way or last done
  let held = { at: 0, size: 0 }; // a long paste, which the page keeps out of its text box: UTF-8 in the module's memory
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  // Memory in the module, grown when a piece needs more (keeping its first
  // `keep` bytes); kept for the next.
  let buffer = 0;
  let bufferSize = 0;
  function space(size, keep = 0) {
    if (size > bufferSize) {
      const grown = vantrel._malloc(Math.max(size, 1 << 20));
      if (!grown) throw new Error('out of memory');
      if (buffer) {
        vantrel.HEAPU8.copyWithin(grown, buffer, buffer + keep);
        vantrel._free(buffer);
      }
      buffer = grown;
      bufferSize = Math.max(size, 1 << 20);
    }
    return buffer;
  }

  // Records from..from+count-1 of the text, those there are.
  function records(from, count) {
    const pointer = vantrel._vantrel_records_json(from, count);
    return JSON.parse(decoder.decode(vantrel.HEAPU8.subarray(pointer, pointer + vantrel._vantrel_result_size())));
  }

  // A piece's bytes into the module's memory after the `at` bytes there: a
  // string is written as UTF-8 straight into it, bytes copied. Returns the
  // byte count.
  function put(piece, at) {
    if (typeof piece === 'string') {
      const pointer = space(at + piece.length * 3, at);
      return at + encoder.encodeInto(piece, vantrel.HEAPU8.subarray(pointer + at, pointer + bufferSize)).written;
    }
    const pointer = space(at + piece.length, at);
    vantrel.HEAPU8.set(piece, pointer + at);
    return at + piece.length;
  }

  // Reads `size` bytes at `pointer` in the module's memory, the text's next,
  // and returns how many it read. Links are found in pieces cut anywhere.
  // Links are made of whole lines only (all at the end): the rest waits for
  // the next piece. Typed text is UTF-8, and so is every line after a UTF-8
  // byte-order mark; a file's other text is found out, as on the command line.
  function readBytes(pointer, size, last) {
    if (job.mode === 'read') {
      if (size) vantrel._vantrel_extract_feed(pointer, size);
      if (last) vantrel._vantrel_extract_finish();
      return size;
    }
    const bytes = vantrel.HEAPU8.subarray(pointer, pointer + size);
    let start = 0;
    if (job.bom === null) {
      if (size < 3 && !last) return 0;
      job.bom = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;
      start = job.bom ? 3 : 0;
      const { format, charset } = job.options;
      vantrel._vantrel_encode_begin(format, charset, job.bom || job.typed ? 2 : 0);
    }
    const end = last ? size : bytes.lastIndexOf(0x0a) + 1;
    if (end > start) {
      const line = job.line;
      for (let i = start; i < end; i += 1) if (bytes[i] === 0x0a) job.line += 1;
      vantrel._vantrel_encode(pointer + start, end - start, line);
    }
    // The byte-order mark is read even before a line's end comes.
    return Math.max(start, end);
  }

  // The counts after a piece, and the page told.
  function readOn(last) {
    // Until its first bytes come, a text to encode has not begun in the module.
    if (job.mode === 'read' || job.bom !== null) {
      job.found = vantrel._vantrel_records();
      job.failed = vantrel._vantrel_failures();
    }
    job.flushed = true;
    report(last);
  }

  // Records from..from+count-1 of the job, those there are, each with its index.
  function rows(from, count) {
    if (from >= job.found) return [];
    return records(from, Math.min(count, job.found - from)).map((record, i) => ({ ...record, index: from + i }));
  }

  const COPY_SLICE = 10000;
  const resultOf = (record) => ('link' in record ? record.link : (record.url ?? record.address));

  function report(done) {
    const message = {
      type: done ? 'done' : 'progress',
      id: job.id,
      at: job.at,
      of: job.total,
      found: job.found,
      failed: job.failed,
    };
    // The first rows as they come, for the page to show while the rest is read.
    const shown = Math.min(job.found, done ? job.doneRows : job.firstRows);
    if (shown > job.sent) {
      message.from = job.sent;
      message.rows = rows(job.sent, shown - job.sent);
      job.sent = shown;
    }
    postMessage(message);
  }

  // A piece added to the bytes not yet read (those of an unfinished line,
  // when making links), and how far the text came.
  function add(piece) {
    job.pending = put(piece, job.pending);
    job.at += piece.length;
  }

  // The bytes gathered read; what was not (an unfinished line) moves to the
  // front for the next piece.
  function flush(last) {
    const read = readBytes(buffer, job.pending, last);
    vantrel.HEAPU8.copyWithin(buffer, buffer + read, buffer + job.pending);
    job.pending -= read;
    readOn(last);
  }

  // Pieces are read when a piece's worth has gathered: a small piece first,
  // for the first rows at once, then pieces of a megabyte, which the module
  // reads from the processor's cache. A file's part that brings more than
  // that (the browser hands over megabytes at once) is cut to size, so that
  // the page hears of progress while the rest is read.
  const FIRST_PIECE = 1 << 18;
  const PIECE = 1 << 20;
  const pieceSize = () => (job.flushed ? PIECE : FIRST_PIECE);
  function gather(piece, last) {
    // At least a quarter piece a step: when making links, a line longer
    // than a piece stays pending until its end comes.
    const room = () => Math.max(pieceSize() - job.pending, PIECE >> 2);
    while (typeof piece !== 'string' && piece.length > room()) {
      const step = room();
      add(piece.subarray(0, step));
      flush(false);
      piece = piece.subarray(step);
    }
    add(piece);
    if (last || job.pending >= pieceSize()) flush(last);
  }

  // The paste held, read where it lies, in pieces as a file's parts are.
  function readHeld() {
    for (let at = 0; ; ) {
      let size = Math.min(held.size - at, pieceSize());
      let read = readBytes(held.at + at, size, at + size === held.size);
      if (!read && at + size < held.size) {
        // A line longer than a piece, when making links: read to its end.
        const lf = vantrel.HEAPU8.subarray(held.at + at + size, held.at + held.size).indexOf(0x0a);
        size = lf < 0 ? held.size - at : size + lf + 1;
        read = readBytes(held.at + at, size, at + size === held.size);
      }
      at += read;
      job.at = at;
      readOn(at === held.size);
      if (at === held.size) return;
    }
  }

  // The browser compiles the module's code fully only once it has run a
  // while: some rounds of work right after start-up make the first conversion
  // as fast as the next ones (one round left a first 10,000 links half as slow
  // again). Here, not in the page, a round a task, and no more once a
  // conversion begins, which then need not wait for the rest.
  const WARM_ROUNDS = 8;
  const WARM_MEMORY = 16 << 20;
  const WARM_SLICE = 1 << 20;
  const ROWS_WARM = 200; // records written as the first rows are
  let sample = null; // the warm-up's page of links (its size, in the module's memory) and lines of addresses
  function warmUp(module = vantrel, round = 0) {
    if (module !== vantrel || job) {
      postMessage({ type: 'warm' });
      return;
    }
    if (!sample) {
      const utf8 = String.fromCharCode(...encoder.encode('中文'));
      const addresses = [];
      for (let i = 0; i < 4000; i += 1) {
        const name = ['file', '\xD6\xD0\xCE\xC4', utf8][i % 3];
        addresses.push(`http://example.com/${name}/${'part/'.repeat(i % 20)}${i}.zip`);
      }
      const links = addresses.map((a, i) =>
        [`thunder://${btoa(`AA${a}ZZ`)}`, `Flashget://${btoa(`[FLASHGET]${a}[FLASHGET]`)}`, `qqdl://${btoa(a)}`][i % 3]);
      // In the module's memory once: nothing else writes there until the
      // rounds end or a conversion stops them.
      const size = put(`<a href="${links.join('">x</a>\n<a href="')}">x</a>\n`, 0);
      sample = { size, lines: addresses.slice(0, 300).join('\n') };
    }
    if (round < WARM_ROUNDS) {
      vantrel._vantrel_extract_begin(0, 0);
      vantrel._vantrel_extract_feed(buffer, sample.size);
      vantrel._vantrel_extract_finish();
      setTimeout(() => warmUp(module, round + 1));
      return;
    }
    records(0, ROWS_WARM);
    vantrel._vantrel_encode_begin(0, 1, 0);
    vantrel._vantrel_encode(buffer, put(sample.lines, 0), 1);
    records(0, ROWS_WARM);
    sample = null;
    touchMemory();
  }

  // The memory a conversion of some megabytes writes, written once while
  // nothing else happens: the system's first touch of each page is slow
  // enough to make a first conversion of 10,000 links take half as long again.
  // A slice a task, and no more once a conversion begins, which then need
  // not wait for it.
  function touchMemory(module = vantrel, touched = module._malloc(WARM_MEMORY), at = 0) {
    if (module === vantrel && touched && !job && at < WARM_MEMORY) {
      module.HEAPU8.fill(0, touched + at, touched + at + WARM_SLICE);
      setTimeout(() => touchMemory(module, touched, at + WARM_SLICE));
      return;
    }
    if (module === vantrel) module._free(touched);
    postMessage({ type: 'warm' });
  }

  const handlers = {
    async init({ wasm }) {
      wasmBinary = Uint8Array.from(atob(wasm), (c) => c.charCodeAt(0));
      vantrel = await createVantrel({ wasmBinary });
      postMessage({ type: 'ready' });
      warmUp();
    },
    // `firstRows` go with the progress, up to `doneRows` with the end.
    begin({ id, mode, options, firstRows, doneRows, file, held: fromHeld }) {
      job = { id, mode, options, firstRows, doneRows, found: 0, failed: 0, at: 0, sent: 0, flushed: false };
      // What `at` counts up to, where the worker knows it: bytes of the paste
      // held; of what the page sends (typed text, a file's bytes), it knows
      // the size itself.
      job.total = fromHeld ? held.size : 0;
      // The bytes in the module's memory not yet read (when making links,
      // those of an unfinished line), whether the text began with a
      // byte-order mark (null until its first bytes), whether it was typed
      // (UTF-8), the next line's number.
      job.pending = 0;
      job.bom = null;
      job.typed = !file;
      job.line = 1;
      if (mode === 'read') vantrel._vantrel_extract_begin(options.charset, options.url ? 1 : 0);
      if (fromHeld) readHeld();
    },
    // Made UTF-8 as it comes, before it is converted, in the module's memory:
    // half that of the string for most text, and the conversion reads it
    // where it lies, as bytes, with no copy.
    hold({ text }) {
      vantrel._free(held.at);
      held = { at: 0, size: 0 };
      if (!text) return;
      // Room for three bytes a UTF-16 unit; what is not written is never touched.
      const room = text.length * 3;
      const at = vantrel._malloc(room);
      // The page lets go of a paste the worker cannot keep.
      if (!at) postMessage({ type: 'dropped', message: 'out of memory' });
      else {
        held = { at, size: encoder.encodeInto(text, vantrel.HEAPU8.subarray(at, at + room)).written };
        postMessage({ type: 'held' });
      }
    },
    // The next piece of what the page sends: typed text, or a file's bytes.
    piece({ id, text, bytes, last }) {
      if (job?.id === id) gather(text ?? bytes, last);
    },
    rows({ id, from, count }) {
      if (job?.id === id) postMessage({ type: 'rows', id, from, rows: rows(from, count) });
    },
    copy({ id }) {
      if (job?.id !== id) return;
      const results = [];
      // A slice of the records at a time: their JSON is a little more than
      // their text.
      for (let from = 0; from < job.found; from += COPY_SLICE) {
        for (const record of records(from, COPY_SLICE)) if (!record.error) results.push(resultOf(record));
      }
      postMessage({ type: 'copy', id, text: results.join('\n'), count: results.length });
    },
  };

  // Messages are handled one after another, in the order they came.
  let queue = Promise.resolve();
  self.onmessage = ({ data }) => {
    queue = queue.then(async () => {
      try {
        await handlers[data.type](data);
      } catch (error) {
        failed(data.id, error);
      }
    });
  };

  // A conversion that failed says why. One that stopped the module (out of
  // its memory, which holds every result of a conversion) leaves it unusable:
  // a new one is made before the next message, so the page goes on working.
  function failed(id, error) {
    postMessage({ type: 'error', id, message: error?.message ?? String(error) });
    if (!(error instanceof WebAssembly.RuntimeError) || !wasmBinary) return;
    job = null;
    queue = queue.then(async () => {
      // The paste held moves into the new module.
      const kept = vantrel.HEAPU8.slice(held.at, held.at + held.size);
      vantrel = await createVantrel({ wasmBinary });
      buffer = 0;
      bufferSize = 0;
      held = { at: 0, size: 0 };
      const at = kept.length ? vantrel._malloc(kept.length) : 0;
      if (at) {
        vantrel.HEAPU8.set(kept, at);
        held = { at, size: kept.length };
      }
    });
  }
})();
