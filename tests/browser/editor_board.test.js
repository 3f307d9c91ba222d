'use strict';
// The board of the editor against the real program: page tabs, adding and deleting pages, grid sizes with
// the note about hidden buttons, moving buttons by drag and drop, keyboard focus across redraws, and saving
// once after a burst of changes. The page's timers are frozen, so the test decides when a save is due.
const { describe, test, after } = require('node:test');
const assert = require('node:assert/strict');
const {
  closeBrowser, withEditor, untilCall, calls, lastSaved, until, stored, deckText, text, keyLabels,
} = require('./editor_page.js');

after(closeBrowser);

const frozen = (deck) => ({ frozen: true, files: { 'deck.json': deck } });

// Lets the save delay pass and waits for the save that it starts; gives the number of saves so far.
async function saved(page) {
  const before = (await calls(page, 'publish')).length;
  await page.clock.runFor(250);
  await untilCall(page, 'publish', before + 1);
  return before + 1;
}

async function pressedTab(page) {
  return page.locator('#tabs button[aria-pressed="true"]').textContent();
}

async function selectedPlace(page) {
  return page.locator('#grid > button')
    .evaluateAll((keys) => keys.findIndex((key) => key.getAttribute('aria-pressed') === 'true'));
}

function focusedKey(page) {
  return page.evaluate(() => [...document.getElementById('grid').children].indexOf(document.activeElement));
}

const ONE_PAGE = deckText('3x2', [{ 0: stored(1, 'One'), 1: stored(2, 'Two') }]);

