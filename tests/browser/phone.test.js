'use strict';
// The phone page in Chromium against the real phone server, under the policy that the server sends.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launchChromium, PORTRAIT, LANDSCAPE, PATIENCE_MS } = require('./chromium.js');
const { PhoneServer } = require('./phone_server.js');

const KEY = '3f'.repeat(16) + '0123456789abcdef'.repeat(2);
const OTHER_KEY = 'c4'.repeat(32);
const POLICY = "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'";
const PNG =
  'data:image/png;base64,' + fs.readFileSync(path.join(__dirname, '../../web/phone/icon.png')).toString('base64');
const PANEL = 'rgb(32, 31, 29)';
const PAGE_FILES = ['/', '/phone.css', '/sign.js', '/phone.js', '/icon.png'];

const NO_KEY = 'Open Kelvor on the computer and scan its code.';
const NOT_PAIRED = 'This phone is not paired. Scan the code on the computer.';
const NOT_PAIRED_ANY_MORE = 'This phone is not paired any more. Scan the code again.';
const UNREACHABLE = 'Cannot reach the computer. Is Kelvor running, on the same Wi-Fi?';
const PRESS_UNREACHABLE = 'Cannot reach the computer.';
const NO_SUCH_BUTTON = 'That button no longer exists.';
const BAD_LINK = 'The web address of this button is not valid. Change it on the computer.';
const NO_PAGE = 'The page of this button no longer exists. Change it on the computer.';
const NO_BUTTONS = 'No buttons yet. Open Kelvor on the computer to see why.';

// A button of the view; `extra` adds or replaces members (open, goto, icon, color).
function button(id, name, extra = {}) {
  return { id, name, color: '#2f6140', icon: { kind: 'emoji', value: '⭐' }, ...extra };
}

// A view whose pages are filled up with empty slots to cols x rows.
function view(pages, cols = 3, rows = 2) {
  const count = cols * rows;
  return { cols, rows, pages: pages.map((slots) => [...slots, ...new Array(count - slots.length).fill(null)]) };
}

// Three pages, each with a tile named after its page.
const THREE_PAGES = view([
  [button('a0000000000000a1', 'One'), button('a0000000000000a2', 'To three', { goto: 2 })],
  [button('b0000000000000b1', 'Two'), button('b0000000000000b2', 'Far', { goto: 99 })],
  [button('c0000000000000c1', 'Three')],
]);

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// Polls `probe` from here, not in the page, so that it works whatever the page's clock does.
async function waitUntil(probe, what, timeout = PATIENCE_MS) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    last = await probe();
    if (last) return last;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  assert.fail(`timed out waiting for ${what}`);
}

async function status(page) {
  return page
    .locator('#state')
    .evaluate((element) => ({ text: element.textContent, bad: element.className === 'bad' }));
}

async function expectStatus(page, text, bad) {
  let seen;
  try {
    await waitUntil(async () => (seen = await status(page)).text === text, `status "${text}"`);
  } catch {
    assert.fail(`status is "${seen?.text}", expected "${text}"`);
  }
  assert.equal(seen.bad, bad, `"${text}" shown ${seen.bad ? 'as' : 'not as'} bad`);
}

// How many states the status line has shown so far: a mark for expectStatusShown.
async function statusMark(page) {
  return page.evaluate(() => window.kelvorTestStatuses.length);
}

// Waits until the status line has shown `text` since `mark`, however briefly: a failed press's message
// stays for a few seconds only, which on a busy machine can pass between two looks of the test.
async function expectStatusShown(page, text, bad, mark) {
  const shown = await waitUntil(
    () =>
      page.evaluate(
        ({ text, mark }) => window.kelvorTestStatuses.slice(mark).find((state) => state.text === text),
        { text, mark },
      ),
    `status "${text}"`,
  );
  assert.equal(shown.bad, bad, `"${text}" shown ${shown.bad ? 'as' : 'not as'} bad`);
}

function tileNames(page) {
  return page.locator('#grid > .key:not(.empty) span').allTextContents();
}

async function expectTiles(page, names) {
  await waitUntil(async () => JSON.stringify(await tileNames(page)) === JSON.stringify(names), `tiles ${names}`);
}

// The page's requests to the computer other than its own files, as method and target ("GET /deck?have=1"),
// and their answers' status codes, in order.
function recordTraffic(page) {
  const traffic = { requests: [], statuses: [] };
  const target = (request) => {
    const url = new URL(request.url());
    if (url.hostname !== '127.0.0.1' || PAGE_FILES.includes(url.pathname)) return null;
    return request.method() + ' ' + url.pathname + url.search;
  };
  page.on('request', (request) => {
    if (target(request)) traffic.requests.push(target(request));
  });
  page.on('response', (response) => {
    if (target(response.request())) traffic.statuses.push(response.status());
  });
  traffic.clear = () => {
    traffic.requests.length = 0;
    traffic.statuses.length = 0;
  };
  return traffic;
}

