'use strict';
// The button editor in the side panel against the real program: name, icons, colours, the action kinds
// and their controls, the hint, adding and removing, pictures, the shortcut recorder, Test, and the file
// and folder pickers, including answers that arrive after the selection moved.
const { describe, test, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const {
  closeBrowser, withEditor, untilCall, calls, lastSaved, until, stored, deckText, text, keyLabels, platformOf,
} = require('./editor_page.js');

after(closeBrowser);

const LOGO = path.join(__dirname, '..', '..', 'web', 'editor', 'logo.png');
const NOT_A_PICTURE = { name: 'notes.png', mimeType: 'image/png', buffer: Buffer.from('these are words, not pixels') };

const frozen = (deck) => ({ frozen: true, files: { 'deck.json': deck } });

async function saved(page) {
  const before = (await calls(page, 'publish')).length;
  await page.clock.runFor(250);
  await untilCall(page, 'publish', before + 1);
  return lastSaved(page);
}

async function pressed(locator) {
  return locator.evaluateAll((elements) => elements.filter((element) => element.getAttribute('aria-pressed') === 'true')
    .map((element) => element.textContent || element.dataset.color));
}

// The value and text of each option of the kind's select.
function options(page) {
  return page.locator('#target option').evaluateAll((all) => all.map((option) => [option.value, option.textContent]));
}

// The width and height that a PNG data URL's header states.
function pngSize(dataUrl) {
  const prefix = 'data:image/png;base64,';
  assert.ok(dataUrl.startsWith(prefix), dataUrl.slice(0, 40));
  const bytes = Buffer.from(dataUrl.slice(prefix.length), 'base64');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

const PLAIN = deckText('3x2', [{ 0: stored(1, 'Plain'), 1: stored(2, 'Other') }]);

describe('icon and colour', () => {
  test('palette, own emoji and swatches set the button and mark the choice', async () => {
    const deck = deckText('3x2', [{ 0: stored(1, 'Plain', { color: '#7A2F2F' }) }]);
    await withEditor(frozen(deck), async ({ page }) => {
      const palette = page.locator('#icons button');
      const swatches = page.locator('#colors button');
      assert.equal(await palette.count(), 26);
      assert.deepEqual(await swatches.evaluateAll((all) => all.map((swatch) => swatch.getAttribute('aria-label'))),
        await page.evaluate(() => KvCore.COLORS.map((color) => 'Color ' + color)));
      // A stored colour in upper-case digits is kept, and marks no swatch.
      assert.deepEqual(await pressed(swatches), []);
      assert.deepEqual(await pressed(palette), ['\u2B50']);
      const camera = palette.nth(12);
      await camera.click();
      const emoji = await camera.textContent();
      assert.equal(await page.locator('#emoji').inputValue(), emoji);
      assert.deepEqual(await pressed(palette), [emoji]);
      assert.equal(await page.locator('#grid > button').nth(0).locator('b').textContent(), emoji);
      await page.locator('#emoji').fill('\u{1F99C}');
      assert.deepEqual(await pressed(palette), []);
      assert.equal(await page.locator('#auto-icon').getAttribute('aria-pressed'), 'false');
      await swatches.nth(4).click();
      const color = await swatches.nth(4).getAttribute('data-color');
      assert.deepEqual(await pressed(swatches), [color]);
      const firstKey = page.locator('#grid > button').nth(0);
      const keyColor = await firstKey.evaluate((key) => key.style.getPropertyValue('--key'));
      assert.equal(keyColor, color);
      const button = (await saved(page)).pages[0][0];
      assert.deepEqual(button.icon, { kind: 'emoji', value: '\u{1F99C}' });
      assert.equal(button.color, color);
    });
  });

  test('a picture becomes a 128 x 128 PNG; the same file counts again; an unreadable one changes nothing',
    async () => {
      await withEditor(frozen(PLAIN), async ({ page }) => {
        await page.locator('#picture').setInputFiles(LOGO);
        await until(page, () => document.querySelector('#grid > button img') !== null);
        let button = (await saved(page)).pages[0][0];
        assert.equal(button.icon.kind, 'image');
        assert.deepEqual(pngSize(button.icon.value), [128, 128]);
        assert.equal(await page.locator('#emoji').inputValue(), '');
        assert.deepEqual(await pressed(page.locator('#icons button')), []);
        // Another icon, another place and back, then the same file again.
        await page.locator('#icons button').nth(0).click();
        await page.locator('#grid > button').nth(1).click();
        await page.locator('#grid > button').nth(0).click();
        await page.locator('#picture').setInputFiles(LOGO);
        await until(page, () => document.querySelector('#grid > button img') !== null);
        button = (await saved(page)).pages[0][0];
        assert.equal(button.icon.kind, 'image');
        await page.locator('#picture').setInputFiles(NOT_A_PICTURE);
        await until(page, () => document.getElementById('warn').textContent !== '');
        assert.equal(await text(page, '#warn'), 'That picture could not be read. Use a PNG or JPG.');
        assert.equal(await page.evaluate(() => current().icon.kind), 'image');
      });
    });
});

describe('the action and its control', () => {
  // kind, label, control, placeholder, hint, extra buttons after the control; 'path' and 'system' stand for
  // the placeholder and hint of the system that the page runs on
  const kinds = [
    ['none', null],
    ['phone-link', 'Web address', 'INPUT', 'example.com',
      'Opens on the phone. If the app for that link is installed, the phone often opens the app.', []],
    ['pc-open', 'Program, file or folder', 'INPUT', 'path', '', ['Choose a file', 'Choose a folder']],
    ['pc-web', 'Web address', 'INPUT', 'example.com', '', []],
    ['pc-keys', 'Shortcut', 'INPUT', 'Ctrl+Shift+Esc', 'system', ['Record from keyboard']],
    ['pc-text', 'Text', 'TEXTAREA', '', 'system', []],
    ['pc-media', 'Control', 'SELECT', null, '', []],
    ['page', 'Page', 'SELECT', null, '', []],
  ];

  test('each kind builds its own control, new to the button empty, and shows Test only for the computer', async () => {
    const deck = deckText('3x2', [{ 0: stored(1, 'Changing', { kind: 'pc-text', value: 'old text' }) }, {}]);
    await withEditor(frozen(deck), async ({ page }) => {
      for (const [kind, label, control, placeholder, hint, extras] of kinds) {
        await page.locator('#kind').selectOption(kind);
        assert.equal(await page.locator('#test').isVisible(), kind.startsWith('pc-'), kind);
        if (label === null) {
          assert.equal(await page.locator('#value').isVisible(), false);
          assert.equal(await page.locator('#target').count(), 0);
          continue;
        }
        const target = page.locator('#target');
        const field = page.locator('#value label.field');
        const labelText = await field.evaluate((element) => element.firstChild.textContent.trim());
        assert.equal(labelText, label, kind);
        assert.equal(await target.evaluate((element) => element.tagName), control, kind);
        const system = await platformOf(page);
        if (placeholder === 'path') assert.equal(await target.getAttribute('placeholder'), system.pathExample);
        else if (placeholder !== null) assert.equal(await target.getAttribute('placeholder') || '', placeholder, kind);
        assert.equal(await text(page, '#hint'), hint === 'system' ? system.hints[kind] : hint, kind);
        assert.deepEqual(await page.locator('#value button').allTextContents(), extras, kind);
        // The button held a text to type when it was selected; that kind gets it back.
        if (control !== 'SELECT') assert.equal(await target.inputValue(), kind === 'pc-text' ? 'old text' : '', kind);
      }
      await page.locator('#kind').selectOption('pc-media');
      assert.deepEqual(await options(page), [
        ['play', 'Play / pause'], ['next', 'Next'], ['previous', 'Previous'],
        ['mute', 'Mute'], ['quieter', 'Quieter'], ['louder', 'Louder'],
      ]);
      await page.locator('#kind').selectOption('page');
      assert.deepEqual(await options(page), [['1', 'Page 1'], ['2', 'Page 2']]);
      await page.locator('#target').selectOption('2');
      assert.deepEqual((await saved(page)).pages[0][0].action, { kind: 'page', value: '2' });
    });
  });

  test('a web address that the editor refuses is pointed out as it is typed', async () => {
    const deck = deckText('3x2', [{ 0: stored(1, 'Site', { kind: 'pc-web', value: '' }) }]);
    await withEditor(frozen(deck), async ({ page }) => {
      const cases = [['not an address', 'Write a web address, like example.com'], ['kelvor.app', ''], ['', '']];
      // A refused address is a warning in the accent colour; advice stays dim.
      const colors = await page.evaluate(() => {
        const style = getComputedStyle(document.documentElement);
        return { bad: style.getPropertyValue('--accent').trim(), dim: style.getPropertyValue('--dim').trim() };
      });
      const hintColor = () => page.locator('#hint').evaluate((hint) => getComputedStyle(hint).color);
      const asColor = (hex) => page.evaluate((value) => {
        const probe = document.createElement('i');
        probe.style.color = value;
        return probe.style.color;
      }, hex);
      for (const [typed, hint] of cases) {
        await page.locator('#target').fill(typed);
        assert.equal(await text(page, '#hint'), hint, typed);
        if (hint !== '') assert.equal(await hintColor(), await asColor(colors.bad), typed);
      }
      await page.locator('#kind').selectOption('pc-keys');
      assert.equal(await hintColor(), await asColor(colors.dim));
      await page.locator('#kind').selectOption('phone-link');
      await page.locator('#target').fill('ftp://files.example.org');
      assert.equal(await text(page, '#hint'), 'Write a web address, like example.com');
    });
  });

  test('a shortcut that a press would refuse is marked as it is typed, in the words of the press', async () => {
    const deck = deckText('3x2', [{ 0: stored(1, 'Keys', { kind: 'pc-keys', value: 'Ctrl+C' }) }]);
    await withEditor(frozen(deck), async ({ shell, page }) => {
      const usual = (await platformOf(page)).hints['pc-keys'];
      const marked = (typed, hint) => page.waitForFunction(([wanted, invalid]) =>
        document.getElementById('hint').textContent === wanted
          && document.getElementById('target').getAttribute('aria-invalid') === invalid, [hint, String(hint !== usual)]);
      await marked('Ctrl+C', usual);
      await page.locator('#target').fill('Ctrl+Foo');
      await marked('Ctrl+Foo', 'Unknown key: "Foo"');
      // The same words as the program's own reading, which a press or Test would fail with.
      for (const typed of ['Ctrl+', 'A+B+C+D+E+F', 'ctrl + shift + esc', '']) {
        await page.locator('#target').fill(typed);
        const problem = typed === '' ? null : await shell.invoke('check_shortcut', { value: typed });
        await marked(typed, problem || usual);
      }
      assert.equal(await page.locator('#test').isEnabled(), true);
    });
  });

  test('the kind list shows its longest entry whole, and the panel keeps its width for an empty place', async () => {
    await withEditor(frozen(PLAIN), async ({ page }) => {
      const widths = () => page.evaluate(() => {
        const select = document.getElementById('kind');
        // A copy as wide as its content tells how much room the entries need.
        const copy = select.cloneNode(true);
        copy.removeAttribute('id');
        copy.style.width = 'max-content';
        select.after(copy);
        const needed = copy.getBoundingClientRect().width;
        copy.remove();
        return { needed, select: select.getBoundingClientRect().width,
          panel: document.getElementById('editor').getBoundingClientRect().width };
      });
      const withButton = await widths();
      assert.ok(withButton.select >= withButton.needed, JSON.stringify(withButton));
      assert.ok(withButton.panel >= 340, JSON.stringify(withButton));
      await page.locator('#grid > button').nth(4).click();
      const panel = await page.locator('#editor').evaluate((editor) => editor.getBoundingClientRect().width);
      assert.equal(panel, withButton.panel);
    });
  });

  test('a page that is gone stays chosen as missing; another value that is no option is replaced from the '
    + 'next save on', async () => {
    const deck = deckText('3x2', [{
      0: stored(1, 'Gone', { kind: 'page', value: '5' }),
      1: stored(2, 'Odd', { kind: 'pc-media', value: 'rewind' }),
      2: stored(3, 'Second', { kind: 'page', value: '2 please' }),
      3: stored(4, 'First', { kind: 'page', value: '' }),
    }, {}]);
    await withEditor(frozen(deck), async ({ page }) => {
      const shown = () => page.locator('#target').evaluate((select) => select.selectedOptions[0].textContent);
      assert.equal(await page.locator('#target').inputValue(), '5');
      assert.equal(await shown(), 'Page 5 (missing)');
      assert.deepEqual(await page.locator('#target option:not([disabled])').allTextContents(), ['Page 1', 'Page 2']);
      for (const [place, value] of [[1, 'play'], [2, '2'], [3, '1']]) {
        await page.locator('#grid > button').nth(place).click();
        assert.equal(await page.locator('#target').inputValue(), value, `place ${place + 1}`);
      }
      await page.clock.runFor(1000);
      assert.equal((await calls(page, 'publish')).length, 1);
      await page.locator('#name').fill('First one');
      const slots = (await saved(page)).pages[0];
      assert.deepEqual(slots.slice(0, 4).map((button) => button.action.value), ['5', 'play', '2', '1']);
      // Choosing a page that exists replaces the missing one.
      await page.locator('#grid > button').nth(0).click();
      await page.locator('#target').selectOption('2');
      assert.equal((await saved(page)).pages[0][0].action.value, '2');
    });
  });
});

describe('values of the kinds', () => {
  const deck = deckText('3x2', [{
    0: stored(1, 'Site', { kind: 'pc-web', value: 'kelvor.app/docs' }),
    1: stored(2, 'Other', { kind: 'pc-text', value: 'other text' }),
  }]);

  test('arrow keys on the kind list step through kinds, and coming back brings the value back', async () => {
    await withEditor(frozen(deck), async ({ page }) => {
      await page.locator('#kind').focus();
      // A closed list changes its kind at each arrow key, with no pop-up in between.
      await page.keyboard.press('ArrowDown');
      assert.equal(await page.locator('#kind').inputValue(), 'pc-keys');
      assert.equal(await page.locator('#target').inputValue(), '');
      await page.keyboard.press('ArrowUp');
      assert.equal(await page.locator('#target').inputValue(), 'kelvor.app/docs');
      assert.deepEqual((await saved(page)).pages[0][0].action, { kind: 'pc-web', value: 'kelvor.app/docs' });
    });
  });

  test('each kind keeps its own value while the button stays selected, and only then', async () => {
    await withEditor(frozen(deck), async ({ page }) => {
      const steps = [
        // kind chosen, value it shows, value typed into it
        ['pc-text', '', 'hello'],
        ['pc-keys', '', 'Ctrl+V'],
        ['pc-web', 'kelvor.app/docs', null],
        ['pc-text', 'hello', null],
        ['pc-keys', 'Ctrl+V', null],
        ['pc-media', 'play', null],
      ];
      for (const [kind, shown, typed] of steps) {
        await page.locator('#kind').selectOption(kind);
        assert.equal(await page.locator('#target').inputValue(), shown, kind);
        if (typed !== null) await page.locator('#target').fill(typed);
      }
      await page.locator('#target').selectOption('mute');
      await page.locator('#kind').selectOption('pc-web');
      assert.deepEqual((await saved(page)).pages[0][0].action, { kind: 'pc-web', value: 'kelvor.app/docs' });
      // Another button selected in between: the values it had under other kinds are gone.
      await page.locator('#grid > button').nth(1).click();
      await page.locator('#grid > button').nth(0).click();
      for (const kind of ['pc-text', 'pc-media']) {
        await page.locator('#kind').selectOption(kind);
        assert.equal(await page.locator('#target').inputValue(), kind === 'pc-media' ? 'play' : '', kind);
      }
      // The other button's values were never mixed in.
      await page.locator('#grid > button').nth(1).click();
      assert.equal(await page.locator('#target').inputValue(), 'other text');
    });
  });
});

describe('the own emoji field', () => {
  const FAMILY = '\u{1F468}\u200D\u{1F469}\u200D\u{1F467}\u200D\u{1F466}';
  const TOO_LONG = 'That emoji is too long for a button. Choose a shorter one.';

  test('an emoji over 8 units is refused whole, with a message, never cut into another one', async () => {
    await withEditor(frozen(PLAIN), async ({ page }) => {
      const cases = [
        // typed, icon afterwards, message
        ['\u{1F44D}\u{1F3FD}\u{1F44D}\u{1F3FD}', '\u{1F44D}\u{1F3FD}\u{1F44D}\u{1F3FD}', ''],
        [FAMILY, '\u{1F44D}\u{1F3FD}\u{1F44D}\u{1F3FD}', TOO_LONG],
        ['\u{1F99C}', '\u{1F99C}', ''],
        ['\u2B50'.repeat(9), '\u{1F99C}', TOO_LONG],
      ];
      for (const [typed, icon, message] of cases) {
        await page.locator('#emoji').fill(typed);
        assert.equal(await page.locator('#emoji').inputValue(), icon, typed);
        assert.equal(await text(page, '#warn'), message, typed);
        if (message === '') {
          assert.deepEqual((await saved(page)).pages[0][0].icon, { kind: 'emoji', value: icon }, typed);
          continue;
        }
        // Refused: the button did not change, so nothing is saved.
        const before = (await calls(page, 'publish')).length;
        await page.clock.runFor(1000);
        assert.equal((await calls(page, 'publish')).length, before, typed);
        assert.deepEqual(await page.evaluate(() => current().icon), { kind: 'emoji', value: icon }, typed);
      }
    });
  });
});

describe('messages belong to what caused them', () => {
  const PICTURE_UNREAD = 'That picture could not be read. Use a PNG or JPG.';

  test('a failed Test goes when the kind or value of its button changes, not when its name does', async () => {
    const deck = deckText('3x2', [{ 0: stored(1, 'File', { kind: 'pc-open', value: '/no/such/file' }) }]);
    const changes = [
      ['a corrected path', (page) => page.locator('#target').fill('/etc/hostname')],
      ['another kind', (page) => page.locator('#kind').selectOption('pc-web')],
    ];
    for (const [what, change] of changes) {
      await withEditor(frozen(deck), async ({ page }) => {
        await answer(page, 'test_action', { error: 'That file or folder was not found' });
        await page.locator('#test').click();
        await until(page, () => document.getElementById('warn').textContent === 'That file or folder was not found');
        await page.locator('#name').fill('Renamed');
        assert.equal(await text(page, '#warn'), 'That file or folder was not found', what);
        await change(page);
        assert.equal(await text(page, '#warn'), '', what);
      });
    }
  });

  test('a picture message goes when a picture or another icon works, or another button is selected', async () => {
    await withEditor(frozen(PLAIN), async ({ page }) => {
      const fail = async () => {
        await page.locator('#picture').setInputFiles(NOT_A_PICTURE);
        await until(page, (wanted) => document.getElementById('warn').textContent === wanted, PICTURE_UNREAD);
      };
      await fail();
      await page.locator('#picture').setInputFiles(LOGO);
      await until(page, () => document.getElementById('warn').textContent === '');
      await fail();
      // Editing the same button keeps it; selecting the other one ends it.
      await page.locator('#name').fill('Still here');
      assert.equal(await text(page, '#warn'), PICTURE_UNREAD);
      await page.locator('#grid > button').nth(1).click();
      assert.equal(await text(page, '#warn'), '');
      await fail();
      await page.locator('#icons button').nth(3).click();
      assert.equal(await text(page, '#warn'), '');
    });
  });

  test('a failed save is told until a save works, and stays while other buttons are selected', async () => {
    await withEditor(frozen(PLAIN), async ({ page }) => {
      // The next save fails as the program fails one whose pictures are too large.
      await answer(page, 'publish', { error: 'The pictures are too large together' });
      await page.locator('#name').fill('Big');
      await page.clock.runFor(250);
      await until(page, () => document.getElementById('warn').textContent !== '');
      assert.equal(await text(page, '#warn'), 'Not saved: The pictures are too large together');
      await page.locator('#grid > button').nth(1).click();
      assert.equal(await text(page, '#warn'), 'Not saved: The pictures are too large together');
      await page.locator('#name').fill('Small');
      await saved(page);
      assert.equal(await text(page, '#warn'), '');
    });
  });
});

describe('notes that come and go', () => {
  // Where the controls below the notes stand in the panel, which may scroll.
  function places(page) {
    return page.evaluate(() => {
      const top = document.getElementById('form').getBoundingClientRect().top;
      return ['kind', 'target', 'test', 'remove'].map((id) => document.getElementById(id).getBoundingClientRect().top - top);
    });
  }

  test('the icon note and the address hint move no control below them', async () => {
    const automatic = { kind: 'auto', value: '', of: '' };
    const deck = deckText('3x2', [{ 0: stored(1, 'Site', { kind: 'pc-web', value: '', icon: automatic }) }]);
    await withEditor({ ...frozen(deck), hold: ['download'] }, async ({ page }) => {
      const steps = [];
      const note = async (wanted) => {
        await until(page, (text) => document.getElementById('icon-note').textContent === text, wanted);
        steps.push([wanted, await places(page)]);
      };
      await note('Appears once you choose a program, file, folder or web address.');
      await page.locator('#target').fill('not an address');
      assert.equal(await text(page, '#hint'), 'Write a web address, like example.com');
      steps.push(['address hint', await places(page)]);
      await page.locator('#target').fill('kelvor.app');
      await page.locator('#target').press('Enter');
      await note('Looking for the icon…');
      await page.evaluate(() => __kvRelease('download'));
      await note('No icon found. Press Automatic to try again, or choose your own.');
      for (const [what, where] of steps) assert.deepEqual(where, steps[0][1], what);
    });
  });
});

describe('adding and removing', () => {
  test('Add a button here makes a new button whose name the first keystrokes replace', async () => {
    await withEditor(frozen(PLAIN), async ({ page }) => {
      await page.locator('#grid > button').nth(3).click();
      assert.equal(await text(page, '#no-button p'), 'This place is empty.');
      await page.locator('#add-button').click();
      assert.equal(await page.locator('#form').isVisible(), true);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'name');
      await page.keyboard.type('Lamp');
      const button = (await saved(page)).pages[0][3];
      assert.match(button.id, /^[0-9a-f]{16}$/);
      assert.equal(button.name, 'Lamp');
      assert.equal(button.color, '#201f1d');
      assert.deepEqual(button.action, { kind: 'none', value: '' });
      assert.equal(button.icon.kind, 'auto');
      assert.equal(await page.locator('#auto-icon').getAttribute('aria-pressed'), 'true');
    });
  });

  test('Remove button empties the place at once', async () => {
    await withEditor(frozen(PLAIN), async ({ page }) => {
      await page.locator('#remove').click();
      assert.equal(await page.locator('#no-button').isVisible(), true);
      assert.equal((await keyLabels(page))[0], 'Empty place 1');
      assert.equal((await saved(page)).pages[0][0], null);
    });
  });
});

describe('recording a shortcut', () => {
  const deck = deckText('3x2', [{ 0: stored(1, 'Keys', { kind: 'pc-keys', value: 'Ctrl+C' }) }]);

  test('modifiers alone keep waiting; the first named key ends it, Escape included', async () => {
    await withEditor(frozen(deck), async ({ page }) => {
      const record = page.locator('#record');
      await record.click();
      assert.equal(await record.textContent(), 'Press the keys now…');
      await page.keyboard.down('Control');
      await page.keyboard.down('Shift');
      assert.equal(await page.locator('#target').inputValue(), 'Ctrl+C');
      assert.equal(await record.textContent(), 'Press the keys now…');
      await page.keyboard.press('Escape');
      await page.keyboard.up('Shift');
      await page.keyboard.up('Control');
      assert.equal(await page.locator('#target').inputValue(), 'Ctrl+Shift+Esc');
      assert.equal(await record.textContent(), 'Record from keyboard');
      assert.equal(await page.locator('#pair').evaluate((dialog) => dialog.open), false);
      assert.equal((await saved(page)).pages[0][0].action.value, 'Ctrl+Shift+Esc');
    });
  });

  test('a recorded key does nothing else: Tab keeps the focus, letters are typed nowhere', async () => {
    await withEditor(frozen(deck), async ({ page }) => {
      await page.locator('#record').click();
      await page.keyboard.press('Tab');
      assert.equal(await page.locator('#target').inputValue(), 'Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'record');
      await page.locator('#record').click();
      await page.keyboard.press('KeyQ');
      assert.equal(await page.locator('#target').inputValue(), 'Q');
      assert.equal(await page.locator('#name').inputValue(), 'Keys');
    });
  });

  test('clicking elsewhere ends the recording and leaves the shortcut as it was', async () => {
    await withEditor(frozen(deck), async ({ page }) => {
      await page.locator('#record').click();
      await page.locator('#name').click();
      assert.equal(await page.locator('#record').textContent(), 'Record from keyboard');
      await page.keyboard.press('End');
      await page.keyboard.type('!');
      assert.equal(await page.locator('#target').inputValue(), 'Ctrl+C');
      assert.equal(await page.locator('#name').inputValue(), 'Keys!');
    });
  });
});

// The program's Test, file dialogs and file icons answer from the desktop; here the page is given their
// answers, and decides their timing, through the test bridge.
const RED_ICON = { ok: [2, 2, [255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255]] };

function answer(page, name, reply) {
  return page.evaluate(([command, given]) => __kvAnswer(command, given), [name, reply]);
}

describe('Test', () => {
  test('sends the path without its quotes and stays busy until the program answers', async () => {
    await withEditor({ ...frozen(PLAIN), hold: ['test_action'] }, async ({ page }) => {
      await answer(page, 'test_action', { ok: null });
      await page.locator('#kind').selectOption('pc-open');
      await page.locator('#target').fill('  "/home/me/My file.txt" ');
      await page.locator('#test').click();
      assert.equal(await page.locator('#test').isDisabled(), true);
      assert.equal(await text(page, '#test'), 'Runs in 3 seconds…');
      // The test stays busy even when another place is selected meanwhile.
      await page.locator('#grid > button').nth(1).click();
      await page.locator('#grid > button').nth(0).click();
      assert.equal(await page.locator('#test').isDisabled(), true);
      await page.evaluate(() => __kvRelease('test_action'));
      const [run] = await untilCall(page, 'test_action');
      assert.deepEqual(run.args, { kind: 'pc-open', value: '/home/me/My file.txt' });
      await until(page, () => !document.getElementById('test').disabled);
      assert.equal(await text(page, '#test'), 'Test');
      assert.equal(await text(page, '#warn'), '');
    });
  });

  test('a web address that would be sent empty is not tested, and the line says why', async () => {
    const SCHEME = 'That web address is not allowed: only addresses that begin with http:// or https:// open.';
    const cases = [
      // typed, what the line says instead of the old message
      ['javascript:alert(1)', SCHEME],
      [' mailto:me@example.com', SCHEME],
      ['no such address', 'Write a web address, like example.com'],
      ['localhost:8080', 'Write a web address, like example.com'],
    ];
    const deck = deckText('3x2', [{ 0: stored(1, 'Site', { kind: 'pc-web' }) }]);
    await withEditor(frozen(deck), async ({ page }) => {
      for (const [typed, message] of cases) {
        await page.locator('#target').fill(typed);
        await page.locator('#warn').evaluate((line) => { line.textContent = 'old message'; });
        await page.locator('#test').click();
        assert.equal(await text(page, '#warn'), message, typed);
        assert.equal(await page.locator('#test').isDisabled(), false, typed);
      }
      assert.deepEqual(await calls(page, 'test_action'), []);
      // Only white space: no address at all, so the program is asked, and says that none is set.
      await answer(page, 'test_action', { error: 'No web address is set' });
      await page.locator('#target').fill('  ');
      await page.locator('#test').click();
      const [run] = await untilCall(page, 'test_action');
      assert.deepEqual(run.args, { kind: 'pc-web', value: '' });
      await until(page, () => !document.getElementById('test').disabled);
      assert.equal(await text(page, '#warn'), 'No web address is set');
    });
  });

  test('an address that the editor accepts, its scheme in capitals, is opened by the program', async () => {
    const deck = deckText('3x2', [{ 0: stored(1, 'Site', { kind: 'pc-web' }) }]);
    await withEditor({ files: { 'deck.json': deck } }, async ({ shell, page }) => {
      await page.locator('#target').fill('HTTPS://Example.com/Docs');
      assert.equal(await text(page, '#hint'), '');
      await page.locator('#test').click();
      const [run] = await untilCall(page, 'test_action');
      assert.equal(run.error, null);
      assert.equal(await text(page, '#warn'), '');
      assert.ok((await shell.record()).operations.includes('open_url https://Example.com/Docs'));
    });
  });

  test('the program refuses a Test it cannot run, and the page shows why', async () => {
    const deck = deckText('3x2', [{ 0: stored(1, 'Keys', { kind: 'pc-keys', value: 'Ctrl+Alt+Nothing' }) }]);
    await withEditor({ files: { 'deck.json': deck } }, async ({ page }) => {
      await page.locator('#test').click();
      const [run] = await untilCall(page, 'test_action');
      assert.ok(run.error);
      await until(page, () => !document.getElementById('test').disabled);
      assert.equal(await text(page, '#warn'), run.error);
    });
  });
});

describe('file and folder pickers', () => {
  const automatic = { kind: 'auto', value: '', of: '' };
  const deck = deckText('3x2', [{ 0: stored(1, 'Open', { kind: 'pc-open', value: '/old/path', icon: automatic }) }]);

  for (const [command, label] of [['pick_file', 'Choose a file'], ['pick_folder', 'Choose a folder']]) {
    test(`${label}: a chosen path becomes the value and is looked up at once; cancel changes nothing`, async () => {
      await withEditor(frozen(deck), async ({ page }) => {
        await answer(page, command, { ok: null });
        await answer(page, command, { ok: '/home/me/Music' });
        await answer(page, 'file_icon', RED_ICON);
        const before = (await calls(page, 'file_icon')).length;
        await page.locator('#value button', { hasText: label }).click();
        await untilCall(page, command);
        assert.equal(await page.locator('#target').inputValue(), '/old/path');
        await page.locator('#value button', { hasText: label }).click();
        await untilCall(page, command, 2);
        assert.equal(await page.locator('#target').inputValue(), '/home/me/Music');
        const lookups = await untilCall(page, 'file_icon', before + 1);
        assert.deepEqual(lookups[lookups.length - 1].args, { path: '/home/me/Music' });
        await until(page, () => document.querySelector('#grid > button img') !== null);
        const button = (await saved(page)).pages[0][0];
        assert.equal(button.action.value, '/home/me/Music');
        assert.equal(button.icon.of, 'file /home/me/Music');
        assert.equal(await text(page, '#warn'), '');
      });
    });
  }

  test('a failed picker shows its reason without emptying the line first, and keeps the value', async () => {
    await withEditor(frozen(deck), async ({ page }) => {
      await answer(page, 'pick_file', { error: 'The dialog could not open' });
      await page.locator('#value button', { hasText: 'Choose a file' }).click();
      await until(page, () => document.getElementById('warn').textContent !== '');
      assert.equal(await text(page, '#warn'), 'The dialog could not open');
      assert.equal(await page.locator('#target').inputValue(), '/old/path');
    });
  });

  test('a path chosen after another place was selected still goes to the button it was chosen for', async () => {
    await withEditor({ ...frozen(deck), hold: ['pick_file'] }, async ({ page }) => {
      await answer(page, 'pick_file', { ok: '/home/me/Late' });
      await answer(page, 'file_icon', RED_ICON);
      await page.locator('#value button', { hasText: 'Choose a file' }).click();
      await page.locator('#grid > button').nth(4).click();
      await page.evaluate(() => __kvRelease('pick_file'));
      await untilCall(page, 'pick_file');
      const slots = (await saved(page)).pages[0];
      assert.equal(slots[0].action.value, '/home/me/Late');
      assert.equal(await page.locator('#no-button').isVisible(), true);
      assert.equal(await text(page, '#warn'), '');
      await page.locator('#grid > button').nth(0).click();
      assert.equal(await page.locator('#target').inputValue(), '/home/me/Late');
    });
  });
});
