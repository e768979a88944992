// The collection view against the Linux build on a generated collection
// (bench/collection_files.mjs): the page's examineAll() over the files
// chosen from the disk, and over the same files as one zip (deflated by
// Info-ZIP), from the call to the last row, against one shell loop that
// runs the Linux build once per file, with no terminal (a session of its
// own, as the page's tests run it), output to /dev/null. They alternate,
// round after round; each figure is the median with the quartiles and the
// extremes, and the ratios are those of the medians. Every row's report is
// checked against the Linux build's output on the same file, once.
//
// Usage: node bench/collection_run.mjs FILES RUNS (the settings as for the
// page's tests; MZPROBE_NATIVE the release build)
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openPage, scratchDir, serveSite } from '../tests/web/harness.mjs';
import { spread } from './spread.mjs';
import { writeCollection } from './collection_files.mjs';

const count = Number(process.argv[2] ?? 1000);
const runs = Number(process.argv[3] ?? 11);
const native = process.env.MZPROBE_NATIVE;

const show = (what, s) => console.log(`  ${what.padEnd(36)} median ${s.median.toFixed(0)} ms ` +
  `(quartiles ${s.q1.toFixed(0)}-${s.q3.toFixed(0)}, min ${s.min.toFixed(0)}, max ${s.max.toFixed(0)})`);

const dir = join(scratchDir(), 'collection');
const names = writeCollection(dir, count);
const zipFile = join(scratchDir(), 'collection.zip');
execFileSync('zip', ['-q', '-j', zipFile, ...names.map((n) => join(dir, n))], { maxBuffer: 1 << 26 });

// One loop over every file, in a new session (setsid): no controlling
// terminal, so a question gets no answer, as in the page. Gives ms, or
// each file's output when `keep` is set.
function nativeLoop(keep = false) {
  const script = keep
    ? 'for f in "$@"; do "$0" "$f"; printf "\\0"; done'
    : 'for f in "$@"; do "$0" "$f" >/dev/null; done';
  return new Promise((resolve, reject) => {
    const start = performance.now();
    const child = spawn('setsid', ['-w', 'bash', '-c', script, native, ...names],
      { cwd: dir, stdio: ['ignore', 'pipe', 'inherit'] });
    const chunks = [];
    child.stdout.on('data', (c) => chunks.push(c));
    child.on('error', reject);
    child.on('close', (status) => {
      const elapsed = performance.now() - start;
      if (status !== 0) reject(new Error(`the loop ended with ${status}`));
      else resolve(keep ? Buffer.concat(chunks).toString('utf8').split('\0').slice(0, -1) : elapsed);
    });
  });
}

const site = await serveSite();
const browser = await launchBrowser(scratchDir());
const page = await openPage(browser.browser, site.url);
page.setDefaultTimeout(600000);
await page.evaluate(() => {
  const input = Object.assign(document.createElement('input'), { type: 'file', id: 'bench', multiple: true });
  document.body.append(input);
});
const input = await page.$('#bench');
await input.uploadFile(...names.map((n) => join(dir, n)));
await page.evaluate(() => { window.benchFiles = [...document.getElementById('bench').files]; });
await input.uploadFile(zipFile);
await page.evaluate(() => { window.benchZip = document.getElementById('bench').files[0]; });

const pageRun = (which) => page.evaluate(async (what) => {
  const start = performance.now();
  const rows = await window.mzprobe.examineAll(what === 'zip' ? [window.benchZip] : window.benchFiles);
  return { elapsed: performance.now() - start, rows: rows.map((r) => [r.path, r.report]) };
}, which);

// Once: every report as the Linux build's.
const expected = await nativeLoop(true);
for (const which of ['files', 'zip']) {
  const { rows } = await pageRun(which);
  if (rows.length !== count) throw new Error(`${which}: ${rows.length} rows`);
  rows.forEach(([path, report]) => {
    const name = path.split('/').pop();
    if (report !== expected[names.indexOf(name)]) throw new Error(`${which}: ${path} differs`);
  });
}
const outcomes = await page.evaluate(() => [...document.querySelectorAll('#counts [data-outcome]')]
  .map((s) => s.textContent).join(', '));

const kinds = ['files', 'zip', 'linux'];
const times = Object.fromEntries(kinds.map((k) => [k, []]));
for (let round = 0; round < runs + 1; ++round) {
  for (const which of round % 2 === 0 ? kinds : [...kinds].reverse()) {
    const elapsed = which === 'linux' ? await nativeLoop() : (await pageRun(which)).elapsed;
    if (round >= 1) times[which].push(elapsed);  // the first round warms up
  }
}
await browser.close();
site.close();

const total = names.reduce((sum, n) => sum + readFileSync(join(dir, n)).length, 0);
console.log(`${count} files (${total} bytes; ${outcomes}), ${runs} runs each:`);
const [files, zip, linux] = kinds.map((k) => spread(times[k]));
show('page: examineAll() over the files', files);
show('page: examineAll() over one zip', zip);
show('Linux build, once per file (a loop)', linux);
console.log(`  files / Linux ${(files.median / linux.median).toFixed(2)} (goal 1.5); ` +
  `zip / Linux ${(zip.median / linux.median).toFixed(2)} (goal 2)`);
