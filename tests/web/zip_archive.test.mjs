// The page's zip reader and writer, run in the browser on archives made
// here byte by byte: stored and deflated entries, names in code page 437
// and in UTF-8, and each way an archive can be damaged or hostile; the
// writer's archives checked by Info-ZIP's unzip and by the reader.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { constants, crc32, deflateRawSync } from 'node:zlib';
import { deadline, openPage, scratchDir, testBed } from './harness.mjs';
import { u16, u32, zipOf } from './zip_bytes.mjs';

// ---- Archives made here -------------------------------------------------------------
// `bytes` with the 16- or 32-bit field at `at` set to `value`.
function patched(bytes, at, width, value) {
  const copy = Buffer.from(bytes);
  if (width === 2) copy.writeUInt16LE(value, at); else copy.writeUInt32LE(value >>> 0, at);
  return copy;
}

const sample = Buffer.from(Array.from({ length: 70000 }, (_, i) => (i * 7 + (i >> 9)) & 0xff));
const text = Buffer.from('MZ and more text, over and over. '.repeat(6000));
const cp437Name = Buffer.concat([Buffer.from('CAF'), Buffer.from([0x82]), Buffer.from('.EXE')]);
const everyHighByte = Buffer.from(Array.from({ length: 128 }, (_, i) => 0x80 + i));
const innerZip = zipOf([{ name: 'X.EXE', data: Buffer.from('MZ') }]).bytes;
const hostileNames = ['../../etc/passwd', '/abs/ABS.EXE', 'C:\\DOS\\EDIT.COM',
  '<img src=x onerror=alert(1)>.exe', 'a\u0001b\u001b[31m\u007f.exe', 'x\u202eexe.txt'];

// ---- The page side ------------------------------------------------------------------
let page;
const bed = testBed(async ({ browser, site }) => {
  page = await openPage(browser.browser, site.url);
  await page.evaluate(() => {
    const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    const toBase64 = (bytes) => {
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) {
        binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      }
      return btoa(binary);
    };
    // The archive as a Blob that notes the furthest byte anything read of it.
    const counted = (bytes) => {
      const blob = new Blob([bytes]);
      const seen = { furthest: 0 };
      return {
        seen, size: blob.size,
        slice: (from, to) => { seen.furthest = Math.max(seen.furthest, to); return blob.slice(from, to); },
      };
    };
    const summary = ({ entries, problem }) => ({
      problem,
      entries: entries.map(({ path, size, compressedSize, method, encrypted, directory, crc32, problem: p },
      ) => ({ path, size, compressedSize, method, encrypted, directory, crc32, problem: p })),
    });
    // What reads of `step` bytes from the start give, to the end.
    const readWhole = async (reader, step) => {
      const parts = [];
      for (let at = 0; ; at += step) {
        const got = await reader.read(at, step);
        if (got === null) return { bytes: null, problem: reader.problem, unreadable: reader.unreadable };
        parts.push(...got);
        const length = got.reduce((total, part) => total + part.length, 0);
        if (length < step) break;
      }
      const bytes = new Uint8Array(await new Blob(parts).arrayBuffer());
      return { bytes: toBase64(bytes), problem: reader.problem, unreadable: reader.unreadable };
    };
    window.zipTest = { fromBase64, toBase64, counted, summary, readWhole };
  });
});

// The listing of `bytes`, and what each entry's reader gives read whole.
const examineArchive = (bytes, step = 65536) => page.evaluate(async (base64, readStep) => {
  const { fromBase64, summary, readWhole } = window.zipTest;
  const listing = await ZipArchive.open(new Blob([fromBase64(base64)]));
  const read = [];
  for (const entry of listing.entries) read.push(await readWhole(entry.open(), readStep));
  return { ...summary(listing), read };
}, bytes.toString('base64'), step);

const base64Of = (bytes) => (bytes === null ? null : Buffer.from(bytes).toString('base64'));

