// File after file in one page without a reload, the largest file a header
// can declare, files of gigabytes, files the browser will not read, and the
// page opened from the file system.
import assert from 'node:assert/strict';
import {
  copyFileSync, readFileSync, readdirSync, rmSync, truncateSync, writeFileSync,
} from 'node:fs';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { test } from 'node:test';
import {
  banner, browserName, choose, consoleText, deadline, declaredLength, examineLargeFile, nativeOutput,
  openPage, pageEvents, rendererMemory,
  scratchDir, siteDir, state, testBed, waitForState,
} from './harness.mjs';

const bed = testBed();

// Examines `name` and, where it asks, answers `answer`; checks the lines
// against the Linux build's.
async function examineAndCompare(page, name, answer) {
  const expected = await nativeOutput(bed.fixtures, name);
  await choose(page, join(bed.fixtures, name));
  if (answer) {
    assert.equal(await state(page), 'asking');
    await page.keyboard.press(`Key${answer}`);
    await waitForState(page, 'done');
    assert.equal(await consoleText(page), `${expected.slice(0, -3)}${answer}\r\n`);
  } else {
    assert.equal(await state(page), 'done');
    assert.equal(await consoleText(page), expected);
  }
}

test('one page examines file after file without a reload', { timeout: deadline * 4 }, async () => {
  const page = await openPage(bed.browser.browser, bed.site.url);
  await examineAndCompare(page, 'padded.exe', 'Y');
  assert.equal(await page.$eval('#download', (link) => link.hidden), false);
  await examineAndCompare(page, 'valid.exe');
  assert.equal(await page.$eval('#download', (link) => link.hidden), true,
    'the last run\'s download is withdrawn');
  await examineAndCompare(page, 'padded.exe', 'N');
  await examineAndCompare(page, 'patched.exe');
  await examineAndCompare(page, 'tiny.exe');
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('the largest declarable file is examined and cut within the deadline',
  { timeout: deadline * 3 }, async () => {
    const downloads = scratchDir();
    await bed.browser.downloadTo(downloads);
    const page = await openPage(bed.browser.browser, bed.site.url);
    const original = readFileSync(join(bed.fixtures, 'largest.exe'));
    assert.equal(declaredLength(original), 16809471);
    await examineAndCompare(page, 'largest.exe', 'Y');
    await page.click('#download');
    assert.equal((await bed.browser.download()).state, 'completed');
    assert.deepEqual(readdirSync(downloads), ['largest.exe']);
    assert.ok(readFileSync(join(downloads, 'largest.exe')).equals(original.subarray(0, 16809471)));
    await page.close();
  });

test('the page works opened from the file system', { timeout: deadline * 2 }, async () => {
  const page = await openPage(bed.browser.browser, pathToFileURL(join(siteDir, 'index.html')).href);
  await examineAndCompare(page, 'valid.exe');
  await examineAndCompare(page, 'padded.exe', 'N');
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

// A file chosen, then removed or rewritten before the page reads it: the
// browser will not give its bytes, so the run cannot open it. Firefox gives
// a rewritten file's new bytes, which the run then examines as they are.
for (const [change, act] of [['removed', (path) => rmSync(path)],
  ['rewritten', (path) => writeFileSync(path, Buffer.alloc(5000, 0x4d))]]) {
  const readsNewBytes = change === 'rewritten' && browserName === 'firefox';
  const outcome = readsNewBytes ? 'is examined as it is now' : 'cannot be opened';
  test(`a file ${change} after it was chosen ${outcome}`, async () => {
    const page = await openPage(bed.browser.browser, bed.site.url);
    const path = join(scratchDir(), 'gone.exe');
    copyFileSync(join(bed.fixtures, 'valid.exe'), path);
    await page.evaluate(() => {
      const input = Object.assign(document.createElement('input'), { type: 'file', id: 'elsewhere' });
      document.body.append(input);
    });
    await (await page.$('#elsewhere')).uploadFile(path);
    await new Promise((resolve) => setTimeout(resolve, 1100));  // a later time of change
    act(path);
    await page.evaluate(() => window.mzprobe.examine(document.getElementById('elsewhere').files[0]));
    assert.equal(await state(page), 'done');
    assert.equal(await consoleText(page), readsNewBytes
      ? await nativeOutput(dirname(path), 'gone.exe') : `${banner}GONE.EXE\r\n...Unable to open file\r\n`);
    assert.equal(await page.$eval('#status', (status) => status.textContent),
      readsNewBytes ? '' : 'The browser would not read the file.');
    assert.equal(await page.$eval('#download', (link) => link.hidden), true);
    await page.close();
  });
}

// Drops the fixtures `names` on the page as a drag from the desktop would.
function drop(page, names) {
  const files = names.map((name) => ({ name, bytes: [...readFileSync(join(bed.fixtures, name))] }));
  return page.evaluate((dropped) => {
    const transfer = new DataTransfer();
    for (const { name, bytes } of dropped) transfer.items.add(new File([new Uint8Array(bytes)], name));
    document.body.dispatchEvent(new DragEvent('drop',
      { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files);
}

test('a file dropped on the page is examined; two files, or one while it asks, are not',
  { timeout: deadline * 2 }, async () => {
    const page = await openPage(bed.browser.browser, bed.site.url);
    await drop(page, ['valid.exe', 'patched.exe']);
    assert.equal(await state(page), 'idle');
    assert.equal(await consoleText(page), '');
    await drop(page, ['valid.exe']);
    await waitForState(page, 'done');
    assert.equal(await consoleText(page), await nativeOutput(bed.fixtures, 'valid.exe'));
    await drop(page, ['padded.exe']);
    await waitForState(page, 'asking');
    const asked = await consoleText(page);
    await drop(page, ['tiny.exe']);
    await new Promise((resolve) => setTimeout(resolve, 100));
    assert.equal(await state(page), 'asking');
    assert.equal(await consoleText(page), asked);
    assert.match(await page.$eval('#status', (status) => status.textContent), /run is under way/);
    assert.deepEqual((await pageEvents(page)).rejections, []);
    await page.keyboard.press('KeyN');
    await waitForState(page, 'done');
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

// A large file as the page gets it (see examineLargeFile), and the same
// bytes on disk as a sparse file, for the Linux build. Gives what the Linux
// build writes for it.
async function examineLarge(page, name, head, size) {
  const path = join(bed.fixtures, name);
  writeFileSync(path, head);
  truncateSync(path, size);
  const expected = await nativeOutput(bed.fixtures, name);
  await examineLargeFile(page, name, head, size);
  return expected;
}

test('files of every size a browser can pick are examined, in memory that does not grow with them',
  { timeout: deadline * 6 }, async () => {
    const downloads = scratchDir();
    await bed.browser.downloadTo(downloads);
    const page = await openPage(bed.browser.browser, bed.site.url);
    const before = await rendererMemory(bed.browser.browser);
    const valid = readFileSync(join(bed.fixtures, 'valid.exe'));
    const gib = 2 ** 30;
    for (const [name, head, size, answer] of [
      ['text3g.exe', readFileSync(join(bed.fixtures, 'readme.exe')), 3 * gib],
      ['valid1g.exe', valid, gib, 'N'],
      // A length that a count in 32 bits would wrap to 100 bytes.
      ['wrap4g.exe', valid, 4 * gib + 100, 'N'],
      ['valid3g.exe', valid, 3 * gib, 'Y'],
    ]) {
      const expected = await examineLarge(page, name, head, size);
      if (answer) {
        assert.equal(await state(page), 'asking', name);
        assert.equal(await consoleText(page), expected.slice(0, -3), name);
        await page.keyboard.press(`Key${answer}`);
        await waitForState(page, 'done');
        assert.equal(await consoleText(page), `${expected.slice(0, -3)}${answer}\r\n`, name);
      } else {
        assert.equal(await state(page), 'done', name);
        assert.equal(await consoleText(page), expected, name);
        assert.match(expected, /bad signature/);
      }
    }
    await page.click('#download');
    assert.equal((await bed.browser.download()).state, 'completed');
    assert.ok(readFileSync(join(downloads, 'valid3g.exe')).equals(valid), 'the declared length');
    const after = await rendererMemory(bed.browser.browser);
    assert.ok(after.peak - before.peak < 256 * 2 ** 20,
      `the renderer's peak grew from ${before.peak} to ${after.peak} bytes`);
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

// What a script may hand window.mzprobe.examine that is no File: each is
// refused (the promise rejects, at once, and nothing is left unhandled), and
// the page then examines a chosen file as before.
for (const [what, index] of [['null', 0], ['no argument', 1], ['a string', 2], ['an empty object', 3],
  ['an object with a name and a size', 4], ['a Blob, which has no name', 5],
  ['an object made from File\'s prototype', 6]]) {
  test(`examine refuses ${what}, and the page goes on`, { timeout: deadline * 2 }, async () => {
    const page = await openPage(bed.browser.browser, bed.site.url);
    const outcome = await page.evaluate((chosen) => {
      const notFiles = [() => null, () => undefined, () => 'valid.exe', () => ({}),
        () => ({ name: 'valid.exe', size: 1124 }), () => new Blob([new Uint8Array(600)]),
        () => Object.create(File.prototype)];
      const argument = notFiles[chosen]();
      const run = chosen === 1 ? window.mzprobe.examine() : window.mzprobe.examine(argument);
      return Promise.race([run.then(() => 'resolved', () => 'rejected'),
        new Promise((resolve) => setTimeout(() => resolve('still pending after 2 s'), 2000))]);
    }, index);
    assert.equal(outcome, 'rejected');
    assert.notEqual(await state(page), 'running', 'the page is left locked');
    assert.deepEqual((await pageEvents(page)).rejections, []);
    await examineAndCompare(page, 'valid.exe');
    await page.close();
  });
}
