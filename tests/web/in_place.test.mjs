// The cut in place through the File System Access API, on the browser's
// private file system (no automation can grant writing to a real file): Y
// cuts the file itself, N leaves it, and a file that another writer changed
// while the question waited is not cut.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, test } from 'node:test';
import {
  askedAbout, consoleText, deadline, declaredLength, openPage, testBed, waitForState,
} from './harness.mjs';

const asked = askedAbout('PADDED.EXE');

let page;
let original;
const bed = testBed(async ({ fixtures }) => {
  original = readFileSync(join(fixtures, 'padded.exe'));
});
beforeEach(async () => {
  page = await openPage(bed.browser.browser, bed.site.url);
  // The file on the private file system, examined through its handle.
  await page.evaluate(async (bytes) => {
    const root = await navigator.storage.getDirectory();
    const handle = await root.getFileHandle('padded.exe', { create: true });
    const writable = await handle.createWritable();
    await writable.write(new Uint8Array(bytes));
    await writable.close();
    window.mzprobe.examine(await handle.getFile(), handle);
  }, [...original]);
  await waitForState(page, 'asking');
  assert.equal(await consoleText(page), asked);
});
afterEach(() => page.close());

const privateFile = () => page.evaluate(async () => {
  const root = await navigator.storage.getDirectory();
  const file = await (await root.getFileHandle('padded.exe')).getFile();
  return [...new Uint8Array(await file.arrayBuffer())];
});

// What another program does to the file while the question waits.
const changePrivateFile = (bytes) => page.evaluate(async (replacement) => {
  const root = await navigator.storage.getDirectory();
  const writable = await (await root.getFileHandle('padded.exe')).createWritable();
  await writable.write(new Uint8Array(replacement));
  await writable.close();
}, bytes);

test('Y cuts the file itself to its declared length', async () => {
  await page.keyboard.press('KeyY');
  await waitForState(page, 'done');
  assert.equal(await consoleText(page), `${asked}Y\r\n`);
  assert.deepEqual(Buffer.from(await privateFile()), original.subarray(0, declaredLength(original)));
  assert.match(await page.$eval('#status', (status) => status.textContent), /cut in place/);
});

test('N leaves the file itself as it was', async () => {
  await page.keyboard.press('KeyN');
  await waitForState(page, 'done');
  assert.equal(await consoleText(page), `${asked}N\r\n`);
  assert.deepEqual(Buffer.from(await privateFile()), original);
});

for (const [change, replacement, pause] of [
  ['made longer', () => [...original, 0x1a], 0],
  // Of the same length, told by its time of change, which some file
  // systems keep to the second.
  ['rewritten', () => [...original.subarray(0, 1000), ...Buffer.alloc(original.length - 1000, 0x55)],
    1100],
]) {
  test(`a file ${change} while the question waits is not cut`, { timeout: deadline }, async () => {
    await new Promise((resolve) => setTimeout(resolve, pause));
    const bytes = replacement();
    await changePrivateFile(bytes);
    await page.keyboard.press('KeyY');
    await waitForState(page, 'done');
    assert.equal(await consoleText(page), `${asked}Y\r\n...Unable to change file size\r\n`);
    assert.deepEqual(await privateFile(), bytes);
    assert.equal(await page.$eval('#download', (link) => link.hidden), true);
  });
}

test('a file rewritten with its time of change set back is not cut', { timeout: deadline }, async () => {
  await page.keyboard.press('KeyN');  // the run that beforeEach began
  await waitForState(page, 'done');
  // As cp -p or touch -d leave a file on a real file system: other bytes of
  // the same length, and the time of change of those examined. The private
  // file system sets its own times, so the handle tells the one examined.
  const bytes = [...original.subarray(0, 1000), ...Buffer.alloc(original.length - 1000, 0x55)];
  await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    const handle = await root.getFileHandle('padded.exe');
    const examined = await handle.getFile();
    const timeSetBack = {
      queryPermission: (mode) => handle.queryPermission(mode),
      requestPermission: (mode) => handle.requestPermission(mode),
      createWritable: (options) => handle.createWritable(options),
      getFile: async () => new File([await handle.getFile()], examined.name,
        { lastModified: examined.lastModified }),
    };
    window.mzprobe.examine(examined, timeSetBack);
  });
  await waitForState(page, 'asking');
  await changePrivateFile(bytes);
  await page.keyboard.press('KeyY');
  await waitForState(page, 'done');
  assert.equal(await consoleText(page), `${asked}Y\r\n...Unable to change file size\r\n`);
  assert.deepEqual(await privateFile(), bytes);
});