// ---- Listing and reading ---------------------------------------------------------------
test('an archive of stored and deflated entries is listed and read', async () => {
  const entries = [
    { name: cp437Name, data: sample },
    { name: 'PROGS/', flags: 0 },
    { name: 'PROGS/TEXT.EXE', data: text, method: 8 },
    { name: 'café/日本.exe', data: sample, method: 8 },
    { name: 'STREAMED.EXE', data: text, method: 8, flags: 0x0808, streamed: true },
    { name: everyHighByte, data: Buffer.from('x') },
    { name: 'INNER.ZIP', data: innerZip },
    ...hostileNames.map((name) => ({ name, data: Buffer.from(name) })),
  ];
  const { problem, entries: listed, read } = await examineArchive(zipOf(entries).bytes);
  assert.equal(problem, null);
  const cp437 = execFileSync('iconv', ['-f', 'CP437', '-t', 'UTF-8'], { input: everyHighByte }).toString();
  assert.deepEqual(listed.map((entry) => entry.path), ['CAFé.EXE', 'PROGS/', 'PROGS/TEXT.EXE',
    'café/日本.exe', 'STREAMED.EXE', cp437, 'INNER.ZIP', '../../etc/passwd', '/abs/ABS.EXE',
    'C:\\DOS\\EDIT.COM', '<img src=x onerror=alert(1)>.exe', 'a\u2401b\u241b[31m\u2421.exe', 'x\ufffdexe.txt']);
  assert.deepEqual(listed[2], {
    path: 'PROGS/TEXT.EXE', size: text.length, compressedSize: deflateRawSync(text).length, method: 8,
    encrypted: false, directory: false, crc32: crc32(text), problem: null,
  });
  assert.deepEqual(listed.map((entry) => entry.directory), listed.map((_, i) => i === 1));
  assert.ok(listed.every((entry) => entry.problem === null));
  entries.forEach((entry, i) => {
    assert.equal(read[i].bytes, base64Of(entry.data ?? Buffer.alloc(0)), listed[i].path);
    assert.equal(read[i].problem, null);
  });
});

test('reads that skip ahead, go back, end at the end or start past it give the bytes there; others throw',
  async () => {
    const archive = zipOf([{ name: 'S.EXE', data: sample }, { name: 'D.EXE', data: sample, method: 8 }]);
    const reads = [[5000, 10], [0, 0], [69990, 100], [3, 4], [70000, 5], [90000, 5], [65536, 4000]];
    const got = await page.evaluate(async (base64, table) => {
      const { fromBase64, toBase64 } = window.zipTest;
      const { entries } = await ZipArchive.open(new Blob([fromBase64(base64)]));
      const results = [];
      for (const entry of entries) {
        const reader = entry.open();
        for (const [offset, length] of table) {
          const parts = await reader.read(offset, length);
          results.push(parts && toBase64(new Uint8Array(await new Blob(parts).arrayBuffer())));
        }
        results.push(reader.problem);
        for (const [offset, length] of [[0, (16 << 20) + 1], [-1, 10], [0.5, 10]]) {
          results.push(await reader.read(offset, length).then(() => 'read', (error) => error.name));
        }
      }
      return results;
    }, archive.bytes.toString('base64'), reads);
    const expected = [...reads.map(([offset, length]) => base64Of(sample.subarray(offset, offset + length))),
      null, 'RangeError', 'RangeError', 'RangeError'];
    assert.deepEqual(got, [...expected, ...expected]);
  });

// Archives that cannot be listed, and what the reader says of each.
const good = zipOf([{ name: 'A.EXE', data: sample }, { name: 'B.EXE', data: text, method: 8 }]);
const { endAt, directoryAt } = good;
// Names long enough that a third central header would fit where there is none.
const longNames = zipOf([{ name: `${'A'.repeat(99)}.EXE` }, { name: `${'B'.repeat(99)}.EXE` }]);
const countedAs = ({ bytes, endAt: at }, count) =>
  patched(patched(bytes, at + 8, 2, count), at + 10, 2, count);
const zip64 = Buffer.concat([good.bytes.subarray(0, endAt), u32(0x07064b50), Buffer.alloc(16),
  good.bytes.subarray(endAt)]);
