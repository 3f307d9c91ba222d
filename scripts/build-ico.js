#!/usr/bin/env node
// Joins square PNG pictures into one Windows icon file, each picture stored as PNG, for the program's icon
// resource. Pictures wider than 256 pixels have no place in an icon and are left out.
// Usage: node scripts/build-ico.js <icon.ico> <picture.png>...
'use strict';
const fs = require('node:fs');

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const HEADER_BYTES = 6;
const ENTRY_BYTES = 16;

function fail(message) {
  process.stderr.write('build-ico: ' + message + '\n');
  process.exit(1);
}

// The picture's size, from the header chunk that every PNG file begins with.
function pngSize(file, bytes) {
  if (bytes.length < 24 || !bytes.subarray(0, 8).equals(PNG_SIGNATURE) || bytes.toString('latin1', 12, 16) !== 'IHDR')
    fail(file + ' is no PNG file');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

// An entry's width and height take one byte each; 0 stands for 256.
function entry(size, length, offset) {
  const bytes = Buffer.alloc(ENTRY_BYTES);
  bytes.writeUInt8(size.width % 256, 0);
  bytes.writeUInt8(size.height % 256, 1);
  bytes.writeUInt16LE(1, 4); // colour planes
  bytes.writeUInt16LE(32, 6); // bits per pixel
  bytes.writeUInt32LE(length, 8);
  bytes.writeUInt32LE(offset, 12);
  return bytes;
}

function main(output, files) {
  if (!output || files.length === 0) fail('usage: build-ico.js <icon.ico> <picture.png>...');
  const pictures = files
    .map((file) => ({ file, bytes: fs.readFileSync(file) }))
    .map((picture) => ({ ...picture, size: pngSize(picture.file, picture.bytes) }))
    .filter((picture) => picture.size.width <= 256 && picture.size.height <= 256);
  if (pictures.length === 0) fail('no picture fits in an icon');
  const header = Buffer.alloc(HEADER_BYTES);
  header.writeUInt16LE(1, 2); // an icon, not a cursor
  header.writeUInt16LE(pictures.length, 4);
  let offset = HEADER_BYTES + ENTRY_BYTES * pictures.length;
  const entries = pictures.map((picture) => {
    const made = entry(picture.size, picture.bytes.length, offset);
    offset += picture.bytes.length;
    return made;
  });
  fs.writeFileSync(output, Buffer.concat([header, ...entries, ...pictures.map((picture) => picture.bytes)]));
}

main(process.argv[2], process.argv.slice(3));
