// The collection view's memory in headless Chromium: the JS heap (CDP
// Performance.getMetrics, JSHeapUsedSize, sampled every 100 ms while the
// page works, and its peak), the module's WebAssembly memory
// (window.mzprobe.moduleMemory()) and the
// renderer's resident peak (VmHWM), on the idle page, over a sparse file
// of 1 GiB chosen from the disk (a header, then zeros: enlarged, so the
// bytes past its declared end are looked at whole), and over a collection
// of 10,000 generated files. The JS heap is measured after a collection of
// garbage at the end of each, so that what the page keeps (its rows) shows
// apart from what it used on the way.
//
// Usage: node bench/collection_memory.mjs [FILES] (the settings as for the page's tests)
import { closeSync, ftruncateSync, openSync, readFileSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { launch } from '../tests/web/browsers.mjs';
import {
  openPage, rendererMemory, scratchDir, serveSite, writeFixtures,
} from '../tests/web/harness.mjs';
import { writeCollection } from './collection_files.mjs';

const count = Number(process.argv[2] ?? 10000);
const fixtures = await writeFixtures();
const large = join(scratchDir(), 'large.exe');
const fd = openSync(large, 'w');
writeSync(fd, readFileSync(join(fixtures, 'valid.exe')));
ftruncateSync(fd, 2 ** 30);
closeSync(fd);
const dir = join(scratchDir(), 'collection');
const names = writeCollection(dir, count);

const site = await serveSite();
const mib = (bytes) => `${(bytes / 2 ** 20).toFixed(1)} MiB`;

// Opens the page in a browser of its own, so that the renderer's peak is
// that of one case; examines `paths` there with examineAll while sampling
// the JS heap, and tells its figures.
async function measured(what, paths) {
  // A collection takes longer than a test's deadline.
  const browser = await launch(scratchDir(), scratchDir(), 1800000);
  const page = await openPage(browser.browser, site.url);
  page.setDefaultTimeout(1800000);
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const jsHeap = async () => (await cdp.send('Performance.getMetrics')).metrics
    .find((m) => m.name === 'JSHeapUsedSize').value;
  const wasmMemory = () => page.evaluate(() => window.mzprobe.moduleMemory());
  const settled = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    return jsHeap();
  };
  await page.evaluate(() => {
    const input = Object.assign(document.createElement('input'), { type: 'file', id: 'bench', multiple: true });
    document.body.append(input);
  });
  await (await page.$('#bench')).uploadFile(...paths);
  const idle = { heap: await settled(), renderer: (await rendererMemory(browser.browser)).peak };
  let peak = 0;
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      peak = Math.max(peak, await jsHeap());
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  })();
  const start = performance.now();
  const detail = await page.evaluate(async () => {
    const rows = await window.mzprobe.examineAll([...document.getElementById('bench').files]);
    const [row] = rows;
    return rows.length === 1
      ? `${row.outcome}, ${row.pastEndBytes} bytes past the end, ${row.pastEndKind} ${row.pastEndFill}h`
      : `${rows.length} rows`;
  });
  const elapsed = performance.now() - start;
  sampling = false;
  await sampler;
  const after = await settled();
  const renderer = await rendererMemory(browser.browser);
  console.log(`  ${what}: ${detail}, ${(elapsed / 1000).toFixed(1)} s`);
  console.log(`    JS heap: chosen ${mib(idle.heap)}, peak ${mib(peak)}, after ${mib(after)}; ` +
    `wasm ${mib(await wasmMemory())}; renderer peak: chosen ${mib(idle.renderer)}, ` +
    `examined ${mib(renderer.peak)} (now ${mib(renderer.now)})`);
  await browser.close();
}

console.log('The collection view\'s memory:');
await measured('a sparse file of 1 GiB', [large]);
await measured(`a collection of ${count} files`, names.map((name) => join(dir, name)));
site.close();