for (const [what, bytes, problem] of [
  ['an empty file', Buffer.alloc(0), /too short/],
  ['a file that is no archive', randomBytes(5000), /No end record/],
  ['an archive cut short', good.bytes.subarray(0, good.bytes.length - 30), /No end record/],
  ['an archive that lost its start', good.bytes.subarray(4000), /runs past the end record/],
  ['a central directory said to lie past the end record', patched(good.bytes, endAt + 16, 4, endAt),
    /runs past the end record/],
  ['a central directory said to be larger than 64 MiB', patched(good.bytes, endAt + 12, 4, 65 << 20),
    /larger than 64 MiB/],
  ['an end record that counts more entries than there are', countedAs(longNames, 3),
    /no entry 3 of the 3/],
  ['an end record that counts more entries than fit', countedAs(good, 900), /too small for the entries/],
  ['an end record that counts fewer entries than there are', countedAs(good, 1), /more than the entries/],
  ['a damaged central header', patched(good.bytes, directoryAt + 51, 4, 0x12345678), /no entry 2 of/],
  ['a central name that runs past the directory', patched(good.bytes, directoryAt + 28, 2, 60000),
    /entry 1 runs past it/],
  ['a zip64 end record', patched(good.bytes, endAt + 10, 2, 0xffff), /zip64/],
  ['a zip64 locator', zip64, /zip64/],
  ['one part of several', patched(good.bytes, endAt + 4, 2, 1), /multi-part/],
  ['a comment that holds an end record of its own', zipOf([{ name: 'A.EXE', data: sample }],
    { comment: Buffer.concat([u32(0x06054b50), Buffer.alloc(18, 0xff)]) }).bytes, null],
]) {
  test(`${what} is refused with a clear problem`, async () => {
    const listing = await examineArchive(bytes);
    if (problem === null) {
      assert.equal(listing.problem, null);
      assert.equal(listing.entries.length, 1);
    } else {
      assert.match(listing.problem ?? '', problem);
      assert.deepEqual(listing.entries, []);
    }
  });
}

// A stream of `blocks` copies of 16 MiB of zeros, deflated: each copy is a
// non-final block that a sync flush left byte-aligned, then an empty final one.
function zerosDeflated(blocks) {
  const block = deflateRawSync(Buffer.alloc(16 << 20), { finishFlush: constants.Z_SYNC_FLUSH });
  return Buffer.concat([...Array(blocks).fill(block), deflateRawSync(Buffer.alloc(0))]);
}

// A deflate stream whose first 4 KiB (the inflater's first piece of
// input) is a stored block of 4091 bytes of `sample`, and `text` after it:
// the bytes past a stated size of 4091 come only in the next piece.
const firstBlock = sample.subarray(0, 4091);
const splitAfterFirstPiece = Buffer.concat([Buffer.from([0]), u16(4091), u16(~4091 & 0xffff), firstBlock,
  deflateRawSync(text)]);

// Entries listed, but not read: each gets its own problem, and its reader
// gives null and says the same; the good entry beside it reads as it is.
const deflatedText = deflateRawSync(text);
const entryCases = [
  ['encrypted', { flags: 1 }, /Encrypted/, /Encrypted/],
  ['compressed by an unsupported method', { method: 12, compressed: Buffer.from('BZh9') },
    /method 12 \(bzip2\)/, /method 12/],
  ['stored with two sizes', { size: 5 }, /two sizes disagree/, /two sizes disagree/],
  ['said to be larger than the archive', { method: 8, compressedSize: 1 << 30 },
    /runs into the central directory/, /runs into the central directory/],
  ['at the offset of another', { offsetShift: -(sample.length + 38) }, /overlaps/, /overlaps/],
  ['without its local header', { junk: Buffer.alloc(64), offsetShift: -64 }, null, /No local header/],
  ['with a local header of another method', { localMethod: 8 }, null, /on method or encryption/],
  ['with a local header of another name', { localName: Buffer.from('Z.EXE') }, null, /names another/],
  ['whose CRC-32 is wrong, stored', { crc: 1 }, null, /CRC-32 disagrees/],
  ['whose CRC-32 is wrong, deflated', { method: 8, data: text, crc: 1 }, null, /CRC-32 disagrees/],
  ['that inflates to more than its stated size', { method: 8, data: text, size: 1000 }, null,
    /more than its stated size of 1000/],
  ['that inflates past its stated size where a piece of input ends', { method: 8, size: 4091,
    crc: crc32(firstBlock), compressed: splitAfterFirstPiece }, null, /more than its stated size of 4091/],
  ['that inflates to less than its stated size', { method: 8, data: text, size: text.length + 1 }, null,
    /short of its stated size/],
  ['whose deflated data is damaged', { method: 8, data: text,
    compressed: Buffer.concat([Buffer.from([0xff]), deflatedText.subarray(1)]) }, null,
  /damaged or cut short/],
  ['whose deflated data is cut short', { method: 8, data: text,
    compressed: deflatedText.subarray(0, deflatedText.length >> 1) }, null, /damaged or cut short/],
  ['that inflates 16 MiB of zeros from a small stated size', { method: 8, size: 4096, crc: 0,
    compressed: zerosDeflated(1) }, null, /more than its stated size of 4096/],
];
for (const [what, lie, listed, read] of entryCases) {
  test(`an entry ${what} has a problem, and the one beside it reads`, async () => {
    const entries = [{ name: 'GOOD.EXE', data: sample }, { name: 'BAD.EXE', data: sample, ...lie }];
    const result = await examineArchive(zipOf(entries).bytes);
    assert.equal(result.problem, null);
    const [goodEntry, badEntry] = result.entries;
    if (listed === null) assert.equal(badEntry.problem, null);
    else assert.match(badEntry.problem ?? '', listed);
    assert.equal(result.read[1].bytes, null);
    assert.equal(result.read[1].unreadable, true);
    assert.match(result.read[1].problem ?? '', read);
    if (!/overlaps/.test(goodEntry.problem ?? '')) {
      assert.equal(result.read[0].bytes, sample.toString('base64'));
    }
  });
}

