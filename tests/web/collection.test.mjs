// The collection view: many files and a folder examined at once, each row's
// report byte for byte the Linux build's with no terminal, its outcome and
// what lies past its declared end; sorting, filtering, counts, the exports,
// cancel, and the cut of a row, which changes nothing but gives a copy.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  browserName, deadline, nativeOutput, openPage, pageEvents, scratchDir, testBed, waitForState,
} from './harness.mjs';
import { chooseMany, downloaded, tableRows } from './collection_view.mjs';

// Each file of the collection: its outcome and, for a file longer than its
// header declares, what lies past the declared end. The valid program
// declares 1124 bytes.
const cases = [
  ['tiny.exe', 'too-small'],
  ['empty.exe', 'too-small'],
  ['readme.exe', 'not-mz'],
  ['packed.exe', 'packed'],
  ['packpad.exe', 'packed', 'padding'],
  ['winapp.exe', 'windows'],
  ['short.exe', 'truncated'],
  ['valid.exe', 'ok'],
  ['patched.exe', 'bad-checksum'],
  ['padded.exe', 'enlarged', 'padding'],
  ['padbad.exe', 'bad-checksum', 'padding'],
  [' lead.exe', 'unreadable'],
  ['café.exe', 'ok'],
  ['noext', 'ok'],
  // Made below: zeros to a multiple of 128, 1Ah to a multiple of 1024, an
  // overlay, padding bytes of both kinds, which no transfer writes.
  ['zeros128.exe', 'enlarged', 'padding'],
  ['eofs1024.exe', 'enlarged', 'padding'],
  ['overlay.exe', 'enlarged', 'data'],
  ['mixed.exe', 'enlarged', 'data'],
];

const valid = () => readFileSync(join(bed.fixtures, 'valid.exe'));
const extraFiles = {
  'zeros128.exe': () => Buffer.concat([valid(), Buffer.alloc(1152 - 1124, 0)]),
  'eofs1024.exe': () => Buffer.concat([valid(), Buffer.alloc(2048 - 1124, 0x1a)]),
  'overlay.exe': () => Buffer.concat([valid(), Buffer.from('FBOV overlay data: code and text.')]),
  'mixed.exe': () => Buffer.concat([valid(), Buffer.alloc(20, 0), Buffer.alloc(20, 0x1a)]),
};

let page;
const bed = testBed(async ({ browser, site, fixtures }) => {
  for (const [name, bytes] of Object.entries(extraFiles)) writeFileSync(join(fixtures, name), bytes());
  page = await openPage(browser.browser, site.url);
});

test('every file chosen gets a row whose report is the Linux build\'s, its outcome and its past end',
  { timeout: deadline * 3 }, async () => {
    await chooseMany(page, '#files', cases.map(([name]) => join(bed.fixtures, name)));
    const rows = await tableRows(page);
    assert.deepEqual(rows.map((row) => row.path).sort(), cases.map(([name]) => name).sort());
    for (const [name, outcome, pastEnd] of cases) {
      const row = rows.find((r) => r.path === name);
      assert.equal(row.report, await nativeOutput(bed.fixtures, name), name);
      assert.equal(row.outcome, outcome, name);
      assert.equal(row.pastEnd, pastEnd, name);
    }
    // MZPROBE_SCREENSHOT names a file for the README's picture of the view.
    if (process.env.MZPROBE_SCREENSHOT && browserName === 'chromium') {
      await page.setViewport({ width: 1280, height: 900 });
      await page.$eval('#collection-drop', (box) => box.scrollIntoView());
      await page.screenshot({ path: process.env.MZPROBE_SCREENSHOT, fullPage: false });
    }
    const text = (name) => rows.find((r) => r.path === name).pastEndText;
    assert.match(text('zeros128.exe'), /^28 bytes, all 00h: .*multiple of 128$/);
    assert.match(text('eofs1024.exe'), /^924 bytes, all 1Ah: .*multiple of 1024$/);
    assert.match(text('padded.exe'), /^128 bytes, all 1Ah: transfer padding$/);
    assert.match(text('overlay.exe'), /^33 bytes of data: a cut destroys them$/);
    const progress = await page.$eval('#progress',
      (bar) => ({ files: bar.dataset.files, state: bar.dataset.state, value: bar.value, max: bar.max }));
    assert.deepEqual(progress, { files: `${cases.length}/${cases.length}`, state: 'done',
      value: progress.max, max: progress.max });
    assert.deepEqual(page.pageErrors, []);
  });

