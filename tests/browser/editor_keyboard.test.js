'use strict';
// The editor with the keyboard alone: every group of choices (the places, the emoji palette, the colour
// swatches) is one stop of the Tab key, the arrow keys move inside it, Enter or Space chooses, and
// Control with an arrow key moves a button to another place.
const { describe, test, after } = require('node:test');
const assert = require('node:assert/strict');
const { closeBrowser, withEditor, calls, untilCall, lastSaved, stored, deckText } = require('./editor_page.js');

after(closeBrowser);

const DECK = deckText('3x2', [{ 0: stored(1, 'Plain'), 1: stored(2, 'Other', { color: '#2f6140' }) }]);

// What has the focus: its id, else its accessible name, else its text.
function focused(page) {
  return page.evaluate(() => {
    const element = document.activeElement;
    return element.id || element.getAttribute('aria-label') || element.textContent.trim();
  });
}

async function press(page, key, times = 1) {
  for (let count = 0; count < times; count++) await page.keyboard.press(key);
}

// The deck of the next save, 250 ms after the last change.
async function saved(page) {
  const before = (await calls(page, 'publish')).length;
  await page.clock.runFor(250);
  await untilCall(page, 'publish', before + 1);
  return lastSaved(page);
}

describe('keyboard', () => {
  test('Tab stops once in each group, from the top of the window to "When pressed" and back', async () => {
    await withEditor({ frozen: true, files: { 'deck.json': DECK } }, async ({ page }) => {
      const stops = [];
      await page.locator('body').focus();
      while (stops.length < 40 && stops[stops.length - 1] !== 'kind') {
        await page.keyboard.press('Tab');
        stops.push(await focused(page));
      }
      // One page, so "Delete page" is disabled; the chosen emoji and colour are the groups' stops.
      assert.deepEqual(stops, [
        'connect', 'Page 1', 'add-page', 'grid-size', 'Plain, place 1', 'autostart', 'website',
        'name', 'auto-icon', '\u2B50', 'emoji', 'picture', 'Color #201f1d', 'kind',
      ]);
      const back = [];
      for (let count = 0; count < 6; count++) {
        await page.keyboard.press('Shift+Tab');
        back.push(await focused(page));
      }
      assert.deepEqual(back, ['Color #201f1d', 'picture', 'emoji', '\u2B50', 'auto-icon', 'name']);
    });
  });

  test('arrows move within the places, Enter selects, Control and an arrow moves the button', async () => {
    await withEditor({ frozen: true, files: { 'deck.json': DECK } }, async ({ page }) => {
      await page.locator('#grid > button').first().focus();
      const moves = [
        // key, focused afterwards
        ['ArrowRight', 'Other, place 2'],
        ['ArrowDown', 'Empty place 5'],
        ['ArrowDown', 'Empty place 5'],
        ['End', 'Empty place 6'],
        ['Home', 'Plain, place 1'],
        ['ArrowLeft', 'Plain, place 1'],
        ['ArrowDown', 'Empty place 4'],
      ];
      for (const [key, after] of moves) {
        await page.keyboard.press(key);
        assert.equal(await focused(page), after, key);
      }
      // Moving the focus selects nothing; Enter does.
      assert.equal(await page.locator('#name').inputValue(), 'Plain');
      await page.keyboard.press('Enter');
      assert.equal(await page.locator('#no-button').isVisible(), true);
      // Leaving and coming back lands on the key last focused, the only stop of the grid.
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.press('Tab');
      assert.equal(await focused(page), 'Empty place 4');
      assert.equal(await page.locator('#grid > button[tabindex="0"]').count(), 1);
      await press(page, 'ArrowUp');
      await page.keyboard.press('Control+ArrowRight');
      assert.equal(await focused(page), 'Plain, place 2');
      assert.equal(await page.locator('#name').inputValue(), 'Plain');
      await page.keyboard.press('Control+ArrowDown');
      assert.equal(await focused(page), 'Plain, place 5');
      const slots = (await saved(page)).pages[0];
      assert.deepEqual(slots.slice(0, 6).map((button) => button && button.name),
        ['Other', null, null, null, 'Plain', null]);
      // An empty place has nothing to carry.
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('Control+ArrowLeft');
      assert.equal(await focused(page), 'Empty place 4');
    });
  });

  test('arrows move within the palette and the swatches; Enter and Space choose', async () => {
    await withEditor({ frozen: true, files: { 'deck.json': DECK } }, async ({ page }) => {
      const palette = await page.locator('#icons button').allTextContents();
      await page.locator('#auto-icon').focus();
      await page.keyboard.press('Tab');
      assert.equal(await focused(page), palette[25]);
      // Nine to a row: up goes nine back; Home and End go to the ends.
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('ArrowUp');
      assert.equal(await focused(page), palette[15]);
      await page.keyboard.press('Enter');
      await page.keyboard.press('Home');
      assert.equal(await focused(page), palette[0]);
      await page.keyboard.press('ArrowUp');
      assert.equal(await focused(page), palette[0]);
      await page.keyboard.press('End');
      assert.equal(await focused(page), palette[25]);
      // The chosen emoji is the palette's stop from now on.
      await press(page, 'Tab', 3);
      assert.equal(await focused(page), 'Color #201f1d');
      await press(page, 'Shift+Tab', 3);
      assert.equal(await focused(page), palette[15]);
      await press(page, 'Tab', 3);
      // The swatches are a single row: down and right both go to the next colour.
      await page.keyboard.press('ArrowRight');
      await page.keyboard.press('ArrowDown');
      const third = await page.locator('#colors button').nth(2).getAttribute('aria-label');
      assert.equal(await focused(page), third);
      await page.keyboard.press('Space');
      const button = (await saved(page)).pages[0][0];
      assert.deepEqual(button.icon, { kind: 'emoji', value: palette[15] });
      assert.equal('Color ' + button.color, third);
    });
  });
});
