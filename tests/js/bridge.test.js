'use strict';
// The page side of the command bridge, run against a stand-in for the page and the message channel.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const source = fs.readFileSync(path.join(__dirname, '../../native/src/shell/bridge.js'), 'utf8');

// A fresh page: its global object, with the bridge installed as the shell installs it.
function page() {
  const posted = [];
  const global = { atob: (text) => Buffer.from(text, 'base64').toString('latin1') };
  const install = vm.runInNewContext(source);
  install(global, 'KvBridge', { postMessage: (message) => posted.push(JSON.parse(message)) });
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

test('answers settle their own calls in the three forms', async () => {
  const { global, answer } = page();
  const status = global.KvBridge.invoke('status', {});
  const download = global.KvBridge.invoke('download', { url: 'https://a' });
  const load = assert.rejects(global.KvBridge.invoke('load', {}), (error) => error === 'Cannot read "deck.json": denied');
  // Out of order, as asynchronous commands answer.
  answer(3, 'error', 'Cannot read "deck.json": denied');
  answer(2, 'bytes', Buffer.from([0, 255, 128]).toString('base64'));
  answer(1, 'json', '{"link":null,"connected":true,"otherPort":false}');
  // The page's objects come from the page's own realm, so their prototypes are not this file's.
  assert.deepEqual(await status, { link: null, connected: true, otherPort: false });
  const bytes = await download;
  assert.strictEqual(Object.prototype.toString.call(bytes), '[object Uint8Array]');
  assert.deepStrictEqual(Array.from(bytes), [0, 255, 128]);
  await load;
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
