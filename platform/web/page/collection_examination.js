// One item of a collection examined: the module's run over it with no key
// (the report the tool writes with no keyboard: the question, if asked,
// keeps its blank and nothing is cut), the findings read from that report,
// and what lies past the declared end of a file longer than its header
// declares. Also the cut of an item, which is a run answered by Y.
'use strict';

const CollectionExamination = (() => {
  const yesKey = (0x15 << 8) | 0x59;
  // The slices in which the bytes past the declared end are looked at.
  const scanSlice = 4 << 20;
  const windowSize = 1 << 20;

  // The bytes of a file as a run with no key reads them: a window of the
  // file, at least 1 MiB or the whole of a smaller file, taken at once and
  // held until a read goes outside it, so that a small file costs the
  // browser one read. No run with no key cuts.
  class WindowedFile {
    constructor(file) {
      this.file = file;
      this.size = file.size;
      this.unreadable = false;
      this.problem = null;
      this.window = null;  // the promise of { offset, bytes }, or of null when unread
    }

    // Begins to read the file's first window, before the run asks for it.
    prefetch() {
      this.window ??= this.windowAt(0, 0);
    }

    // Whether the file begins as a zip archive does (a local header, or the
    // end record of an empty archive), by its first window.
    async isZip() {
      this.prefetch();
      const bytes = (await this.window)?.bytes;
      return bytes !== undefined && bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4b &&
        ((bytes[2] === 3 && bytes[3] === 4) || (bytes[2] === 5 && bytes[3] === 6));
    }

    windowAt(offset, length) {
      const to = Math.min(this.size, offset + Math.max(length, windowSize));
      // The file itself where the window is all of it: a slice of a file
      // removed since it was chosen would read as empty without touching it.
      const from = offset === 0 && to === this.size ? this.file : this.file.slice(offset, to);
      return from.arrayBuffer().then((buffer) => (buffer.byteLength === to - offset
        ? { offset, bytes: new Uint8Array(buffer) } : null), () => null);
    }

    async read(offset, length) {
      const end = Math.min(offset + length, this.size);
      let window = await this.window;
      if (!window || offset < window.offset || end > window.offset + window.bytes.length) {
        this.window = this.windowAt(offset, length);
        window = await this.window;
      }
      if (!window) {
        this.unreadable = true;
        return null;
      }
      if (end <= offset) return [];
      const at = offset - window.offset;
      return [window.bytes.subarray(at, at + end - offset)];
    }

    close() {
      this.window = null;
    }
  }

  // An entry of a zip as a run reads and cuts it: the zip reader, with the
  // bytes the run was given kept for the check of a cut copy, which is the
  // entry's first bytes read again.
  class EntrySource {
    constructor(entry) {
      this.entry = entry;
      this.reader = entry.open();
      this.size = entry.size;
      this.examined = [];
      this.cutBytes = null;
      this.cutInPlace = false;
    }

    get unreadable() { return this.reader.unreadable; }

    get problem() { return this.reader.problem; }

    async read(offset, length) {
      const parts = await this.reader.read(offset, length);
      if (parts !== null) {
        let at = offset;
        for (const part of parts) {
          this.examined.push({ offset: at, bytes: part });
          at += part.length;
        }
      }
      return parts;
    }

    async cut(length) {
      const reader = this.entry.open();
      const parts = await reader.read(0, length);
      reader.close();
      if (parts === null) return false;
      const bytes = new Uint8Array(length);
      let at = 0;
      for (const part of parts) {
        if (at + part.length > length) return false;
        bytes.set(part, at);
        at += part.length;
      }
      const agrees = at === length && this.examined.every(({ offset, bytes: seen }) =>
        offset >= length || seen.every((b, i) => offset + i >= length || bytes[offset + i] === b));
      if (!agrees) return false;
      this.cutBytes = bytes;
      return true;
    }

    close() {
      this.reader.close();
    }
  }

  // The source a run of `item` reads: for a run answered by Y (`cutting`),
  // one that can cut, and a handle lets it cut the file itself.
  function sourceOf(item, cutting, handle = null) {
    if (item.entry) return new EntrySource(item.entry);
    return cutting ? new ChosenFile(item.file, handle) : new WindowedFile(item.file);
  }

  // Keeps what the run reads of the declared image: the header's first
  // bytes, whose page fields give the declared length, and the parts that
  // lie below that length, whose digest tells a file cut later from the one
  // examined. Nothing past the declared end is kept.
  function imageKept(source) {
    const kept = { head: null, parts: [] };
    const { read } = source;
    source.read = async (offset, length) => {
      const parts = await read.call(source, offset, length);
      if (parts && offset === 0 && kept.head === null && parts.length > 0) {
        kept.head = parts[0].slice(0, 6);
      }
      const declared = declaredLength(kept.head);
      let at = offset;
      for (const part of parts ?? []) {
        if (declared !== null && at < declared) {
          kept.parts.push({ offset: at, bytes: part.subarray(0, declared - at) });
        }
        at += part.length;
      }
      return parts;
    };
    return kept;
  }

  // The SHA-256 digest of the first `length` bytes the run read, or null
  // where it did not read them all.
  async function imageDigest(kept, length) {
    const image = new Uint8Array(length);
    let covered = 0;
    for (const { offset, bytes } of [...kept.parts].sort((a, b) => a.offset - b.offset)) {
      if (offset > covered) break;
      image.set(bytes, offset);
      covered = Math.max(covered, offset + bytes.length);
    }
    return covered < length ? null : new Uint8Array(await crypto.subtle.digest('SHA-256', image));
  }

  const sameDigest = (a, b) => a !== null && b !== null && a.every((byte, i) => byte === b[i]);

  // The length the header's page fields declare, as the tool works it out
  // (16-bit page count, wrapping, times 512, plus the signed last-page count).
  function declaredLength(head) {
    if (!head || head.length < 6) return null;
    const view = new DataView(head.buffer, head.byteOffset, head.byteLength);
    const lastPage = view.getInt16(2, true);
    const pages = view.getInt16(4, true);
    const wholePages = lastPage !== 0 ? ((pages - 1) << 16) >> 16 : pages;
    return wholePages * 512 + lastPage;
  }

  // The findings in a report, line by line as the tool writes them.
  function findingsOf(report) {
    const has = (line) => report.includes(`\r\n${line}\r\n`);
    const truncated = /\r\n {3}Invalid executable \(truncated by (\d+) bytes\)\r\n/.exec(report);
    const findings = {
      unreadable: has('...Unable to open file') || has('...Unable to read file'),
      tooSmall: has('   Invalid executable (too small)'),
      notMz: has('   Invalid executable (bad signature)'),
      packed: has('   Processed by EXEPACK'),
      windows: has('   Runs under Microsoft Windows'),
      truncatedBy: truncated ? Number(truncated[1]) : null,
      sizeOk: has('   Size is ok'),
      checksum: has('   Checksum is ok') ? 'ok'
        : has('   Bad checksum: patched or damaged file') ? 'bad' : null,
      asked: report.includes('   File is longer than expected.  Adjust length (Y/N)? '),
    };
    return findings;
  }

  // The one word for a row: the first of these that holds.
  function outcomeOf(f, longer) {
    if (f.unreadable) return 'unreadable';
    if (f.tooSmall) return 'too-small';
    if (f.notMz) return 'not-mz';
    if (f.windows) return 'windows';
    if (f.truncatedBy !== null) return 'truncated';
    if (f.asked) return 'enlarged';
    if (f.checksum === 'bad') return 'bad-checksum';
    if (f.packed) return 'packed';
    if (longer) return 'longer';
    // A report that says none of these examined nothing.
    return f.sizeOk && f.checksum === 'ok' ? 'ok' : 'unreadable';
  }

  // Gives the event loop a turn without the clamped delay of setTimeout.
  const channel = new MessageChannel();
  const turns = [];
  channel.port1.onmessage = () => turns.shift()?.();
  const nextTurn = () => new Promise((resolve) => { turns.push(resolve); channel.port2.postMessage(0); });

  // The bytes from `from` to the end, slice after slice, through `read`
  // (a source's own reads, which go on where the run's ended). The browser
  // gets a turn after each slice: an inflated entry's bytes come by promises
  // alone, which would keep the page from drawing or taking a click (Cancel)
  // until gigabytes were looked at.
  async function* bytesFrom(read, from, size) {
    for (let at = from; at < size; at += scanSlice) {
      const parts = await read(at, Math.min(scanSlice, size - at));
      if (parts === null) throw new Error('the bytes cannot be read');
      if (parts.length === 0) return;
      yield* parts;
      await nextTurn();
    }
  }

  // Whether every byte of `bytes` is `fill`: four at a time where they are
  // aligned, so that a gigabyte of padding takes a fraction of a second.
  function allBytesAre(bytes, fill) {
    const head = Math.min(bytes.length, (4 - (bytes.byteOffset % 4)) % 4);
    const words = Math.floor((bytes.length - head) / 4);
    const word = (fill * 0x01010101) >>> 0;
    for (let i = 0; i < head; ++i) if (bytes[i] !== fill) return false;
    const view = new Uint32Array(bytes.buffer, bytes.byteOffset + head, words);
    for (let i = 0; i < words; ++i) if (view[i] !== word) return false;
    for (let i = head + words * 4; i < bytes.length; ++i) if (bytes[i] !== fill) return false;
    return true;
  }

  // What lies past the declared end `declared` of `item`: how many bytes,
  // and whether all of them are one padding byte (00h or 1Ah, as XMODEM-style
  // transfers fill their last block) or other data, which a cut destroys.
  // Looks no further than the first byte that is not padding; `cancelled()`
  // stops the look, which then tells nothing.
  async function pastEndOf(item, read, declared, cancelled) {
    const bytes = item.size - declared;
    let fill = null;
    let padding = true;
    try {
      for await (const chunk of bytesFrom(read, declared, item.size)) {
        if (cancelled()) return null;
        if (fill === null && chunk.length > 0) fill = chunk[0];
        if ((fill !== 0x00 && fill !== 0x1a) || !allBytesAre(chunk, fill)) {
          padding = false;
          break;
        }
      }
    } catch (error) {
      return { bytes, kind: 'unread', fill: null, block: null };
    }
    const block = [1024, 128].find((size) => item.size % size === 0) ?? null;
    return padding
      ? { bytes, kind: 'padding', fill: fill === 0 ? '00' : '1A', block }
      : { bytes, kind: 'data', fill: null, block };
  }

  // The source of a run of `item` with no key, its reading begun.
  function prepare(item) {
    const source = sourceOf(item, false);
    source.prefetch?.();
    return source;
  }

  // Examines `item` through `runner` with no key, reading `source` (from
  // prepare); gives the row's data.
  async function examine(runner, item, source, cancelled = () => false) {
    const kept = imageKept(source);
    try {
      return await rowOf(runner, item, source, kept, cancelled);
    } finally {
      source.close();
    }
  }

  async function rowOf(runner, item, source, kept, cancelled) {
    const report = await runner.run(item.name, source, null);
    const findings = findingsOf(report);
    const declared = findings.tooSmall || findings.notMz || findings.unreadable
      ? null : declaredLength(kept.head);
    const difference = declared === null ? null : item.size - declared;
    const longer = difference !== null && difference > 0 && !findings.windows;
    const row = {
      path: item.path,
      name: item.name,
      size: item.size,
      outcome: item.archive ? 'bad-archive'
        : source.unreadable ? 'unreadable' : outcomeOf(findings, longer),
      declaredLength: declared,
      difference: findings.windows ? null : difference,
      checksum: findings.checksum,
      packed: findings.packed,
      windows: findings.windows,
      pastEnd: null,
      problem: item.problem ?? (source.unreadable ? (source.problem ?? 'The browser would not read the file.') : null),
      inZip: item.entry !== null,
      report,
    };
    // What a cut of the row must find again: the declared image as examined.
    row.imageDigest = row.outcome === 'enlarged' ? await imageDigest(kept, declared) : null;
    kept.parts = [];
    if (longer && declared >= 0) {
      const read = source.reader ? (o, l) => source.reader.read(o, l) : (o, l) => source.read(o, l);
      row.pastEnd = await pastEndOf(item, read, declared, cancelled);
      // An entry found damaged only past the bytes the run read.
      row.problem ??= source.problem ?? null;
    }
    return row;
  }

  // Cuts `item`, whose row is `row`, to its declared length as a Y at the
  // question does: a run answered by Y, whose own checks decide, and only
  // if the file still has the size and declared length the row shows (the
  // length its cut button names) and the run read the declared image as it
  // was examined (its digest): a file changed since gets no answer.
  // Gives the cut copy's bytes, or { inPlace: true } when the file itself
  // was cut, or null when the run did not cut.
  async function cut(runner, item, row, handle = null) {
    const source = sourceOf(item, true, handle);
    const kept = imageKept(source);
    const asRow = async () => source.size === row.size &&
      declaredLength(kept.head) === row.declaredLength &&
      sameDigest(await imageDigest(kept, row.declaredLength), row.imageDigest);
    try {
      const report = await runner.run(item.name, source, yesKey, asRow);
      if (source.cutInPlace) return { inPlace: true, report };
      if (source.cutBytes) return { bytes: source.cutBytes, report };
      return null;
    } finally {
      source.close();
    }
  }

  return { prepare, examine, cut, nextTurn };
})();
