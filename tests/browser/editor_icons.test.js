'use strict';
// When the editor looks up automatic icons, what it does with the result, and the notes it shows. The web
// and the desktop answer through the test bridge (downloads and file icons are given in the page), so the
// look-ups themselves run in the page's real finder and nothing leaves the machine. Timers are frozen.
const { describe, test, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {
  closeBrowser, withEditor, untilCall, calls, lastSaved, until, stored, deckText, text,
} = require('./editor_page.js');

after(closeBrowser);

const LOGO = fs.readFileSync(path.join(__dirname, '..', '..', 'web', 'editor', 'logo.png')).toString('base64');
const SITE_PAGE = Buffer.from('<html><head><link rel="icon" href="/icon.png"></head></html>').toString('base64');
const FOUND = [{ bytes: SITE_PAGE }, { bytes: LOGO }];
// A site whose page names no icon is tried at three addresses: the page and the two usual places.
const FAILED = Array(3).fill({ error: 'The website did not answer' });
const NOT_FOUND_NOTE = 'No icon found. Press Automatic to try again, or choose your own.';

const auto = (value = '', of = '') => ({ kind: 'auto', value, of });
const FOUND_PICTURE = `data:image/png;base64,${LOGO}`;
const KELVOR_SOURCE = 'web https://kelvor.app';

async function downloadedAddresses(page) {
  return (await downloads(page)).map((call) => call.args.url);
}

function downloads(page) {
  return calls(page, 'download');
}

function giveDownloads(page, replies) {
  return page.evaluate((given) => { for (const reply of given) __kvAnswer('download', reply); }, replies);
}

function keyPicture(page, index = 0) {
  return page.locator('#grid > button').nth(index).evaluate((key) => {
    const picture = key.querySelector('img');
    return picture ? 'picture' : key.querySelector('b').textContent;
  });
}

function standIn(page, kind) {
  return page.evaluate(
    (actionKind) => KvCore.shownIcon({ icon: KvCore.autoIcon(), action: { kind: actionKind } }).value, kind);
}

const frozen = (deck, extra = {}) => ({ frozen: true, files: { 'deck.json': deck }, ...extra });
const WEB_BUTTON = deckText('3x2', [{ 0: stored(1, 'Site', { kind: 'pc-web', value: '', icon: auto() }) }]);

describe('when look-ups start', () => {
  test('typing an address looks it up 1000 ms after the last keystroke, and only then', async () => {
    await withEditor(frozen(WEB_BUTTON), async ({ page }) => {
      await giveDownloads(page, FOUND);
      for (const letter of 'kelvor.app') {
        await page.locator('#target').press(letter === '.' ? 'Period' : `Key${letter.toUpperCase()}`);
        await page.clock.runFor(600);
      }
      assert.equal(await page.locator('#target').inputValue(), 'kelvor.app');
      await page.clock.runFor(399);
      assert.equal((await downloads(page)).length, 0);
      await page.clock.runFor(1);
      const [first] = await untilCall(page, 'download');
      assert.deepEqual(first.args, { url: 'https://kelvor.app' });
      await until(page, () => document.querySelector('#grid > button img') !== null);
      assert.equal(await text(page, '#icon-note'), '');
      await page.clock.runFor(250);
      const icon = (await lastSaved(page)).pages[0][0].icon;
      assert.equal(icon.of, 'web https://kelvor.app');
      assert.match(icon.value, /^data:image\/png;base64,/);
      assert.deepEqual(await downloadedAddresses(page), ['https://kelvor.app', 'https://kelvor.app/icon.png']);
    });
  });

  test('leaving the field looks up at once, with a note while it runs', async () => {
    await withEditor(frozen(WEB_BUTTON, { hold: ['download'] }), async ({ page }) => {
      await giveDownloads(page, FOUND);
      await page.locator('#target').fill('kelvor.app');
      await page.locator('#target').press('Tab');
      await until(page, () => __kvCalls.some((call) => call.name === 'download'));
      assert.equal(await text(page, '#icon-note'), 'Looking for the icon…');
      assert.equal(await keyPicture(page), await standIn(page, 'pc-web'));
      await page.evaluate(() => __kvRelease('download'));
      await until(page, () => document.querySelector('#grid > button img') !== null);
      assert.equal(await text(page, '#icon-note'), '');
    });
  });

  test('at start, every automatic icon without a picture is looked up again, hidden places included', async () => {
    const deck = deckText('3x2', [{
      0: stored(1, 'Searched before', { kind: 'pc-web', value: 'kelvor.app', icon: auto('', KELVOR_SOURCE) }),
      1: stored(2, 'Has one', { kind: 'pc-web', value: 'kelvor.app', icon: auto(FOUND_PICTURE, KELVOR_SOURCE) }),
    }, { 10: stored(3, 'Hidden', { kind: 'phone-link', value: 'example.net', icon: auto() }) }]);
    await withEditor(frozen(deck, { hold: ['download'] }), async ({ page }) => {
      await until(page, () => __kvCalls.filter((call) => call.name === 'download').length === 2);
      assert.deepEqual(await downloadedAddresses(page), ['https://kelvor.app', 'https://example.net']);
    });
  });
});

describe('what a look-up leaves', () => {
  test('a failed look-up says so; Automatic searches the same target again', async () => {
    const deck = deckText('3x2', [{ 0: stored(1, 'Site', { kind: 'pc-web', value: 'kelvor.app', icon: auto() }) }]);
    await withEditor(frozen(deck, { settle: false, hold: ['download'] }), async ({ page }) => {
      await untilCall(page, 'status');
      await giveDownloads(page, FAILED);
      await page.evaluate(() => __kvRelease('download'));
      await until(page, (note) => document.getElementById('icon-note').textContent === note, NOT_FOUND_NOTE);
      const tried = (await downloads(page)).length;
      assert.equal(tried, FAILED.length);
      assert.equal(await keyPicture(page), await standIn(page, 'pc-web'));
      // Leaving the unchanged field does not search again; Automatic does.
      await page.locator('#target').focus();
      await page.locator('#target').press('Tab');
      assert.equal((await downloads(page)).length, tried);
      await giveDownloads(page, FOUND);
      await page.locator('#auto-icon').click();
      await until(page, () => document.querySelector('#grid > button img') !== null);
      assert.equal((await downloads(page))[tried].args.url, 'https://kelvor.app');
    });
  });

  test('an emoji picked while the look-up runs stays', async () => {
    await withEditor(frozen(WEB_BUTTON, { hold: ['download'] }), async ({ page }) => {
      await giveDownloads(page, FOUND);
      await page.locator('#target').fill('kelvor.app');
      await page.locator('#target').press('Tab');
      await until(page, () => __kvCalls.some((call) => call.name === 'download'));
      const emoji = await page.locator('#icons button').nth(3).textContent();
      await page.locator('#icons button').nth(3).click();
      await page.evaluate(() => __kvRelease('download'));
      await untilCall(page, 'download', 2);
      await page.clock.runFor(1000);
      assert.equal(await keyPicture(page), emoji);
      assert.deepEqual((await lastSaved(page)).pages[0][0].icon, { kind: 'emoji', value: emoji });
    });
  });

  test('changing the kind drops a found picture and shows the new kind\'s stand-in', async () => {
    const deck = deckText('3x2', [{
      0: stored(1, 'Site', { kind: 'pc-web', value: 'kelvor.app', icon: auto(FOUND_PICTURE, KELVOR_SOURCE) }),
    }]);
    await withEditor(frozen(deck), async ({ page }) => {
      assert.equal(await keyPicture(page), 'picture');
      await page.locator('#kind').selectOption('pc-media');
      assert.equal(await keyPicture(page), await standIn(page, 'pc-media'));
      // A media control never gives an icon, so the note promises none.
      assert.equal(await text(page, '#icon-note'), '');
      await page.clock.runFor(250);
      const button = (await lastSaved(page)).pages[0][0];
      assert.deepEqual(button.icon, auto('', ''));
      assert.deepEqual(button.action, { kind: 'pc-media', value: 'play' });
    });
  });

  test('the note on a missing target shows only for the kinds whose target gives an icon', async () => {
    const deck = deckText('3x2', [{ 0: stored(1, 'Bare', { icon: auto('', '') }) }]);
    await withEditor(frozen(deck), async ({ page }) => {
      const waitingForTarget = 'Appears once you choose a program, file, folder or web address.';
      const kinds = await page.locator('#kind option').evaluateAll((all) => all.map((option) => option.value));
      for (const kind of kinds) {
        await page.locator('#kind').selectOption(kind);
        const promised = ['phone-link', 'pc-open', 'pc-web'].includes(kind);
        assert.equal(await text(page, '#icon-note'), promised ? waitingForTarget : '', kind);
      }
    });
  });
});

describe('the own emoji field', () => {
  const deck = deckText('3x2', [{ 0: stored(1, 'Site', { kind: 'pc-web', value: 'kelvor.app' }) }]);

  test('emptied, the icon turns automatic and is looked up 1000 ms later', async () => {
    await withEditor(frozen(deck), async ({ page }) => {
      await giveDownloads(page, FOUND);
      await page.locator('#emoji').fill('');
      assert.equal(await page.locator('#auto-icon').getAttribute('aria-pressed'), 'true');
      await page.clock.runFor(999);
      assert.equal((await downloads(page)).length, 0);
      await page.clock.runFor(1);
      await untilCall(page, 'download');
      await until(page, () => document.querySelector('#grid > button img') !== null);
    });
  });

  test('typed again within that time, the emoji stays and nothing is looked up', async () => {
    await withEditor(frozen(deck), async ({ page }) => {
      await page.locator('#emoji').fill('');
      await page.clock.runFor(500);
      await page.locator('#emoji').fill('\u{1F3B8}');
      await page.clock.runFor(3000);
      assert.equal((await downloads(page)).length, 0);
      assert.equal(await keyPicture(page), '\u{1F3B8}');
      assert.deepEqual((await lastSaved(page)).pages[0][0].icon, { kind: 'emoji', value: '\u{1F3B8}' });
    });
  });
});