describe('pages', () => {
  test('a tab shows its page and selects its first place without saving', async () => {
    const deck = deckText('3x2', [{ 2: stored(1, 'First') }, { 0: stored(2, 'Second') }]);
    await withEditor(frozen(deck), async ({ page }) => {
      await page.locator('#grid > button').nth(2).click();
      await page.locator('#tabs button', { hasText: '2' }).click();
      assert.equal(await pressedTab(page), '2');
      assert.equal(await page.locator('#tabs button').nth(1).getAttribute('aria-label'), 'Page 2');
      assert.equal(await selectedPlace(page), 0);
      assert.equal(await page.locator('#name').inputValue(), 'Second');
      await page.clock.runFor(1000);
      assert.equal((await calls(page, 'publish')).length, 1);
    });
  });

  test('Add page appends an empty page and shows it; at eight pages it is disabled', async () => {
    await withEditor(frozen(ONE_PAGE), async ({ page }) => {
      assert.equal(await page.locator('#delete-page').isDisabled(), true);
      await page.locator('#add-page').click();
      assert.equal(await pressedTab(page), '2');
      assert.equal(await page.locator('#no-button').isVisible(), true);
      assert.equal(await page.locator('#delete-page').isDisabled(), false);
      assert.equal(await saved(page), 2);
      const deck = await lastSaved(page);
      assert.equal(deck.pages.length, 2);
      assert.deepEqual(deck.pages[1], Array(15).fill(null));
      for (let count = 3; count <= 8; ++count) await page.locator('#add-page').click();
      assert.equal(await page.locator('#add-page').isDisabled(), true);
      await saved(page);
      assert.equal((await lastSaved(page)).pages.length, 8);
    });
  });

  test('a page whose only buttons are hidden by the size needs a second click; leaving the button disarms it',
    async () => {
      const deck = deckText('3x2', [{ 0: stored(1, 'Kept') }, { 10: stored(2, 'Hidden') }]);
      await withEditor(frozen(deck), async ({ page }) => {
        const remove = page.locator('#delete-page');
        await page.locator('#tabs button', { hasText: '2' }).click();
        await remove.click();
        assert.equal(await remove.textContent(), 'Click again to delete');
        await page.locator('#grid-size').focus();
        assert.equal(await remove.textContent(), 'Delete page');
        await remove.click();
        assert.equal(await page.locator('#tabs button').count(), 2);
        await remove.click();
        assert.equal(await page.locator('#tabs button').count(), 1);
        assert.equal(await remove.textContent(), 'Delete page');
        await saved(page);
        assert.deepEqual((await lastSaved(page)).pages.map((slots) => slots[0] && slots[0].name), ['Kept']);
      });
    });

  test('deleting shows the page before, or the new first page; page numbers of buttons stay', async () => {
    const goTo3 = stored(9, 'To three', { kind: 'page', value: '3' });
    const deck = deckText('3x2', [{}, { 0: goTo3 }, {}, {}]);
    await withEditor(frozen(deck), async ({ page }) => {
      const tabs = page.locator('#tabs button');
      // An empty page goes at the first click.
      await page.locator('#delete-page').click();
      assert.equal(await tabs.count(), 3);
      assert.equal(await pressedTab(page), '1');
      assert.equal((await keyLabels(page))[0], 'To three, place 1');
      await tabs.nth(2).click();
      await page.locator('#delete-page').click();
      assert.equal(await tabs.count(), 2);
      assert.equal(await pressedTab(page), '2');
      await saved(page);
      const savedDeck = await lastSaved(page);
      assert.equal(savedDeck.pages[0][0].action.value, '3');
    });
  });
  test('deleting a page names the buttons that went to it or to a later page, and keeps their numbers',
    async () => {
      const goTo = (number, name, page) => stored(number, name, { kind: 'page', value: page });
      const deck = deckText('3x2', [
        { 0: goTo(1, 'Back', '1'), 1: goTo(2, 'To two', '2'), 2: goTo(3, '', '3 please'), 10: goTo(4, 'Hidden', '3') },
        {},
        { 0: goTo(5, 'Home', '1') },
      ]);
      await withEditor(frozen(deck), async ({ page }) => {
        await page.locator('#tabs button', { hasText: '2' }).click();
        await page.locator('#delete-page').click();
        assert.equal(await page.locator('#tabs button').count(), 2);
        assert.equal(await text(page, '#warn'), 'Page 2 is deleted. Choose the page again for the buttons that went '
          + 'to it or to a later one: "To two", "Button", "Hidden".');
        await saved(page);
        const values = (await lastSaved(page)).pages.flat().filter(Boolean).map((button) => button.action.value);
        assert.deepEqual(values, ['1', '2', '3 please', '3', '1']);
        // A page that no button goes to goes without a word.
        await page.locator('#warn').evaluate((line) => { line.textContent = ''; });
        await page.locator('#add-page').click();
        await page.locator('#add-page').click();
        await page.locator('#delete-page').click();
        assert.equal(await page.locator('#tabs button').count(), 3);
        assert.equal(await text(page, '#warn'), '');
      });
    });

  test('the message after a deletion names five buttons, or four and how many more', async () => {
    const places = (count) => Object.fromEntries(Array.from({ length: count },
      (_, index) => [index, stored(index + 1, 'B' + (index + 1), { kind: 'page', value: '2' })]));
    for (const [count, named] of [[5, '"B1", "B2", "B3", "B4", "B5"'], [7, '"B1", "B2", "B3", "B4" and 3 more']]) {
      await withEditor(frozen(deckText('3x2', [places(count), {}])), async ({ page }) => {
        await page.locator('#tabs button', { hasText: '2' }).click();
        await page.locator('#delete-page').click();
        assert.equal(await text(page, '#warn'),
          'Page 2 is deleted. Choose the page again for the buttons that went to it or to a later one: ' + named + '.');
      });
    }
  });
});