test('a stated size beyond the archive inflates no further than the reads reach',
  { timeout: deadline * 2 }, async () => {
    // 4 GiB of zeros from 4 MiB, stated as 4 GiB - 2 bytes.
    const bomb = zerosDeflated(256);
    const archive = zipOf([{ name: 'BOMB.EXE', method: 8, size: 0xfffffffe, crc: 0, compressed: bomb }]);
    const outcome = await page.evaluate(async (base64) => {
      const { fromBase64, counted } = window.zipTest;
      const blob = counted(fromBase64(base64));
      const { entries } = await ZipArchive.open(blob);
      blob.seen.furthest = 0;
      const reader = entries[0].open();
      const lengths = [];
      const furthest = [];
      for (const [offset, length] of [[0, 65536], [64 << 20, 65536], [0, 28], [100, 2]]) {
        const parts = await reader.read(offset, length);
        lengths.push(parts.reduce((total, part) => total + part.length, 0));
        furthest.push(blob.seen.furthest);
      }
      reader.close();
      return { lengths, furthest, size: reader.size, problem: reader.problem };
    }, archive.bytes.toString('base64'));
    assert.deepEqual(outcome.lengths, [65536, 65536, 28, 2]);
    assert.equal(outcome.size, 0xfffffffe);
    assert.equal(outcome.problem, null);
    // 64 MiB inflate from about 64 KiB; the reads are 1 MiB of the archive at a time.
    const dataStart = 30 + 'BOMB.EXE'.length;
    assert.ok(outcome.furthest[0] <= dataStart + (1 << 20), `read up to ${outcome.furthest[0]}`);
    assert.ok(outcome.furthest[1] <= dataStart + (2 << 20), `read up to ${outcome.furthest[1]}`);
    assert.ok(bomb.length > 3 << 20);
  });

// ---- Writing ----------------------------------------------------------------------------
const archivePaths = [
  ['GAME.EXE', 'GAME.EXE'],
  ['../../etc/passwd', 'etc/passwd'],
  ['/abs/ABS.EXE', 'abs/ABS.EXE'],
  ['C:\\DOS\\..\\EDIT.COM', 'DOS/EDIT.COM'],
  ['c:relative.exe', 'relative.exe'],
  ['a/./b//c.exe', 'a/b/c.exe'],
  ['dir/..name.exe', 'dir/..name.exe'],
  ['café/日本.exe', 'café/日本.exe'],
];

test('names in a written archive lose leading slashes, drive letters and ".." segments', async () => {
  const got = await page.evaluate((paths) => paths.map((path) => ZipArchive.archivePath(path)),
    archivePaths.map(([path]) => path));
  assert.deepEqual(got, archivePaths.map(([, name]) => name));
});

