// Writes a deck file to standard output for the editor benchmark: `node bench/picture_deck.js pictures`
// gives 8 pages x 15 buttons, each with a picture of its own of about 100 KB (a PNG of random pixels, which
// no compressor shrinks), about 16 MB in all; `node bench/picture_deck.js empty` gives the same 8 pages
// with every place empty.
'use strict';
const crypto = require('crypto');
const zlib = require('zlib');

const PAGES = 8;
const SLOTS = 15;
const SIDE = 158; // 158 x 158 RGBA pixels: just under 100 KB of picture data.

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function noisePicture() {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(SIDE, 0);
  header.writeUInt32BE(SIDE, 4);
  header.set([8, 6, 0, 0, 0], 8); // 8 bits, RGBA, deflate, no filter choice, no interlace.
  const rows = [];
  for (let row = 0; row < SIDE; ++row) rows.push(Buffer.from([0]), crypto.randomBytes(SIDE * 4));
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows), { level: 1 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
  return 'data:image/png;base64,' + png.toString('base64');
}

function pictureButton(pageIndex, slotIndex) {
  const number = pageIndex * SLOTS + slotIndex;
  return {
    id: number.toString(16).padStart(16, '0'),
    name: 'Photo ' + (number + 1),
    color: '#201f1d',
    icon: { kind: 'image', value: noisePicture() },
    action: { kind: 'pc-text', value: 'photo ' + (number + 1) },
  };
}

const withPictures = process.argv[2] === 'pictures';
const pages = Array.from({ length: PAGES }, (_, pageIndex) =>
  Array.from({ length: SLOTS }, (_, slotIndex) => (withPictures ? pictureButton(pageIndex, slotIndex) : null)));
process.stdout.write(JSON.stringify({ grid: '5x3', pages }));
