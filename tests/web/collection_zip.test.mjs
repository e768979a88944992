// Zips in the collection view: every entry examined in place, its report
// the Linux build's on the same bytes; names decoded as the zip says and
// shown as text; damaged and hostile archives and entries each a clear row;
// a zip inside a zip listed as a file; an entry's cut and the zip of all
// cut copies, the archive itself untouched.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { constants, crc32, deflateRawSync } from 'node:zlib';
import { deadline, nativeOutput, openPage, scratchDir, testBed } from './harness.mjs';
import { chooseMany, downloaded, tableRows } from './collection_view.mjs';
import { zipOf } from './zip_bytes.mjs';

let page;
const bed = testBed(async ({ browser, site }) => {
  page = await openPage(browser.browser, site.url);
});
const fixture = (name) => readFileSync(join(bed.fixtures, name));
const overlaid = () => Buffer.concat([fixture('valid.exe'), Buffer.from('an overlay, not padding')]);

// Each entry: its name in the archive, its bytes, how it is stored, and
// what its row shows: the path, the outcome, the past end, and the name of
// the file the Linux build is run on, written with the entry's bytes (null:
// an entry the page cannot read, whose problem the row gives).
const entries = () => [
  { name: 'PROGS/VALID.EXE', data: fixture('valid.exe'), outcome: 'ok', native: 'VALID.EXE' },
  { name: 'PROGS/PADDED.EXE', data: fixture('padded.exe'), method: 8, outcome: 'enlarged',
    pastEnd: 'padding', native: 'PADDED.EXE' },
  { name: 'OVERLAY.EXE', data: overlaid(), method: 8, outcome: 'enlarged', pastEnd: 'data',
    native: 'OVERLAY.EXE' },
  { name: Buffer.from('CAF\x82.EXE', 'latin1'), data: fixture('patched.exe'), method: 8,
    shown: 'CAFé.EXE', outcome: 'bad-checksum', native: 'CAFé.EXE' },
  { name: 'ünï/café.exe', data: fixture('short.exe'), outcome: 'truncated', native: 'café.exe' },
  { name: 'PROGS/', data: Buffer.alloc(0), directory: true },
  { name: 'INNER.ZIP', data: zipOf([{ name: 'X.EXE', data: fixture('valid.exe') }]).bytes,
    outcome: 'not-mz', native: 'INNER.ZIP' },
  { name: '../../UP.EXE', data: fixture('tiny.exe'), outcome: 'too-small', native: 'UP.EXE' },
  { name: '/abs/ABS.EXE', data: fixture('winapp.exe'), outcome: 'windows', native: 'ABS.EXE' },
  { name: '<img src=x onerror=alert(1)>.exe', data: fixture('packed.exe'), outcome: 'packed',
    native: '<img src=x onerror=alert(1)>.exe' },
  { name: 'a\u0001b\u001b[2J.exe', data: fixture('valid.exe'), shown: 'a\u2401b\u241b[2J.exe',
    outcome: 'ok', native: 'a\u2401b\u241b[2J.exe' },
  // No name at all: the run is given "." (a name with no dot gets one), no file.
  { name: '', data: fixture('valid.exe'), outcome: 'unreadable', native: null, problem: /^unreadable$/ },
  { name: 'LOCKED.EXE', data: fixture('valid.exe'), flags: 0x801, outcome: 'unreadable', native: null,
    problem: /Encrypted/ },
  { name: 'BADCRC.EXE', data: fixture('valid.exe'), method: 8, crc: 1, outcome: 'unreadable',
    native: null, problem: /CRC-32/ },
  // States 1124 bytes, inflates to a megabyte more: read no further than that.
  { name: 'BOMB.EXE', data: Buffer.concat([fixture('valid.exe'), Buffer.alloc(1 << 20)]), method: 8,
    size: 1124, outcome: 'unreadable', native: null, problem: /more than its stated size/ },
];

test('every entry of a zip is a row whose report is the Linux build\'s on its bytes',
  { timeout: deadline * 3 }, async () => {
    const dir = scratchDir();
    const list = entries();
    writeFileSync(join(dir, 'bbs.zip'), zipOf(list.map((e) => ({ ...e, directory: undefined }))).bytes);
    const before = readFileSync(join(dir, 'bbs.zip'));
    await chooseMany(page, '#files', [join(dir, 'bbs.zip')]);
    const rows = await tableRows(page);
    const files = list.filter((e) => !e.directory);
    assert.deepEqual(rows.map((r) => r.path),
      files.map((e) => `bbs.zip/${e.shown ?? e.name}`));
    for (const [i, entry] of files.entries()) {
      // Each alone in its folder, as the page examines it: two names that
      // differ only in case would make the Linux build refuse both.
      const natives = join(dir, `native${i}`);
      mkdirSync(natives);
      const row = rows[i];
      assert.equal(row.outcome, entry.outcome, row.path);
      assert.equal(row.pastEnd, entry.pastEnd, row.path);
      if (entry.native) {
        writeFileSync(join(natives, entry.native), entry.data);
        assert.equal(row.report, await nativeOutput(natives, entry.native), row.path);
      } else {
        assert.match(row.outcomeText, entry.problem, row.path);
        assert.match(row.report, /\r\n\.\.\.Unable to (open|read) file\r\n$/, row.path);
      }
    }
    assert.equal(await page.$$eval('#results img', (images) => images.length), 0);
    assert.deepEqual(readFileSync(join(dir, 'bbs.zip')), before);
    assert.deepEqual(page.pageErrors, []);
  });

