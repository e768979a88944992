// What the page's tests share: the built folder served on the loopback
// interface, a headless browser through puppeteer-core, the fixtures, the
// Linux build's own output on the same files, and bounded waits.
import { spawn } from 'node:child_process';
import { createReadStream, existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { after, before } from 'node:test';
import { launch, setting, waitUntil } from './browsers.mjs';

export { browserName, rendererMemory } from './browsers.mjs';


export const siteDir = setting('MZPROBE_SITE');
export const sampleFile = setting('MZPROBE_SAMPLE');

// Every wait of a test ends by this many milliseconds.
export const deadline = 20000;

// A new empty directory, removed when the test process ends.
const scratchDirs = [];
process.on('exit', () => {
  for (const dir of scratchDirs) rmSync(dir, { recursive: true, force: true });
});
export function scratchDir() {
  const dir = mkdtempSync(join(tmpdir(), 'mzprobe-web-'));
  scratchDirs.push(dir);
  return dir;
}

// The fixtures, written once per test file by the native fixture writer.
export function writeFixtures() {
  const dir = scratchDir();
  return runProgram(setting('MZPROBE_WRITE_FIXTURES'), [dir], dir).then(({ status }) => {
    if (status !== 0) throw new Error(`write_web_fixtures ended with ${status}`);
    return dir;
  });
}

// Runs `program` with `args` in `cwd` in a session of its own, so that it
// has no controlling terminal and no key can reach it; ends it after the deadline.
function runProgram(program, args, cwd) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { cwd, detached: true, stdio: ['ignore', 'pipe', 'inherit'] });
    const chunks = [];
    const timer = setTimeout(() => child.kill('SIGKILL'), deadline);
    child.stdout.on('data', (chunk) => chunks.push(chunk));
    child.on('error', reject);
    child.on('close', (status) => {
      clearTimeout(timer);
      resolve({ status, output: Buffer.concat(chunks) });
    });
  });
}

// The command tail the page gives for the file `name`.
function tailFor(name) {
  return name.includes('.') ? name : `${name}.`;
}

// What the Linux build writes for the file `name` in `dir`, read as UTF-8,
// as the page reads what the module writes (an output that is no UTF-8
// fails); with no terminal a question gets no answer.
export async function nativeOutput(dir, name) {
  const { status, output } = await runProgram(setting('MZPROBE_NATIVE'), [tailFor(name)], dir);
  if (status !== 0) throw new Error(`the Linux build ended with ${status} on ${name}`);
  return new TextDecoder('utf-8', { fatal: true }).decode(output);
}

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

// Serves the built folder at http://127.0.0.1:PORT/ until closed.
export function serveSite() {
  const server = createServer((request, response) => {
    const path = normalize(join(siteDir, new URL(request.url, 'http://x').pathname));
    const file = path.endsWith('/') ? join(path, 'index.html') : path;
    if (!file.startsWith(siteDir) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() });
    });
  });
}

// The browser the tests run in (see browsers.mjs), with a new empty
// profile, downloads going to `downloadDir`.
export const launchBrowser = (downloadDir) => launch(scratchDir(), downloadDir, deadline);

// A new tab on the page at `url`, once its module is ready. Its promise
// rejections that nothing handled and the violations of its
// Content-Security-Policy are kept, from before its first script: see pageEvents.
export async function openPage(browser, url) {
  const page = await browser.newPage();
  page.setDefaultTimeout(deadline);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.evaluateOnNewDocument(() => {
    window.pageEvents = { rejections: [], violations: [] };
    window.addEventListener('unhandledrejection',
      (event) => window.pageEvents.rejections.push(String(event.reason)));
    document.addEventListener('securitypolicyviolation', (event) => window.pageEvents.violations
      .push(`${event.effectiveDirective} ${event.blockedURI} ${event.sourceFile}:${event.lineNumber}`));
  });
  await page.goto(url);
  await waitForState(page, 'idle');
  page.pageErrors = errors;
  return page;
}

export function waitForState(page, state, timeout = deadline) {
  return page.waitForFunction((wanted) => document.body.dataset.state === wanted, { timeout }, state);
}

// Writes `bytes` as the whole of the file `name` on the browser's private
// file system, making it where there is none: as the user or another
// program writes a file.
export const writePrivateFile = (page, name, bytes) => page.evaluate(async (fileName, contents) => {
  const root = await navigator.storage.getDirectory();
  const writable = await (await root.getFileHandle(fileName, { create: true })).createWritable();
  await writable.write(new Uint8Array(contents));
  await writable.close();
}, name, [...bytes]);

export const pageEvents = (page) => page.evaluate(() => window.pageEvents);

export const state = (page) => page.evaluate(() => document.body.dataset.state);
export const consoleText = (page) => page.$eval('#console', (element) => element.textContent);

// Chooses `path` in the file input; gives when the run asks or is done.
export async function choose(page, path, timeout = deadline) {
  const input = await page.$('#file');
  await input.uploadFile(path);
  await page.waitForFunction(
    () => ['asking', 'done'].includes(document.body.dataset.state), { timeout });
}

// Has `page` examine a file as large as a browser lets a user pick: `head`
// (bytes) and then zeros up to `size` bytes, a File that the page builds
// from one buffer of 1 MiB used again and again, so that gigabytes take no
// memory. Gives when the run asks or is done.
export async function examineLargeFile(page, name, head, size) {
  await page.evaluate((fileName, headBytes, fileSize) => {
    const mib = 1 << 20;
    const zeros = new Blob([new Uint8Array(mib)]);
    const parts = [new Uint8Array(headBytes)];
    let left = fileSize - headBytes.length;
    for (; left >= mib; left -= mib) parts.push(zeros);
    parts.push(new Uint8Array(left));
    window.mzprobe.examine(new File(parts, fileName));
  }, name, [...head], size);
  await page.waitForFunction(() => ['asking', 'done'].includes(document.body.dataset.state),
    { timeout: deadline });
}

// Waits until `finished()` gives a value other than undefined.
export const waitFor = (finished, what, timeout = deadline) => waitUntil(finished, what, timeout);

// The length a header declares, as the tool computes it.
export function declaredLength(bytes) {
  const lastPage = bytes.readInt16LE(2);
  const pages = bytes.readInt16LE(4);
  const wholePages = lastPage !== 0 ? ((pages - 1) << 16) >> 16 : pages;
  return wholePages * 512 + lastPage;
}

export const banner = 'MZPROBE 1.0  Copyright (c) 2026 the mzprobe developers\r\n\r\n';

// What the page shows while it asks about the file echoed as `echo`.
export function askedAbout(echo) {
  return `${banner}${echo}\r\n   Checksum is ok\r\n` +
    '   File is longer than expected.  Adjust length (Y/N)? ';
}

// The fixtures, the served folder and a browser for the tests of one file:
// made before the first, then `prepare(bed)` is run; ended after the last.
// A before hook of the test file itself could run before the bed is made.
export function testBed(prepare = async () => {}) {
  const bed = {};
  before(async () => {
    bed.fixtures = await writeFixtures();
    bed.site = await serveSite();
    bed.browser = await launchBrowser(scratchDir());
    await prepare(bed);
  });
  after(async () => {
    await bed.browser?.close();
    bed.site?.close();
  });
  return bed;
}
