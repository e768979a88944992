// What the tests of the collection view share: its rows as the page shows
// them, a choice of many files examined to the end, and a download awaited.
import { readdirSync } from 'node:fs';
import { waitFor, waitForState } from './harness.mjs';

// The rows of the table as the page shows them.
export const tableRows = (page) => page.$$eval('#results tbody tr', (trs) => trs.map((tr) => ({
  path: tr.dataset.path,
  outcome: tr.dataset.outcome,
  pastEnd: tr.dataset.pastEnd,
  report: tr.querySelector('[data-report]').textContent,
  hidden: tr.hidden,
  pastEndText: tr.querySelector('[data-column="pastEnd"]').textContent,
  outcomeText: tr.querySelector('[data-column="outcome"]').textContent,
})));

// The file `name` once a download has written it whole in `dir` (no
// browser's file of a download under way is left there).
export const downloaded = (dir, name) => waitFor(() => {
  const files = readdirSync(dir);
  const underWay = files.some((f) => f.endsWith('.crdownload') || f.endsWith('.part'));
  return files.includes(name) && !underWay ? name : undefined;
}, `${name} downloaded into ${dir}`);

// Chooses `paths` in the input `inputId`; gives once they are all examined
// (the bar, marked beforehand, says done again).
export async function chooseMany(page, inputId, paths) {
  await page.$eval('#progress', (bar) => { bar.dataset.state = 'chosen'; });
  const input = await page.$(inputId);
  await input.uploadFile(...paths);
  await page.waitForFunction(() => document.getElementById('progress').dataset.state === 'done');
  await waitForState(page, 'done');
}
