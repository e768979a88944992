// What the page promises beyond the run: a Content-Security-Policy that lets
// in no script but its own and no other origin at all, kept by the page
// itself whether it is served or opened from the file system; and a status
// line that screen readers announce.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { test } from 'node:test';
import {
  askedAbout, browserName, choose, consoleText, deadline, openPage, pageEvents, siteDir, testBed,
  waitForState,
} from './harness.mjs';

const bed = testBed();

// What the page does with a script it makes itself and a fetch from
// elsewhere: each refused, each a violation of its policy. (Code that the
// test evaluates in the page is the debugger's, which no policy stops.)
const tryForbidden = (page) => page.evaluate(async () => {
  const tried = {};
  const script = Object.assign(document.createElement('script'), { textContent: 'window.inlineRan = 1' });
  document.body.append(script);
  tried.inline = window.inlineRan === 1 ? 'ran' : 'refused';
  tried.fetch = await fetch('http://127.0.0.2:9/').then(() => 'fetched', (error) => error.name);
  await new Promise((resolve) => setTimeout(resolve, 100));  // the violations' events come later
  return tried;
});

for (const [where, url] of [
  ['served', () => bed.site.url],
  ['opened from the file system', () => pathToFileURL(join(siteDir, 'index.html')).href],
]) {
  test(`the page keeps its Content-Security-Policy, ${where}`, { timeout: deadline * 2 }, async () => {
    const page = await openPage(bed.browser.browser, url());
    await choose(page, join(bed.fixtures, 'padded.exe'));
    assert.equal(await consoleText(page), askedAbout('PADDED.EXE'));
    await page.keyboard.press('KeyY');
    await waitForState(page, 'done');
    assert.equal(await page.$eval('#download', (link) => link.hidden), false);
    assert.deepEqual((await pageEvents(page)).violations, [], 'the page broke its own policy');
    assert.deepEqual(page.pageErrors, []);
    assert.deepEqual(await tryForbidden(page), { inline: 'refused', fetch: 'TypeError' });
    const refused = (await pageEvents(page)).violations.map((violation) => violation.split(' ')[0]);
    assert.deepEqual(refused.sort(), ['connect-src', 'script-src-elem']);
    // Firefox reports each refusal as an error of the page as well.
    const reported = page.pageErrors
      .map((error) => /\((script-src-elem|connect-src)\)/.exec(error.message)?.[1]);
    assert.deepEqual(reported.sort(), browserName === 'firefox' ? ['connect-src', 'script-src-elem'] : []);
    await page.close();
  });
}

// Chromium shows its accessibility tree; in Firefox, the role that makes a
// polite live region.
test('the status line is a live region that screen readers announce', async () => {
  const page = await openPage(bed.browser.browser, bed.site.url);
  if (browserName === 'firefox') {
    assert.equal(await page.$eval('#status', (status) => status.getAttribute('role')), 'status');
    await page.close();
    return;
  }
  const session = await page.createCDPSession();
  const { root } = await session.send('DOM.getDocument');
  const { nodeId } = await session.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#status' });
  const { nodes } = await session.send('Accessibility.getPartialAXTree', { nodeId, fetchRelatives: false });
  const properties = Object.fromEntries(nodes[0].properties.map(({ name, value }) => [name, value.value]));
  assert.equal(nodes[0].role.value, 'status');
  assert.equal(properties.live, 'polite');
  await session.detach();
  await page.close();
});
