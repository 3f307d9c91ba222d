'use strict';
// Debian's Chromium, driven by playwright-core. Playwright gives every launch a fresh profile folder.
const { chromium } = require('playwright-core');

const FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// A phone held upright and on its side: small screen, touch, mobile viewport rules.
const PORTRAIT = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const LANDSCAPE = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// How long a step waits for a page or a program: long enough for a machine busy with other work, since it
// only limits a test that fails.
const PATIENCE_MS = 60000;

function launchChromium() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: FLAGS });
}

module.exports = { launchChromium, PORTRAIT, LANDSCAPE, PATIENCE_MS };