describe('grid sizes', () => {
  test('a smaller size hides places without dropping them; the note counts them over all pages', async () => {
    const first = { 0: stored(1, 'A'), 6: stored(2, 'B'), 7: stored(3, 'C'), 12: stored(4, 'D') };
    const second = { 14: stored(5, 'E') };
    const original = deckText('5x3', [first, second]);
    await withEditor(frozen(original), async ({ page }) => {
      const cases = [
        ['3x2', 6, '4 buttons do not fit this size. A larger size shows them again.'],
        ['4x3', 12, '2 buttons do not fit this size. A larger size shows them again.'],
        ['5x3', 15, ''],
      ];
      for (const [size, keys, note] of cases) {
        await page.locator('#grid-size').selectOption(size);
        assert.equal(await page.locator('#grid > button').count(), keys, size);
        assert.equal(await page.locator('#grid').evaluate((grid) => grid.style.getPropertyValue('--cols')), size[0]);
        assert.equal(await text(page, '#hidden-note'), note, size);
        assert.equal(await selectedPlace(page), 0);
      }
      await saved(page);
      assert.deepEqual(await lastSaved(page), JSON.parse(original));
    });
  });

  test('one hidden button is named in the singular', async () => {
    await withEditor(frozen(deckText('3x2', [{ 9: stored(1, 'Alone') }])), async ({ page }) => {
      assert.equal(await text(page, '#hidden-note'), '1 button does not fit this size. A larger size shows it again.');
    });
  });
});

describe('drag and drop', () => {
  const deck = deckText('3x2', [{ 0: stored(1, 'One'), 1: stored(2, 'Two') }]);

  test('a key dropped on an empty place moves there and is selected', async () => {
    await withEditor(frozen(deck), async ({ page }) => {
      const keys = page.locator('#grid > button');
      await keys.nth(0).dragTo(keys.nth(4));
      assert.deepEqual((await keyLabels(page)).slice(0, 5),
        ['Empty place 1', 'Two, place 2', 'Empty place 3', 'Empty place 4', 'One, place 5']);
      assert.equal(await selectedPlace(page), 4);
      assert.equal(await page.locator('#name').inputValue(), 'One');
      await saved(page);
      const slots = (await lastSaved(page)).pages[0];
      assert.equal(slots[0], null);
      assert.equal(slots[4].name, 'One');
    });
  });

  test('a key dropped on another swaps the two; dropped on itself, nothing moves but it still saves', async () => {
    await withEditor(frozen(deck), async ({ page }) => {
      const keys = page.locator('#grid > button');
      await keys.nth(1).dragTo(keys.nth(0));
      assert.deepEqual((await keyLabels(page)).slice(0, 2), ['Two, place 1', 'One, place 2']);
      await saved(page);
      await keys.nth(1).dragTo(keys.nth(1), { targetPosition: { x: 20, y: 20 } });
      assert.deepEqual((await keyLabels(page)).slice(0, 2), ['Two, place 1', 'One, place 2']);
      assert.equal(await saved(page), 3);
    });
  });

  test('a drag that did not start on a key is refused', async () => {
    await withEditor(frozen(deck), async ({ page }) => {
      const accepted = await page.locator('#grid > button').nth(3).evaluate((key) => {
        const transfer = new DataTransfer();
        transfer.setData('text/plain', 'dragged in from elsewhere');
        const over = new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: transfer });
        key.dispatchEvent(over);
        key.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
        return over.defaultPrevented;
      });
      assert.equal(accepted, false);
      await page.clock.runFor(1000);
      assert.equal((await calls(page, 'publish')).length, 1);
      assert.deepEqual((await keyLabels(page)).slice(0, 4),
        ['One, place 1', 'Two, place 2', 'Empty place 3', 'Empty place 4']);
    });
  });
});

