// The length question in the page: Y by key and by button, N, other keys
// passed over, the input locked while the run waits, and the cut file
// offered as a download under its own name.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, test } from 'node:test';
import {
  askedAbout, browserName, choose, consoleText, deadline, declaredLength, openPage, pageEvents, sampleFile,
  scratchDir, state, testBed, waitForState, writePrivateFile,
} from './harness.mjs';

const asked = askedAbout('PADDED.EXE');

const bed = testBed();
let page;
let downloads;
beforeEach(async () => {
  downloads = scratchDir();
  await bed.browser.downloadTo(downloads);
  page = await openPage(bed.browser.browser, bed.site.url);
});
afterEach(() => page.close());

async function askAboutPadded() {
  await choose(page, join(bed.fixtures, 'padded.exe'));
  assert.equal(await state(page), 'asking');
  assert.equal(await consoleText(page), asked);
}

// Clicks the download link; gives the bytes saved, under the name they were saved as.
async function downloadCut(name) {
  assert.equal(await page.$eval('#download', (link) => link.hidden), false);
  assert.equal(await page.$eval('#download', (link) => link.download), name);
  await page.click('#download');
  assert.equal((await bed.browser.download()).state, 'completed');
  assert.deepEqual(readdirSync(downloads), [name]);
  return readFileSync(join(downloads, name));
}

async function expectCutOffered() {
  const original = readFileSync(join(bed.fixtures, 'padded.exe'));
  const saved = await downloadCut('padded.exe');
  assert.deepEqual(saved, original.subarray(0, declaredLength(original)));
  assert.ok(saved.length < original.length);
}

// Nothing happens for a while: the run still asks, the console is as it was.
async function expectStillAsking() {
  await new Promise((resolve) => setTimeout(resolve, 100));
  assert.equal(await state(page), 'asking');
  assert.equal(await consoleText(page), asked);
}

test('y pressed at the question cuts the file', { timeout: deadline * 2 }, async () => {
  await askAboutPadded();
  await page.keyboard.press('KeyY');
  await waitForState(page, 'done');
  assert.equal(await consoleText(page), `${asked}Y\r\n`);
  await expectCutOffered();
});

test('the Y button cuts the file', { timeout: deadline * 2 }, async () => {
  await askAboutPadded();
  await page.click('#yes');
  await waitForState(page, 'done');
  assert.equal(await consoleText(page), `${asked}Y\r\n`);
  await expectCutOffered();
});

for (const [how, answer] of [['n pressed', (p) => p.keyboard.press('KeyN')],
  ['the N button', (p) => p.click('#no')]]) {
  test(`${how} at the question leaves the file and offers nothing`, async () => {
    await askAboutPadded();
    await answer(page);
    await waitForState(page, 'done');
    assert.equal(await consoleText(page), `${asked}N\r\n`);
    assert.equal(await page.$eval('#download', (link) => link.hidden), true);
  });
}

test('other keys are passed over until Y', { timeout: deadline * 2 }, async () => {
  await askAboutPadded();
  for (const key of ['Enter', 'Escape', ' ', 'Digit5', 'KeyA', 'F1', 'ArrowUp', 'Backspace',
    'Tab', 'Delete']) {
    await page.keyboard.press(key);
    await expectStillAsking();
  }
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Control');
  await expectStillAsking();
  await page.keyboard.down('Shift');
  await page.keyboard.press('KeyY');
  await page.keyboard.up('Shift');
  await waitForState(page, 'done');
  assert.equal(await consoleText(page), `${asked}Y\r\n`);
  await expectCutOffered();
});

test('Enter or Space on a focused Y button is a key like any other', async () => {
  await askAboutPadded();
  await page.focus('#yes');
  await page.keyboard.press('Enter');
  await expectStillAsking();
  await page.keyboard.press(' ');
  await expectStillAsking();
  await page.keyboard.press('KeyN');
  await waitForState(page, 'done');
  assert.equal(await consoleText(page), `${asked}N\r\n`);
});

test('the file input is locked while the run asks', { timeout: deadline * 2 }, async () => {
  await askAboutPadded();
  assert.equal(await page.$eval('#file', (input) => input.disabled), true);
  assert.equal(await page.$eval('#open', (button) => button.disabled), true);
  // Another file forced into the input anyway changes nothing: it is
  // refused, and the refusal is said, not left as a rejection nothing handles.
  // (Firefox's driver will not put a file in a disabled input at all.)
  const input = await page.$('#file');
  const forced = await input.uploadFile(join(bed.fixtures, 'valid.exe')).then(() => true,
    (error) => { if (browserName !== 'firefox') throw error; return false; });
  await expectStillAsking();
  if (forced) {
    assert.match(await page.$eval('#status', (status) => status.textContent), /run is under way/);
  }
  assert.deepEqual((await pageEvents(page)).rejections, []);
  assert.deepEqual(page.pageErrors, []);
  await page.keyboard.press('KeyY');
  await waitForState(page, 'done');
  assert.equal(await page.$eval('#file', (element) => element.disabled), false);
  assert.equal(await page.$eval('#open', (button) => button.disabled), false);
  await expectCutOffered();
});

test('keys pressed before a run do not answer its question', async () => {
  await page.keyboard.press('KeyY');
  await askAboutPadded();
  await expectStillAsking();
  await page.keyboard.press('KeyN');
  await waitForState(page, 'done');
});

test('the shipped sample padded by a transfer is cut back to itself', { timeout: deadline * 2 },
  async () => {
    const sample = readFileSync(sampleFile);
    // XMODEM pads the 700 bytes to whole 128-byte blocks with 1Ah.
    const padded = Buffer.concat([sample, Buffer.alloc(768 - sample.length, 0x1a)]);
    writeFileSync(join(bed.fixtures, 'hello.exe'), padded);
    await choose(page, join(bed.fixtures, 'hello.exe'));
    assert.equal(await state(page), 'asking');
    await page.keyboard.press('KeyY');
    await waitForState(page, 'done');
    assert.match(await consoleText(page), /\r\nHELLO\.EXE\r\n {3}Checksum is ok\r\n.*\? Y\r\n$/);
    assert.deepEqual(await downloadCut('hello.exe'), sample);
  });

// A file of the browser's private file system, examined without a handle,
// that another program changes while the question waits: a Y offers no
// download, since the bytes read again are not those examined, or cannot be read.
for (const [change, act] of [
  ['rewritten in a byte the run read', (bytes) => Object.assign([...bytes], { 100: 0x55 })],
  ['cut short', (bytes) => [...bytes.subarray(0, 200)]],
  ['made longer', (bytes) => [...bytes, 0x1a]],
  ['removed', () => null],
]) {
  test(`a file ${change} while the question waits is not offered cut`, async () => {
    const original = readFileSync(join(bed.fixtures, 'padded.exe'));
    await writePrivateFile(page, 'padded.exe', original);
    await page.evaluate(async () => {
      const root = await navigator.storage.getDirectory();
      window.mzprobe.examine(await (await root.getFileHandle('padded.exe')).getFile());
    });
    await waitForState(page, 'asking');
    assert.equal(await consoleText(page), asked);
    const replacement = act(original);
    if (replacement) {
      await writePrivateFile(page, 'padded.exe', replacement);
    } else {
      await page.evaluate(async () => (await navigator.storage.getDirectory()).removeEntry('padded.exe'));
    }
    await page.keyboard.press('KeyY');
    await waitForState(page, 'done');
    assert.equal(await consoleText(page), `${asked}Y\r\n...Unable to change file size\r\n`);
    assert.equal(await page.$eval('#download', (link) => link.hidden), true);
  });
}
