#!/usr/bin/env node
// Makes the editor's qr.js and its licence file QRCODE-LICENSE from the npm package qrcode-generator
// (installed by npm ci) and our adapter beside this script. Third-party code is never kept in the source
// tree: the build writes both files into its own tree and packs them with the editor's files.
// Usage: node scripts/build-qr.js <qr.js> <QRCODE-LICENSE>
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const PACKAGE = 'qrcode-generator';

function fail(message) {
  process.stderr.write('build-qr: ' + message + '\n');
  process.exit(1);
}

// The package's folder: the one above its main script that holds its package record. The record itself
// cannot be resolved, since the package exports only its scripts.
function packageFolder() {
  let folder;
  try {
    folder = path.dirname(require.resolve(PACKAGE, { paths: [path.join(__dirname, '..')] }));
  } catch {
    return fail(`the npm package ${PACKAGE} is missing; run npm ci`);
  }
  for (; folder !== path.dirname(folder); folder = path.dirname(folder)) {
    const record = path.join(folder, 'package.json');
    if (fs.existsSync(record) && JSON.parse(fs.readFileSync(record, 'utf8')).name === PACKAGE) return folder;
  }
  return fail(`the package record of ${PACKAGE} is missing`);
}

// The package states its licence in the comment block that opens its script.
function headerNotice(source) {
  const lines = [];
  for (const line of source.split('\n')) {
    if (!line.startsWith('//')) break;
    const text = line.replace(/^\/\/ ?/, '');
    if (!/^-+$/.test(text)) lines.push(text.trimEnd());
  }
  while (lines.length && lines[0] === '') lines.shift();
  while (lines.length && lines[lines.length - 1] === '') lines.pop();
  return lines.join('\n');
}

const MIT_TERMS = `Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in
all copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN
THE SOFTWARE.`;

// The package's own licence file when it ships one; otherwise the MIT licence that its package record and
// its script's notice name, with the copyright line of that notice.
function licenceText(folder, record, notice) {
  const shipped = fs.readdirSync(folder).find((name) => /^licen[cs]e(\.(md|txt))?$/i.test(name));
  if (shipped) return fs.readFileSync(path.join(folder, shipped), 'utf8').trimEnd();
  if (record.license !== 'MIT') fail(`${PACKAGE} names the licence "${record.license}", not MIT`);
  const copyright = notice.split('\n').find((line) => /^Copyright /.test(line));
  if (!copyright) fail(`${PACKAGE} names no copyright holder`);
  return `MIT License\n\n${copyright}\n\n${MIT_TERMS}`;
}

function main([qrPath, licencePath]) {
  if (!qrPath || !licencePath) fail('usage: node scripts/build-qr.js <qr.js> <QRCODE-LICENSE>');
  // 1. The package's encoder, its record and its notice.
  const folder = packageFolder();
  const record = JSON.parse(fs.readFileSync(path.join(folder, 'package.json'), 'utf8'));
  const encoder = fs.readFileSync(path.join(folder, 'dist', 'qrcode.js'), 'utf8');
  const adapter = fs.readFileSync(path.join(__dirname, 'qr-adapter.js'), 'utf8');
  const notice = headerNotice(encoder);
  if (!/MIT/.test(notice)) fail(`the notice of ${PACKAGE} does not name the MIT licence`);
  // 2. qr.js: the encoder and the adapter inside one function, so that only QRCode and QRLevel become
  //    the page's globals. Node's require() gets them as the module export.
  const script = [
    `// qr.js: the QR Code encoder of the pairing dialog: the npm package ${PACKAGE} ${record.version}`,
    '// with an adapter of Kelvor\'s own, joined when the program is built. Licence: /QRCODE-LICENSE.',
    'const { QRCode, QRLevel } = (function () {',
    encoder.trimEnd(),
    adapter.trimEnd(),
    'return adaptEncoder(qrcode);',
    '})();',
    'if (typeof module !== \'undefined\' && module.exports) module.exports = { QRCode, QRLevel };',
    '',
  ].join('\n');
  // 3. The licence of the package, then the notice of the encoder inside qr.js.
  const licence = [
    `qr.js holds the QR Code encoder of the npm package ${PACKAGE} ${record.version}, joined with a small`,
    'adapter that is part of Kelvor. The package is published under this licence:',
    '',
    licenceText(folder, record, notice),
    '',
    '',
    'The encoder in qr.js carries this notice:',
    '',
    notice,
    '',
  ].join('\n');
  fs.mkdirSync(path.dirname(qrPath), { recursive: true });
  fs.mkdirSync(path.dirname(licencePath), { recursive: true });
  fs.writeFileSync(qrPath, script);
  fs.writeFileSync(licencePath, licence);
}

main(process.argv.slice(2));
