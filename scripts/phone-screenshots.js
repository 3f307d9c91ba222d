#!/usr/bin/env node
'use strict';
// Takes screenshots of the phone page, served by the real phone server, at a phone's size held upright and
// on its side, into build/screenshots/. Needs the build tree (build/phone_test_server) and node_modules.
//   node scripts/phone-screenshots.js
const fs = require('node:fs');
const path = require('node:path');
const { launchChromium, PORTRAIT, LANDSCAPE } = require('../tests/browser/chromium.js');
const { PhoneServer } = require('../tests/browser/phone_server.js');

const OUTPUT = path.join(__dirname, '..', 'build', 'screenshots');
const KEY = '5e'.repeat(32);
const PNG =
  'data:image/png;base64,' +
  fs.readFileSync(path.join(__dirname, '..', 'web', 'phone', 'icon.png')).toString('base64');

let nextId = 1;
function button(name, color, icon, extra = {}) {
  const id = (nextId++).toString(16).padStart(16, '0');
  return { id, name, color, icon, ...extra };
}
const emoji = (value) => ({ kind: 'emoji', value });

// A deck as a user might lay it out: colours, emoji, a picture, a link, a long name, an empty slot.
function sampleView(cols, rows) {
  const first = [
    button('Copy', '#2f6140', emoji('📋')),
    button('Paste', '#1f5f6b', emoji('📥')),
    button('Kelvor', '#201f1d', { kind: 'image', value: PNG }, { open: 'https://kelvor.test/' }),
    button('Play / pause', '#f26a2e', emoji('⏯️')),
    button('A name far too long to fit on one line', '#573a7a', emoji('⌨️')),
    button('More', '#2f4a7a', emoji('➡️'), { goto: 1 }),
    button('Louder', '#7a5a14', emoji('🔊')),
    null,
    button('Mute', '#7a2f2f', emoji('🔇')),
  ];
  const count = cols * rows;
  const page = (slots) => [...slots, ...new Array(count).fill(null)].slice(0, count);
  return { cols, rows, pages: [page(first), page([button('Back', '#201f1d', emoji('⬅️'), { goto: 0 })])] };
}

async function shoot(browser, server, name, shape, setUp) {
  const context = await browser.newContext(shape);
  const page = await context.newPage();
  await page.goto(server.url(KEY));
  await page.waitForFunction(() => document.getElementById('state').textContent === 'Connected');
  if (setUp) await setUp(page);
  await page.evaluate(() => Promise.all([...document.images].map((image) => image.decode())));
  const file = path.join(OUTPUT, name + '.png');
  await page.screenshot({ path: file });
  await context.close();
  console.log(file);
}

async function main() {
  fs.mkdirSync(OUTPUT, { recursive: true });
  const server = await PhoneServer.start({ key: KEY });
  const browser = await launchChromium();
  try {
    await server.answer('0000000000000004', 409, 'The system blocked the keys');
    await server.publish(sampleView(3, 2));
    await shoot(browser, server, 'phone-portrait', PORTRAIT);
    await shoot(browser, server, 'phone-landscape', LANDSCAPE);
    await shoot(browser, server, 'phone-portrait-message', PORTRAIT, async (page) => {
      await page.getByText('Play / pause').tap();
      await page.waitForFunction(() => document.getElementById('state').className === 'bad');
    });
    await server.publish(sampleView(5, 3));
    await shoot(browser, server, 'phone-portrait-5x3', PORTRAIT);
    await shoot(browser, server, 'phone-landscape-5x3', LANDSCAPE);
  } finally {
    await browser.close();
    await server.stop();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