test('a damaged archive is one row that says so', { timeout: deadline * 2 }, async () => {
  const dir = scratchDir();
  const good = zipOf([{ name: 'A.EXE', data: fixture('valid.exe') }]);
  const archives = {
    'cut.zip': good.bytes.subarray(0, good.endAt - 5),
    'nodir.zip': Buffer.concat([good.bytes.subarray(0, good.directoryAt),
      Buffer.alloc(good.endAt - good.directoryAt, 0x55), good.bytes.subarray(good.endAt)]),
  };
  for (const [name, bytes] of Object.entries(archives)) writeFileSync(join(dir, name), bytes);
  await chooseMany(page, '#files', Object.keys(archives).map((name) => join(dir, name)));
  const rows = await tableRows(page);
  assert.deepEqual(rows.map((r) => [r.path, r.outcome]),
    Object.keys(archives).map((name) => [name, 'bad-archive']));
  for (const row of rows) {
    assert.ok(row.outcomeText.length > 'bad-archive'.length, row.outcomeText);
    assert.equal(row.report, await nativeOutput(dir, row.path));
  }
});

test('an entry\'s cut and the zip of all cut copies hold the declared bytes',
  { timeout: deadline * 3 }, async () => {
    const dir = scratchDir();
    const downloads = scratchDir();
    writeFileSync(join(dir, 'set.zip'), zipOf([
      { name: 'GAMES/PADDED.EXE', data: fixture('padded.exe'), method: 8 },
      { name: 'OVERLAY.EXE', data: overlaid() },
      { name: 'VALID.EXE', data: fixture('valid.exe') },
    ]).bytes);
    const before = readFileSync(join(dir, 'set.zip'));
    await bed.browser.downloadTo(downloads);
    await chooseMany(page, '#files', [join(dir, 'set.zip')]);
    const valid = fixture('valid.exe');

    await page.click('#results tr[data-path="set.zip/OVERLAY.EXE"] button[data-cut]');
    const link = await page.waitForSelector('#results tr[data-path="set.zip/OVERLAY.EXE"] a[download]');
    await link.click();
    assert.deepEqual(readFileSync(join(downloads, await downloaded(downloads, 'OVERLAY.EXE'))), valid);

    page.once('dialog', (dialog) => {
      assert.match(dialog.message(), /2 files[\s\S]*set\.zip\/GAMES\/PADDED\.EXE[\s\S]*set\.zip\/OVERLAY\.EXE/);
      dialog.accept();
    });
    await page.click('#cut-all');
    const all = await page.waitForSelector('#collection-status a[download]');
    await all.click();
    const zip = join(downloads, await downloaded(downloads, 'cut-copies.zip'));
    const listing = execFileSync('unzip', ['-Z1', zip], { encoding: 'utf8' }).trim().split('\n');
    assert.deepEqual(listing, ['set.zip/GAMES/PADDED.EXE', 'set.zip/OVERLAY.EXE']);
    for (const path of listing) {
      assert.deepEqual(execFileSync('unzip', ['-p', zip, path]), valid, path);
    }
    assert.deepEqual(readFileSync(join(dir, 'set.zip')), before);
  });

// Deflated data of `head` and then `mib` MiB of zeros, made without holding
// the zeros: blocks flushed whole hold no reference to the bytes before them,
// so one MiB's block repeated is the deflate data of many.
function deflatedZerosAfter(head, mib) {
  const full = { finishFlush: constants.Z_FULL_FLUSH };
  const zeros = Buffer.alloc(1 << 20);
  const block = deflateRawSync(zeros, full);
  let crc = crc32(head);
  for (let i = 0; i < mib; ++i) crc = crc32(zeros, crc);
  const compressed = Buffer.concat([deflateRawSync(head, full), ...Array(mib).fill(block),
    deflateRawSync(Buffer.alloc(0))]);
  return { compressed, crc, size: head.length + mib * (1 << 20) };
}

// An entry whose program is followed by half a gigabyte of zeros is looked at
// to its end; the browser's turns go on meanwhile, so that the page draws
// and Cancel can be clicked (inflated bytes come by promises alone).
test('the page stays responsive while half a gigabyte inflated past a declared end is looked at',
  { timeout: deadline * 3 }, async () => {
    const dir = scratchDir();
    const { compressed, crc, size } = deflatedZerosAfter(fixture('valid.exe'), 512);
    writeFileSync(join(dir, 'huge.zip'), zipOf([{ name: 'HUGE.EXE', data: Buffer.alloc(0), compressed,
      compressedSize: compressed.length, method: 8, size, crc }]).bytes);
    const bytes = [...readFileSync(join(dir, 'huge.zip'))];
    const result = await page.evaluate(async (zip) => {
      let last = performance.now();
      let longest = 0;
      const ticker = setInterval(() => {
        const now = performance.now();
        longest = Math.max(longest, now - last);
        last = now;
      }, 10);
      const [row] = await window.mzprobe.examineAll([new File([new Uint8Array(zip)], 'huge.zip')]);
      clearInterval(ticker);
      return { outcome: row.outcome, pastEnd: [row.pastEndBytes, row.pastEndKind, row.pastEndFill], longest };
    }, bytes);
    assert.deepEqual([result.outcome, result.pastEnd], ['enlarged', [size - 1124, 'padding', '00']]);
    assert.ok(result.longest < 2000, `the page had no turn for ${Math.round(result.longest)} ms`);
  });
