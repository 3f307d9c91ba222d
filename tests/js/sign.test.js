'use strict';
// The phone's signer must agree bit for bit with the program's own check, or every signed request fails.
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { sha256, hmac, hex } = require('../../web/phone/sign.js');

const bytes = (text) => Array.from(Buffer.from(text, 'latin1'));
const filled = (length, value) => new Array(length).fill(value);
const fromHex = (text) => Uint8Array.from(Buffer.from(text, 'hex'));

test('sha256 gives the published digests', () => {
  const cases = [
    ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
    ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
    // 56 bytes: the length no longer fits the first block, so padding adds a second one.
    [
      'abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq',
      '248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1',
    ],
    [
      'abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu',
      'cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1',
    ],
    ['a'.repeat(1000000), 'cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0'],
  ];
  for (const [message, digest] of cases) {
    assert.equal(hex(sha256(bytes(message))), digest, `message of ${message.length} bytes`);
  }
});

test('hmac gives the published authentication codes', () => {
  const cases = [
    [filled(20, 0x0b), bytes('Hi There'), 'b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7'],
    [
      bytes('Jefe'),
      bytes('what do ya want for nothing?'),
      '5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843',
    ],
    [filled(20, 0xaa), filled(50, 0xdd), '773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe'],
    [
      Array.from({ length: 25 }, (_, i) => i + 1),
      filled(50, 0xcd),
      '82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b',
    ],
    // Only the first 128 bits are published for this case.
    [filled(20, 0x0c), bytes('Test With Truncation'), 'a3b6167473100ee06e0c796c2955552b'],
    // Keys longer than a block are hashed first.
    [
      filled(131, 0xaa),
      bytes('Test Using Larger Than Block-Size Key - Hash Key First'),
      '60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54',
    ],
    [
      filled(131, 0xaa),
      bytes(
        'This is a test using a larger than block-size key and a larger than block-size data. ' +
          'The key needs to be hashed before being used by the HMAC algorithm.',
      ),
      '9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2',
    ],
  ];
  for (const [key, message, mac] of cases) {
    const text = hex(hmac(key, message));
    assert.equal(text.slice(0, mac.length), mac, `key of ${key.length} bytes`);
    assert.equal(text.length, 64);
  }
});

test('typed arrays and plain arrays hash alike', () => {
  const message = bytes('the same bytes in two containers');
  const key = filled(70, 0x5a);
  assert.deepEqual(sha256(Uint8Array.from(message)), sha256(message));
  assert.deepEqual(hmac(Uint8Array.from(key), Uint8Array.from(message)), hmac(key, message));
});

test('hex writes two lower-case digits per byte, leading zeros kept', () => {
  assert.equal(hex([0, 9, 15, 16, 171, 255]), '00090f10abff');
  assert.equal(hex(new Uint8Array(0)), '');
});

// The program prints seeded random inputs with its own results; the page's functions must give the same.
test('sha256 and hmac agree with the program on random inputs', (t) => {
  const program = process.env.KELVOR_SIGN_VECTORS;
  if (!program) {
    t.skip('KELVOR_SIGN_VECTORS names the vector program; CTest sets it');
    return;
  }
  const lines = execFileSync(program, ['20240611', '300'], { encoding: 'utf8' }).trim().split('\n');
  let hashes = 0;
  let macs = 0;
  for (const line of lines) {
    const [kind, ...fields] = line.split(' ').map((field) => (field === '-' ? '' : field));
    if (kind === 'sha256') {
      const [message, digest] = fields;
      assert.equal(hex(sha256(fromHex(message))), digest, `sha256 of ${message.length / 2} bytes`);
      hashes++;
    } else if (kind === 'hmac') {
      const [key, message, mac] = fields;
      assert.equal(hex(hmac(fromHex(key), fromHex(message))), mac, `hmac, key ${key.length / 2} bytes`);
      macs++;
    } else {
      assert.fail(`unexpected line: ${line}`);
    }
  }
  assert.equal(hashes, 300);
  assert.equal(macs, 300);
});
