'use strict';
// The editor's start against the real program: loading the deck (first run, unreadable and empty files, a
// failed read, a saved deck), the one save of every start, the pairing dialog of a first run, and the
// window's foot: start at login and the website link.
const { describe, test, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {
  closeBrowser, withEditor, untilCall, calls, until, closePairing, text, keyLabels, PLATFORMS,
} = require('./editor_page.js');
const { FIFO } = require('./editor_shell.js');

after(closeBrowser);

const UNREADABLE = 'Your saved buttons could not be read.';
const REPAIRED = 'Some of your saved buttons could not be read and were left out or reset.';
const EXAMPLE = ' The buttons shown are an example set.';
const COPY_BACK = '; to get your buttons back, quit Kelvor, repair that file and put it in place of deck.json.';

function literally(words) {
  return words.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// The one copy of the deck file that the start kept, named in the warning line with its full path in the
// data folder (a Windows path when the program runs under Wine), and its bytes. In place of a deck that
// could not be read at all, the line says that the buttons shown are an example set, and how to get the
// kept ones back.
async function keptCopy(page, shell, words, { example = true } = {}) {
  const line = await text(page, '#warn');
  const match = new RegExp('^' + literally(words + (example ? EXAMPLE : ''))
    + ' The file as it was is kept as (.*)[\\\\/](deck\\.unreadable-\\d{8}T\\d{6}Z\\.json)'
    + literally(example ? COPY_BACK : '.') + '$').exec(line);
  assert.ok(match, 'the warning line names no kept copy: ' + line);
  assert.match(match[1], new RegExp('[\\\\/]' + path.basename(shell.dataFolder).replace(/[.]/g, '\\.') + '$'));
  return fs.readFileSync(path.join(shell.dataFolder, match[2]));
}

// The starter deck's names, as the deck model of the page makes it.
function starterNames(page) {
  return page.evaluate(() => KvCore.starter().pages[0].slice(0, 6).map((button) => button.name));
}

async function shownNames(page) {
  return page.locator('#grid > button.key span').allTextContents();
}

// The page saved exactly once, and what it sent is the deck on disk with its own view and action list.
async function assertSavedOnce(page, shell) {
  const saves = await untilCall(page, 'publish');
  assert.equal(saves.length, 1);
  const { deck, view, actions } = saves[0].args;
  assert.equal(shell.readData('deck.json'), deck);
  const derived = await page.evaluate((text) => {
    const parsed = JSON.parse(text);
    return { view: JSON.stringify(KvCore.view(parsed)), actions: KvCore.actions(parsed) };
  }, deck);
  assert.equal(view, derived.view);
  assert.deepEqual(actions, derived.actions);
  return JSON.parse(deck);
}

describe('first run', () => {
  test('draws and saves the starter deck, then opens the dialog once the first poll is applied', async () => {
    await withEditor({ hold: ['status'], settle: false }, async ({ shell, page }) => {
      await until(page, () => __kvCalls.some((call) => call.name === 'status'));
      await untilCall(page, 'get_autostart');
      assert.equal(await page.locator('#pair').evaluate((dialog) => dialog.open), false);
      await page.evaluate(() => __kvRelease('status'));
      await until(page, () => document.getElementById('pair').open);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'close-pair');
      assert.notEqual(await text(page, '#pair-state'), '');
      const saved = await assertSavedOnce(page, shell);
      assert.deepEqual(await shownNames(page), await starterNames(page));
      assert.deepEqual(saved.pages[0].slice(0, 6).map((button) => button.name), await starterNames(page));
      assert.equal(await text(page, '#warn'), '');
    });
  });

  test('an empty deck file counts as a first run, without a message', async () => {
    await withEditor({ files: { 'deck.json': '' } }, async ({ shell, page }) => {
      await until(page, () => document.getElementById('pair').open);
      await assertSavedOnce(page, shell);
      assert.deepEqual(await shownNames(page), await starterNames(page));
      assert.equal(await text(page, '#warn'), '');
    });
  });

  test('a deck that cannot be read at all: the starter deck, the reason kept in view, and nothing saved over it',
    async () => {
      await withEditor({ files: { 'deck.json': null } }, async ({ page }) => {
        await untilCall(page, 'keep_unreadable_deck');
        await untilCall(page, 'status');
        const [load] = await calls(page, 'load');
        assert.match(load.error, /^Cannot read .*deck\.json: /);
        assert.deepEqual(await shownNames(page), await starterNames(page));
        assert.match(await text(page, '#warn'), new RegExp('^Cannot read .*deck\\.json: .*\\.' + literally(EXAMPLE)
          + ' No copy of it could be kept \\(.*\\), so it was not saved over: to get your buttons back, quit Kelvor '
          + 'before you change anything here, repair deck\\.json and start Kelvor again\\.$'));
        assert.deepEqual(await calls(page, 'publish'), []);
        assert.equal(await page.locator('#pair').evaluate((dialog) => dialog.open), false);
      });
    });
});

describe('before the deck is drawn', () => {
  test('the window shows no control that could not act yet', async () => {
    await withEditor({ hold: ['load'], settle: false }, async ({ page }) => {
      await until(page, () => __kvCalls.some((call) => call.name === 'load'));
      const shown = () => page.evaluate(() => ['connect', 'add-page', 'grid-size', 'autostart', 'name', 'kind', 'test',
        'add-button'].filter((id) => document.getElementById(id).checkVisibility({ visibilityProperty: true })));
      assert.deepEqual(await shown(), []);
      await page.evaluate(() => __kvRelease('load'));
      await until(page, () => document.getElementById('connect').checkVisibility({ visibilityProperty: true }));
      assert.deepEqual(await shown(), ['connect', 'add-page', 'grid-size', 'autostart', 'name', 'kind']);
    });
  });
});

describe('messages of the start', () => {
  test('a deck file that was not saved over: said until the first edit has saved over it', async (context) => {
    await withEditor({ files: { 'deck.json': FIFO } }, async ({ shell, page }) => {
      if (shell.windows) return context.skip('Windows has no named pipes in its folders');
      await untilCall(page, 'keep_unreadable_deck');
      await untilCall(page, 'status');
      const before = await text(page, '#warn');
      assert.match(before, /^Cannot read .*\. The buttons shown are an example set\. No copy of it could be kept .*, so it was not saved over: /);
      assert.deepEqual(await calls(page, 'publish'), []);
      await page.locator('#name').fill('Saved over');
      await untilCall(page, 'publish');
      await until(page, () => !/not saved over/.test(document.getElementById('warn').textContent));
      assert.equal(await text(page, '#warn'), before.slice(0, before.indexOf(' No copy')));
    });
  });
});

describe('saved decks', () => {
  const unreadable = [
    ['null', 'null'],
    ['an object without pages', '{"grid":"4x3"}'],
    ['an empty list of pages', '{"grid":"4x3","pages":[]}'],
    ['text that is not JSON', '{"grid":"4x3","pages":[[null'],
  ];
  for (const [what, content] of unreadable) {
    test(`${what}: the starter deck, saved at once, with a message and without the dialog`, async () => {
      await withEditor({ files: { 'deck.json': content } }, async ({ shell, page }) => {
        await assertSavedOnce(page, shell);
        assert.deepEqual(await shownNames(page), await starterNames(page));
        assert.equal((await keptCopy(page, shell, UNREADABLE)).toString('utf8'), content);
        assert.equal(shell.readData('deck.backup.json'), content);
        assert.equal(await page.locator('#pair').evaluate((dialog) => dialog.open), false);
      });
    });
  }

  test('a deck that is no UTF-8 text: its bytes kept in a copy of their own, named in the warning line', async () => {
    const content = Buffer.from('{"grid":"3x2","pages":[[{"name":"caf\xe9"}]]}', 'latin1');
    await withEditor({ files: { 'deck.json': content } }, async ({ shell, page }) => {
      await assertSavedOnce(page, shell);
      const [load] = await calls(page, 'load');
      assert.match(load.error, /UTF-8/);
      assert.deepEqual(await keptCopy(page, shell, load.error + '.'), content);
      assert.deepEqual(await shownNames(page), await starterNames(page));
      assert.equal(await page.locator('#pair').evaluate((dialog) => dialog.open), false);
    });
  });

  test('a deck that had to be repaired is saved repaired, the file as it was kept and said so', async () => {
    const button = (kind) => ({ id: '00000000000000a1', name: 'Mail', color: '#2f6140',
      icon: { kind: 'emoji', value: 'M' }, action: { kind, value: 'x' } });
    const pad = (slots) => [...slots, ...Array(15 - slots.length).fill(null)];
    const cases = [
      ['a ninth page', { grid: '3x2', pages: Array.from({ length: 9 }, () => pad([])) }],
      ['an action of an unknown kind', { grid: '3x2', pages: [pad([button('pc-teleport')])] }],
      ['a name that is a number', { grid: '3x2', pages: [pad([{ ...button('pc-text'), name: 5 }])] }],
    ];
    for (const [what, stored] of cases) {
      const content = JSON.stringify(stored);
      await withEditor({ files: { 'deck.json': content } }, async ({ shell, page }) => {
        const saved = await assertSavedOnce(page, shell);
        assert.equal((await keptCopy(page, shell, REPAIRED, { example: false })).toString('utf8'), content, what);
        assert.deepEqual(saved, await page.evaluate((text) => KvCore.clean(JSON.parse(text)), content), what);
      });
    }
  });

  test('a failed save at start is shown at once and stays', async () => {
    // A folder in place of the temporary file: the start's save cannot be written.
    await withEditor({ files: { 'deck.part': null } }, async ({ shell, page }) => {
      await untilCall(page, 'status');
      assert.match(await text(page, '#warn'), /^Not saved: .*deck\.part: /);
      assert.equal(shell.readData('deck.json'), null);
    });
  });

  test('a saved deck is drawn as it was and saved back unchanged, the old file kept as the backup', async () => {
    const first = [null, { id: '00000000000000a1', name: 'Mail', color: '#2f6140',
      icon: { kind: 'emoji', value: '\u{1F4E7}' }, action: { kind: 'pc-web', value: 'mail.example.org' } }];
    const second = [{ id: '00000000000000b2', name: 'Back', color: '#201f1d',
      icon: { kind: 'emoji', value: '\u2B50' }, action: { kind: 'page', value: '1' } }];
    const pad = (slots) => [...slots, ...Array(15 - slots.length).fill(null)];
    const content = JSON.stringify({ grid: '4x3', pages: [pad(first), pad(second)] });
    await withEditor({ files: { 'deck.json': content } }, async ({ shell, page }) => {
      await assertSavedOnce(page, shell);
      assert.equal(shell.readData('deck.json'), content);
      assert.equal(shell.readData('deck.backup.json'), content);
      assert.equal(await page.locator('#grid-size').inputValue(), '4x3');
      assert.deepEqual(await page.locator('#tabs button').allTextContents(), ['1', '2']);
      const labels = await keyLabels(page);
      assert.equal(labels.length, 12);
      assert.deepEqual(labels.slice(0, 2), ['Empty place 1', 'Mail, place 2']);
      assert.equal(await page.locator('#pair').evaluate((dialog) => dialog.open), false);
      assert.equal(await text(page, '#warn'), '');
      // The first place is selected and empty.
      assert.equal(await page.locator('#no-button').isVisible(), true);
      assert.equal(await page.locator('#form').isVisible(), false);
    });
  });
});

describe('the foot of the board', () => {
  test('start at login follows what the program reports after each change', async () => {
    await withEditor({}, async ({ shell, page }) => {
      await closePairing(page);
      const box = page.locator('#autostart');
      assert.equal(await box.isChecked(), await shell.invoke('get_autostart'));
      for (const on of [true, false]) {
        await box.click();
        await untilCall(page, 'get_autostart', on ? 2 : 3);
        const sets = await calls(page, 'set_autostart');
        assert.deepEqual(sets[sets.length - 1].args, { on });
        assert.equal(await box.isChecked(), on);
        assert.equal((await shell.record()).autostart, on);
      }
    });
  });

  test('the website link asks the program to open its web page', async () => {
    await withEditor({}, async ({ shell, page }) => {
      await closePairing(page);
      await page.locator('#warn').evaluate((line) => { line.textContent = 'old message'; });
      await page.locator('#website').click();
      await untilCall(page, 'open_website');
      const host = await text(page, '#website');
      assert.ok((await shell.record()).operations.includes(`open_url https://${host}`));
      assert.equal(await text(page, '#warn'), '');
    });
  });

  test('texts that name the platform follow the system the page runs on', async () => {
    for (const [name, system] of Object.entries(PLATFORMS)) {
      await withEditor({ userAgent: system.userAgent }, async ({ page }) => {
        assert.equal(await text(page, '.foot label'), system.autostart, name);
        assert.match(await text(page, '#pair p.dim'), system.firewall, name);
        await closePairing(page);
        for (const kind of ['pc-keys', 'pc-text']) {
          await page.locator('#kind').selectOption(kind);
          assert.equal(await text(page, '#hint'), system.hints[kind], `${name} ${kind}`);
        }
        await page.locator('#kind').selectOption('pc-open');
        assert.equal(await page.locator('#target').getAttribute('placeholder'), system.pathExample, name);
      });
    }
  });
});
