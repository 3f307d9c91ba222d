'use strict';
// The pairing dialog and the status poll against the real program: the QR code read back with zbarimg and
// compared with the program's link, the poll's rhythm and failures, a phone link that went down, a busy usual
// port, a phone that pairs from a second page of the same browser and sees an edit arrive, and New code.
// A pairing link needs a private address: scripts/private-network.sh runs these tests in a network
// namespace of their own that has one (KELVOR_PRIVATE_ADDRESS); without it the program has no link.
const { describe, test, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { closeBrowser, withEditor, untilCall, calls, until, closePairing, text } = require('./editor_page.js');

after(closeBrowser);

const PRIVATE_ADDRESS = process.env.KELVOR_PRIVATE_ADDRESS || '';
const NO_LINK = PRIVATE_ADDRESS ? false : 'no private address here (run through scripts/private-network.sh)';
const USUAL_PORT = 52627;
const DARK = '#171717';
const LIGHT = '#f5f1ea';
const NO_BUTTONS = 'No buttons yet. Open Kelvor on the computer to see why.';

// The QR code on the canvas, read back by zbarimg from a screenshot.
async function readCode(page) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'kelvor-qr-')), 'code.png');
  try {
    await page.locator('#qr').screenshot({ path: file });
    const options = { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] };
    const read = execFileSync('zbarimg', ['--quiet', '--raw', file], options);
    return read.trim();
  } finally {
    fs.rmSync(path.dirname(file), { recursive: true, force: true });
  }
}

// The colour of the canvas at (x, y) as "#rrggbb".
function pixel(page, x, y) {
  return page.locator('#qr').evaluate((canvas, [px, py]) => {
    const [r, g, b] = canvas.getContext('2d').getImageData(px, py, 1, 1).data;
    return '#' + [r, g, b].map((value) => value.toString(16).padStart(2, '0')).join('');
  }, [x, y]);
}

function setPrivateAddress(present) {
  const verb = present ? 'add' : 'del';
  execFileSync('ip', ['address', verb, `${PRIVATE_ADDRESS}/24`, 'dev', 'lo']);
  if (present) execFileSync('ip', ['route', 'replace', 'default', 'dev', 'lo', 'src', PRIVATE_ADDRESS]);
}

describe('the QR code', () => {
  test('holds the program\'s link, centred with a quiet zone of at least four modules', { skip: NO_LINK }, async () => {
    await withEditor({}, async ({ shell, page }) => {
      await until(page, () => document.getElementById('pair').open);
      const { link } = await shell.invoke('status');
      assert.ok(link.startsWith(`http://${PRIVATE_ADDRESS}:`));
      assert.equal(await readCode(page), link);
      assert.equal(await page.locator('#offline').isVisible(), false);
      // A link of this length is a version 6 symbol: 41 modules of 5 pixels from 27 pixels in.
      const corners = [[27, 27], [231, 27], [27, 231]];
      for (const [x, y] of corners) assert.equal(await pixel(page, x, y), DARK, `${x},${y}`);
      for (const [x, y] of [[26, 27], [27, 26], [232, 27], [27, 232], [232, 232]]) {
        assert.equal(await pixel(page, x, y), LIGHT, `${x},${y}`);
      }
    });
  });

  test('a link that goes away hides the code and says so; when it comes back the code is drawn again',
    { skip: NO_LINK }, async () => {
      await withEditor({}, async ({ shell, page }) => {
        const { link } = await shell.invoke('status');
        await until(page, () => document.getElementById('pair').open);
        setPrivateAddress(false);
        try {
          await until(page, () => !document.getElementById('offline').hidden);
          assert.equal(await page.locator('#qr').isVisible(), false);
          assert.equal(await text(page, '#offline'), 'No Wi-Fi or local network found.');
        } finally {
          setPrivateAddress(true);
        }
        await until(page, () => document.getElementById('offline').hidden);
        assert.equal(await page.locator('#qr').isVisible(), true);
        assert.equal(await readCode(page), link);
      });
    });

  test('opening the dialog draws the code again, even when the web view let go of its picture meanwhile',
    { skip: NO_LINK }, async () => {
      await withEditor({}, async ({ shell, page }) => {
        const { link } = await shell.invoke('status');
        await closePairing(page);
        // WebKitGTK empties a canvas that is not shown; here the page is made to see the same.
        await page.locator('#qr').evaluate((canvas) => canvas.getContext('2d').clearRect(0, 0, 260, 260));
        await page.locator('#connect').click();
        assert.equal(await page.locator('#pair').evaluate((dialog) => dialog.open), true);
        assert.equal(await readCode(page), link);
      });
    });

  test('without a link the code is hidden from the first reply on',
    { skip: PRIVATE_ADDRESS ? 'this machine has a private address' : false }, async () => {
      await withEditor({}, async ({ page }) => {
        await until(page, () => document.getElementById('pair').open);
        assert.equal(await page.locator('#qr').isVisible(), false);
        assert.equal(await page.locator('#offline').isVisible(), true);
      });
    });

  test('the longest usual link still fits version 6, centred 27 pixels in', async () => {
    await withEditor({}, async ({ page }) => {
      await until(page, () => document.getElementById('pair').open);
      const link = 'http://192.168.100.200:52627/#' + '0123456789abcdef'.repeat(4);
      assert.equal(link.length, 94);
      await page.evaluate((given) => {
        document.getElementById('qr').hidden = false;
        drawCode(given);
      }, link);
      assert.equal(await readCode(page), link);
      for (const [x, y] of [[27, 27], [231, 27], [27, 231]]) assert.equal(await pixel(page, x, y), DARK, `${x},${y}`);
      for (const [x, y] of [[26, 26], [232, 232], [259, 259]]) {
        assert.equal(await pixel(page, x, y), LIGHT, `${x},${y}`);
      }
    });
  });
});