test('a written archive passes unzip\'s test and reads back as written', { timeout: deadline * 2 },
  async () => {
    const contents = [sample, Buffer.alloc(0), randomBytes(3 << 20), text, sample, sample, sample,
      Buffer.from('MZ')];
    const written = await page.evaluate(async (paths, items) => {
      const { fromBase64, toBase64, summary, readWhole } = window.zipTest;
      const blob = await ZipArchive.write(paths.map((path, i) => ({
        path, blob: new File([fromBase64(items[i])], 'ignored', { lastModified: Date.UTC(1994, 5, 1) }),
      })));
      const listing = await ZipArchive.open(blob);
      const read = [];
      for (const entry of listing.entries) read.push((await readWhole(entry.open(), 1 << 20)).bytes);
      return {
        bytes: toBase64(new Uint8Array(await blob.arrayBuffer())), type: blob.type, ...summary(listing), read,
      };
    }, archivePaths.map(([path]) => path), contents.map((bytes) => bytes.toString('base64')));
    assert.equal(written.type, 'application/zip');
    const path = join(scratchDir(), 'written.zip');
    writeFileSync(path, Buffer.from(written.bytes, 'base64'));
    const unzip = (args) => execFileSync('unzip', args, {
      timeout: deadline, env: { ...process.env, LC_ALL: 'C.UTF-8' }, maxBuffer: 64 << 20,
    });
    assert.match(unzip(['-t', path]).toString(), /No errors detected/);
    assert.deepEqual(unzip(['-Z1', path]).toString().trim().split('\n'),
      archivePaths.map(([, name]) => name));
    archivePaths.forEach(([, name], i) => {
      assert.ok(unzip(['-p', path, name.replace(/[[*?\\]/g, '\\$&')]).equals(contents[i]), name);
    });
    assert.equal(written.problem, null);
    assert.deepEqual(written.entries.map((entry) => entry.path), archivePaths.map(([, name]) => name));
    assert.ok(written.entries.every((entry) => entry.method === 0 && entry.problem === null));
    assert.deepEqual(written.read, contents.map((bytes) => bytes.toString('base64')));
    assert.match(unzip(['-Z', '-l', path]).toString(), /94-(May-31|Jun-01)/);
  });

test('an item of 4 GiB, one with no name left, or two of one name are refused', async () => {
  const outcomes = await page.evaluate(async () => {
    const mib = new Blob([new Uint8Array(1 << 20)]);
    const huge = new Blob(Array(4096).fill(mib));
    const tried = [];
    for (const items of [[{ path: 'HUGE.EXE', blob: huge }], [{ path: '../..', blob: mib }],
      [{ path: 'A/GAME.EXE', blob: mib }, { path: '../a/game.exe', blob: mib }],
      [{ path: 'GAME.EXE', blob: mib }, { path: 'GAME.EXE/', blob: mib }],
      [{ path: 'A/GAME.EXE', blob: mib }, { path: 'B/GAME.EXE', blob: mib }]]) {
      tried.push(await ZipArchive.write(items).then(() => 'written', (error) => error.name));
    }
    return tried;
  });
  assert.deepEqual(outcomes, ['RangeError', 'RangeError', 'RangeError', 'RangeError', 'written']);
});

// An archive that the browser stops reading once it is listed, as a file
// removed after it was chosen: every read that needs its bytes gives null
// and says so (the deflated entry is 3 MiB of noise, read 1 MiB at a time).
test('entries of an archive the browser no longer reads give null', async () => {
  const noise = randomBytes(3 << 20);
  const archive = zipOf([{ name: 'S.EXE', data: sample }, { name: 'D.EXE', data: noise, method: 8 }]);
  const outcome = await page.evaluate(async (base64) => {
    const blob = new Blob([window.zipTest.fromBase64(base64)]);
    let readable = true;
    const failing = {
      size: blob.size,
      slice: (from, to) => (readable ? blob.slice(from, to)
        : { arrayBuffer: () => Promise.reject(new DOMException('gone', 'NotReadableError')) }),
    };
    const { entries } = await ZipArchive.open(failing);
    const readers = entries.map((entry) => entry.open());
    const first = await Promise.all(readers.map((reader) => reader.read(0, 1000)));
    readable = false;
    const later = [];
    for (const [i, reader] of readers.entries()) {
      later.push({ parts: await reader.read([50000, 5 << 19][i], 1000), problem: reader.problem,
        unreadable: reader.unreadable });
    }
    const listed = (await ZipArchive.open(failing)).problem;
    return { first: first.map((parts) => parts[0].length), later, listed };
  }, archive.bytes.toString('base64'));
  assert.deepEqual(outcome.first, [1000, 1000]);
  const gone = { parts: null, problem: 'The browser would not read the archive.', unreadable: true };
  assert.deepEqual(outcome.later, [gone, gone]);
  assert.equal(outcome.listed, 'The browser would not read the archive.');
});

