// The web zip as a user gets it: one folder holding the page, the module, the
// README and the licence, and the page in it working opened from the file system.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import {
  choose, consoleText, launchBrowser, nativeOutput, openPage, scratchDir, writeFixtures,
} from './harness.mjs';

const zip = process.env.MZPROBE_WEB_ZIP;
let unpacked;
let fixtures;
let browser;
before(async () => {
  unpacked = scratchDir();
  execFileSync('unzip', ['-q', zip, '-d', unpacked], { timeout: 20000 });
  fixtures = await writeFixtures();
  browser = await launchBrowser(scratchDir());
});
after(async () => {
  await browser?.close();
  for (const dir of [unpacked, fixtures]) if (dir) rmSync(dir, { recursive: true, force: true });
});

test('the zip holds one folder with the page, the module and the documents', () => {
  assert.deepEqual(readdirSync(unpacked), ['mzprobe-1.0-web']);
  assert.deepEqual(readdirSync(join(unpacked, 'mzprobe-1.0-web')).sort(),
    ['LICENSE', 'README.md', 'chosen_file.js', 'collection.js', 'collection_examination.js',
      'collection_export.js', 'collection_items.js', 'index.html', 'mzprobe.js', 'page.css', 'page.js', 'zip_archive.js']);
});

test('the unpacked page examines a file opened from the file system', async () => {
  const url = pathToFileURL(join(unpacked, 'mzprobe-1.0-web', 'index.html')).href;
  const page = await openPage(browser.browser, url);
  await choose(page, join(fixtures, 'patched.exe'));
  assert.equal(await consoleText(page), await nativeOutput(fixtures, 'patched.exe'));
  assert.deepEqual(page.pageErrors, []);
});