describe('the status poll', () => {
  test('asks again 1000 ms after the previous poll ended, never two at once', async () => {
    await withEditor({ frozen: true }, async ({ page }) => {
      const count = async () => (await calls(page, 'status')).length;
      assert.equal(await count(), 1);
      await page.clock.runFor(999);
      assert.equal(await count(), 1);
      await page.evaluate(() => __kvHold('status'));
      await page.clock.runFor(1);
      assert.equal(await count(), 2);
      await page.clock.runFor(5000);
      assert.equal(await count(), 2);
      await page.evaluate(() => __kvRelease('status'));
      await untilCall(page, 'status', 2);
      await page.clock.runFor(999);
      assert.equal(await count(), 2);
      await page.clock.runFor(1);
      await untilCall(page, 'status', 3);
    });
  });

  test('a failed poll shows its reason and keeps the last state; a good poll leaves the line alone', async () => {
    await withEditor({ frozen: true }, async ({ page }) => {
      await closePairing(page);
      await page.locator('#warn').evaluate((line) => { line.textContent = 'old message'; });
      await page.clock.runFor(1000);
      await untilCall(page, 'status', 2);
      assert.equal(await text(page, '#warn'), 'old message');
      const header = await text(page, '#state');
      await page.evaluate(() => __kvAnswer('status', { error: 'The program did not answer' }));
      await page.clock.runFor(1000);
      await until(page, () => document.getElementById('warn').textContent === 'The program did not answer');
      assert.equal(await text(page, '#state'), header);
      await page.clock.runFor(1000);
      await untilCall(page, 'status', 4);
    });
  });

  test('a phone link that went down hides the code and says why, in place of the no-network line', async () => {
    const reason = 'the phone server could not start a thread: pthread_create: Resource temporarily unavailable '
      + '(os error 11)';
    await withEditor({ frozen: true }, async ({ page }) => {
      await until(page, () => document.getElementById('pair').open);
      await page.evaluate((down) => __kvAnswer('status', {
        ok: { link: null, connected: false, otherPort: false, linkDown: down },
      }), reason);
      await page.clock.runFor(1000);
      await untilCall(page, 'status', 2);
      assert.equal(await page.locator('#qr').isVisible(), false);
      assert.equal(await page.locator('#offline').isVisible(), true);
      assert.equal(await text(page, '#offline'), `The phone link is down: ${reason}. Restart Kelvor.`);
      assert.equal(await text(page, '#pair-state'), 'No phone connected');
      // The program's own reply, with its link up, takes the sentence back.
      await page.clock.runFor(1000);
      await untilCall(page, 'status', 3);
      assert.equal(await text(page, '#offline'), 'No Wi-Fi or local network found.');
    });
  });

  test('a busy usual port is told in the dialog, not in the header', async () => {
    // Whoever holds the usual port, this program has to take another. Other tests of the run take the port
    // for a moment now and then, so a port that is busy once may be free by the time the program starts: the
    // test holds it itself, and only when another program keeps it busy throughout does it count on that one.
    const blocker = await holdPort(USUAL_PORT);
    try {
      await withEditor({}, async ({ shell, page }) => {
        assert.equal((await shell.invoke('status')).otherPort, true);
        await until(page, () => document.getElementById('pair-state').textContent !== '');
        assert.equal(await text(page, '#pair-state'),
          'No phone connected. The usual port is busy, so scan again after every start.');
        assert.equal(await text(page, '#state'), 'No phone connected');
      });
    } finally {
      blocker?.close();
    }
  });
});

