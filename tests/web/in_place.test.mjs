// The cut in place through the File System Access API, on the browser's
// private file system (no automation can grant writing to a real file): Y
// cuts the file itself, N leaves it, and a file that another writer changed
// while the question waited is not cut. A browser without the API (Firefox)
// offers no cut in place: a Y there gives the cut copy as a download.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, test as anyBrowserTest } from 'node:test';
import {
  askedAbout, browserName, choose, consoleText, deadline, declaredLength, openPage, scratchDir, state,
  testBed, waitForState, writePrivateFile,
} from './harness.mjs';

const cutsInPlace = browserName === 'chromium';
const test = cutsInPlace ? anyBrowserTest : anyBrowserTest.skip;

const asked = askedAbout('PADDED.EXE');

let page;
let original;
const bed = testBed(async ({ fixtures }) => {
  original = readFileSync(join(fixtures, 'padded.exe'));
});
beforeEach(async () => {
  page = await openPage(bed.browser.browser, bed.site.url);
  if (!cutsInPlace) return;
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
  assert.equal(await page.$eval('#status', (status) => status.textContent), 'padded.exe was cut in place.');
  assert.equal(await page.$eval('#download', (link) => link.hidden), true);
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

// Examines `bytes` as the file `name` on the private file system, through a
// handle that shows the file with the time of change of the one examined,
// as cp -p or touch -d leave a file on a real file system (the private file
// system sets its own times); ends the run that beforeEach began first.
async function examineWithTimeSetBack(name, bytes) {
  await page.keyboard.press('KeyN');
  await waitForState(page, 'done');
  await page.evaluate(async (fileName, contents) => {
    const root = await navigator.storage.getDirectory();
    const handle = await root.getFileHandle(fileName, { create: true });
    const writable = await handle.createWritable();
    await writable.write(new Uint8Array(contents));
    await writable.close();
    const examined = await handle.getFile();
    const timeSetBack = {
      queryPermission: (mode) => handle.queryPermission(mode),
      requestPermission: (mode) => handle.requestPermission(mode),
      createWritable: (options) => handle.createWritable(options),
      getFile: async () => new File([await handle.getFile()], examined.name,
        { lastModified: examined.lastModified }),
    };
    window.mzprobe.examine(examined, timeSetBack);
  }, name, [...bytes]);
  await waitForState(page, 'asking');
}

const privateFileNamed = (name) => page.evaluate(async (fileName) => {
  const root = await navigator.storage.getDirectory();
  const file = await (await root.getFileHandle(fileName)).getFile();
  return [...new Uint8Array(await file.arrayBuffer())];
}, name);

const rewriteAt = (name, offset, byte) => page.evaluate(async (fileName, at, value) => {
  const root = await navigator.storage.getDirectory();
  const writable = await (await root.getFileHandle(fileName)).createWritable({ keepExistingData: true });
  await writable.write({ type: 'write', position: at, data: new Uint8Array([value]) });
  await writable.close();
}, name, offset, byte);

// Other bytes of the same length and the examined time of change: a byte
// the run read, or one far past them (1 MiB of padding, which only the
// check of the whole file sees), is told; unchanged, the file is cut.
for (const [what, padding, offset] of [
  ['a byte the run read rewritten', 0, 1000],
  ['a byte past those the run read rewritten', 1 << 20, 900000],
  ['nothing changed', 1 << 20, null],
]) {
  test(`a file with its time of change set back and ${what} is cut only if unchanged`,
    { timeout: deadline * 2 }, async () => {
      const bytes = Buffer.concat([original, Buffer.alloc(padding, 0x1a)]);
      await examineWithTimeSetBack('large.exe', bytes);
      assert.equal(await consoleText(page), askedAbout('LARGE.EXE'));
      if (offset !== null) await rewriteAt('large.exe', offset, 0x55);
      await page.keyboard.press('KeyY');
      await waitForState(page, 'done');
      const now = Buffer.from(await privateFileNamed('large.exe'));
      if (offset === null) {
        assert.equal(await consoleText(page), `${askedAbout('LARGE.EXE')}Y\r\n`);
        assert.deepEqual(now, original.subarray(0, declaredLength(original)));
      } else {
        assert.equal(await consoleText(page),
          `${askedAbout('LARGE.EXE')}Y\r\n...Unable to change file size\r\n`);
        assert.equal(now.length, bytes.length);
        assert.equal(now[offset], 0x55);
      }
    });
}

// Another program writes the file (three bytes at its start, its length
// kept) while the page cuts it: after the question, before the page opens
// it for writing; once it is open; or after each write or truncation the
// page makes through it. The handle passes every call to the file's own; it
// only lets the other program in at that moment. The cut must not go through: neither on bytes
// that are no longer those examined, nor by putting back the bytes the
// other program has just replaced.
for (const [moment, when] of [['before the page opens it for writing', 0],
  ['once it is open for writing', 1], ['once the page has written through it', 2]]) {
  test(`a file another program writes ${moment} is not cut`, { timeout: deadline * 2 }, async () => {
    await page.keyboard.press('KeyN');
    await waitForState(page, 'done');
    await writePrivateFile(page, 'raced.exe', original);
    await page.evaluate(async (at) => {
      const root = await navigator.storage.getDirectory();
      const handle = await root.getFileHandle('raced.exe');
      const otherProgram = async () => {
        const other = await handle.createWritable({ keepExistingData: true });
        await other.write({ type: 'write', position: 0, data: new Uint8Array([0x5a, 0x4d, 0x21]) });
        await other.close();
      };
      const raced = {
        queryPermission: (mode) => handle.queryPermission(mode),
        requestPermission: (mode) => handle.requestPermission(mode),
        getFile: () => handle.getFile(),
        createWritable: async (options) => {
          if (at === 0) await otherProgram();
          const real = await handle.createWritable(options);
          if (at === 1) await otherProgram();
          return new Proxy(real, {
            get: (target, key) => {
              if (key === 'write' || key === 'truncate') {
                return async (argument) => {
                  await target[key](argument);
                  if (at === 2) await otherProgram();
                };
              }
              const value = target[key];
              return typeof value === 'function' ? value.bind(target) : value;
            },
          });
        },
      };
      // A later time of change for the other program's write.
      await new Promise((resolve) => setTimeout(resolve, 20));
      window.mzprobe.examine(await handle.getFile(), raced);
    }, when);
    await waitForState(page, 'asking');
    assert.equal(await consoleText(page), askedAbout('RACED.EXE'));
    await page.keyboard.press('KeyY');
    await waitForState(page, 'done');
    const written = Buffer.concat([Buffer.from([0x5a, 0x4d, 0x21]), original.subarray(3)]);
    assert.deepEqual(Buffer.from(await privateFileNamed('raced.exe')), written,
      'the file holds what the other program wrote, at its whole length');
    assert.equal(await consoleText(page),
      `${askedAbout('RACED.EXE')}Y\r\n...Unable to change file size\r\n`);
  });
}

// Another program writes the file just before the page opens it for writing
// and puts its bytes back at once, setting the time of change back too (the
// handle shows the time of the file examined). The file is then the one
// examined again, and is cut; but what the cut leaves must be the bytes
// examined, not a copy the browser took of the file while the other
// program's bytes were in it.
test('a file put back as examined is cut to the bytes examined', async () => {
  await page.keyboard.press('KeyN');
  await waitForState(page, 'done');
  await page.evaluate(async (contents) => {
    const root = await navigator.storage.getDirectory();
    const handle = await root.getFileHandle('restored.exe', { create: true });
    const writeAtStart = async (bytes) => {
      const writable = await handle.createWritable({ keepExistingData: true });
      await writable.write({ type: 'write', position: 0, data: new Uint8Array(bytes) });
      await writable.close();
    };
    await writeAtStart(contents);
    const examined = await handle.getFile();
    const restored = {
      queryPermission: (mode) => handle.queryPermission(mode),
      requestPermission: (mode) => handle.requestPermission(mode),
      getFile: async () => new File([await handle.getFile()], examined.name,
        { lastModified: examined.lastModified }),
      createWritable: async (options) => {
        await writeAtStart([0x5a, 0x4d, 0x21]);
        const writable = await handle.createWritable(options);
        await writeAtStart(contents.slice(0, 3));
        return writable;
      },
    };
    window.mzprobe.examine(examined, restored);
  }, [...original]);
  await waitForState(page, 'asking');
  await page.keyboard.press('KeyY');
  await waitForState(page, 'done');
  assert.equal(await consoleText(page), `${askedAbout('RESTORED.EXE')}Y\r\n`);
  assert.deepEqual(Buffer.from(await privateFileNamed('restored.exe')),
    original.subarray(0, declaredLength(original)));
});

// Without showOpenFilePicker the page has no way to a file's handle: it
// shows no button for it, and a Y offers the cut copy as a download, the
// file chosen left as it is.
anyBrowserTest('without the File System Access API a Y offers the cut copy as a download',
  { skip: cutsInPlace && 'this browser cuts in place', timeout: deadline * 2 }, async () => {
    const downloads = scratchDir();
    await bed.browser.downloadTo(downloads);
    assert.equal(await page.$eval('#open', (button) => button.hidden), true);
    await choose(page, join(bed.fixtures, 'padded.exe'));
    assert.equal(await state(page), 'asking');
    await page.keyboard.press('KeyY');
    await waitForState(page, 'done');
    assert.equal(await consoleText(page), `${asked}Y\r\n`);
    const cut = original.subarray(0, declaredLength(original));
    assert.equal(await page.$eval('#download', (link) => link.textContent),
      `Download the cut padded.exe (${cut.length} bytes)`);
    assert.equal(await page.$eval('#status', (status) => status.textContent),
      'The file itself is unchanged: this browser can only offer the cut copy as a download.');
    await page.click('#download');
    assert.equal((await bed.browser.download()).state, 'completed');
    assert.deepEqual(readdirSync(downloads), ['padded.exe']);
    assert.deepEqual(readFileSync(join(downloads, 'padded.exe')), cut);
    assert.deepEqual(readFileSync(join(bed.fixtures, 'padded.exe')), original);
  });
