// The page against the Linux build on the largest file a header can declare
// (16,809,471 bytes, summed whole): the page's whole examination, from its
// examine() call to the end of the run (the file's bytes read in slices as
// the run reads them), of an in-memory File and of the same file chosen
// from the disk, against a whole run of the Linux build's process on the
// same file in the page cache. The process is started by a waiting shell
// that times it with $EPOCHREALTIME (Node's own spawn costs some 20 ms);
// /bin/true started the same way is the floor. They alternate, round after
// round; each figure is the median with the quartiles, and the ratio is
// that of the medians. The browser's own part, the File's bytes taken whole
// with arrayBuffer(), is timed on its own as well: no page can read them faster.
//
// Usage: node bench/web_run.mjs RUNS (the settings as for the page's tests)
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { join } from 'node:path';
import {
  launchBrowser, openPage, scratchDir, serveSite, writeFixtures,
} from '../tests/web/harness.mjs';
import { spread } from './spread.mjs';

const runs = Number(process.argv[2] ?? 31);
const native = process.env.MZPROBE_NATIVE;


const show = (what, s) => console.log(
  `  ${what.padEnd(44)} median ${s.median.toFixed(2)} ms (quartiles ${s.q1.toFixed(2)}-${s.q3.toFixed(2)})`);

// A shell in `cwd` that runs each program named on a line of its input on
// the file `file`, output to `output`, and answers with the start, the end
// and the exit status.
function startTimer(cwd, file, output) {
  const script = 'while read -r program; do s=$EPOCHREALTIME; "$program" "$0" >"$1" </dev/null; ' +
    'status=$?; e=$EPOCHREALTIME; echo "$s $e $status"; done';
  const shell = spawn('bash', ['-c', script, file, output], { cwd, stdio: ['pipe', 'pipe', 'inherit'] });
  const answers = createInterface({ input: shell.stdout })[Symbol.asyncIterator]();
  return {
    async time(program) {
      shell.stdin.write(`${program}\n`);
      const timer = setTimeout(() => shell.kill('SIGKILL'), 20000);
      const { value } = await answers.next();
      clearTimeout(timer);
      const [start, end, status] = value.split(' ');
      if (status !== '0') throw new Error(`${program} ended with ${status}`);
      return (Number(end) - Number(start)) * 1000;
    },
    async close() {
      shell.stdin.end();
      await once(shell, 'close');
    },
  };
}

const fixtures = await writeFixtures();
const bytes = readFileSync(join(fixtures, 'largest.exe'));
// Exactly the declared length: the run sums it whole and asks nothing.
const exact = bytes.subarray(0, 16809471);
const exactName = 'exact.exe';
writeFileSync(join(fixtures, exactName), exact);
const outputFile = join(fixtures, 'output');
const timer = startTimer(fixtures, exactName, outputFile);
const site = await serveSite();
const browser = await launchBrowser(scratchDir());
const page = await openPage(browser.browser, site.url);
await page.evaluate((data) => {
  window.benchFiles = { memory: new File([new Uint8Array(data)], 'exact.exe') };
  const input = Object.assign(document.createElement('input'), { type: 'file', id: 'disk' });
  document.body.append(input);
}, [...exact]);
await (await page.$('#disk')).uploadFile(join(fixtures, exactName));
await page.evaluate(() => { window.benchFiles.disk = document.getElementById('disk').files[0]; });

const pageRun = (where) => page.evaluate(async (which) => {
  const start = performance.now();
  await window.mzprobe.examine(window.benchFiles[which]);
  return { elapsed: performance.now() - start, output: document.getElementById('console').textContent };
}, where);

await timer.time(native);
// The browser's part alone: the bytes of the in-memory File, as the page takes them.
const readFile = (where) => page.evaluate(async (which) => {
  const start = performance.now();
  await window.benchFiles[which].arrayBuffer();
  return performance.now() - start;
}, where);

const expected = readFileSync(outputFile, 'latin1');
if (!expected.endsWith('   Size is ok\r\n   Checksum is ok\r\n')) throw new Error(expected);
const kinds = ['page', 'read', 'pageDisk', 'readDisk', 'linux', 'floor'];
const times = Object.fromEntries(kinds.map((kind) => [kind, []]));
for (let round = 0; round < runs + 3; ++round) {
  const order = round % 2 === 0 ? kinds : [...kinds].reverse();
  for (const which of order) {
    let elapsed;
    if (which === 'page' || which === 'pageDisk') {
      const run = await pageRun(which === 'page' ? 'memory' : 'disk');
      if (run.output !== expected) throw new Error(`the page wrote ${run.output}`);
      elapsed = run.elapsed;
    } else if (which === 'read' || which === 'readDisk') {
      elapsed = await readFile(which === 'read' ? 'memory' : 'disk');
    } else {
      elapsed = await timer.time(which === 'linux' ? native : '/bin/true');
    }
    if (round >= 3) times[which].push(elapsed);  // the first rounds warm up
  }
}
await timer.close();
await browser.close();
site.close();
rmSync(fixtures, { recursive: true, force: true });

console.log(`The largest declarable file, 16,809,471 bytes, ${runs} runs each:`);
const [pageSpread, readSpread, diskSpread, readDiskSpread, linuxSpread, floorSpread] =
  kinds.map((kind) => spread(times[kind]));
show('page: examine() to the end of the run', pageSpread);
show('  the File\'s arrayBuffer() alone', readSpread);
show('page on the file chosen from the disk', diskSpread);
show('  its arrayBuffer() alone', readDiskSpread);
show('Linux build: its process, from start to exit', linuxSpread);
show('floor: /bin/true, from start to exit', floorSpread);
console.log(`  arrayBuffer() / Linux build ${(readSpread.median / linuxSpread.median).toFixed(2)}; ` +
  `from the disk ${(readDiskSpread.median / linuxSpread.median).toFixed(2)}`);
console.log(`  page from the disk / Linux build ${(diskSpread.median / linuxSpread.median).toFixed(2)}`);
console.log(`  page / Linux build ${(pageSpread.median / linuxSpread.median).toFixed(2)}; ` +
  `page / (Linux build less the floor) ${(pageSpread.median / (linuxSpread.median - floorSpread.median)).toFixed(2)}`);