// One test: a server with the key and view, a phone-sized browser context watched for policy violations
// and script errors, both ended afterwards.
function phoneTest(name, { key = KEY, view: shown = null, shape = PORTRAIT, clock = false } = {}, body) {
  test(name, async () => {
    const server = await PhoneServer.start({ key });
    if (shown) await server.publish(shown);
    const context = await browser.newContext(shape);
    context.setDefaultTimeout(PATIENCE_MS);
    const problems = [];
    context.on('console', (message) => {
      if (/Content Security Policy/i.test(message.text())) problems.push(message.text());
    });
    context.on('weberror', (error) => problems.push(String(error.error())));
    // A paused clock fires no timer until a test moves it, so polls happen only where a test wants them.
    // Every state of the status line, kept in the page as it changes (see expectStatusShown).
    await context.addInitScript(() => {
      window.kelvorTestStatuses = [];
      document.addEventListener('DOMContentLoaded', () => {
        const element = document.getElementById('state');
        // A link tile's page, opened in this context too, has no status line.
        if (!element) return;
        const note = () =>
          window.kelvorTestStatuses.push({ text: element.textContent, bad: element.className === 'bad' });
        note();
        const changes = { attributes: true, childList: true, characterData: true, subtree: true };
        new MutationObserver(note).observe(element, changes);
      });
    });
    if (clock) await context.clock.install();
    if (clock) await context.clock.pauseAt(Date.now() + 1000);
    const open = async (fragment = key) => {
      const page = await context.newPage();
      page.traffic = recordTraffic(page);
      const response = await page.goto(server.url(fragment));
      assert.equal(response.headers()['content-security-policy'], POLICY);
      return page;
    };
    try {
      await body({ server, context, open, problems });
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
      await server.stop();
    }
  });
}

// Touches through the browser's input layer, as a finger would, from x to x + distance in `steps` moves.
async function swipe(context, page, distance, { from = 150, steps = 2 } = {}) {
  const cdp = await context.newCDPSession(page);
  const y = 300;
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: from, y }] });
  for (let step = 1; step <= steps; step++) {
    const x = from + (distance * step) / steps;
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y }] });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