// Listens on `port` where the program does (every IPv4 address), trying again while another holds it for up
// to 30 s; answers the listening server, or nothing when the port stayed busy.
async function holdPort(port) {
  for (const started = Date.now(); ;) {
    const server = net.createServer();
    const error = await new Promise((resolve) => {
      server.once('error', resolve).listen(port, '0.0.0.0', () => resolve(null));
    });
    if (!error) return server;
    if (error.code !== 'EADDRINUSE') throw error;
    if (Date.now() - started > 30000) return null;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

describe('a paired phone', () => {
  test('is shown as connected, sees an edit arrive, and is cut off by New code', { skip: NO_LINK }, async () => {
    await withEditor({}, async ({ shell, context, page }) => {
      const { link } = await shell.invoke('status');
      const phone = await context.newPage();
      await phone.goto(link);
      await until(page, () => document.getElementById('state').className === 'on');
      assert.equal(await text(page, '#state'), 'Phone connected');
      assert.match(await text(page, '#pair-state'), /^Phone connected/);
      await closePairing(page);
      await page.locator('#name').fill('Edited here');
      await phone.getByText('Edited here').waitFor();
      // New code: a new link at once, and the old one no longer counts.
      await page.locator('#connect').click();
      const polls = (await calls(page, 'status')).length;
      await page.locator('#new-pairing').click();
      await untilCall(page, 'new_pairing');
      await untilCall(page, 'status', polls + 1);
      await until(page, () => document.getElementById('state').textContent === 'No phone connected');
      assert.equal(await page.locator('#state').getAttribute('class'), '');
      const renewed = await shell.invoke('status');
      assert.notEqual(renewed.link, link);
      assert.equal(await readCode(page), renewed.link);
      await phone.close();
    });
  });
  // The start after it could not read the deck nor keep a copy, so its window saved nothing over it: the
  // program runs with no buttons, and the phone, paired before, must not offer the last run's.
  test('shows no buttons after a start that saved none, until the program has some', { skip: NO_LINK }, async () => {
    await withEditor({}, async ({ shell, context, page }) => {
      const { link } = await shell.invoke('status');
      const phone = await context.newPage();
      await phone.goto(link);
      const tiles = phone.locator('#grid > .key:not(.empty)');
      await tiles.first().waitFor();
      await until(phone, () => document.getElementById('state').textContent === 'Connected');
      await page.close();
      await shell.quit();
      shell.removeData('deck.json');
      shell.writeData('deck.json', null);
      await shell.launch([]);
      assert.equal((await shell.invoke('status')).link, link);
      const editor = await shell.openEditor(context);
      await until(editor, () => /, so it was not saved over: /.test(document.getElementById('warn').textContent));
      await until(phone, () => document.getElementById('state').textContent === NO_BUTTONS);
      assert.equal(await phone.locator('#state').getAttribute('class'), '');
      assert.equal(await phone.locator('#grid > *').count(), 0);
      // The first edit publishes what the window shows (the folder still cannot be saved over), and the
      // phone shows it.
      await editor.locator('#name').fill('Saved now');
      await phone.getByText('Saved now').waitFor();
      await until(phone, () => document.getElementById('state').textContent === 'Connected');
    });
  });
});

describe('New code that cannot be stored', () => {
  test('is told in the dialog with what still holds, and the old code stays', async () => {
    await withEditor({}, async ({ shell, page }) => {
      await until(page, () => document.getElementById('pair').open);
      const before = await shell.invoke('status');
      // A folder in place of the temporary key file: the new key cannot be written.
      shell.writeData('key.part', null);
      shell.writeData('key.part/inside', 'x');
      assert.equal(await page.locator('#pair-error').isVisible(), false);
      await page.locator('#new-pairing').click();
      await untilCall(page, 'new_pairing');
      await until(page, () => !document.getElementById('pair-error').hidden);
      assert.match(await text(page, '#pair-error'), new RegExp('^No new code was made: .*key\\.part: .*\\. '
        + 'The old code still pairs, and a phone paired with it can still press your buttons\\.$'));
      assert.equal(await page.locator('#pair-error').isVisible(), true);
      assert.deepEqual(await shell.invoke('status'), before);
      // Its buttons stay whole in view, down to the smallest window, where the text above them scrolls.
      for (const height of [640, 560]) {
        await page.setViewportSize({ width: 960, height });
        for (const id of ['new-pairing', 'close-pair']) {
          const reached = await page.locator('#' + id).evaluate((button) => {
            const box = button.getBoundingClientRect();
            // The middle of its top and bottom edges: the corners are rounded off.
            const middle = (box.left + box.right) / 2;
            return [box.top + 1, box.bottom - 1].every((y) => document.elementFromPoint(middle, y) === button);
          });
          assert.equal(reached, true, `${id} at ${height} px`);
        }
      }
      await page.setViewportSize({ width: 960, height: 640 });
      // A later New code that works takes the message away.
      shell.removeData('key.part');
      await page.locator('#new-pairing').click();
      await untilCall(page, 'new_pairing', 2);
      await until(page, () => document.getElementById('pair-error').hidden);
      assert.equal(await text(page, '#warn'), '');
    });
  });
});