test('the counts, the filter and the sort follow the rows', { timeout: deadline * 2 }, async () => {
  await chooseMany(page, '#files', cases.map(([name]) => join(bed.fixtures, name)));
  const counts = await page.$$eval('#counts [data-outcome]',
    (spans) => Object.fromEntries(spans.map((s) => [s.dataset.outcome, Number(s.dataset.count)])));
  const expected = {};
  for (const [, outcome] of cases) expected[outcome] = (expected[outcome] ?? 0) + 1;
  assert.deepEqual(counts, expected);

  await page.click('#problems-only');
  const shown = (await tableRows(page)).filter((row) => !row.hidden).map((row) => row.outcome);
  assert.ok(!shown.includes('ok'));
  assert.equal(shown.length, cases.length - expected.ok);
  await page.click('#problems-only');

  await page.click('#results th[data-column="size"] button');
  const sizes = await page.$$eval('#results tbody td[data-column="size"]',
    (tds) => tds.map((td) => Number(td.textContent)));
  assert.deepEqual(sizes, [...sizes].sort((a, b) => a - b));
  await page.click('#results th[data-column="size"] button');
  const down = await page.$$eval('#results tbody td[data-column="size"]',
    (tds) => tds.map((td) => Number(td.textContent)));
  assert.deepEqual(down, [...sizes].reverse().sort((a, b) => b - a));
});

test('a folder chosen gives each file its path inside it', {
  timeout: deadline * 2,
  skip: browserName === 'firefox' && 'WebDriver BiDi cannot choose a folder in a file input',
}, async () => {
  const folder = join(scratchDir(), 'bbs');
  mkdirSync(join(folder, 'games', 'sub'), { recursive: true });
  const placed = { 'games/valid.exe': 'valid.exe', 'games/sub/padded.exe': 'padded.exe',
    'tiny.exe': 'tiny.exe' };
  for (const [path, name] of Object.entries(placed)) {
    writeFileSync(join(folder, path), readFileSync(join(bed.fixtures, name)));
  }
  await chooseMany(page, '#folder', [folder]);
  const rows = await tableRows(page);
  assert.deepEqual(rows.map((row) => row.path).sort(),
    Object.keys(placed).map((path) => `bbs/${path}`).sort());
  for (const [path, name] of Object.entries(placed)) {
    const row = rows.find((r) => r.path === `bbs/${path}`);
    assert.equal(row.report, await nativeOutput(bed.fixtures, name), path);
  }
});

test('examineAll resolves to the rows, which the exports hold with their field names',
  { timeout: deadline * 2 }, async () => {
    const names = ['valid.exe', 'overlay.exe', 'short.exe', 'tiny.exe'];
    const files = names.map((name) => ({ name, bytes: [...readFileSync(join(bed.fixtures, name))] }));
    const data = await page.evaluate((list) => window.mzprobe.examineAll(
      list.map(({ name, bytes }) => new File([new Uint8Array(bytes)], name))), files);
    assert.deepEqual(data.map((row) => [row.path, row.outcome, row.difference, row.pastEndKind]), [
      ['valid.exe', 'ok', 0, null], ['overlay.exe', 'enlarged', 33, 'data'],
      ['short.exe', 'truncated', -24, null], ['tiny.exe', 'too-small', null, null]]);
    assert.deepEqual(Object.keys(data[0]), ['path', 'size', 'outcome', 'declaredLength',
      'difference', 'checksum', 'packed', 'windows', 'pastEndBytes', 'pastEndKind', 'pastEndFill',
      'blockMultiple', 'problem', 'report']);
    for (const row of data) assert.equal(row.report, await nativeOutput(bed.fixtures, row.path));

    const dir = scratchDir();
    await bed.browser.downloadTo(dir);
    const exported = async (id, name) => {
      await page.click(`#${id}`);
      return readFileSync(join(dir, await downloaded(dir, name)), 'utf8');
    };
    const byPath = (rows) => [...rows].sort((a, b) => (a.path < b.path ? -1 : 1));
    assert.deepEqual(byPath(JSON.parse(await exported('export-json', 'mzprobe.json'))), byPath(data));
    const csv = await exported('export-csv', 'mzprobe.csv');
    assert.ok(csv.startsWith('path,size,outcome,declaredLength,difference,checksum,packed,' +
      'windows,pastEndBytes,pastEndKind,pastEndFill,blockMultiple,problem,report\r\n'));
    assert.ok(csv.includes('\r\noverlay.exe,1157,enlarged,1124,33,ok,false,false,33,data,,,,"'));
    assert.equal(await page.evaluate(() => window.mzprobe.examineAll([new Blob(['x'])])
      .then(() => 'resolved', (error) => error.name)), 'TypeError');
  });