// The number on the page button of the page shown, or what the page shows instead.
// Headless pages are always visible, so the page is told otherwise the way a browser would.
function setVisibility(page, state) {
  return page.evaluate((value) => {
    Object.defineProperty(document, 'visibilityState', { value, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, state);
}

function shownPage(page) {
  return page.evaluate(() => {
    const current = document.querySelector('#pages [aria-current="page"]');
    return current ? current.textContent : `none at ${location.href}: ${document.body?.innerHTML}`;
  });
}

describe('the policy watch', { concurrency: 3 }, () => {
  phoneTest('catches an inline script that the policy blocks', {}, async ({ open, problems }) => {
    const page = await open();
    await page.evaluate(() => {
      const script = document.createElement('script');
      script.textContent = 'document.title = "ran"';
      document.body.append(script);
    });
    await waitUntil(() => problems.length > 0, 'a reported violation');
    assert.equal(await page.title(), 'Kelvor');
    problems.length = 0;
  });
});

describe('the pairing key', { concurrency: 3 }, () => {
  phoneTest(
    'a key in the fragment is stored and used by later visits without one',
    { view: THREE_PAGES },
    async ({ context, open }) => {
      const first = await open(KEY);
      const requests = [];
      context.on('request', (request) => requests.push(request));
      await expectStatus(first, 'Connected', false);
      assert.equal(await first.evaluate(() => localStorage.getItem('kelvor-key')), KEY);
      // A visit without the key, and one whose fragment is the key in capitals, which is no key.
      for (const fragment of ['', KEY.toUpperCase()]) {
        const later = await open(fragment);
        await expectStatus(later, 'Connected', false);
        await expectTiles(later, ['One', 'To three']);
      }
      // The key itself never travels; only signatures made with it do.
      for (const request of requests) {
        assert.ok(!request.url().toLowerCase().includes(KEY), request.url());
        assert.ok(
          !JSON.stringify(await request.allHeaders())
            .toLowerCase()
            .includes(KEY),
          request.url(),
        );
      }
    },
  );

  for (const [label, fragment] of [
    ['no fragment', ''],
    ['the key in capitals', KEY.toUpperCase()],
    ['63 digits', KEY.slice(1)],
    ['65 digits', KEY + '0'],
    ['a key with a letter past f', 'g' + KEY.slice(1)],
  ]) {
    phoneTest(
      `without a key (${label}) the page asks for the code and sends nothing`,
      { view: THREE_PAGES, clock: true },
      async ({ context, open }) => {
        // Every fetch the page starts is counted in the page itself, so none can slip past the count.
        await context.addInitScript(() => {
          const realFetch = window.fetch;
          window.fetched = [];
          window.fetch = (...args) => {
            window.fetched.push(String(args[0]));
            return realFetch(...args);
          };
        });
        const page = await open(fragment);
        await expectStatus(page, NO_KEY, true);
        await context.clock.runFor(4000);
        assert.deepEqual(await page.evaluate(() => window.fetched), []);
        assert.deepEqual(page.traffic.requests, []);
        assert.equal(await page.locator('#grid > *').count(), 0);
      },
    );
  }

  phoneTest(
    'where storage is refused, a key in the fragment is still enough',
    { view: THREE_PAGES },
    async ({ context, open }) => {
      // As in private browsing: every use of local storage throws.
      await context.addInitScript(() => {
        Object.defineProperty(window, 'localStorage', {
          get() {
            throw new DOMException('The user denied storage.', 'SecurityError');
          },
        });
      });
      const paired = await open(KEY);
      await expectStatus(paired, 'Connected', false);
      await expectTiles(paired, ['One', 'To three']);
      const unpaired = await open('');
      await expectStatus(unpaired, NO_KEY, true);
    },
  );

  phoneTest(
    'a new key in the fragment is stored and asks for the whole view again',
    { view: THREE_PAGES, clock: true },
    async ({ context, server, open }) => {
      const page = await open(KEY);
      await expectTiles(page, ['One', 'To three']);
      // The computer made a new code: polls are refused, the view shown stays.
      await server.setKey(OTHER_KEY);
      await context.clock.runFor(1500);
      await expectStatus(page, NOT_PAIRED, true);
      await expectTiles(page, ['One', 'To three']);
      page.traffic.clear();
      await page.evaluate((key) => (location.hash = key), OTHER_KEY);
      await expectStatus(page, 'Connected', false);
      assert.deepEqual(page.traffic.requests, ['GET /deck?have=-1']);
      assert.equal(await page.evaluate(() => localStorage.getItem('kelvor-key')), OTHER_KEY);
    },
  );
});

describe('polling the view', { concurrency: 3 }, () => {
  phoneTest(
    'says Connecting… until the computer answers, then Connected',
    { view: THREE_PAGES },
    async ({ context, server }) => {
      let release;
      const held = new Promise((resolve) => (release = resolve));
      await context.route('**/hello', async (route) => {
        await held;
        await route.continue();
      });
      const page = await context.newPage();
      await page.goto(server.url(KEY));
      assert.deepEqual(await status(page), { text: 'Connecting…', bad: false });
      assert.equal(await page.locator('#grid > *').count(), 0);
      release();
      await expectStatus(page, 'Connected', false);
      await expectTiles(page, ['One', 'To three']);
    },
  );

  phoneTest(
    'before the first view it says that there are no buttons yet, asking with -1',
    { clock: true },
    async ({ context, server, open }) => {
      const page = await open();
      const { requests, statuses } = page.traffic;
      await expectStatus(page, NO_BUTTONS, false);
      const mark = await statusMark(page);
      await context.clock.runFor(1500);
      await waitUntil(() => statuses.length === 3, 'a second poll');
      // A poll ends with the status line set; until then the page would let the timer's next tick pass.
      await expectStatusShown(page, NO_BUTTONS, false, mark);
      // The computer publishes "null" again: still nothing to show.
      await server.publish('null');
      await context.clock.runFor(1500);
      await waitUntil(() => statuses.length === 4, 'a third poll');
      assert.deepEqual(requests, ['GET /hello', 'GET /deck?have=-1', 'GET /deck?have=-1', 'GET /deck?have=-1']);
      await expectStatus(page, NO_BUTTONS, false);
      await server.publish(THREE_PAGES);
      await context.clock.runFor(1500);
      await expectTiles(page, ['One', 'To three']);
      await expectStatus(page, 'Connected', false);
      await context.clock.runFor(1500);
      await waitUntil(() => statuses.length === 6, 'a poll naming the revision shown');
      assert.equal(requests[5], 'GET /deck?have=2');
    },
  );

  phoneTest(
    'an answer that only repeats the revision keeps the tiles as drawn',
    { view: THREE_PAGES, clock: true },
    async ({ context, open }) => {
      const page = await open();
      await expectTiles(page, ['One', 'To three']);
      await page.evaluate(() => (document.querySelector('#grid > .key').dataset.mark = 'first drawing'));
      const answered = page.waitForResponse((response) => response.url().endsWith('/deck?have=1'));
      await context.clock.runFor(1500);
      assert.equal(await (await answered).text(), '{"rev":1}');
      await expectStatus(page, 'Connected', false);
      assert.equal(await page.evaluate(() => document.querySelector('#grid > .key').dataset.mark), 'first drawing');
    },
  );

  phoneTest(
    'a hidden page asks nothing; shown again, it asks at once with a signed poll',
    { view: THREE_PAGES, clock: true },
    async ({ context, open }) => {
      const page = await open();
      await expectStatus(page, 'Connected', false);
      page.traffic.clear();
      await setVisibility(page, 'hidden');
      await context.clock.runFor(4500);
      assert.deepEqual(page.traffic.requests, []);
      const mark = await statusMark(page);
      await setVisibility(page, 'visible');
      await waitUntil(() => page.traffic.statuses.length === 1, 'a poll');
      assert.deepEqual(page.traffic.requests, ['GET /deck?have=1']);
      // A poll ends with the status line set; until then the page would let the timer's next tick pass.
      await expectStatusShown(page, 'Connected', false, mark);
      await context.clock.runFor(1500);
      await waitUntil(() => page.traffic.statuses.length === 2, 'the timer to poll again');
      assert.deepEqual(page.traffic.requests.slice(1), ['GET /deck?have=1']);
    },
  );

  phoneTest(
    'shown again after the computer restarted, its refused poll greets the new run and asks again',
    { view: THREE_PAGES, clock: true },
    async ({ server, open }) => {
      const page = await open();
      await expectStatus(page, 'Connected', false);
      await setVisibility(page, 'hidden');
      await server.restart({ samePort: true });
      page.traffic.clear();
      await setVisibility(page, 'visible');
      await waitUntil(() => page.traffic.statuses.length === 3, 'a refused poll, a greeting and a poll');
      assert.deepEqual(page.traffic.requests, ['GET /deck?have=1', 'GET /hello', 'GET /deck?have=-1']);
      assert.deepEqual(page.traffic.statuses, [401, 200, 200]);
      await expectStatus(page, 'Connected', false);
      await expectTiles(page, ['One', 'To three']);
    },
  );

  phoneTest(
    'a computer that goes away is reported, and found again when it comes back',
    { view: THREE_PAGES, clock: true },
    async ({ context, server, open }) => {
      const page = await open();
      await expectStatus(page, 'Connected', false);
      await server.stop();
      await context.clock.runFor(1500);
      await expectStatus(page, UNREACHABLE, true);
      await expectTiles(page, ['One', 'To three']);
      // The next run listens on the same port with a new session; the page greets it anew and, since the
      // new run counts its revisions afresh, asks for the whole view.
      await server.restart({ samePort: true });
      page.traffic.clear();
      await context.clock.runFor(1500);
      await expectStatus(page, 'Connected', false);
      assert.deepEqual(page.traffic.requests, ['GET /hello', 'GET /deck?have=-1']);
      // A press while the computer is away says so.
      await server.stop();
      await page.getByText('One', { exact: true }).tap();
      await expectStatus(page, PRESS_UNREACHABLE, true);
      assert.deepEqual(server.presses, []);
    },
  );

  phoneTest(
    'a new run of the computer whose view has the revision shown is drawn within one poll',
    { view: THREE_PAGES, clock: true },
    async ({ context, server, open }) => {
      const page = await open();
      await expectTiles(page, ['One', 'To three']);
      const { requests, statuses } = page.traffic;
      // Each way the page can meet the new run: a poll refused for the old session, and a poll that finds
      // the computer gone (which drops the clock, so the next one starts with a hello).
      const NEW_RUN = view([[button('d0000000000000d1', 'New run')]]);
      const AGAIN = view([[button('e0000000000000e1', 'Again')]]);
      page.traffic.clear();
      await server.restart({ samePort: true, view: NEW_RUN });
      await context.clock.runFor(1500);
      await waitUntil(() => statuses.length === 3, 'the poll on the new run');
      assert.deepEqual(requests, ['GET /deck?have=1', 'GET /hello', 'GET /deck?have=-1']);
      assert.deepEqual(statuses, [401, 200, 200]);
      await expectTiles(page, ['New run']);
      await expectStatus(page, 'Connected', false);
      await server.stop();
      await context.clock.runFor(1500);
      await expectStatus(page, UNREACHABLE, true);
      await server.restart({ samePort: true, view: AGAIN });
      page.traffic.clear();
      await context.clock.runFor(1500);
      await expectTiles(page, ['Again']);
      assert.deepEqual(requests, ['GET /hello', 'GET /deck?have=-1']);
      // From then on the page asks the new run with the revision that it shows.
      await context.clock.runFor(1500);
      await waitUntil(() => statuses.length === 3, 'the next poll');
      assert.equal(requests[2], 'GET /deck?have=1');
      await expectStatus(page, 'Connected', false);
    },
  );
  // The run after it could not save the deck: its window keeps the file and publishes nothing, so it has
  // no action for any tile of the run before.
  phoneTest(
    'a new run of the computer that has published nothing takes the tiles away until it publishes',
    { view: THREE_PAGES, clock: true },
    async ({ context, server, open }) => {
      const page = await open();
      await expectTiles(page, ['One', 'To three']);
      await page.getByRole('button', { name: 'Page 2' }).tap();
      await expectTiles(page, ['Two', 'Far']);
      const { requests, statuses } = page.traffic;
      page.traffic.clear();
      await server.restart({ samePort: true, view: null });
      await context.clock.runFor(1500);
      await waitUntil(() => statuses.length === 3, 'the poll on the new run');
      assert.deepEqual(requests, ['GET /deck?have=1', 'GET /hello', 'GET /deck?have=-1']);
      await expectStatus(page, NO_BUTTONS, false);
      assert.equal(await page.locator('#grid > *').count(), 0);
      assert.equal(await page.locator('#pages').isVisible(), false);
      assert.equal(await page.locator('#pages > *').count(), 0);
      // It keeps asking for the whole view, and shows the run's first publish.
      await context.clock.runFor(1500);
      await waitUntil(() => statuses.length === 4, 'the next poll');
      assert.equal(requests[3], 'GET /deck?have=-1');
      await expectStatus(page, NO_BUTTONS, false);
      await server.publish(view([[button('d0000000000000d1', 'Published')]]));
      await context.clock.runFor(1500);
      await expectTiles(page, ['Published']);
      await expectStatus(page, 'Connected', false);
      assert.deepEqual(server.presses, []);
    },
  );
});

describe('tiles', { concurrency: 3 }, () => {
  const slots = [
    button('0000000000000001', 'Copy', { color: '#2F6140' }),
    button('0000000000000002', 'Logo', { color: '#7a2f2f', icon: { kind: 'image', value: PNG } }),
    button('0000000000000003', 'Jpeg', { icon: { kind: 'image', value: 'data:image/jpeg;base64,/9j/4AAQ' } }),
    button('0000000000000004', 'No icon', { icon: null }),
    button('0000000000000005', 'Auto', { icon: { kind: 'auto', value: '🌐', of: '' } }),
    button('0000000000000006', '<img src=x onerror="document.title=1">', { color: 'red' }),
    button('0000000000000007', 'Docs', { open: 'https://kelvor.test/docs', color: '#2f6140ff' }),
    button('0000000000000008', 'Shouting', { open: 'HTTP://KELVOR.TEST/', color: '#2f614' }),
    button('0000000000000009', 'Ftp', { open: 'ftp://kelvor.test/', color: '2f6140' }),
    button('000000000000000a', 'Script', { open: 'javascript:document.title=1', color: '#gggggg' }),
    null,
    button('000000000000000b', 'Bare host', { open: 'kelvor.test' }),
  ];
  const cases = [
    // name, element, background, emoji text, has picture
    ['Copy', 'BUTTON', 'rgb(47, 97, 64)', '⭐', false],
    ['Logo', 'BUTTON', 'rgb(122, 47, 47)', null, true],
    ['Jpeg', 'BUTTON', 'rgb(47, 97, 64)', '', false],
    ['No icon', 'BUTTON', 'rgb(47, 97, 64)', '', false],
    ['Auto', 'BUTTON', 'rgb(47, 97, 64)', '', false],
    ['<img src=x onerror="document.title=1">', 'BUTTON', PANEL, '⭐', false],
    ['Docs', 'A', PANEL, '⭐', false],
    ['Shouting', 'A', PANEL, '⭐', false],
    ['Ftp', 'BUTTON', PANEL, '⭐', false],
    ['Script', 'BUTTON', PANEL, '⭐', false],
    [null, 'DIV', 'rgba(0, 0, 0, 0)', null, false],
    ['Bare host', 'BUTTON', 'rgb(47, 97, 64)', '⭐', false],
  ];

  phoneTest(
    'show the colour, emoji, picture and name given, as text',
    { view: view([slots], 4, 3), shape: LANDSCAPE },
    async ({ open }) => {
      const page = await open();
      await expectStatus(page, 'Connected', false);
      await page.locator('#grid img').evaluate((image) => image.decode());
      const drawn = await page.locator('#grid > *').evaluateAll((tiles) =>
        tiles.map((tile) => ({
          name: tile.querySelector('span')?.textContent ?? null,
          element: tile.tagName,
          classes: tile.className,
          background: getComputedStyle(tile).backgroundColor,
          emoji: tile.querySelector('b')?.textContent ?? null,
          picture: tile.querySelector('img')
            ? { alt: tile.querySelector('img').alt, width: tile.querySelector('img').naturalWidth }
            : null,
          children: tile.children.length,
        })),
      );
      assert.equal(drawn.length, cases.length);
      cases.forEach(([name, element, background, emoji, picture], index) => {
        const tile = drawn[index];
        const label = `tile ${index} (${name})`;
        assert.equal(tile.name, name, label);
        assert.equal(tile.element, element, label);
        assert.equal(tile.classes, name === null ? 'key empty' : 'key', label);
        assert.equal(tile.background, background, label);
        assert.equal(tile.emoji, emoji, label);
        assert.equal(tile.children, name === null ? 0 : 2, label);
        if (picture) assert.deepEqual(tile.picture, { alt: '', width: 256 }, label);
        else assert.equal(tile.picture, null, label);
      });
      assert.equal(await page.title(), 'Kelvor');
      const links = await page
        .locator('#grid > a')
        .evaluateAll((anchors) => anchors.map((a) => [a.href, a.target, a.rel]));
      assert.deepEqual(links, [
        ['https://kelvor.test/docs', '_blank', 'noopener noreferrer'],
        ['http://kelvor.test/', '_blank', 'noopener noreferrer'],
      ]);
      assert.deepEqual(
        await page
          .locator('#grid > button')
          .evaluateAll((buttons) => buttons.map((b) => b.type).filter((t) => t !== 'button')),
        [],
      );
    },
  );

  phoneTest(
    'a link tile opens its address in a new page and presses nothing',
    { view: view([[button('0000000000000007', 'Docs', { open: 'https://kelvor.test/docs?x=1' })]]) },
    async ({ context, server, open }) => {
      // The address is answered here; nothing leaves the machine.
      await context.route('https://kelvor.test/**', (route) =>
        route.fulfill({ contentType: 'text/html', body: '<title>Docs</title>' }),
      );
      const page = await open();
      await expectStatus(page, 'Connected', false);
      const opened = context.waitForEvent('page');
      await page.locator('#grid > a').tap();
      const docs = await opened;
      await docs.waitForLoadState();
      assert.equal(docs.url(), 'https://kelvor.test/docs?x=1');
      assert.equal(await docs.evaluate(() => window.opener), null);
      assert.equal(page.url(), server.url(KEY));
      assert.deepEqual(server.presses, []);
    },
  );
});

describe('pages', { concurrency: 3 }, () => {
  phoneTest('page buttons show each page and mark the one shown', { view: THREE_PAGES }, async ({ server, open }) => {
    const page = await open();
    await expectTiles(page, ['One', 'To three']);
    const nav = page.locator('#pages');
    assert.ok(await nav.isVisible());
    assert.deepEqual(await nav.locator('button').allTextContents(), ['1', '2', '3']);
    assert.deepEqual(
      await nav.locator('button').evaluateAll((buttons) => buttons.map((b) => b.getAttribute('aria-label'))),
      ['Page 1', 'Page 2', 'Page 3'],
    );
    assert.equal(await shownPage(page), '1');
    await page.getByRole('button', { name: 'Page 3' }).tap();
    await expectTiles(page, ['Three']);
    assert.equal(await shownPage(page), '3');
    assert.equal(await nav.locator('[aria-current]').count(), 1);
    // A new view with fewer pages than the page shown shows its last page.
    await server.publish(view([[button('d0000000000000d1', 'Only one')], [button('d0000000000000d2', 'Last')]]));
    await expectTiles(page, ['Last']);
    assert.equal(await shownPage(page), '2');
    // One page: no page buttons at all.
    await server.publish(view([[button('e0000000000000e1', 'Alone')]]));
    await expectTiles(page, ['Alone']);
    assert.equal(await nav.isVisible(), false);
    assert.deepEqual(server.presses, []);
  });

  phoneTest(
    'a goto tile turns to its page, or says that its page is gone; other gotos are pressed',
    {
      view: view([
        [
          button('a0000000000000a2', 'To three', { goto: 2 }),
          button('a0000000000000a3', 'Text', { goto: '1' }),
          button('a0000000000000a4', 'Half', { goto: 1.5 }),
        ],
        [button('b0000000000000b2', 'Far', { goto: 99 })],
        [button('c0000000000000c1', 'Three')],
      ]),
    },
    async ({ server, open }) => {
      const page = await open();
      await expectTiles(page, ['To three', 'Text', 'Half']);
      // A goto that is no whole number is no page: the computer hears of the press, and knows no such button.
      for (const [index, name] of ['Text', 'Half'].entries()) {
        const mark = await statusMark(page);
        await page.getByText(name, { exact: true }).tap();
        await waitUntil(() => server.presses.length === index + 1, `the press of ${name}`);
        await expectStatusShown(page, NO_SUCH_BUTTON, true, mark);
      }
      assert.deepEqual(server.presses, ['a0000000000000a3', 'a0000000000000a4']);
      assert.equal(await shownPage(page), '1');
      await page.getByText('To three').tap();
      await expectTiles(page, ['Three']);
      await page.getByRole('button', { name: 'Page 2' }).tap();
      await expectTiles(page, ['Far']);
      await page.getByText('Far').tap();
      await expectStatus(page, NO_PAGE, true);
      assert.equal(await shownPage(page), '2');
      assert.deepEqual(await tileNames(page), ['Far']);
      assert.equal(server.presses.length, 2);
    },
  );

  phoneTest(
    'a swipe of more than 60 px turns to the next or previous page, if there is one',
    { view: THREE_PAGES },
    async ({ context, open }) => {
      const page = await open();
      await expectTiles(page, ['One', 'To three']);
      const swipes = [
        // distance, page shown after it (1-based); a finger moving left shows the next page
        [-60, '1'],
        [60, '1'],
        [61, '1'],
        [-61, '2'],
        [-61, '3'],
        [-61, '3'],
        [-200, '3'],
        [60, '3'],
        [61, '2'],
        [-60, '2'],
        [150, '1'],
      ];
      for (const [distance, after] of swipes) {
        await swipe(context, page, distance);
        assert.equal(await shownPage(page), after, `swipe of ${distance} px`);
      }
    },
  );

  phoneTest(
    'a quick long swipe to the right on the first page leaves the browser on the page',
    { view: THREE_PAGES },
    async ({ context, open }) => {
      const page = await open();
      await expectTiles(page, ['One', 'To three']);
      const address = page.url();
      // Browsers take such a swipe as "back" unless the page keeps sideways gestures for itself.
      for (let attempt = 0; attempt < 3; attempt++) {
        await swipe(context, page, 300, { from: 20, steps: 5 });
        assert.equal(await shownPage(page), '1', `swipe ${attempt + 1}`);
      }
      assert.equal(page.url(), address);
    },
  );
});

describe('presses', { concurrency: 3 }, () => {
  const PRESSES = view([
    [
      button('f000000000000001', 'Runs'),
      button('f000000000000002', 'Fails'),
      button('f000000000000003', 'Gone'),
      button('f000000000000004', 'Ftp', { open: 'ftp://kelvor.test/' }),
      button('f000000000000005', 'Unknown'),
      button('f000000000000006', 'Refused link', { open: '' }),
    ],
  ]);
  const answer = async (server) => {
    await server.answer('f000000000000001', 200);
    await server.answer('f000000000000002', 409, 'The system blocked the keys');
    await server.answer('f000000000000003', 404);
  };

  phoneTest(
    'a press that ran rings its tile for 350 ms and says nothing',
    { view: PRESSES, clock: true },
    async ({ context, server, open }) => {
      await answer(server);
      const page = await open();
      await expectStatus(page, 'Connected', false);
      const tile = page.locator('#grid > .key').first();
      await tile.tap();
      await waitUntil(async () => (await tile.getAttribute('class')) === 'key done', 'the ring');
      assert.deepEqual(server.presses, ['f000000000000001']);
      await context.clock.runFor(349);
      assert.equal(await tile.getAttribute('class'), 'key done');
      await context.clock.runFor(1);
      assert.equal(await tile.getAttribute('class'), 'key');
      await expectStatus(page, 'Connected', false);
    },
  );

  // A link whose address the computer refused is not pressed: the computer has no action for it.
  for (const [name, message, presses] of [
    ['Fails', 'The system blocked the keys', 1],
    ['Gone', NO_SUCH_BUTTON, 1],
    ['Unknown', NO_SUCH_BUTTON, 1],
    ['Ftp', BAD_LINK, 0],
    ['Refused link', BAD_LINK, 0],
  ]) {
    phoneTest(
      `a press of "${name}" that did not run says "${message}"`,
      { view: PRESSES },
      async ({ server, open }) => {
        await answer(server);
        const page = await open();
        await expectStatus(page, 'Connected', false);
        const mark = await statusMark(page);
        await page.getByText(name, { exact: true }).tap();
        await expectStatusShown(page, message, true, mark);
        if (presses === 1) await waitUntil(() => server.presses.length === 1, `the press of ${name}`);
        assert.equal(server.presses.length, presses);
      },
    );
  }

  phoneTest(
    'a failed press holds its message over the polls for 4000 ms',
    { view: PRESSES, clock: true },
    async ({ context, server, open }) => {
      await answer(server);
      const page = await open();
      await expectStatus(page, 'Connected', false);
      await page.getByText('Fails', { exact: true }).tap();
      await expectStatus(page, 'The system blocked the keys', true);
      // Each poll draws the new view just before it would say "Connected"; the held message must stay.
      for (const [elapsed, name] of [
        [1500, 'First'],
        [3000, 'Second'],
        [3999, 'Third'],
      ]) {
        await server.publish(view([[button('f000000000000009', name)]]));
        await context.clock.runFor(elapsed === 3999 ? 999 : 1500);
        if (elapsed === 3999) break;
        await expectTiles(page, [name]);
        assert.deepEqual(await status(page), { text: 'The system blocked the keys', bad: true }, `after ${elapsed} ms`);
      }
      // The poll at 4500 ms is the first after the hold.
      await context.clock.runFor(501);
      await expectTiles(page, ['Third']);
      await expectStatus(page, 'Connected', false);
    },
  );

  phoneTest(
    'a press refused under a new key retries once, then says the phone is no longer paired',
    { view: PRESSES, clock: true },
    async ({ server, open }) => {
      await answer(server);
      const page = await open();
      await expectStatus(page, 'Connected', false);
      await server.setKey(OTHER_KEY);
      page.traffic.clear();
      await page.getByText('Runs', { exact: true }).tap();
      await expectStatus(page, NOT_PAIRED_ANY_MORE, true);
      assert.deepEqual(page.traffic.requests, ['POST /press', 'GET /hello', 'POST /press']);
      assert.deepEqual(page.traffic.statuses, [401, 200, 401]);
      assert.deepEqual(server.presses, []);
    },
  );

  phoneTest(
    'after the computer restarts, a refused request is signed afresh once and accepted',
    { view: PRESSES, clock: true },
    async ({ context, server, open }) => {
      await answer(server);
      const page = await open();
      await expectStatus(page, 'Connected', false);
      page.traffic.clear();
      const { requests, statuses } = page.traffic;
      await server.restart({ samePort: true });
      await page.getByText('Runs', { exact: true }).tap();
      await waitUntil(() => server.presses.length === 1, 'the press on the new run');
      assert.deepEqual(server.presses, ['f000000000000001']);
      await waitUntil(() => statuses.length === 3, 'three answers');
      assert.deepEqual(requests, ['POST /press', 'GET /hello', 'POST /press']);
      assert.deepEqual(statuses, [401, 200, 200]);
      // The poll goes through with the new clock at once, and asks the new run for its whole view.
      await context.clock.runFor(1500);
      await waitUntil(() => statuses.length === 4, 'the next poll');
      assert.deepEqual(requests.slice(3), ['GET /deck?have=-1']);
      assert.equal(statuses[3], 200);
      await expectStatus(page, 'Connected', false);
    },
  );
});

describe('layout', { concurrency: 3 }, () => {
  const GRID = view([['1', '2', '3', '4', '5', '6'].map((n) => button('000000000000000' + n, n))]);
  const WIDE = view([Array.from({ length: 15 }, (_, i) => button(String(i).padStart(16, '0'), String(i + 1)))], 5, 3);
  for (const [label, shape, shown, columns, rows] of [
    ['held upright, 3 x 2 turns to 2 columns and 3 rows', PORTRAIT, GRID, 2, 3],
    ['on its side, 3 x 2 stays 3 columns and 2 rows', LANDSCAPE, GRID, 3, 2],
    ['held upright, 5 x 3 turns to 3 columns and 5 rows', PORTRAIT, WIDE, 3, 5],
  ]) {
    phoneTest(`a phone ${label}, tiles in order row by row`, { view: shown, shape }, async ({ open }) => {
      const page = await open();
      await expectStatus(page, 'Connected', false);
      const boxes = await page
        .locator('#grid > .key')
        .evaluateAll((tiles) => tiles.map((tile) => tile.getBoundingClientRect().toJSON()));
      const xs = [...new Set(boxes.map((box) => Math.round(box.x)))].sort((a, b) => a - b);
      const ys = [...new Set(boxes.map((box) => Math.round(box.y)))].sort((a, b) => a - b);
      assert.equal(xs.length, columns);
      assert.equal(ys.length, rows);
      boxes.forEach((box, index) => {
        assert.equal(Math.round(box.x), xs[index % columns], `column of tile ${index + 1}`);
        assert.equal(Math.round(box.y), ys[Math.floor(index / columns)], `row of tile ${index + 1}`);
      });
      // Everything fits the screen: nothing scrolls, no tile is cut off.
      const { width, height } = shape.viewport;
      for (const box of boxes)
        assert.ok(box.x >= 12 && box.right <= width - 12 && box.bottom <= height - 10, JSON.stringify(box));
      assert.ok(await page.evaluate(() => document.scrollingElement.scrollHeight <= innerHeight));
    });
  }

  phoneTest('page buttons are at least 44 px square', { view: THREE_PAGES }, async ({ open }) => {
    const page = await open();
    await expectTiles(page, ['One', 'To three']);
    const boxes = await page
      .locator('#pages button')
      .evaluateAll((buttons) => buttons.map((b) => b.getBoundingClientRect().toJSON()));
    assert.equal(boxes.length, 3);
    for (const box of boxes) assert.ok(box.width >= 44 && box.height >= 44, JSON.stringify(box));
  });
});