describe('saving and redrawing', () => {
  test('typing a name redraws its key at every keystroke and saves once, 250 ms after the last', async () => {
    await withEditor(frozen(ONE_PAGE), async ({ page }) => {
      const field = page.locator('#name');
      await field.fill('');
      for (const letter of 'Music') {
        await field.press(letter === letter.toUpperCase() ? `Shift+${letter}` : letter);
        const typed = await field.inputValue();
        assert.equal(await page.locator('#grid > button').nth(0).locator('span').textContent(), typed);
        await page.clock.runFor(200);
      }
      assert.equal((await calls(page, 'publish')).length, 1);
      await page.clock.runFor(49);
      assert.equal((await calls(page, 'publish')).length, 1);
      assert.equal(await saved(page), 2);
      await page.clock.runFor(2000);
      assert.equal((await calls(page, 'publish')).length, 2);
      assert.equal((await lastSaved(page)).pages[0][0].name, 'Music');
    });
  });

  test('a failed save shows its reason; the next change saves the whole deck again', async () => {
    await withEditor(frozen(ONE_PAGE), async ({ shell, page }) => {
      // The program writes through a temporary file beside the deck; a folder in its place fails the write.
      shell.writeData('deck.part', null);
      await page.locator('#name').fill('Lost?');
      await saved(page);
      const [, failed] = await calls(page, 'publish');
      assert.ok(failed.error);
      assert.equal(await text(page, '#warn'), 'Not saved: ' + failed.error);
      shell.removeData('deck.part');
      await page.locator('#grid > button').nth(1).click();
      await page.locator('#name').fill('Second');
      await saved(page);
      const onDisk = JSON.parse(shell.readData('deck.json'));
      assert.deepEqual(onDisk.pages[0].slice(0, 2).map((button) => button.name), ['Lost?', 'Second']);
    });
  });

  test('a key with the keyboard focus keeps it across a redraw', async () => {
    await withEditor(frozen(ONE_PAGE), async ({ page }) => {
      await page.locator('#grid > button').nth(2).focus();
      await page.keyboard.press('Space');
      assert.equal(await selectedPlace(page), 2);
      assert.equal(await focusedKey(page), 2);
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('Enter');
      assert.equal(await selectedPlace(page), 3);
      assert.equal(await focusedKey(page), 3);
    });
  });
});

describe('keys kept across a redraw', () => {
  // Each key is marked; a key that is made anew comes without the mark, so the marks left tell which keys
  // were kept.
  function markKeys(page) {
    return page.evaluate(() => [...document.getElementById('grid').children].forEach((key, index) => {
      key.dataset.mark = String(index);
    }));
  }
  function keptKeys(page) {
    return page.locator('#grid > button')
      .evaluateAll((keys) => keys.flatMap((key, index) => (key.dataset.mark === String(index) ? [index] : [])));
  }

  const deck = deckText('3x2', [
    { 0: stored(1, 'One'), 1: stored(2, 'Two'), 2: stored(3, 'Three') },
    { 0: stored(4, 'Other') },
  ]);
  const cases = [
    { what: 'a name typed', renewed: [], labels: ['One!, place 1', 'Two, place 2'],
      act: (page) => page.locator('#name').fill('One!') },
    { what: 'another key selected', renewed: [], selected: 2,
      act: (page) => page.locator('#grid > button').nth(2).click() },
    { what: 'a colour chosen', renewed: [0], act: (page) => page.locator('#colors > button').nth(3).click() },
    // The buttons of this deck differ only in their names: a key that gets another button's name keeps its
    // face and takes the name in place.
    { what: 'a key carried to the next place', renewed: [], selected: 1, focused: 1,
      labels: ['Two, place 1', 'One, place 2'],
      act: async (page) => {
        await page.locator('#grid > button').nth(0).focus();
        await page.keyboard.press('Control+ArrowRight');
      } },
    { what: 'the other page shown', renewed: [1, 2], labels: ['Other, place 1', 'Empty place 2'],
      act: (page) => page.locator('#tabs button', { hasText: '2' }).click() },
    { what: 'a larger size', renewed: [6, 7, 8, 9, 10, 11],
      act: (page) => page.locator('#grid-size').selectOption('4x3') },
  ];
  for (const { what, renewed, act, labels, selected = 0, focused } of cases) {
    test(`after ${what}, only the keys whose look changed are made anew`, async () => {
      await withEditor(frozen(deck), async ({ page }) => {
        await markKeys(page);
        await act(page);
        const count = await page.locator('#grid > button').count();
        const all = Array.from({ length: count }, (_, index) => index);
        assert.deepEqual(await keptKeys(page), all.filter((index) => !renewed.includes(index)));
        assert.equal(await selectedPlace(page), selected);
        if (labels) assert.deepEqual((await keyLabels(page)).slice(0, labels.length), labels);
        if (labels) {
          const names = labels.map((label) => (label.startsWith('Empty') ? '+' : label.split(',')[0]));
          assert.deepEqual(await page.locator('#grid > button').evaluateAll((keys, shown) => keys
            .slice(0, shown).map((key) => key.lastChild.textContent), names.length), names);
        }
        if (focused !== undefined) assert.equal(await focusedKey(page), focused);
      });
    });
  }
});

