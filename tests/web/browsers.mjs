// The browsers the page's tests drive, each headless with a new empty
// profile, behind one face: Chromium over the DevTools protocol, Firefox
// over WebDriver BiDi. MZPROBE_BROWSER, set by CTest, says which.
import { existsSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import puppeteer from 'puppeteer-core';

export function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the tests through ctest --preset web`);
  return value;
}

export const browserName = setting('MZPROBE_BROWSER');
if (!['chromium', 'firefox'].includes(browserName)) {
  throw new Error(`MZPROBE_BROWSER is ${browserName}, neither chromium nor firefox`);
}

function executable(name) {
  const path = setting(name);
  if (!existsSync(path)) {
    throw new Error(`no ${browserName} at ${path}: install it, or configure with -D${name}=PATH`);
  }
  return path;
}

// Waits until `finished()` gives a value other than undefined.
export async function waitUntil(finished, what, timeout) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await finished();
    if (value !== undefined) return value;
    if (Date.now() > end) throw new Error(`waited ${timeout} ms for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// What both launches give: the puppeteer Browser; downloadTo(dir), which
// sends the downloads that follow to `dir`, forgetting those before;
// download(), the first download since, once it has ended ({ state:
// 'completed' or 'canceled' }); and close().
async function launchChromium(profile, downloadDir, timeout) {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  // Chromium's sandbox will not start as root; users are not root, and keep it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: executable('MZPROBE_CHROMIUM'), headless: true, userDataDir: profile, args,
    protocolTimeout: timeout,
  });
  const session = await browser.target().createCDPSession();
  const downloads = new Map();
  session.on('Browser.downloadWillBegin', (event) => downloads.set(event.guid, event));
  session.on('Browser.downloadProgress', (event) => {
    if (event.state === 'completed' || event.state === 'canceled') {
      const begun = downloads.get(event.guid) ?? {};
      downloads.set(event.guid, { ...begun, state: event.state });
    }
  });
  const downloadTo = async (dir) => {
    downloads.clear();
    await session.send('Browser.setDownloadBehavior',
      { behavior: 'allow', downloadPath: dir, eventsEnabled: true });
  };
  await downloadTo(downloadDir);
  return {
    browser,
    downloadTo,
    download: () => waitUntil(() => [...downloads.values()].find((d) => d.state), 'a download', timeout),
  };
}

async function launchFirefox(profile, downloadDir, timeout) {
  const browser = await puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', executablePath: executable('MZPROBE_FIREFOX'),
    headless: true, userDataDir: profile, protocolTimeout: timeout,
    extraPrefsFirefox: {
      // Firefox asks for /favicon.ico under the page's own policy, which
      // refuses it (default-src 'none'), and reports that as an error of
      // the page; the page has no icon to give.
      'browser.chrome.site_icons': false,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.download.start_downloads_in_tmp_dir': false,
      'app.update.enabled': false,
      'datareporting.policy.dataSubmissionEnabled': false,
    },
  });
  const { connection } = browser;
  const ended = [];
  connection.on('browsingContext.downloadEnd', (event) => {
    ended.push({ state: event.status === 'complete' ? 'completed' : 'canceled', path: event.filepath });
  });
  const downloadTo = async (dir) => {
    ended.length = 0;
    await connection.send('browser.setDownloadBehavior',
      { downloadBehavior: { type: 'allowed', destinationFolder: dir } });
  };
  await downloadTo(downloadDir);
  return {
    browser,
    downloadTo,
    download: () => waitUntil(() => ended[0], 'a download', timeout),
  };
}

export async function launch(profile, downloadDir, timeout) {
  const launched = await (browserName === 'firefox' ? launchFirefox : launchChromium)(
    profile, downloadDir, timeout);
  return {
    ...launched,
    close: async () => {
      await launched.browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The processes that render pages: Chromium's renderers, as it reports
// them; Firefox's content processes, the children of its own process.
async function rendererIds(browser) {
  if (browserName === 'chromium') {
    const session = await browser.target().createCDPSession();
    const { processInfo } = await session.send('SystemInfo.getProcessInfo');
    await session.detach();
    return processInfo.filter((info) => info.type === 'renderer').map(({ id }) => id);
  }
  const parent = browser.process().pid;
  return readdirSync('/proc').filter((entry) => /^\d+$/.test(entry)).filter((pid) => {
    try {
      // The parent's id is the field after the name, which ends in the last ')'.
      const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
      return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === parent &&
        readFileSync(`/proc/${pid}/cmdline`, 'latin1').includes('-contentproc');
    } catch (error) {
      return false;  // a process that ended meanwhile
    }
  });
}

// The most memory any of the browser's renderers has held (VmHWM, in bytes),
// and the most each holds now (VmRSS), from their /proc status.
export async function rendererMemory(browser) {
  const figures = (await rendererIds(browser)).flatMap((id) => {
    let status;
    try {
      status = readFileSync(`/proc/${id}/status`, 'latin1');
    } catch (error) {
      return [];  // a process that ended meanwhile
    }
    const kib = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(status)[1]);
    return [{ peak: kib('VmHWM') * 1024, now: kib('VmRSS') * 1024 }];
  });
  return {
    peak: Math.max(...figures.map((f) => f.peak)), now: Math.max(...figures.map((f) => f.now)),
  };
}
