// The renderer's memory while the page examines files of 1 GiB and 3 GiB
// (a program's header, then zeros, built in the page so that the file itself
// takes no memory in the renderer: see examineLargeFile): its peak (VmHWM) and what it holds (VmRSS) from its /proc
// status, on the idle page and after each file, and what the page wrote.
// WebAssembly memory never shrinks, so what a run made the module take
// stays taken for the life of the tab.
//
// Usage: node bench/web_memory.mjs (the settings as for the page's tests)
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import {
  examineLargeFile, launchBrowser, openPage, rendererMemory, scratchDir, serveSite, writeFixtures,
} from '../tests/web/harness.mjs';

const fixtures = await writeFixtures();
const valid = readFileSync(join(fixtures, 'valid.exe'));
const site = await serveSite();
const browser = await launchBrowser(scratchDir());
const page = await openPage(browser.browser, site.url);

const mib = (bytes) => `${(bytes / 2 ** 20).toFixed(0).padStart(5)} MiB`;
const show = (what, { peak, now }) =>
  console.log(`  ${what.padEnd(28)} peak ${mib(peak)}, now ${mib(now)}`);

console.log('The renderer\'s memory (VmHWM, VmRSS):');
show('the idle page', await rendererMemory(browser.browser));
for (const gib of [1, 3]) {
  await examineLargeFile(page, 'large.exe', valid, gib * 2 ** 30);
  const shown = await page.evaluate(async () => {
    const lines = document.getElementById('console').textContent.split('\r\n');
    if (document.body.dataset.state === 'asking') document.getElementById('no').click();
    await new Promise((resolve) => setTimeout(resolve, 100));
    return `${lines.slice(3).join(' | ')}${document.getElementById('status').textContent}`;
  });
  show(`after a file of ${gib} GiB`, await rendererMemory(browser.browser));
  console.log(`    the page wrote: ${shown}`);
}
await browser.close();
site.close();
rmSync(fixtures, { recursive: true, force: true });