describe('layout', () => {
  test('at the default window every size shows its keys and a message line without scrolling', async () => {
    const full = Object.fromEntries(Array.from({ length: 15 }, (_, index) =>
      [index, stored(index + 1, 'Key ' + (index + 1), { kind: 'pc-keys', value: 'Ctrl+Foo' })]));
    for (const grid of ['3x2', '4x3', '5x3']) {
      await withEditor({ files: { 'deck.json': deckText(grid, [full]) } }, async ({ page }) => {
        await page.evaluate(() => __kvAnswer('test_action', { error: 'Unknown key: "Foo"' }));
        await page.locator('#test').click();
        await until(page, () => document.getElementById('warn').textContent === 'Unknown key: "Foo"');
        const layout = await page.evaluate(() => {
          const board = document.querySelector('.board');
          const keys = [...document.querySelectorAll('#grid > button')].map((key) => key.getBoundingClientRect());
          const warn = document.getElementById('warn').getBoundingClientRect();
          return { scrolls: board.scrollHeight > board.clientHeight, warnBottom: warn.bottom, height: innerHeight,
            lastKeyBottom: Math.max(...keys.map((key) => key.bottom)), warnTop: warn.top,
            sides: keys.map((key) => [Math.round(key.width), Math.round(key.height)]) };
        });
        assert.equal(layout.scrolls, false, grid);
        assert.ok(layout.warnBottom <= layout.height, `${grid}: ${JSON.stringify(layout)}`);
        assert.ok(layout.lastKeyBottom < layout.warnTop, `${grid}: ${JSON.stringify(layout)}`);
        // Every key square and of one size, shrunk to fit by no more than a quarter at most.
        const [side] = layout.sides[0];
        for (const [width, height] of layout.sides) assert.deepEqual([width, height], [side, side], grid);
        assert.ok(side >= 96 && side <= 130, `${grid}: ${side}`);
      });
    }
  });

  test('at the smallest window the panel keeps its width and a long name does not widen its key', async () => {
    const deck = deckText('5x3', [{ 0: stored(1, 'A name far too long to fit'), 1: stored(2, 'B') }]);
    await withEditor({ files: { 'deck.json': deck }, viewport: { width: 820, height: 560 } }, async ({ page }) => {
      // 340 px, or more where the font needs more room for the kind list: the same as in a wide window.
      const panelWidth = () => page.locator('aside').evaluate((panel) => panel.getBoundingClientRect().width);
      const narrow = await panelWidth();
      assert.ok(narrow >= 340, String(narrow));
      const widths = await page.locator('#grid > button')
        .evaluateAll((keys) => keys.slice(0, 3).map((key) => key.getBoundingClientRect().width));
      // Equal columns of a fractional width may differ by the engine's smallest layout unit, not by more.
      assert.ok(Math.abs(widths[0] - widths[1]) < 0.1, JSON.stringify(widths));
      assert.ok(Math.abs(widths[0] - widths[2]) < 0.1, JSON.stringify(widths));
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 820);
      await page.setViewportSize({ width: 1400, height: 800 });
      assert.equal(await panelWidth(), narrow);
    });
  });
});
