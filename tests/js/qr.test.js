'use strict';
// The build step that makes qr.js and QRCODE-LICENSE from the npm package and our adapter: what the page
// gets as globals, and the encoder as the pairing dialog uses it.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const vm = require('node:vm');

const BUILD = path.join(__dirname, '..', '..', 'scripts', 'build-qr.js');
let folder;
let script;
let licence;

before(() => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvor-qr-'));
  execFileSync(process.execPath, [BUILD, path.join(folder, 'qr.js'), path.join(folder, 'QRCODE-LICENSE')]);
  script = fs.readFileSync(path.join(folder, 'qr.js'), 'utf8');
  licence = fs.readFileSync(path.join(folder, 'QRCODE-LICENSE'), 'utf8');
});

after(() => fs.rmSync(folder, { recursive: true, force: true }));

// Runs qr.js as the page does, as a plain script, and gives what it declared.
function asPageScript() {
  const context = vm.createContext({});
  vm.runInContext(script + '\n;globalThis.__declared = { QRCode, QRLevel };', context);
  return { context, ...context.__declared };
}

test('the page gets QRCode and QRLevel, and nothing of the package besides', () => {
  const { context, QRCode, QRLevel } = asPageScript();
  assert.equal(typeof QRCode, 'function');
  assert.deepEqual({ ...QRLevel }, { L: 1, M: 0, Q: 3, H: 2 });
  assert.deepEqual(Object.keys(context), ['__declared']);
  assert.match(script.split('\n')[1], /\/QRCODE-LICENSE/);
});

test('the smallest version that holds the data, level M, byte mode', () => {
  const { QRCode, QRLevel } = asPageScript();
  const address = (host) => `http://${host}:52627/#${'0123456789abcdef'.repeat(4)}`;
  const cases = [
    ['A', 21],
    [address('10.0.0.1'), 41],
    [address('192.168.100.200'), 41],
    // Version 6 at level M holds 106 bytes.
    ['x'.repeat(106), 41],
    ['x'.repeat(107), 45],
  ];
  for (const [text, modules] of cases) {
    const code = new QRCode(-1, QRLevel.M);
    code.addData(text);
    code.make();
    assert.equal(code.getModuleCount(), modules, `${text.length} characters`);
    assert.equal(code.modules.length, modules);
    assert.ok(code.modules.every((row) => row.length === modules && row.every((dark) => typeof dark === 'boolean')));
    // The finder pattern's corner at the top left is dark, the separator beside it light.
    assert.equal(code.modules[0][0], true);
    assert.equal(code.modules[7][7], false);
  }
});

test('a lower level holds more in the same version; an unknown level is refused', () => {
  const { QRCode, QRLevel } = asPageScript();
  const sized = (level) => {
    const code = new QRCode(-1, level);
    code.addData('x'.repeat(120));
    code.make();
    return code.getModuleCount();
  };
  assert.ok(sized(QRLevel.L) < sized(QRLevel.M));
  assert.ok(sized(QRLevel.M) < sized(QRLevel.H));
  // The error comes from the script's own realm, so it is recognised by name.
  assert.throws(() => new QRCode(-1, 'M'), { name: 'RangeError' });
  assert.throws(() => new QRCode(-1, 4), { name: 'RangeError' });
});

test('the licence file holds the package\'s MIT licence and then the encoder\'s notice', () => {
  const terms = licence.indexOf('Permission is hereby granted');
  const notice = licence.indexOf('The encoder in qr.js carries this notice');
  assert.ok(terms > 0 && notice > terms);
  assert.match(licence.slice(0, terms), /MIT License\n\nCopyright \(c\) \d{4} \S/);
  assert.match(licence.slice(notice), /Licensed under the MIT license/);
  assert.match(licence.slice(notice), /registered trademark of\nDENSO WAVE INCORPORATED/);
});
