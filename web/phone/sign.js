// sign.js: SHA-256 and HMAC-SHA-256 for the phone page. A page served over plain HTTP is not offered the
// browser's own hash functions, so it carries these. The page reads the global KvSign; node loads the
// same object with require().
'use strict';

const KvSign = (() => {
  // The first 32 bits of the fractional parts of the cube roots of the first 64 primes.
  const ROUND = Uint32Array.of(
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2);

  // The first 32 bits of the fractional parts of the square roots of the first 8 primes.
  const START = Uint32Array.of(
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19);

  const BLOCK = 64;

  function rotate(word, count) {
    return (word >>> count) | (word << (32 - count));
  }

  // The message, one 0x80 byte, zeros, and the length in bits as a big-endian 64-bit number, in whole blocks.
  function pad(bytes) {
    const length = bytes.length;
    const padded = new Uint8Array(Math.ceil((length + 9) / BLOCK) * BLOCK);
    padded.set(bytes);
    padded[length] = 0x80;
    const view = new DataView(padded.buffer);
    // Bit counts pass 2^32 long before byte counts do, so the high word comes from the byte count.
    view.setUint32(padded.length - 8, Math.floor(length / 0x20000000));
    view.setUint32(padded.length - 4, (length * 8) >>> 0);
    return view;
  }

  function compress(state, view, offset, schedule) {
    for (let i = 0; i < 16; i++) schedule[i] = view.getUint32(offset + i * 4);
    for (let i = 16; i < 64; i++) {
      const before = schedule[i - 15];
      const near = schedule[i - 2];
      const s0 = rotate(before, 7) ^ rotate(before, 18) ^ (before >>> 3);
      const s1 = rotate(near, 17) ^ rotate(near, 19) ^ (near >>> 10);
      schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
    }
    let [a, b, c, d, e, f, g, h] = state;
    for (let i = 0; i < 64; i++) {
      const sum1 = rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25);
      const choice = (e & f) ^ (~e & g);
      const first = (h + sum1 + choice + ROUND[i] + schedule[i]) | 0;
      const sum0 = rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22);
      const majority = (a & b) ^ (a & c) ^ (b & c);
      const second = (sum0 + majority) | 0;
      h = g;
      g = f;
      f = e;
      e = (d + first) | 0;
      d = c;
      c = b;
      b = a;
      a = (first + second) | 0;
    }
    const words = [a, b, c, d, e, f, g, h];
    for (let i = 0; i < 8; i++) state[i] += words[i];
  }

  // SHA-256 of a byte array (an Array of byte values or a Uint8Array); 32 bytes.
  function sha256(bytes) {
    const view = pad(bytes);
    const state = START.slice();
    const schedule = new Uint32Array(64);
    for (let offset = 0; offset < view.byteLength; offset += BLOCK) compress(state, view, offset, schedule);
    const digest = new Uint8Array(32);
    const out = new DataView(digest.buffer);
    for (let i = 0; i < 8; i++) out.setUint32(i * 4, state[i]);
    return digest;
  }

  // HMAC-SHA-256 of `message` under `key`; 32 bytes.
  function hmac(key, message) {
    const block = new Uint8Array(BLOCK);
    block.set(key.length > BLOCK ? sha256(key) : key);
    const inner = new Uint8Array(BLOCK + message.length);
    const outer = new Uint8Array(BLOCK + 32);
    for (let i = 0; i < BLOCK; i++) {
      inner[i] = block[i] ^ 0x36;
      outer[i] = block[i] ^ 0x5c;
    }
    inner.set(message, BLOCK);
    outer.set(sha256(inner), BLOCK);
    return sha256(outer);
  }

  // Lower-case hex, two digits per byte.
  function hex(bytes) {
    let text = '';
    for (const byte of bytes) text += (byte < 16 ? '0' : '') + byte.toString(16);
    return text;
  }

  return Object.freeze({ sha256, hmac, hex });
})();

// The one module-export fallback: `module` exists under node but not in the page.
if (typeof module !== 'undefined' && module.exports) module.exports = KvSign;