// The fields of a CSV text as a spreadsheet splits it: quoted fields may
// hold commas, doubled quotes and line ends.
function csvRecords(text) {
  const records = [];
  let record = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; ++i; } else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') {
      quoted = true;
    } else if (c === ',') {
      record.push(field);
      field = '';
    } else if (c === '\r' && text[i + 1] === '\n') {
      records.push([...record, field]);
      record = [];
      field = '';
      ++i;
    } else {
      field += c;
    }
  }
  return records;
}

// A text field that a spreadsheet would take for a formula gets a single
// quote before it, inside its quotes; text elsewhere and numbers stay as
// they are. Tab and CR cannot begin a path (they are shown as their
// symbols), so they are tried on the export alone, as a problem's text.
test('the CSV keeps text that begins like a formula from being taken for one',
  { timeout: deadline * 2 }, async () => {
    const names = [
      ['=HYPERLINK("http://x","y").exe', '"\'=HYPERLINK(""http://x"",""y"").exe"'],
      ['+1.exe', '"\'+1.exe"'],
      ['-2.exe', '"\'-2.exe"'],
      ['@SUM(A1).exe', '"\'@SUM(A1).exe"'],
      ['a=b+c.exe', 'a=b+c.exe'],
    ];
    const bytes = [...readFileSync(join(bed.fixtures, 'short.exe'))];
    await page.evaluate((list, contents) => window.mzprobe.examineAll(
      list.map((name) => new File([new Uint8Array(contents)], name))), names.map(([name]) => name), bytes);
    const dir = scratchDir();
    await bed.browser.downloadTo(dir);
    await page.click('#export-csv');
    const text = readFileSync(join(dir, await downloaded(dir, 'mzprobe.csv')), 'utf8');
    const records = csvRecords(text).slice(1);
    for (const [name, cell] of names) {
      assert.ok(text.includes(`\r\n${cell},`), `${name} as ${cell}`);
      const read = cell.startsWith('"') ? `'${name}` : name;
      assert.ok(records.some((record) => record[0] === read), `${name} read as ${read}`);
    }
    // The difference of a truncated file is a number below zero: no quote.
    assert.deepEqual([...new Set(records.map((record) => record[4]))], ['-24']);

    const problems = ['\tTAB', '\rCR', '=1+1', 'fine'];
    const cells = await page.evaluate((list) => list.map((problem) => CollectionExport.csvOf([{
      path: 'p', size: 1, outcome: 'unreadable', declaredLength: null, difference: -1, checksum: null,
      packed: false, windows: false, pastEnd: null, problem, report: '',
    }]).split('\r\n')[1]), problems);
    assert.deepEqual(cells, ['p,1,unreadable,,-1,,false,false,,,,,"\'\tTAB",',
      'p,1,unreadable,,-1,,false,false,,,,,"\'\rCR",', 'p,1,unreadable,,-1,,false,false,,,,,"\'=1+1",',
      'p,1,unreadable,,-1,,false,false,,,,,fine,']);
  });

