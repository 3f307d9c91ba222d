'use strict';
// The page side of the command bridge, run against a stand-in for the page and the message channel.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const source = fs.readFileSync(path.join(__dirname, '../../native/src/shell/bridge.js'), 'utf8');

// A fresh page: its global object, with the bridge installed as the shell installs it.
// `posted` holds the calls as read back from their messages, or with `raw` the messages as posted.
function page({ raw = false } = {}) {
  const posted = [];
  const global = { atob: (text) => Buffer.from(text, 'base64').toString('latin1') };
  const install = vm.runInNewContext(source);
  install(global, 'KvBridge', { postMessage: (message) => posted.push(raw ? message : JSON.parse(message)) });
  return { global, posted, answer: global.__kelvorAnswer };
}

test('each call posts its name and arguments with a number of its own', () => {
  const { global, posted } = page();
  global.KvBridge.invoke('publish', { deck: '{}', view: '', actions: [] });
  global.KvBridge.invoke('status');
  global.KvBridge.invoke('load', null);
  assert.deepStrictEqual(posted, [
    { id: 1, name: 'publish', args: { deck: '{}', view: '', actions: [] } },
    { id: 2, name: 'status', args: {} },
    { id: 3, name: 'load', args: {} },
  ]);
});

test('a long call goes in pieces of at most a mebi-unit, which join to its text', () => {
  const { global, posted } = page({ raw: true });
  const limit = 1 << 20;
  // The emoji's two halves would be cut apart at the first limit; the deck runs on past three pieces.
  const head = JSON.stringify({ id: 1, name: 'publish', args: { deck: '' } }).length - 3;
  const deck = 'a'.repeat(limit - head - 1) + '\u{1F600}' + 'b'.repeat(2 * limit);
  global.KvBridge.invoke('publish', { deck });
  global.KvBridge.invoke('status');
  for (let taken = 0; taken < 10; taken++) global.__kelvorPieceTaken();
  const pieces = posted.slice(0, -1);
  assert.ok(pieces.length >= 3, `${pieces.length} pieces`);
  assert.deepStrictEqual(pieces.map((piece) => piece[0]), [...pieces.slice(1).map(() => '+'), '.']);
  for (const piece of pieces) {
    assert.ok(piece.length - 1 <= limit, `a piece of ${piece.length - 1} units`);
    // No piece begins or ends inside a surrogate pair.
    assert.ok(!/^[\udc00-\udfff]|[\ud800-\udbff]$/.test(piece.slice(1)));
  }
  assert.strictEqual(pieces[0].length - 1, limit - 1);
  const joined = pieces.map((piece) => piece.slice(1)).join('');
  assert.deepStrictEqual(JSON.parse(joined), { id: 1, name: 'publish', args: { deck } });
  // A short call after it goes whole.
  assert.deepStrictEqual(JSON.parse(posted[posted.length - 1]), { id: 2, name: 'status', args: {} });
});

test('only two pieces are on their way at a time, and later calls wait behind them in order', () => {
  const { global, posted } = page({ raw: true });
  const limit = 1 << 20;
  const first = 'a'.repeat(3 * limit);
  const second = 'b'.repeat(2 * limit);
  // Stray acknowledgements, as of a page before a reload, give no credit for later pieces.
  global.__kelvorPieceTaken();
  global.__kelvorPieceTaken();
  global.KvBridge.invoke('publish', { deck: first });
  global.KvBridge.invoke('status');
  global.KvBridge.invoke('publish', { deck: second });
  global.KvBridge.invoke('load');
  // Until the shell takes a piece, the page posts no more than two.
  assert.strictEqual(posted.length, 2);
  global.__kelvorPieceTaken();
  assert.strictEqual(posted.length, 3);
  for (let taken = 0; taken < 20; taken++) global.__kelvorPieceTaken();
  const calls = [];
  let pieces = [];
  for (const message of posted) {
    if (message[0] === '{') {
      calls.push(JSON.parse(message));
      continue;
    }
    pieces.push(message.slice(1));
    if (message[0] === '.') {
      calls.push(JSON.parse(pieces.join('')));
      pieces = [];
    }
  }
  assert.deepStrictEqual(calls, [
    { id: 1, name: 'publish', args: { deck: first } },
    { id: 2, name: 'status', args: {} },
    { id: 3, name: 'publish', args: { deck: second } },
    { id: 4, name: 'load', args: {} },
  ]);
});

