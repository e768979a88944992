// Each outcome the page can show, byte for byte as the Linux build writes it
// on the same file: the banner, the echoed name, every line of the run.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  choose, consoleText, deadline, nativeOutput, openPage, state, testBed, waitForState,
} from './harness.mjs';

const question = '   File is longer than expected.  Adjust length (Y/N)? ';

// Each file, and the line its run ends with (the table's own check that the
// file shows the outcome meant, not merely the same one on both sides).
const outcomes = [
  ['tiny.exe', '   Invalid executable (too small)\r\n'],
  ['readme.exe', '   Invalid executable (bad signature)\r\n'],
  ['packed.exe', '   Processed by EXEPACK\r\n   Size is ok\r\n'],
  ['packpad.exe', 'PACKPAD.EXE\r\n   Processed by EXEPACK\r\n'],
  ['winapp.exe', '   Runs under Microsoft Windows\r\n'],
  ['short.exe', '   Invalid executable (truncated by 24 bytes)\r\n'],
  ['valid.exe', '   Size is ok\r\n   Checksum is ok\r\n'],
  ['patched.exe', '   Size is ok\r\n   Bad checksum: patched or damaged file\r\n'],
  ['padbad.exe', 'PADBAD.EXE\r\n   Bad checksum: patched or damaged file\r\n'],
  ['My Prog.exe', 'MY PROG.EXE\r\n   Size is ok\r\n   Checksum is ok\r\n'],
  ['café.exe', 'CAFé.EXE\r\n   Size is ok\r\n   Checksum is ok\r\n'],
  [' lead.exe', 'LEAD.EXE\r\n...Unable to open file\r\n'],
  ['a\\b.exe', 'A\\B.EXE\r\n...Unable to open file\r\n'],
  // Names a DOS user could not type, which the native tool opens as they stand.
  ['a:b.exe', 'A:B.EXE\r\n   Size is ok\r\n   Checksum is ok\r\n'],
  // DOS has no file without a base name.
  ['.hidden.exe', '.HIDDEN.EXE\r\n...Unable to open file\r\n'],
  ['prog.exe.', 'PROG.EXE.\r\n   Size is ok\r\n   Checksum is ok\r\n'],
  ['empty.exe', 'EMPTY.EXE\r\n   Invalid executable (too small)\r\n'],
  ['padded.exe', `   Checksum is ok\r\n${question}`],
];

let page;
const bed = testBed(async ({ browser, site }) => {
  page = await openPage(browser.browser, site.url);
});

for (const [name, ending] of outcomes) {
  test(`the page writes what the Linux build writes for ${JSON.stringify(name)}`,
    { timeout: deadline * 2 }, async () => {
      const expected = await nativeOutput(bed.fixtures, name);
      assert.ok(expected.endsWith(ending) || expected.endsWith(`${ending} \r\n`),
        `the Linux build wrote ${JSON.stringify(expected)}`);
      await choose(page, join(bed.fixtures, name));
      const shown = await consoleText(page);
      if (expected.endsWith(`${question} \r\n`)) {
        // No terminal reached the Linux build, so its question got no answer;
        // the page's waits for one.
        assert.equal(await state(page), 'asking');
        assert.equal(shown, expected.slice(0, -3));
        await page.keyboard.press('KeyN');
        await waitForState(page, 'done');
        assert.equal(await consoleText(page), `${shown}N\r\n`);
      } else {
        assert.equal(await state(page), 'done');
        assert.equal(shown, expected);
      }
      assert.deepEqual(page.pageErrors, []);
    });
}

// A file without an extension is named with a dot, as on DOS ("NOEXT."), so
// that the tool adds no ".EXE"; it then reads as the same file under another
// name. (The Linux build does not yet find "NOEXT." for noext.)
test('a file without an extension is examined under its name and a dot', async () => {
  const valid = await nativeOutput(bed.fixtures, 'valid.exe');
  await choose(page, join(bed.fixtures, 'noext'));
  assert.equal(await state(page), 'done');
  assert.equal(await consoleText(page), valid.replace('VALID.EXE\r\n', 'NOEXT.\r\n'));
});
