// Zip archives for the page. An archive is listed from its end record and
// central directory alone; each entry is read as a run reads a file, stored
// ones sliced from the archive, deflated ones inflated by the browser only
// as far as the reads reach; and archives of stored entries are written
// from blobs without copying them. Nothing the archive says is trusted:
// every count, size and offset is checked against the archive and against
// fixed bounds, so a damaged or hostile archive gives a problem, never a
// hang or unbounded memory. Names are text to show, never paths to open.
'use strict';

const ZipArchive = (() => {
  const signatures = {
    local: 0x04034b50, central: 0x02014b50, end: 0x06054b50, zip64Locator: 0x07064b50,
    directorySignature: 0x05054b50,
  };
  const localHeaderSize = 30;
  const centralHeaderSize = 46;
  const endRecordSize = 22;
  const zip64LocatorSize = 20;
  const maxCommentLength = 0xffff;
  // The largest central directory listed. Its count of entries, 16 bits
  // without zip64, bounds itself.
  const maxDirectorySize = 64 << 20;
  // A size, offset or count of all ones in 32 or 16 bits says "see the zip64 field".
  const zip64Marker32 = 0xffffffff;
  const zip64Marker16 = 0xffff;
  const methods = { stored: 0, deflated: 8 };
  const methodNames = {
    1: 'shrunk', 2: 'reduced', 3: 'reduced', 4: 'reduced', 5: 'reduced', 6: 'imploded',
    9: 'deflate64', 12: 'bzip2', 14: 'LZMA', 93: 'Zstandard', 95: 'xz', 98: 'PPMd', 99: 'AES',
  };
  const flags = { encrypted: 0x0001, descriptor: 0x0008, strongEncryption: 0x0040, utf8: 0x0800 };
  const msDosHost = 0;
  const msDosDirectoryAttribute = 0x10;
  // What is read of a blob at a time.
  const sliceSize = 1 << 20;
  // Compressed bytes handed to the inflater at a time: deflate expands at
  // most about 1032 times, so one hand-over gives at most about 4 MiB.
  const inflateInputSize = 4 << 10;
  // Inflated bytes kept behind the position, for reads that go back a little.
  const keptBehind = 4 << 20;
  // The longest read: a run reads in slices, and what one read inflates is
  // held until it is given.
  const maxReadLength = 16 << 20;
  const unreadableArchive = 'The browser would not read the archive.';

  // Code page 437, as DOS archivers wrote names: 80h to FFh.
  const cp437High =
    '\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC\u00C4\u00C5' +
    '\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2\u00A3\u00A5\u20A7\u0192' +
    '\u00E1\u00ED\u00F3\u00FA\u00F1\u00D1\u00AA\u00BA\u00BF\u2310\u00AC\u00BD\u00BC\u00A1\u00AB\u00BB' +
    '\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255D\u255C\u255B\u2510' +
    '\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F\u255A\u2554\u2569\u2566\u2560\u2550\u256C\u2567' +
    '\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256B\u256A\u2518\u250C\u2588\u2584\u258C\u2590\u2580' +
    '\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6\u0398\u03A9\u03B4\u221E\u03C6\u03B5\u2229' +
    '\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248\u00B0\u2219\u00B7\u221A\u207F\u00B2\u25A0\u00A0';

  // ---- Bytes ------------------------------------------------------------------
  const u16 = (bytes, at) => bytes[at] | (bytes[at + 1] << 8);
  const u32 = (bytes, at) => (u16(bytes, at) | (u16(bytes, at + 2) << 16)) >>> 0;

  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }

  async function bytesOf(blob, from, to) {
    return new Uint8Array(await blob.slice(from, to).arrayBuffer());
  }

  const crcTable = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  // CRC-32 as zip keeps it, taken over bytes that come in pieces.
  class Crc32 {
    constructor() { this.state = 0xffffffff; }

    add(bytes) {
      let c = this.state;
      for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
      this.state = c;
    }

    get value() { return (this.state ^ 0xffffffff) >>> 0; }
  }

  // ---- Names ------------------------------------------------------------------
  // A name as text to show: bytes below 20h and 7Fh as the symbols for
  // them, and the characters that would hide or reorder text around them
  // (C1 controls, direction marks and overrides, line separators, the byte
  // order mark) as U+FFFD.
  const controlPicture = (char) =>
    String.fromCharCode(char === '\u007f' ? 0x2421 : 0x2400 + char.charCodeAt(0));

  function nameText(bytes, utf8) {
    const text = utf8
      ? new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes)
      : Array.from(bytes, (byte) => (byte < 0x80 ? String.fromCharCode(byte) : cp437High[byte - 0x80]))
        .join('');
    return text.replace(/[\u0000-\u001f\u007f]/g, controlPicture)
      .replace(/[\u0080-\u009f\u200e\u200f\u2028\u2029\u202a-\u202e\u2066-\u2069\ufeff]/g, '\ufffd');
  }

  // ---- Listing ------------------------------------------------------------------
  const refused = (problem) => ({ entries: [], problem });

  // Where the end record starts in `tail` (the archive's last bytes), or -1:
  // the last one whose comment ends the archive, else the last one whose
  // comment fits in it.
  function findEndRecord(tail) {
    let fitting = -1;
    for (let at = tail.length - endRecordSize; at >= 0; --at) {
      if (u32(tail, at) !== signatures.end) continue;
      const end = at + endRecordSize + u16(tail, at + 20);
      if (end === tail.length) return at;
      if (end < tail.length && fitting < 0) fitting = at;
    }
    return fitting;
  }

  // The list of `blob`'s entries: { entries, problem }.
  async function open(blob) {
    try {
      return await list(blob);
    } catch (error) {
      return refused(unreadableArchive);
    }
  }

  async function list(blob) {
    if (blob.size < endRecordSize) return refused('Not a zip archive: too short to hold an end record.');
    const tailStart = Math.max(0, blob.size - endRecordSize - maxCommentLength);
    const tail = await bytesOf(blob, tailStart, blob.size);
    if (tail.length !== blob.size - tailStart) return refused(unreadableArchive);
    const at = findEndRecord(tail);
    if (at < 0) return refused('No end record: not a zip archive, or one cut short.');
    const endOffset = tailStart + at;
    const disk = u16(tail, at + 4);
    const directoryDisk = u16(tail, at + 6);
    const countOnDisk = u16(tail, at + 8);
    const count = u16(tail, at + 10);
    const directorySize = u32(tail, at + 12);
    const directoryOffset = u32(tail, at + 16);
    if (count === zip64Marker16 || directorySize === zip64Marker32 ||
        directoryOffset === zip64Marker32 ||
        (at >= zip64LocatorSize && u32(tail, at - zip64LocatorSize) === signatures.zip64Locator)) {
      return refused('A zip64 archive: not supported.');
    }
    if (disk !== 0 || directoryDisk !== 0 || countOnDisk !== count) {
      return refused('One part of a multi-part archive: not supported.');
    }
    if (directorySize > maxDirectorySize) {
      return refused('A central directory larger than 64 MiB: not listed.');
    }
    if (directoryOffset + directorySize > endOffset) {
      return refused('Bad central directory: it runs past the end record (is the archive cut short?).');
    }
    if (count * centralHeaderSize > directorySize) {
      return refused('Bad central directory: too small for the entries the end record counts.');
    }
    const directory = await bytesOf(blob, directoryOffset, directoryOffset + directorySize);
    if (directory.length !== directorySize) return refused(unreadableArchive);
    return listDirectory(blob, directory, count, directoryOffset);
  }

  function listDirectory(blob, directory, count, directoryOffset) {
    const entries = [];
    let at = 0;
    for (let i = 0; i < count; ++i) {
      if (at + centralHeaderSize > directory.length || u32(directory, at) !== signatures.central) {
        return refused(`Bad central directory: no entry ${i + 1} of the ${count} the end record counts.`);
      }
      const next = at + centralHeaderSize + u16(directory, at + 28) + u16(directory, at + 30) +
        u16(directory, at + 32);
      if (next > directory.length) return refused(`Bad central directory: entry ${i + 1} runs past it.`);
      entries.push(entryAt(blob, directory, at, directoryOffset));
      at = next;
    }
    if (at !== directory.length && !(at + 4 <= directory.length &&
        u32(directory, at) === signatures.directorySignature)) {
      return refused('Bad central directory: it holds more than the entries the end record counts.');
    }
    markOverlaps(entries);
    return { entries, problem: null };
  }

  // The entry whose central header is at `at` in `directory`.
  function entryAt(blob, directory, at, directoryOffset) {
    const madeOn = directory[at + 5];
    const flagBits = u16(directory, at + 8);
    const method = u16(directory, at + 10);
    const nameBytes = directory.slice(at + centralHeaderSize,
      at + centralHeaderSize + u16(directory, at + 28));
    const place = {
      flagBits, nameBytes, directoryOffset,
      diskStart: u16(directory, at + 34), localOffset: u32(directory, at + 42),
    };
    const last = nameBytes[nameBytes.length - 1];
    const entry = {
      path: nameText(nameBytes, (flagBits & flags.utf8) !== 0),
      size: u32(directory, at + 24),
      compressedSize: u32(directory, at + 20),
      method,
      encrypted: (flagBits & (flags.encrypted | flags.strongEncryption)) !== 0,
      directory: last === 0x2f || last === 0x5c ||
        (madeOn === msDosHost && (u32(directory, at + 38) & msDosDirectoryAttribute) !== 0),
      crc32: u32(directory, at + 16),
      problem: null,
      open: () => new EntryReader(blob, entry, place),
    };
    entry.problem = entryProblem(entry, place);
    Object.defineProperty(entry, 'place', { value: place });
    return entry;
  }

  function entryProblem(entry, place) {
    if ([entry.size, entry.compressedSize, place.localOffset].includes(zip64Marker32) ||
        place.diskStart === zip64Marker16) {
      return 'A zip64 entry: not supported.';
    }
    if (entry.encrypted) return 'Encrypted: not read.';
    if (entry.method !== methods.stored && entry.method !== methods.deflated) {
      const name = methodNames[entry.method] ? ` (${methodNames[entry.method]})` : '';
      return `Compressed by method ${entry.method}${name}: only stored and deflated entries are read.`;
    }
    if (place.diskStart !== 0) return 'On another part of a multi-part archive: not read.';
    if (entry.method === methods.stored && entry.compressedSize !== entry.size) {
      return 'Stored, but its two sizes disagree.';
    }
    if (place.localOffset + localHeaderSize + entry.compressedSize > place.directoryOffset) {
      return 'Its data runs into the central directory.';
    }
    return null;
  }

  // Entries whose data would share bytes (one archive's bytes read as many
  // entries, as some archive bombs do) each get a problem.
  function markOverlaps(entries) {
    const byOffset = [...entries].sort((a, b) => a.place.localOffset - b.place.localOffset);
    for (let i = 1; i < byOffset.length; ++i) {
      const before = byOffset[i - 1];
      const after = byOffset[i];
      if (after.place.localOffset < before.place.localOffset + localHeaderSize + before.compressedSize) {
        for (const entry of [before, after]) entry.problem ??= 'Its data overlaps another entry\'s.';
      }
    }
  }

  // ---- Reading an entry -----------------------------------------------------------
  // An entry's deflated data inflated from its start, as far as it is pulled.
  class Inflation {
    constructor(blob, from, to) {
      const stream = new DecompressionStream('deflate-raw');
      this.writer = stream.writable.getWriter();
      this.reader = stream.readable.getReader();
      this.position = 0;  // inflated bytes so far
      this.kept = [];     // the last of them, { at, bytes }
      this.crc = new Crc32();
      this.done = false;
      this.stopped = false;
      this.archiveUnreadable = false;
      this.feed(blob, from, to);
    }

    // Hands the compressed bytes over a few KiB at a time, each once the
    // inflater has given out all it made of the last: no more is inflated
    // than is pulled.
    async feed(blob, from, to) {
      try {
        for (let at = from; at < to && !this.stopped;) {
          const slice = await this.compressedBytes(blob, at, Math.min(to, at + sliceSize));
          for (let i = 0; i < slice.length && !this.stopped; i += inflateInputSize) {
            await this.writer.ready;
            this.writer.write(slice.subarray(i, i + inflateInputSize)).catch(() => {});
          }
          at += slice.length;
        }
        await this.writer.ready;
        await this.writer.close();
      } catch (error) {
        this.writer.abort(error).catch(() => {});
      }
    }

    async compressedBytes(blob, from, to) {
      try {
        const bytes = await bytesOf(blob, from, to);
        if (bytes.length !== 0) return bytes;
      } catch (error) {
        // told below
      }
      this.archiveUnreadable = true;
      throw new Error('the archive could not be read');
    }

    // Inflates one more piece; drops what lies both before `needed` and
    // more than keptBehind bytes back.
    async pull(needed) {
      const { done, value } = await this.reader.read();
      if (done) {
        this.done = true;
        return;
      }
      this.crc.add(value);
      this.kept.push({ at: this.position, bytes: value });
      this.position += value.length;
      const drop = Math.min(needed, this.position - keptBehind);
      while (this.kept.length > 0 && this.kept[0].at + this.kept[0].bytes.length <= drop) this.kept.shift();
    }

    get keptFrom() { return this.kept.length > 0 ? this.kept[0].at : this.position; }

    // The kept bytes from `from` to `to`, as the pieces they came in.
    parts(from, to) {
      const parts = [];
      for (const { at, bytes } of this.kept) {
        const start = Math.max(from, at);
        const end = Math.min(to, at + bytes.length);
        if (start < end) parts.push(bytes.subarray(start - at, end - at));
      }
      return parts;
    }

    stop() {
      this.stopped = true;
      this.reader.cancel().catch(() => {});
    }
  }

  // An entry read as the run reads a file: `size`, `read(offset, length)`
  // giving the bytes as parts (fewer only at the entry's end) or null,
  // `unreadable` once a read failed, and `problem`, why. A read of more
  // than maxReadLength bytes is a fault of the caller's, and throws.
  class EntryReader {
    constructor(blob, entry, place) {
      this.blob = blob;
      this.entry = entry;
      this.place = place;
      this.size = entry.size;
      this.unreadable = false;
      this.problem = entry.problem;
      this.dataStart = null;   // known once the local header is checked
      this.inflation = null;
      this.storedCrc = new Crc32();
      this.storedCrcTo = 0;    // stored bytes read in order from the start, whose CRC is taken
    }

    async read(offset, length) {
      if (!(Number.isSafeInteger(offset) && offset >= 0 && Number.isSafeInteger(length) &&
            length >= 0 && length <= maxReadLength)) {
        throw new RangeError(`A read of ${length} bytes at ${offset}: reads are of 0 to ${maxReadLength}.`);
      }
      if (this.unreadable) return null;
      if (this.problem) return this.failed(this.problem);
      try {
        if (this.dataStart === null) {
          const problem = await this.checkLocalHeader();
          if (problem) return this.failed(problem);
        }
        const end = Math.min(offset + length, this.size);
        if (end <= offset) return [];
        return this.entry.method === methods.stored
          ? await this.readStored(offset, end) : await this.readInflated(offset, end);
      } catch (error) {
        return this.failed(this.inflation?.archiveUnreadable === false
          ? 'The compressed data is damaged or cut short.' : unreadableArchive);
      }
    }

    failed(problem) {
      this.problem ??= problem;
      this.unreadable = true;
      this.close();
      return null;
    }

    // The run has ended: an inflation under way stops.
    close() {
      this.inflation?.stop();
      this.inflation = null;
    }

    // The local header must be there and say what the central directory
    // says: method, encryption, name, and sizes and CRC-32 unless they
    // follow the data.
    async checkLocalHeader() {
      const { localOffset, nameBytes, flagBits, directoryOffset } = this.place;
      const { entry } = this;
      const header = await bytesOf(this.blob, localOffset, localOffset + localHeaderSize);
      if (header.length < localHeaderSize || u32(header, 0) !== signatures.local) {
        return 'No local header where the central directory says.';
      }
      const localFlags = u16(header, 6);
      if (u16(header, 8) !== entry.method ||
          ((localFlags ^ flagBits) & (flags.encrypted | flags.strongEncryption)) !== 0) {
        return 'Its local header disagrees with the central directory on method or encryption.';
      }
      if ((localFlags & flags.descriptor) === 0 && (u32(header, 14) !== entry.crc32 ||
          u32(header, 18) !== entry.compressedSize || u32(header, 22) !== entry.size)) {
        return 'Its local header disagrees with the central directory on sizes or CRC-32.';
      }
      const nameStart = localOffset + localHeaderSize;
      if (!sameBytes(await bytesOf(this.blob, nameStart, nameStart + u16(header, 26)), nameBytes)) {
        return 'Its local header names another file.';
      }
      const dataStart = nameStart + u16(header, 26) + u16(header, 28);
      if (dataStart + entry.compressedSize > directoryOffset) {
        return 'Its data runs into the central directory.';
      }
      this.dataStart = dataStart;
      return null;
    }

    async readStored(offset, end) {
      const bytes = await bytesOf(this.blob, this.dataStart + offset, this.dataStart + end);
      if (bytes.length !== end - offset) return this.failed(unreadableArchive);
      if (offset <= this.storedCrcTo && this.storedCrcTo < end) {
        this.storedCrc.add(bytes.subarray(this.storedCrcTo - offset));
        this.storedCrcTo = end;
        if (end === this.size && this.storedCrc.value !== this.entry.crc32) return this.failed(this.badCrc());
      }
      return [bytes];
    }

    async readInflated(offset, end) {
      if (!this.inflation || offset < this.inflation.keptFrom) {
        this.inflation?.stop();
        this.inflation = new Inflation(this.blob, this.dataStart, this.dataStart + this.entry.compressedSize);
      }
      const { inflation } = this;
      // At the entry's end, one piece more tells whether the data ends there.
      const wanted = end === this.size ? end + 1 : end;
      while (inflation.position < wanted && !inflation.done) await inflation.pull(offset);
      if (inflation.position > this.size) {
        return this.failed(`It inflates to more than its stated size of ${this.size} bytes.`);
      }
      if (inflation.position < end) {
        return this.failed(`It inflates to ${inflation.position} bytes, short of its stated size of ` +
          `${this.size}.`);
      }
      if (end === this.size && inflation.crc.value !== this.entry.crc32) return this.failed(this.badCrc());
      return inflation.parts(offset, end);
    }

    badCrc() {
      return 'Its CRC-32 disagrees with the central directory: the entry is damaged.';
    }
  }

  // ---- Writing ------------------------------------------------------------------------
  // `path` as a name inside an archive: forward slashes, and no leading
  // slash, drive letter, empty, "." or ".." segment, so that unpacking it
  // can never land outside the folder it is unpacked in.
  function archivePath(path) {
    const segments = String(path).replace(/\\/g, '/').split('/');
    segments[0] = segments[0].replace(/^[A-Za-z]:/, '');
    return segments.filter((segment) => segment !== '' && segment !== '.' && segment !== '..').join('/');
  }

  // A time in DOS's form, local time, within the years it can hold.
  function dosDateTime(milliseconds) {
    const when = new Date(Number.isFinite(milliseconds) ? milliseconds : Date.now());
    const year = when.getFullYear();
    if (!(year >= 1980)) return { time: 0, date: (1 << 5) | 1 };
    if (year > 2107) return { time: (23 << 11) | (59 << 5) | 29, date: (127 << 9) | (12 << 5) | 31 };
    return {
      time: (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1),
      date: ((year - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate(),
    };
  }

  async function crcOfBlob(blob) {
    const crc = new Crc32();
    for (let at = 0; at < blob.size; at += sliceSize) {
      const slice = await bytesOf(blob, at, Math.min(blob.size, at + sliceSize));
      if (slice.length !== Math.min(sliceSize, blob.size - at)) throw new Error('the file could not be read');
      crc.add(slice);
    }
    return crc.value;
  }

  // Header bytes from [width, value] fields: numbers of 2 or 4 bytes,
  // little-endian, or (width 0) bytes as they stand.
  function littleEndian(fields) {
    const widthOf = ([width, value]) => (width === 0 ? value.length : width);
    const bytes = new Uint8Array(fields.reduce((total, field) => total + widthOf(field), 0));
    const view = new DataView(bytes.buffer);
    let at = 0;
    for (const field of fields) {
      const [width, value] = field;
      if (width === 2) view.setUint16(at, value, true);
      else if (width === 4) view.setUint32(at, value, true);
      else bytes.set(value, at);
      at += widthOf(field);
    }
    return bytes;
  }

  // Stored entries, made on Unix by version 6.3, the first to know names
  // in UTF-8: unzip takes names from an archive made on DOS as code page
  // 437 whatever their flag says, and gives files of an archive made on
  // Unix the permissions its attributes hold (here rw-r--r--).
  const versionNeeded = 10;
  const versionMadeBy = (3 << 8) | 63;
  const unixRegularFile = 0o100644 << 16;

  function headerFields(name, crc, size, when) {
    return [[2, flags.utf8], [2, methods.stored], [2, when.time], [2, when.date], [4, crc],
      [4, size], [4, size], [2, name.length]];
  }

  // A Blob of a zip archive of `items` ([{ path, blob }]) as stored
  // entries: the headers and the items' blobs themselves, none copied. Two
  // names that differ only in the case of ASCII letters are refused: on DOS
  // and Windows one file would overwrite the other when unpacked.
  async function write(items) {
    if (items.length >= zip64Marker16) throw new RangeError('Too many files for a zip without zip64.');
    const parts = [];
    const central = [];
    const names = new Set();
    let offset = 0;
    for (const { path, blob } of items) {
      const text = archivePath(path);
      const name = new TextEncoder().encode(text);
      if (name.length === 0) throw new RangeError(`No name is left of ${JSON.stringify(path)}.`);
      const folded = text.replace(/[a-z]/g, (letter) => letter.toUpperCase());
      if (names.has(folded)) throw new RangeError(`Two files would be named ${text} in the archive.`);
      names.add(folded);
      if (name.length > 0xffff) throw new RangeError('A name too long for a zip.');
      if (blob.size >= zip64Marker32) throw new RangeError(`${path} is too large for a zip without zip64.`);
      const fields = headerFields(name, await crcOfBlob(blob), blob.size, dosDateTime(blob.lastModified));
      const local = littleEndian([[4, signatures.local], [2, versionNeeded], ...fields, [2, 0], [0, name]]);
      central.push(littleEndian([[4, signatures.central], [2, versionMadeBy], [2, versionNeeded], ...fields,
        [2, 0], [2, 0], [2, 0], [2, 0], [4, unixRegularFile], [4, offset], [0, name]]));
      parts.push(local, blob);
      offset += local.length + blob.size;
      if (offset >= zip64Marker32) throw new RangeError('The files are too large for a zip without zip64.');
    }
    const directorySize = central.reduce((total, header) => total + header.length, 0);
    const end = littleEndian([[4, signatures.end], [2, 0], [2, 0], [2, items.length], [2, items.length],
      [4, directorySize], [4, offset], [2, 0]]);
    return new Blob([...parts, ...central, end], { type: 'application/zip' });
  }

  return { open, write, archivePath };
})();
