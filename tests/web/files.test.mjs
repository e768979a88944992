// File after file in one page without a reload, the largest file a header
// can declare, and the page opened from the file system.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { test } from 'node:test';
import {
  banner, choose, consoleText, deadline, declaredLength, nativeOutput, openPage, scratchDir, siteDir,
  state, testBed, waitForState,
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

test('a file the browser will not read cannot be opened', async () => {
  const page = await openPage(bed.browser.browser, bed.site.url);
  await page.evaluate(() => window.mzprobe.examine({
    name: 'gone.exe', size: 2048, lastModified: 0,
    arrayBuffer: () => Promise.reject(new DOMException('gone', 'NotReadableError')),
  }));
  assert.equal(await state(page), 'done');
  assert.equal(await consoleText(page),
    `${banner}GONE.EXE\r\n...Unable to open file\r\n`);
  assert.equal(await page.$eval('#download', (link) => link.hidden), true);
  await page.close();
});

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
    await page.keyboard.press('KeyN');
    await waitForState(page, 'done');
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

// The module's entry itself, in a module of its own: a file of more bytes than
// the module can hold is no file it can open, not a failure of the page.
test('a file larger than the module can hold cannot be opened', async () => {
  const page = await openPage(bed.browser.browser, bed.site.url);
  for (const length of [0x7fffffff, 0xf0000000]) {
    const shown = await page.evaluate(async (size) => {
      let output = '';
      const module = await createMzprobe({
        page: { write: (bytes) => { output += new TextDecoder().decode(bytes); } },
      });
      const name = new TextEncoder().encode('big.exe\0');
      const at = module._malloc(name.length);
      module.HEAPU8.set(name, at);
      const held = module._mzprobe_prepare(at, size, 1);
      await module.ccall('mzprobe_examine', null, [], [], { async: true });
      return { held, output };
    }, length);
    assert.deepEqual(shown, { held: 0, output: `${banner}BIG.EXE\r\n...Unable to open file\r\n` });
  }
  await page.close();
});
