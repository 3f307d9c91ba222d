#!/usr/bin/env node
'use strict';
// Takes screenshots of the editor window, run by the program in the test shell, into build/screenshots/:
// a first run with the pairing dialog open, the board at each grid size with a selected button and a failed
// Test in the message line, and the pairing dialog after a New code that could not be stored. For each it
// prints whether the board had to scroll and where the message line and the dialog's buttons end. Needs the
// build tree (build/kelvor_test_shell) and node_modules. Run it through scripts/private-network.sh to
// have a pairing link, and so a QR code, in the first picture:
//   scripts/private-network.sh node scripts/editor-screenshots.js
const fs = require('node:fs');
const path = require('node:path');
const { launchChromium } = require('../tests/browser/chromium.js');
const { EditorShell } = require('../tests/browser/editor_shell.js');

const OUTPUT = path.join(__dirname, '..', 'build', 'screenshots');
const WINDOW = { width: 960, height: 640 };
const LOGO = path.join(__dirname, '..', 'web', 'editor', 'logo.png');
const PICTURE = 'data:image/png;base64,' + fs.readFileSync(LOGO).toString('base64');

let nextId = 1;
function button(name, color, icon, action = { kind: 'none', value: '' }) {
  const id = (nextId++).toString(16).padStart(16, '0');
  return { id, name, color, icon, action };
}
const emoji = (value) => ({ kind: 'emoji', value });

// A deck as a user might lay it out: colours, emoji, a picture, a long name, empty places.
function sampleDeck(grid) {
  const first = [
    button('Copy', '#2f6140', emoji('📋'), { kind: 'pc-keys', value: 'Ctrl+C' }),
    button('Mail', '#1f5f6b', emoji('📧'), { kind: 'pc-web', value: 'mail.example.org' }),
    button('Kelvor', '#201f1d', { kind: 'image', value: PICTURE }, { kind: 'phone-link', value: 'kelvor.app' }),
    button('Play / pause', '#f26a2e', emoji('⏯️'), { kind: 'pc-media', value: 'play' }),
    button('A name far too long to fit', '#573a7a', emoji('⌨️'), { kind: 'pc-text', value: 'Kind regards' }),
    null,
    button('Louder', '#7a5a14', emoji('🔊'), { kind: 'pc-media', value: 'louder' }),
    button('Music', '#2f4a7a', emoji('🎵'), { kind: 'pc-open', value: '/home/me/Music' }),
    null,
    button('Mute', '#7a2f2f', emoji('🔇'), { kind: 'pc-media', value: 'mute' }),
    button('Next page', '#201f1d', emoji('➡️'), { kind: 'page', value: '2' }),
  ];
  const page = (slots) => [...slots, ...new Array(15).fill(null)].slice(0, 15);
  const second = [button('Back', '#201f1d', emoji('⬅️'), { kind: 'page', value: '1' })];
  return JSON.stringify({ grid, pages: [page(first), page(second)] });
}

// Where the board's parts end, against the window's height.
function measure(page) {
  return page.evaluate(() => {
    const board = document.querySelector('.board');
    const bottom = (selector) => Math.round(document.querySelector(selector).getBoundingClientRect().bottom);
    return { window: innerHeight, boardScrolls: board.scrollHeight > board.clientHeight, warnBottom: bottom('#warn'),
      keySide: Math.round(document.querySelector('#grid > button').getBoundingClientRect().width),
      doneBottom: document.getElementById('pair').open ? bottom('#close-pair') : null };
  });
}

async function shoot(browser, name, files, setUp) {
  const shell = await EditorShell.start({ files });
  const context = await browser.newContext({ viewport: WINDOW });
  try {
    const page = await shell.openEditor(context);
    await page.waitForFunction(() => __kvCalls.some((call) => call.name === 'status' && call.ended !== null));
    if (setUp) await setUp(page, shell);
    await page.evaluate(() => Promise.all([...document.images].map((image) => image.decode())));
    const file = path.join(OUTPUT, name + '.png');
    await page.screenshot({ path: file });
    console.log(file, JSON.stringify(await measure(page)));
  } finally {
    await context.close();
    await shell.stop();
  }
}

async function main() {
  fs.mkdirSync(OUTPUT, { recursive: true });
  const browser = await launchChromium();
  try {
    await shoot(browser, 'editor-first-run', {}, async (page) => {
      await page.waitForFunction(() => document.getElementById('pair').open);
    });
    await shoot(browser, 'editor-selected', { 'deck.json': sampleDeck('3x2') }, async (page) => {
      await page.locator('#grid > button').nth(1).click();
    });
    for (const grid of ['3x2', '4x3', '5x3']) {
      await shoot(browser, 'editor-' + grid, { 'deck.json': sampleDeck(grid) }, async (page) => {
        await page.locator('#grid > button').nth(0).click();
        await page.locator('#target').fill('Ctrl+Foo');
        await page.locator('#test').click();
        await page.waitForFunction(() => document.getElementById('warn').textContent !== '');
      });
    }
    // A folder in place of the key's temporary file: the new key cannot be stored.
    await shoot(browser, 'pairing-new-code-failed', {}, async (page, shell) => {
      await page.waitForFunction(() => document.getElementById('pair').open);
      shell.writeData('key.part', null);
      shell.writeData('key.part/inside', 'x');
      await page.locator('#new-pairing').click();
      await page.waitForFunction(() => !document.getElementById('pair-error').hidden);
    });
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