test('cancel stops the collection between files', { timeout: deadline * 2 }, async () => {
  const valid = [...readFileSync(join(bed.fixtures, 'valid.exe'))];
  const result = await page.evaluate(async (bytes) => {
    const files = Array.from({ length: 3000 }, (_, i) => new File([new Uint8Array(bytes)], `p${i}.exe`));
    const done = window.mzprobe.examineAll(files);
    const bar = document.getElementById('progress');
    // Cancelled once some files are done, while the page goes on with the rest.
    const started = () => bar.dataset.state === 'running' && !bar.dataset.files.startsWith('0/');
    for (let waited = 0; waited < 10000 && !started(); waited += 10) {
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    document.getElementById('cancel').click();
    const rows = await done;
    return { rows: rows.length, bar: document.getElementById('progress').dataset.state,
      state: document.body.dataset.state };
  }, valid);
  assert.ok(result.rows > 0 && result.rows < 3000, `${result.rows} rows`);
  assert.deepEqual([result.bar, result.state], ['cancelled', 'done']);
  assert.equal(await page.$$eval('#results tbody tr', (trs) => trs.length), result.rows);
});

test('a row\'s cut gives a copy of the declared length, and the file stays as it was',
  { timeout: deadline * 2 }, async () => {
    const dir = scratchDir();
    const names = ['overlay.exe', 'padded.exe'];
    for (const name of names) writeFileSync(join(dir, name), readFileSync(join(bed.fixtures, name)));
    const before = names.map((name) => readFileSync(join(dir, name)));
    const downloads = scratchDir();
    await bed.browser.downloadTo(downloads);
    await chooseMany(page, '#files', names.map((name) => join(dir, name)));
    await page.click('#results tr[data-path="overlay.exe"] button[data-cut]');
    const link = await page.waitForSelector('#results tr[data-path="overlay.exe"] a[download]');
    assert.match(await link.evaluate((a) => a.textContent), /\(1124 bytes\)$/);
    // Where Chromium would cut a file of a folder opened for it in place,
    // Firefox says that the file itself is unchanged.
    assert.equal(await link.evaluate((a) => a.parentElement.textContent.slice(a.textContent.length)),
      browserName === 'firefox'
        ? ' The file itself is unchanged: this browser can only offer the cut copy as a download.' : '');
    await link.click();
    const cut = readFileSync(join(downloads, await downloaded(downloads, 'overlay.exe')));
    assert.deepEqual(cut, before[0].subarray(0, 1124));
    assert.deepEqual(names.map((name) => readFileSync(join(dir, name))), before);
  });

// Makes the header's checksum right for the first `length` bytes of `bytes`.
function sealed(bytes, length) {
  bytes.writeUInt16LE(0, 0x12);
  let sum = 0;
  for (let i = 0; i < length; i += 2) sum = (sum + bytes.readUInt16LE(i)) & 0xffff;
  bytes.writeUInt16LE(0xffff - sum, 0x12);
}

// Rewritten after it was examined, the file is of the same length and
// enlarged still, its checksum right, so that the run asks again; but it is
// not the file its row shows. Firefox reads the new bytes, Chromium none.
for (const [change, rewrite] of [
  ['declares 1024 bytes, not the 1124 the row\'s cut names', (bytes) => {
    bytes.writeUInt16LE(0, 2);
    bytes.writeUInt16LE(2, 4);
    sealed(bytes, 1024);
  }],
  ['has a byte of its declared image changed', (bytes) => {
    bytes[1000] ^= 0xff;
    sealed(bytes, 1124);
  }],
]) {
  test(`a row's cut gives nothing once the file ${change}`, { timeout: deadline * 2 }, async () => {
    const dir = scratchDir();
    const path = join(dir, 'overlay.exe');
    writeFileSync(path, readFileSync(join(bed.fixtures, 'overlay.exe')));
    await chooseMany(page, '#files', [path]);
    const now = Buffer.from(readFileSync(path));
    rewrite(now);
    writeFileSync(path, now);
    await page.click('#results tr[data-path="overlay.exe"] button[data-cut]');
    await page.waitForFunction(() => document.body.dataset.state === 'idle');
    const cell = await page.$eval('#results tr[data-path="overlay.exe"] button[data-cut] + span',
      (span) => span.innerHTML);
    assert.equal(cell, 'Not cut: the file is no longer the one examined.');
    assert.deepEqual(readFileSync(path), now);
  });
}

test('files dropped on the collection are examined, and the page says where a cut goes',
  { timeout: deadline * 2 }, async () => {
    const names = ['valid.exe', 'padded.exe'];
    const files = names.map((name) => ({ name, bytes: [...readFileSync(join(bed.fixtures, name))] }));
    await page.$eval('#progress', (bar) => { bar.dataset.state = 'chosen'; });
    await page.evaluate((dropped) => {
      const transfer = new DataTransfer();
      for (const { name, bytes } of dropped) transfer.items.add(new File([new Uint8Array(bytes)], name));
      document.getElementById('collection-drop').dispatchEvent(new DragEvent('drop',
        { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, files);
    await page.waitForFunction(() => document.getElementById('progress').dataset.state === 'done');
    const rows = await tableRows(page);
    assert.deepEqual(rows.map((r) => [r.path, r.outcome]).sort(),
      [['padded.exe', 'enlarged'], ['valid.exe', 'ok']]);
    assert.equal(await page.$eval('#console', (c) => c.textContent), '', 'the single-file console is left alone');
    const shown = await page.evaluate(() => ({
      downloadsOnly: !document.getElementById('downloads-only').hidden,
      openFolder: !document.getElementById('open-folder').hidden,
    }));
    // Firefox cannot let a page change a file: it says a cut is a download.
    assert.deepEqual(shown, browserName === 'firefox'
      ? { downloadsOnly: true, openFolder: false } : { downloadsOnly: false, openFolder: true });
  });

test('one run at a time: the collection and the single file refuse each other',
  { timeout: deadline * 2 }, async () => {
    await (await page.$('#file')).uploadFile(join(bed.fixtures, 'padded.exe'));
    await waitForState(page, 'asking');
    const whileAsking = await page.evaluate(async () => ({
      refused: await window.mzprobe.examineAll([new File(['MZ'], 'x.exe')])
        .then(() => 'examined', (error) => error.message),
      locked: document.getElementById('files').disabled,
    }));
    assert.deepEqual(whileAsking, { refused: 'a run is under way', locked: true });
    await page.keyboard.press('KeyN');
    await waitForState(page, 'done');

    const valid = [...readFileSync(join(bed.fixtures, 'valid.exe'))];
    const whileExamining = await page.evaluate(async (bytes) => {
      const files = Array.from({ length: 300 }, (_, i) => new File([new Uint8Array(bytes)], `q${i}.exe`));
      const done = window.mzprobe.examineAll(files);
      const refused = await window.mzprobe.examine(files[0]).then(() => 'examined', (e) => e.message);
      const sortable = [...document.querySelectorAll('#results th button')].some((b) => !b.disabled);
      const rows = await done;
      return { refused, sortable, rows: rows.length, shown: document.querySelectorAll('#results tbody tr').length };
    }, valid);
    assert.deepEqual(whileExamining, { refused: 'a run is under way', sortable: false, rows: 300, shown: 300 });
    assert.equal(await page.$eval('#console', (c) => c.textContent.endsWith('N\r\n')), true);
  });

// The browser's private file system stands for a folder opened to cut in
// place (no automation can pick a real one): only Chromium lets a page
// write through a handle there as it does to a file on disk.
test('a folder opened to cut in place: a row\'s cut changes that file alone, not once it changed or went',
  { timeout: deadline * 2, skip: browserName === 'firefox' && 'Firefox cuts no file in place' },
  async () => {
    const fixtureBytes = (name) => [...readFileSync(join(bed.fixtures, name))];
    const files = { 'cut.exe': 'overlay.exe', 'changed.exe': 'overlay.exe', 'other.exe': 'padded.exe',
      'removed.exe': 'overlay.exe' };
    const contents = Object.fromEntries(Object.entries(files).map(([n, f]) => [n, fixtureBytes(f)]));
    const sizes = await page.evaluate(async (written) => {
      const root = await navigator.storage.getDirectory();
      const folder = await root.getDirectoryHandle('bbs', { create: true });
      const write = async (name, bytes) => {
        const writable = await (await folder.getFileHandle(name, { create: true })).createWritable();
        await writable.write(new Uint8Array(bytes));
        await writable.close();
      };
      for (const [name, bytes] of Object.entries(written)) await write(name, bytes);
      const rows = await window.mzprobe.examineFolder(folder);
      // Written again, the same bytes: a file another program touched.
      await write('changed.exe', written['changed.exe']);
      await folder.removeEntry('removed.exe');
      const cut = (name) => document.querySelector(`#results tr[data-path="bbs/${name}"] button[data-cut]`);
      const said = async (name) => {
        cut(name).click();
        const place = cut(name).nextElementSibling;
        for (let waited = 0; waited < 10000 && place.textContent === ''; waited += 20) {
          await new Promise((resolve) => setTimeout(resolve, 20));
        }
        return place.textContent;
      };
      const saidOf = { 'cut.exe': await said('cut.exe'), 'changed.exe': await said('changed.exe'),
        'removed.exe': await said('removed.exe') };
      const after = {};
      for (const name of Object.keys(written).filter((n) => n !== 'removed.exe')) {
        after[name] = [...new Uint8Array(await (await (await folder.getFileHandle(name)).getFile()).arrayBuffer())];
      }
      await root.removeEntry('bbs', { recursive: true });
      return { paths: rows.map((r) => r.path).sort(), saidOf, after };
    }, contents);
    assert.deepEqual(sizes.paths, ['bbs/changed.exe', 'bbs/cut.exe', 'bbs/other.exe', 'bbs/removed.exe']);
    assert.deepEqual(sizes.saidOf, { 'cut.exe': 'Cut in place to 1124 bytes.',
      'changed.exe': 'The file has changed since it was examined: examine it again.',
      'removed.exe': 'Not cut: the file can no longer be read.' });
    const kept = Object.fromEntries(Object.entries(contents).filter(([name]) => name !== 'removed.exe'));
    assert.deepEqual(sizes.after, { ...kept, 'cut.exe': fixtureBytes('valid.exe') });
    assert.deepEqual((await pageEvents(page)).rejections, []);
  });