test('a short call with no long one on its way is posted at once', () => {
  const { global, posted } = page({ raw: true });
  global.KvBridge.invoke('status');
  global.KvBridge.invoke('load');
  assert.strictEqual(posted.length, 2);
});

test('answers settle their own calls in the four forms', async () => {
  const { global, answer } = page();
  const status = global.KvBridge.invoke('status', {});
  const download = global.KvBridge.invoke('download', { url: 'https://a' });
  const load = assert.rejects(global.KvBridge.invoke('load', {}), (error) => error === 'Cannot read "deck.json": denied');
  const loaded = global.KvBridge.invoke('load', {});
  // Out of order, as asynchronous commands answer.
  answer(4, 'text', '{"pages":[]}');
  answer(3, 'error', 'Cannot read "deck.json": denied');
  answer(2, 'bytes', Buffer.from([0, 255, 128]).toString('base64'));
  answer(1, 'json', '{"link":null,"connected":true,"otherPort":false}');
  // The page's objects come from the page's own realm, so their prototypes are not this file's.
  assert.deepEqual(await status, { link: null, connected: true, otherPort: false });
  const bytes = await download;
  assert.strictEqual(Object.prototype.toString.call(bytes), '[object Uint8Array]');
  assert.deepStrictEqual(Array.from(bytes), [0, 255, 128]);
  await load;
  // A text is the answer as it stands, not parsed.
  assert.strictEqual(await loaded, '{"pages":[]}');
});

test("a long answer's pieces join, before its last part, into the answer of their own call", async () => {
  const { global, answer } = page();
  const piece = global.__kelvorAnswerPiece;
  const loaded = global.KvBridge.invoke('load', {});
  const status = global.KvBridge.invoke('status', {});
  const deck = global.KvBridge.invoke('load', {});
  piece(1, '{"pages":');
  piece(3, '["x",');
  // Another call's answer between the pieces takes none of them, and a piece of no waiting call is dropped.
  answer(2, 'json', 'true');
  piece(99, 'lost');
  piece(1, '[]');
  answer(1, 'text', '}');
  piece(3, '"\u00fc"');
  answer(3, 'json', ']');
  assert.strictEqual(await loaded, '{"pages":[]}');
  assert.strictEqual(await status, true);
  assert.deepEqual(await deck, ['x', '\u00fc']);
});

test('only the first answer of a call counts, and unknown calls are ignored', async () => {
  const { global, answer } = page();
  const call = global.KvBridge.invoke('status', {});
  answer(99, 'json', '1');
  answer(1, 'json', '"first"');
  answer(1, 'json', '"second"');
  assert.strictEqual(await call, 'first');
});

test('a JSON answer that does not parse rejects rather than hangs', async () => {
  const { global, answer } = page();
  const call = global.KvBridge.invoke('status', {});
  answer(1, 'json', '1); alert(2');
  await assert.rejects(call, (error) => typeof error === 'string' && error.length > 0);
});

test('arguments that cannot be sent reject at once and post nothing', async () => {
  const { global, posted } = page();
  const cyclic = {};
  cyclic.self = cyclic;
  await assert.rejects(global.KvBridge.invoke('publish', cyclic), (error) => typeof error === 'string');
  assert.deepStrictEqual(posted, []);
});

test("the page's own scripts cannot replace the bridge", () => {
  const { global } = page();
  const bridge = global.KvBridge;
  assert.throws(() => {
    global.KvBridge = {};
  });
  assert.throws(() => {
    bridge.invoke = () => {};
  });
  assert.strictEqual(global.KvBridge, bridge);
});
