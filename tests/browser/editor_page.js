'use strict';
// Shared steps of the editor's browser tests: one Chromium per test file, and for each test a program of
// its own in the test shell with a fresh browser context showing the editor.
const assert = require('node:assert/strict');
const { launchChromium, PATIENCE_MS } = require('./chromium.js');
const { EditorShell } = require('./editor_shell.js');

let launched = null;

function browser() {
  if (!launched) launched = launchChromium();
  return launched;
}

async function closeBrowser() {
  if (launched) await (await launched).close();
  launched = null;
}

// Runs `body({ shell, context, page })` against a new program whose data folder holds `files`.
//   frozen: the page's timers run only when the test moves its clock (page.clock.runFor);
//   hold: command names whose calls wait from the first page load on, until __kvRelease(name);
//   settle: wait for the first status poll to end before `body` runs (the default);
//   userAgent: the browser's user agent, from which the page tells the system it runs on; by default
//     Chromium's own, or a Windows one for the Windows build, as the page there runs in a Windows browser.
// A test fails when the page throws, or breaks its content policy.
async function withEditor({ files = {}, frozen = false, hold = [], settle = true, viewport, userAgent } = {}, body) {
  const shell = await EditorShell.start({ files });
  const viewSize = viewport || { width: 960, height: 640 };
  const agent = userAgent || (shell.windows ? PLATFORMS.windows.userAgent : null);
  const context = await (await browser()).newContext({ viewport: viewSize, ...(agent ? { userAgent: agent } : {}) });
  context.setDefaultTimeout(PATIENCE_MS);
  const problems = [];
  try {
    if (frozen) {
      await context.clock.install();
      await context.clock.pauseAt(Date.now() + 1000);
    }
    await context.addInitScript({ content: shell.bridgeScript() });
    // Only the editor's pages have the bridge; a phone page opened in the same context has none.
    for (const name of hold) await context.addInitScript({ content: `self.__kvHold?.(${JSON.stringify(name)});` });
    const page = await context.newPage();
    page.on('pageerror', (error) => problems.push('page error: ' + error.message));
    page.on('console', (message) => {
      if (/Content Security Policy/i.test(message.text())) problems.push('policy: ' + message.text());
    });
    await goto(page, shell.url());
    if (settle) await untilCall(page, 'status');
    await body({ shell, context, page });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
    await shell.stop();
  }
}

// page.goto, whose time-out names the requests of the page that had not ended.
async function goto(page, url) {
  const open = new Set();
  const track = (request) => open.add(request);
  const done = (request) => open.delete(request);
  page.on('request', track).on('requestfinished', done).on('requestfailed', done);
  try {
    return await page.goto(url);
  } catch (error) {
    if (error.name !== 'TimeoutError') throw error;
    const urls = [...open].map((request) => request.url());
    throw new Error(`${error.message}\nrequests without an answer: ${urls.join(', ') || 'none'}`, { cause: error });
  } finally {
    page.off('request', track).off('requestfinished', done).off('requestfailed', done);
  }
}

// Waits until the page has `count` ended calls of `name`; gives them all.
async function untilCall(page, name, count = 1) {
  await waitInPage(page, ([wanted, atLeast]) =>
    __kvCalls.filter((call) => call.name === wanted && call.ended !== null).length >= atLeast,
  [name, count], `${count} ended call(s) of ${name}`);
  return calls(page, name);
}

function calls(page, name) {
  return page.evaluate((wanted) => __kvCalls.filter((call) => call.name === wanted), name);
}

// The deck of the page's last save, read back from its arguments.
async function lastSaved(page) {
  const saves = await calls(page, 'publish');
  assert.ok(saves.length > 0, 'nothing was saved');
  return JSON.parse(saves[saves.length - 1].args.deck);
}

// Waits until `predicate(argument)` holds in the page.
function until(page, predicate, argument) {
  return waitInPage(page, predicate, argument, String(predicate));
}

// page.waitForFunction, whose time-out names what was waited for, and the page's calls that had not ended.
async function waitInPage(page, predicate, argument, what) {
  try {
    return await page.waitForFunction(predicate, argument, { polling: 20, timeout: PATIENCE_MS });
  } catch (error) {
    if (error.name !== 'TimeoutError') throw error;
    const open = await page.evaluate(() => (self.__kvCalls || []).filter((call) => call.ended === null)
      .map((call) => `${call.name} (made at ${Math.round(call.started)} ms)`)).catch(() => ['(the page did not say)']);
    const waiting = open.length > 0 ? `; calls without an answer: ${open.join(', ')}` : '';
    throw new Error(`waited ${PATIENCE_MS / 1000} s in the page for ${what}${waiting}`, { cause: error });
  }
}

const STAR = Object.freeze({ kind: 'emoji', value: '\u2B50' });

// A stored button: the id is made from `number`, so that tests can tell buttons apart by id.
function stored(number, name, { kind = 'none', value = '', icon = STAR, color = '#201f1d' } = {}) {
  return { id: number.toString(16).padStart(16, '0'), name, color, icon, action: { kind, value } };
}

// A deck file's text: `pages` is a list of pages, each an object from place index to stored button.
function deckText(grid, pages) {
  return JSON.stringify({
    grid,
    pages: pages.map((places) => Array.from({ length: 15 }, (_, index) => places[index] || null)),
  });
}

// Closes the pairing dialog that a first run opens, so that the window below can be used.
async function closePairing(page) {
  await until(page, () => document.getElementById('pair').open);
  await page.locator('#close-pair').click();
}

// The user agents of the two systems and the texts that differ between them.
const PLATFORMS = {
  windows: {
    userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) '
      + 'Chrome/120.0.0.0 Safari/537.36 Edg/120.0.0.0',
    autostart: ' Start with Windows',
    pathExample: 'C:\\…',
    firewall: /in Windows Firewall\.$/,
    hints: {
      'pc-keys': 'Goes to the window that is active on the computer. '
        + 'Programs running as administrator do not receive it.',
      'pc-text': 'Typed into the window that is active on the computer. Do not put passwords here.',
    },
  },
  linux: {
    userAgent: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15',
    autostart: ' Start at login',
    pathExample: '/home/…',
    firewall: /allow Kelvor through the firewall\.$/,
    hints: {
      'pc-keys': 'Goes to the window that is active on the computer. '
        + 'It reaches X11 programs; on a Wayland session, windows of native Wayland programs do not receive it.',
      'pc-text': 'Typed into the window that is active on the computer. '
        + 'It reaches X11 programs; on a Wayland session, windows of native Wayland programs do not receive it. '
        + 'Do not put passwords here.',
    },
  },
};

// The texts of the system that the page believes it runs on.
async function platformOf(page) {
  const onWindows = /Windows/.test(await page.evaluate(() => navigator.userAgent));
  return PLATFORMS[onWindows ? 'windows' : 'linux'];
}

function text(page, selector) {
  return page.locator(selector).textContent();
}

// The accessible names of the keys of the shown page, in place order.
function keyLabels(page) {
  return page.locator('#grid > button').evaluateAll((keys) => keys.map((key) => key.getAttribute('aria-label')));
}

module.exports = {
  closeBrowser, withEditor, untilCall, calls, lastSaved, until, stored, deckText, closePairing, text, keyLabels,
  PLATFORMS, platformOf,
};
