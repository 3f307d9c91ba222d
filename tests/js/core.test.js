'use strict';
// Tests of the editor's deck model (web/editor/core.js).

const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { spawnSync } = require('node:child_process');

const SOURCE_PATH = path.join(__dirname, '..', '..', 'web', 'editor', 'core.js');
const KvCore = require(SOURCE_PATH);

const ID = /^[0-9a-f]{16}$/;
const KINDS = ['none', 'phone-link', 'pc-open', 'pc-web', 'pc-keys', 'pc-text', 'pc-media', 'page'];
const PNG_PREFIX = 'data:image/png;base64,';
const DEFAULT_COLOR = '#201f1d';

// A PNG data URL of exactly `length` characters that passes the picture pattern.
function png(length) {
  return PNG_PREFIX + 'A'.repeat(length - PNG_PREFIX.length);
}

// A stored button as a deck file would hold it, every field valid.
function storedButton(fields = {}) {
  const base = {
    id: '0123456789abcdef',
    name: 'Stored',
    color: '#2f6140',
    icon: { kind: 'emoji', value: 'E' },
    action: { kind: 'pc-keys', value: 'Ctrl+C' },
  };
  // The JSON round trip drops fields set to undefined, which is how a row says "missing".
  return JSON.parse(JSON.stringify({ ...base, ...fields }));
}

// A deck text's value with the given pages, as the JSON reader would give it.
function storedDeck(pages, grid = '3x2') {
  return JSON.parse(JSON.stringify({ grid, pages }));
}

function cleanOne(stored) {
  const deck = KvCore.clean(storedDeck([[stored]]));
  assert.ok(deck, 'a deck with one stored button must not be refused');
  return deck.pages[0][0];
}

function assertValidButton(button) {
  assert.deepEqual(Object.keys(button), ['id', 'name', 'color', 'icon', 'action']);
  assert.match(button.id, ID);
  assert.equal(typeof button.name, 'string');
  assert.ok(button.name.length <= 24, 'name too long');
  assert.match(button.color, /^#[0-9a-f]{6}$/i);
  const icon = button.icon;
  if (icon.kind === 'auto') {
    assert.deepEqual(Object.keys(icon), ['kind', 'value', 'of']);
    assert.equal(typeof icon.of, 'string');
    assert.ok(icon.of.length <= 2100, 'of too long');
    assert.ok(icon.value === '' || icon.value.startsWith(PNG_PREFIX), 'bad automatic picture');
  } else if (icon.kind === 'image') {
    assert.deepEqual(Object.keys(icon), ['kind', 'value']);
    assert.ok(icon.value.startsWith(PNG_PREFIX) && icon.value.length < 150000, 'bad picture');
  } else {
    assert.deepEqual(Object.keys(icon), ['kind', 'value']);
    assert.equal(icon.kind, 'emoji');
    assert.ok(typeof icon.value === 'string' && icon.value.length <= 8, 'bad emoji');
  }
  assert.deepEqual(Object.keys(button.action), ['kind', 'value']);
  assert.ok(KINDS.includes(button.action.kind), 'unknown kind ' + button.action.kind);
  assert.ok(typeof button.action.value === 'string' && button.action.value.length <= 2000, 'bad action value');
  for (const text of [button.name, icon.value, icon.of ?? '', button.action.value])
    assert.ok(text.isWellFormed(), 'a lone surrogate in ' + JSON.stringify(text).slice(0, 80));
}

function assertValidDeck(deck) {
  assert.deepEqual(Object.keys(deck), ['grid', 'pages']);
  assert.ok(['3x2', '4x3', '5x3'].includes(deck.grid), 'unknown grid ' + deck.grid);
  assert.ok(Array.isArray(deck.pages) && deck.pages.length >= 1 && deck.pages.length <= 8, 'page count');
  const ids = new Set();
  for (const page of deck.pages) {
    assert.ok(Array.isArray(page));
    assert.equal(page.length, 15);
    for (const slot of page) {
      if (slot === null) continue;
      assertValidButton(slot);
      assert.ok(!ids.has(slot.id), 'duplicate id ' + slot.id);
      ids.add(slot.id);
    }
  }
}

// Every object and list reachable from a value.
function objectsIn(value, found = new Set()) {
  if (value === null || typeof value !== 'object' || found.has(value)) return found;
  found.add(value);
  for (const key of Object.keys(value)) objectsIn(value[key], found);
  return found;
}

// A small deterministic generator, so that a failing shape can be reproduced from its seed.
function randomSource(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const TEXTS = ['', 'x', 'emoji', 'auto', 'image', 'none', 'pc-web', 'pc-open', 'page', 'PC-WEB', '3x2', '5x3',
  '0123456789abcdef', 'fedcba9876543210', 'ABCDEF0123456789', png(40), 'data:image/jpeg;base64,AAAA', '#abcdef',
  '#ABC', 'example.com', '__proto__', 'constructor', 'n'.repeat(40), '\ud83d\ude00'.repeat(20),
  // Lone surrogates alone, inside a text, at a cut, and a text far over every limit.
  '\ud800', 'a\udc00b', '\ude00\ud83d', 'n'.repeat(23) + '\ud83d', 'e'.repeat(7) + '\ud83d\ude00',
  'h'.repeat(2099) + '\ud83d\ude00', 'h'.repeat(3000)];
const KEYS = ['pages', 'grid', 'id', 'name', 'color', 'icon', 'kind', 'value', 'of', 'action', '__proto__',
  'constructor', 'toString', '0', 'length'];

const pick = (random, list) => list[Math.floor(random() * list.length)];

// Any JSON value. Own "__proto__" keys are made the way JSON.parse makes them: as plain data, not as the
// prototype.
function randomJson(random, depth) {
  const choice = random();
  if (depth <= 0 || choice < 0.4) return pick(random, [null, true, false, 0, -1, 2.5, 1e308, 16, ...TEXTS]);
  if (choice < 0.7) return Array.from({ length: Math.floor(random() * 4) }, () => randomJson(random, depth - 1));
  const object = {};
  for (let count = Math.floor(random() * 5); count > 0; --count)
    define(object, pick(random, KEYS), randomJson(random, depth - 1));
  return object;
}

function define(object, key, value) {
  Object.defineProperty(object, key, { value, enumerable: true, writable: true, configurable: true });
}

// An object shaped roughly like a stored button: each field often missing, often plausible, sometimes
// anything at all.
function randomButton(random) {
  const plausible = {
    id: () => pick(random, ['0123456789abcdef', 'fedcba9876543210', '00000000000000aa', 'ABCDEF0123456789']),
    name: () => pick(random, TEXTS),
    color: () => pick(random, ['#abcdef', '#ABCDEF', '#abc', 'red', '#201f1d']),
    icon: () => randomFields(random, {
      kind: () => pick(random, ['emoji', 'image', 'auto', 'EMOJI', 'video']),
      value: () => pick(random, TEXTS),
      of: () => pick(random, [null, '', 'file /a', 'web https://example.org', 'o'.repeat(2200)]),
    }),
    action: () => randomFields(random, {
      kind: () => pick(random, [...KINDS, 'PC-WEB', 'constructor']),
      value: () => pick(random, TEXTS),
    }),
  };
  return randomFields(random, plausible);
}

function randomFields(random, makers) {
  const object = {};
  for (const [key, make] of Object.entries(makers)) {
    const choice = random();
    if (choice < 0.15) continue;
    define(object, key, choice < 0.85 ? make() : randomJson(random, 2));
  }
  if (random() < 0.05) define(object, '__proto__', randomJson(random, 2));
  return object;
}

function randomDeckLike(random) {
  if (random() < 0.2) return randomJson(random, 4);
  const pages = Array.from({ length: Math.floor(random() * 11) }, () => {
    if (random() < 0.1) return randomJson(random, 2);
    return Array.from({ length: Math.floor(random() * 18) },
      () => (random() < 0.7 ? randomButton(random) : randomJson(random, 2)));
  });
  return { grid: pick(random, ['3x2', '4x3', '5x3', '6x6', 'constructor', null]), pages };
}

describe('script shape', () => {
  test('the module export holds exactly the public members', () => {
    assert.deepEqual(Object.keys(KvCore).sort(), ['COLORS', 'GRIDS', 'MAX_PAGES', 'MEDIA', 'SLOTS', 'actions',
      'autoIcon', 'button', 'clean', 'emptyPage', 'iconSource', 'repaired', 'shortcut', 'shownIcon', 'size', 'starter',
      'view', 'webAddress'].sort());
  });

  test('loaded as a page script it defines KvCore and no other global name', () => {
    const context = vm.createContext({ crypto });
    const globalNames = () => [...vm.runInContext('Object.getOwnPropertyNames(globalThis)', context)];
    const before = globalNames();
    vm.runInContext(fs.readFileSync(SOURCE_PATH, 'utf8'), context);
    assert.equal(vm.runInContext('typeof KvCore', context), 'object');
    assert.equal(globalThis.KvCore, undefined, 'required as a module it must set no global');
    assert.deepEqual(globalNames().filter((name) => !before.includes(name)), []);
    for (const name of ['KINDS', 'STAND_IN', 'NAMED', 'newId', 'unquote', 'clean', 'GRIDS', 'field'])
      assert.equal(vm.runInContext(`typeof ${name}`, context), 'undefined', name);
    const deck = vm.runInContext('KvCore.starter()', context);
    assert.equal(deck.pages[0].filter(Boolean).length, 6);
  });

  test('the shared tables cannot be changed by a caller', () => {
    assert.throws(() => KvCore.COLORS.push('#000000'));
    assert.throws(() => { KvCore.GRIDS['3x2'].cols = 9; });
    assert.equal(KvCore.size({ grid: '3x2' }).count, 6);
  });
});

describe('new buttons and icons', () => {
  test('button defaults: an automatic icon, kind none, the first colour and a fresh id', () => {
    const button = KvCore.button();
    assert.match(button.id, ID);
    assert.deepEqual(button, {
      id: button.id, name: 'New button', color: DEFAULT_COLOR,
      icon: { kind: 'auto', value: '', of: '' }, action: { kind: 'none', value: '' },
    });
    assertValidButton(button);
  });

  test('button with an emoji gets an emoji icon and keeps the given fields', () => {
    const button = KvCore.button('Mail', '\u{1F4E7}', 'pc-web', 'mail.example.org', '#f26a2e');
    assert.deepEqual(button, {
      id: button.id, name: 'Mail', color: '#f26a2e',
      icon: { kind: 'emoji', value: '\u{1F4E7}' }, action: { kind: 'pc-web', value: 'mail.example.org' },
    });
  });

  test('every new id is 16 lower-case hex digits and they differ', () => {
    const ids = Array.from({ length: 500 }, () => KvCore.button().id);
    for (const id of ids) assert.match(id, ID);
    assert.equal(new Set(ids).size, ids.length);
  });

  test('autoIcon fills only missing arguments, so an explicit null target stays null', () => {
    assert.deepEqual(KvCore.autoIcon(), { kind: 'auto', value: '', of: '' });
    assert.deepEqual(KvCore.autoIcon('', null), { kind: 'auto', value: '', of: null });
    assert.deepEqual(Object.keys(KvCore.autoIcon(png(30), 'web https://example.org')), ['kind', 'value', 'of']);
    assert.notEqual(KvCore.autoIcon(), KvCore.autoIcon());
  });

  test('emptyPage gives a new page of 15 empty slots each time', () => {
    const first = KvCore.emptyPage();
    assert.deepEqual(first, new Array(15).fill(null));
    first[0] = KvCore.button();
    assert.deepEqual(KvCore.emptyPage(), new Array(15).fill(null));
  });

  test('size by grid key', () => {
    const cases = [
      { grid: '3x2', size: { cols: 3, rows: 2, count: 6 } },
      { grid: '4x3', size: { cols: 4, rows: 3, count: 12 } },
      { grid: '5x3', size: { cols: 5, rows: 3, count: 15 } },
    ];
    for (const c of cases) assert.deepEqual(KvCore.size({ grid: c.grid, pages: [] }), c.size, c.grid);
  });
});

describe('starter deck', () => {
  test('one 3x2 page whose six visible slots hold the starter buttons', () => {
    const deck = KvCore.starter();
    assertValidDeck(deck);
    assert.equal(deck.grid, '3x2');
    assert.equal(deck.pages.length, 1);
    assert.deepEqual(deck.pages[0].slice(6), new Array(9).fill(null));
    const rows = [
      { emoji: '\u2733\uFE0F', kind: 'phone-link', color: '#201f1d' },
      { emoji: '\u25B6\uFE0F', kind: 'pc-web', color: '#7a2f2f' },
      { name: 'Play / pause', emoji: '\u23EF\uFE0F', kind: 'pc-media', value: 'play', color: '#201f1d' },
      { name: 'Quieter', emoji: '\u{1F509}', kind: 'pc-media', value: 'quieter', color: '#201f1d' },
      { name: 'Louder', emoji: '\u{1F50A}', kind: 'pc-media', value: 'louder', color: '#201f1d' },
      { name: 'Copy', emoji: '\u{1F4CB}', kind: 'pc-keys', value: 'Ctrl+C', color: '#201f1d' },
    ];
    rows.forEach((row, slot) => {
      const button = deck.pages[0][slot];
      assert.deepEqual(button.icon, { kind: 'emoji', value: row.emoji }, `slot ${slot}`);
      assert.equal(button.action.kind, row.kind, `slot ${slot}`);
      assert.equal(button.color, row.color, `slot ${slot}`);
      if (row.name !== undefined) assert.equal(button.name, row.name, `slot ${slot}`);
      if (row.value !== undefined) assert.equal(button.action.value, row.value, `slot ${slot}`);
    });
  });

  test('the two outside services are named https addresses that the address rule keeps as they are', () => {
    for (const button of KvCore.starter().pages[0].slice(0, 2)) {
      assert.ok(button.name.length > 0);
      assert.match(button.action.value, /^https:\/\//);
      assert.equal(KvCore.webAddress(button.action.value), button.action.value);
    }
  });

  test('each starter deck is new: fresh ids, no shared objects', () => {
    const first = KvCore.starter();
    const second = KvCore.starter();
    const firstIds = first.pages[0].slice(0, 6).map((button) => button.id);
    const secondIds = second.pages[0].slice(0, 6).map((button) => button.id);
    assert.equal(new Set([...firstIds, ...secondIds]).size, 12);
    const shared = [...objectsIn(first)].filter((object) => objectsIn(second).has(object));
    assert.deepEqual(shared, []);
  });

  test('everything the starter deck holds is visible and survives a save and load unchanged', () => {
    const deck = KvCore.starter();
    assert.deepEqual(KvCore.clean(JSON.parse(JSON.stringify(deck))), deck);
    assert.equal(KvCore.view(deck).pages[0].filter(Boolean).length, 6);
    assert.deepEqual(KvCore.actions(deck).map((entry) => entry.kind),
      ['pc-web', 'pc-media', 'pc-media', 'pc-media', 'pc-keys']);
  });
});

describe('clean: what is refused', () => {
  test('values that are no deck give null', () => {
    const cases = [
      ['null', null], ['undefined', undefined], ['zero', 0], ['number', 42], ['NaN', NaN], ['empty text', ''],
      ['text', '{"pages":[[]]}'], ['true', true], ['false', false], ['empty list', []],
      ['list holding a deck', [{ pages: [[]] }]], ['empty object', {}], ['no pages', { grid: '3x2' }],
      ['empty pages', { pages: [] }], ['pages a number', { pages: 3 }], ['pages a text', { pages: 'abc' }],
      ['pages an object', { pages: { 0: [] } }], ['pages null', { pages: null }],
      ['pages inside __proto__', JSON.parse('{"__proto__":{"pages":[[]]}}')],
    ];
    for (const [label, raw] of cases) assert.equal(KvCore.clean(raw), null, label);
  });
});

describe('clean: pages and slots', () => {
  const EMPTY_PAGE = new Array(15).fill(null);

  test('pages holding one null give one page of 15 empty slots on the smallest grid', () => {
    assert.deepEqual(KvCore.clean({ pages: [null] }), { grid: '3x2', pages: [EMPTY_PAGE] });
  });

  test('at most eight pages are kept, the first ones', () => {
    const pages = Array.from({ length: 9 }, (_, index) => [storedButton({ name: 'page ' + index, id: undefined })]);
    const deck = KvCore.clean(storedDeck(pages));
    assert.deepEqual(deck.pages.map((page) => page[0].name), Array.from({ length: 8 }, (_, i) => 'page ' + i));
  });

  test('every page is made exactly 15 slots', () => {
    const named = (count) =>
      Array.from({ length: count }, (_, index) => storedButton({ name: 's' + index, id: undefined }));
    const names = (page) => page.map((slot) => (slot ? slot.name : null));
    const cases = [
      { label: '20 slots', stored: named(20), names: Array.from({ length: 15 }, (_, i) => 's' + i) },
      { label: '3 slots', stored: named(3), names: ['s0', 's1', 's2', ...new Array(12).fill(null)] },
      { label: 'empty list', stored: [], names: EMPTY_PAGE },
      { label: 'object with index keys', stored: { 0: storedButton(), length: 1 }, names: EMPTY_PAGE },
      { label: 'text', stored: 'abc', names: EMPTY_PAGE },
      { label: 'number', stored: 7, names: EMPTY_PAGE },
    ];
    for (const c of cases) {
      const deck = KvCore.clean(storedDeck([c.stored]));
      assert.equal(deck.pages[0].length, 15, c.label);
      assert.deepEqual(names(deck.pages[0]), c.names, c.label);
    }
  });

  test('slots that are neither object nor list are empty; any object or list is a button', () => {
    const stored = [null, false, 0, '', 7, 'text', true, [], [1, 2], {}, [[[[[]]]]]];
    const deck = KvCore.clean(storedDeck([stored]));
    assert.deepEqual(deck.pages[0].slice(0, 7), new Array(7).fill(null));
    for (const button of deck.pages[0].slice(7, 11)) {
      assert.deepEqual(button, {
        id: button.id, name: '', color: DEFAULT_COLOR,
        icon: { kind: 'emoji', value: '' }, action: { kind: 'none', value: '' },
      });
      assert.match(button.id, ID);
    }
  });

  test('grid: one of the three keys, else the smallest', () => {
    const cases = [
      ['4x3', '4x3'], ['5x3', '5x3'], ['3x2', '3x2'], ['6x6', '3x2'], ['4X3', '3x2'], [' 4x3', '3x2'],
      ['constructor', '3x2'], ['__proto__', '3x2'], ['toString', '3x2'], [43, '3x2'], [null, '3x2'],
      [{ cols: 5, rows: 3 }, '3x2'], [undefined, '3x2'],
    ];
    for (const [grid, expected] of cases)
      assert.equal(KvCore.clean(JSON.parse(JSON.stringify({ grid, pages: [[]] }))).grid, expected, String(grid));
  });

  test('keys that the deck does not name are dropped at every level', () => {
    const raw = JSON.parse(JSON.stringify({
      grid: '4x3', rev: 5, extra: { a: 1 },
      pages: [[{ ...storedButton(), extra: 1, icon: { kind: 'emoji', value: 'E', of: 'file /x', extra: 2 },
        action: { kind: 'pc-text', value: 'hi', extra: 3 } }]],
    }));
    const deck = KvCore.clean(raw);
    assert.deepEqual(Object.keys(deck), ['grid', 'pages']);
    assert.deepEqual(deck.pages[0][0], {
      id: '0123456789abcdef', name: 'Stored', color: '#2f6140',
      icon: { kind: 'emoji', value: 'E' }, action: { kind: 'pc-text', value: 'hi' },
    });
  });
});

describe('clean: button fields', () => {
  const NEW = Symbol('a new id');
  const bigPicture = png(150000);
  const largestPicture = png(149999);
  const cases = [
    // id
    { label: 'valid id kept', fields: { id: 'a1b2c3d4e5f60718' }, expect: { id: 'a1b2c3d4e5f60718' } },
    { label: 'upper-case hex id', fields: { id: 'A1B2C3D4E5F60718' }, expect: { id: NEW } },
    { label: '15 digit id', fields: { id: 'a1b2c3d4e5f6071' }, expect: { id: NEW } },
    { label: '17 digit id', fields: { id: 'a1b2c3d4e5f607189' }, expect: { id: NEW } },
    { label: 'id with a non-hex letter', fields: { id: 'g1b2c3d4e5f60718' }, expect: { id: NEW } },
    { label: 'id with a line break after it', fields: { id: 'a1b2c3d4e5f60718\n' }, expect: { id: NEW } },
    { label: 'id stored as a number', fields: { id: 1234567890123456 }, expect: { id: NEW } },
    { label: 'missing id', fields: { id: undefined }, expect: { id: NEW } },
    // name
    { label: 'name of 30 letters', fields: { name: 'abcdefghijklmnopqrstuvwxyzABCD' },
      expect: { name: 'abcdefghijklmnopqrstuvwx' } },
    { label: 'name of 24 units', fields: { name: 'x'.repeat(24) }, expect: { name: 'x'.repeat(24) } },
    { label: 'name of 12 emoji', fields: { name: '\u{1F600}'.repeat(13) }, expect: { name: '\u{1F600}'.repeat(12) } },
    { label: 'cut through an emoji', fields: { name: 'a' + '\u{1F600}'.repeat(12) },
      expect: { name: 'a' + '\u{1F600}'.repeat(11) } },
    { label: 'name a number', fields: { name: 12 }, expect: { name: '' } },
    { label: 'name a list', fields: { name: ['a'] }, expect: { name: '' } },
    { label: 'missing name', fields: { name: undefined }, expect: { name: '' } },
    // colour
    { label: 'upper-case colour kept as written', fields: { color: '#ABCDEF' }, expect: { color: '#ABCDEF' } },
    { label: 'mixed-case colour', fields: { color: '#aBc0F9' }, expect: { color: '#aBc0F9' } },
    { label: 'three-digit colour', fields: { color: '#abc' }, expect: { color: DEFAULT_COLOR } },
    { label: 'colour name', fields: { color: 'red' }, expect: { color: DEFAULT_COLOR } },
    { label: 'seven digits', fields: { color: '#1234567' }, expect: { color: DEFAULT_COLOR } },
    { label: 'colour with a space', fields: { color: ' #123456' }, expect: { color: DEFAULT_COLOR } },
    { label: 'missing colour', fields: { color: undefined }, expect: { color: DEFAULT_COLOR } },
    // icon
    { label: 'emoji of 10 units', fields: { icon: { kind: 'emoji', value: 'abcdefghij' } },
      expect: { icon: { kind: 'emoji', value: 'abcdefgh' } } },
    { label: 'emoji value a number', fields: { icon: { kind: 'emoji', value: 5 } },
      expect: { icon: { kind: 'emoji', value: '' } } },
    { label: 'missing icon', fields: { icon: undefined }, expect: { icon: { kind: 'emoji', value: '' } } },
    { label: 'icon a text', fields: { icon: 'emoji' }, expect: { icon: { kind: 'emoji', value: '' } } },
    { label: 'icon a list', fields: { icon: ['emoji', 'E'] }, expect: { icon: { kind: 'emoji', value: '' } } },
    { label: 'icon kind in capitals', fields: { icon: { kind: 'EMOJI', value: 'E' } },
      expect: { icon: { kind: 'emoji', value: '' } } },
    { label: 'unknown icon kind', fields: { icon: { kind: 'video', value: png(40) } },
      expect: { icon: { kind: 'emoji', value: '' } } },
    { label: 'image kept', fields: { icon: { kind: 'image', value: png(40) } },
      expect: { icon: { kind: 'image', value: png(40) } } },
    { label: 'largest image kept', fields: { icon: { kind: 'image', value: largestPicture } },
      expect: { icon: { kind: 'image', value: largestPicture } } },
    { label: 'image of 150,000 characters', fields: { icon: { kind: 'image', value: bigPicture } },
      expect: { icon: { kind: 'emoji', value: '' } } },
    { label: 'image with a line break', fields: { icon: { kind: 'image', value: PNG_PREFIX + 'AAAA\nAAAA' } },
      expect: { icon: { kind: 'emoji', value: '' } } },
    { label: 'image of another type', fields: { icon: { kind: 'image', value: 'data:image/jpeg;base64,AAAA' } },
      expect: { icon: { kind: 'emoji', value: '' } } },
    { label: 'image prefix in capitals', fields: { icon: { kind: 'image', value: 'DATA:image/png;base64,AAAA' } },
      expect: { icon: { kind: 'emoji', value: '' } } },
    { label: 'image prefix without data', fields: { icon: { kind: 'image', value: PNG_PREFIX } },
      expect: { icon: { kind: 'emoji', value: '' } } },
    { label: 'image with a script address', fields: { icon: { kind: 'image', value: 'javascript:alert(1)' } },
      expect: { icon: { kind: 'emoji', value: '' } } },
    { label: 'auto kept', fields: { icon: { kind: 'auto', value: png(40), of: 'web https://example.org' } },
      expect: { icon: { kind: 'auto', value: png(40), of: 'web https://example.org' } } },
    { label: 'auto with a bad picture',
      fields: { icon: { kind: 'auto', value: 'data:image/gif;base64,AA', of: 'file /a' } },
      expect: { icon: { kind: 'auto', value: '', of: 'file /a' } } },
    { label: 'auto with a picture of 150,000', fields: { icon: { kind: 'auto', value: bigPicture, of: 'file /a' } },
      expect: { icon: { kind: 'auto', value: '', of: 'file /a' } } },
    { label: 'auto with a line break', fields: { icon: { kind: 'auto', value: png(40) + '\n', of: 'file /a' } },
      expect: { icon: { kind: 'auto', value: '', of: 'file /a' } } },
    { label: 'auto with a null target', fields: { icon: { kind: 'auto', value: '', of: null } },
      expect: { icon: { kind: 'auto', value: '', of: '' } } },
    { label: 'auto without target', fields: { icon: { kind: 'auto' } },
      expect: { icon: { kind: 'auto', value: '', of: '' } } },
    { label: 'auto with a number as target', fields: { icon: { kind: 'auto', value: '', of: 3 } },
      expect: { icon: { kind: 'auto', value: '', of: '' } } },
    { label: 'auto with a long target', fields: { icon: { kind: 'auto', value: '', of: 'f'.repeat(3000) } },
      expect: { icon: { kind: 'auto', value: '', of: 'f'.repeat(2100) } } },
    // action
    { label: 'kind in capitals', fields: { action: { kind: 'PC-WEB', value: 'example.com' } },
      expect: { action: { kind: 'none', value: '' } } },
    { label: 'unknown kind', fields: { action: { kind: 'pc-run', value: 'x' } },
      expect: { action: { kind: 'none', value: '' } } },
    { label: 'inherited name as kind', fields: { action: { kind: 'constructor', value: 'x' } },
      expect: { action: { kind: 'none', value: '' } } },
    { label: 'missing kind', fields: { action: { value: 'x' } }, expect: { action: { kind: 'none', value: '' } } },
    { label: 'action a text', fields: { action: 'pc-web' }, expect: { action: { kind: 'none', value: '' } } },
    { label: 'missing action', fields: { action: undefined }, expect: { action: { kind: 'none', value: '' } } },
    { label: 'value a number', fields: { action: { kind: 'pc-media', value: 5 } },
      expect: { action: { kind: 'pc-media', value: '' } } },
    { label: 'value of 2,500 units', fields: { action: { kind: 'pc-text', value: 'v'.repeat(2500) } },
      expect: { action: { kind: 'pc-text', value: 'v'.repeat(2000) } } },
    { label: 'media value that is no control', fields: { action: { kind: 'pc-media', value: 'banana' } },
      expect: { action: { kind: 'pc-media', value: 'banana' } } },
    { label: 'page beyond the last', fields: { action: { kind: 'page', value: '99' } },
      expect: { action: { kind: 'page', value: '99' } } },
  ];

  for (const c of cases) {
    test(c.label, () => {
      const stored = storedButton(c.fields);
      const button = cleanOne(stored);
      assertValidButton(button);
      for (const [key, expected] of Object.entries(c.expect)) {
        if (expected === NEW) {
          assert.match(button.id, ID);
          assert.notEqual(button.id, stored.id);
        } else {
          assert.deepEqual(button[key], expected);
        }
      }
    });
  }

  test('every action kind is kept with its value', () => {
    for (const kind of KINDS) {
      const button = cleanOne(storedButton({ action: { kind, value: 'value of ' + kind } }));
      assert.deepEqual(button.action, { kind, value: 'value of ' + kind });
    }
  });
});

describe('clean: ids stay unique', () => {
  test('the earliest holder of an id keeps it, page by page and slot by slot', () => {
    const shared = '00000000000000aa';
    const other = '00000000000000bb';
    const named = (name, id) => storedButton({ name, id });
    const pages = [
      [null, null, named('p0s2', other), null, named('p0s4', shared), null, null, named('p0s7', other),
        null, named('p0s9', shared)],
      [named('p1s0', shared)],
    ];
    const deck = KvCore.clean(storedDeck(pages));
    const byName = new Map(deck.pages.flat().filter(Boolean).map((button) => [button.name, button.id]));
    assert.equal(byName.get('p0s2'), other);
    assert.equal(byName.get('p0s4'), shared);
    for (const name of ['p0s7', 'p0s9', 'p1s0']) assert.match(byName.get(name), ID);
    assert.equal(new Set(byName.values()).size, 5);
  });

  test('a valid id on an earlier page wins over the same id in a lower slot of a later page', () => {
    const id = '1111111111111111';
    const deck = KvCore.clean(storedDeck([
      [...new Array(14).fill(null), storedButton({ id, name: 'late slot' })],
      [storedButton({ id, name: 'early slot' })],
    ]));
    assert.equal(deck.pages[0][14].id, id);
    assert.notEqual(deck.pages[1][0].id, id);
  });
});

describe('clean: robustness', () => {
  test('never throws on odd, deep and huge values', () => {
    let deep = [];
    for (let level = 0; level < 20000; ++level) deep = [deep];
    let deepObject = {};
    for (let level = 0; level < 20000; ++level) deepObject = { icon: deepObject, kind: 'auto' };
    const cases = [
      { pages: [[{ id: {}, name: [], color: {}, icon: [], action: [] }]] },
      { pages: [[{ icon: { kind: 'auto', value: [], of: {} }, action: { kind: [], value: {} } }]] },
      { pages: [deep] },
      { pages: [[deep]] },
      { pages: [[deepObject]] },
      { pages: [[{ icon: deepObject, action: deepObject }]] },
      { pages: new Array(100000).fill([]) },
      { pages: [new Array(100000).fill({})] },
      { pages: [[{ name: 'n'.repeat(1e6), icon: { kind: 'auto', value: png(2e6), of: 'o'.repeat(1e6) },
        action: { kind: 'pc-text', value: 't'.repeat(1e6) } }]] },
      { pages: [[1e308, -0, Infinity, NaN]], grid: Infinity },
      { pages: [[{ pages: [[{}]] }]] },
    ];
    for (const [index, raw] of cases.entries()) {
      const deck = KvCore.clean(raw);
      assertValidDeck(deck);
      assert.ok(deck.pages.length <= 8, 'case ' + index);
    }
  });

  test('huge texts are cut to their limits', () => {
    const deck = KvCore.clean({ pages: [[{
      name: 'n'.repeat(1e6),
      icon: { kind: 'auto', value: png(2e6), of: 'o'.repeat(1e6) },
      action: { kind: 'pc-text', value: 't'.repeat(1e6) },
    }]] });
    const button = deck.pages[0][0];
    assert.equal(button.name, 'n'.repeat(24));
    assert.deepEqual(button.icon, { kind: 'auto', value: '', of: 'o'.repeat(2100) });
    assert.equal(button.action.value, 't'.repeat(2000));
  });

  test('random JSON values give null or a valid deck, leave the input alone, and clean again to themselves', () => {
    for (let seed = 1; seed <= 1000; ++seed) {
      const raw = randomDeckLike(randomSource(seed));
      const before = JSON.stringify(raw);
      let deck;
      assert.doesNotThrow(() => { deck = KvCore.clean(raw); }, 'seed ' + seed);
      assert.equal(JSON.stringify(raw), before, 'input changed, seed ' + seed);
      if (deck === null) continue;
      assertValidDeck(deck);
      assert.deepEqual(KvCore.clean(JSON.parse(JSON.stringify(deck))), deck, 'not stable, seed ' + seed);
    }
  });

  test('"__proto__" keys are plain data: they neither set a prototype nor leak into the deck', () => {
    const raw = JSON.parse(`{"grid":"5x3","__proto__":{"grid":"4x3"},"pages":[[{
      "__proto__":{"id":"0123456789abcdef","name":"from proto","action":{"kind":"pc-web","value":"x.org"}},
      "icon":{"__proto__":{"kind":"image"},"kind":"emoji","value":"E"},
      "action":{"__proto__":{"kind":"pc-keys"},"value":"Ctrl+C"}}]]}`);
    const deck = KvCore.clean(raw);
    const button = deck.pages[0][0];
    assert.equal(deck.grid, '5x3');
    assert.equal(button.name, '');
    assert.notEqual(button.id, '0123456789abcdef');
    assert.deepEqual(button.icon, { kind: 'emoji', value: 'E' });
    assert.deepEqual(button.action, { kind: 'none', value: '' });
    for (const object of objectsIn(deck)) {
      assert.ok(!Object.prototype.hasOwnProperty.call(object, '__proto__'));
      const prototype = Object.getPrototypeOf(object);
      assert.ok(prototype === Object.prototype || prototype === Array.prototype);
    }
    assert.equal({}.name, undefined);
    assert.equal({}.kind, undefined);
  });

  test('only fields the stored value holds itself are read, never inherited ones', () => {
    // A script of the page that extends Object.prototype must not be able to put data into a deck.
    const inherited = { pages: [[{}]], grid: '5x3', id: '0123456789abcdef', name: 'inherited', color: '#ffffff',
      kind: 'pc-web', value: 'example.com', of: 'file /inherited' };
    let results;
    try {
      for (const [key, value] of Object.entries(inherited))
        Object.defineProperty(Object.prototype, key, { value, configurable: true, writable: true });
      results = [KvCore.clean({}), KvCore.clean({ pages: [[{ icon: {}, action: {} }, { icon: { kind: 'auto' } }]] })];
    } finally {
      for (const key of Object.keys(inherited)) delete Object.prototype[key];
    }
    const [fromNothing, deck] = results;
    assert.equal(fromNothing, null);
    assert.equal(deck.grid, '3x2');
    assert.deepEqual(deck.pages[0][0], { id: deck.pages[0][0].id, name: '', color: DEFAULT_COLOR,
      icon: { kind: 'emoji', value: '' }, action: { kind: 'none', value: '' } });
    assert.notEqual(deck.pages[0][0].id, inherited.id);
    assert.deepEqual(deck.pages[0][1].icon, { kind: 'auto', value: '', of: '' });
  });

  test('nothing of the input is carried over by reference', () => {
    const raw = storedDeck([
      [storedButton({ icon: { kind: 'auto', value: png(40), of: 'file /a' } }),
        storedButton({ id: '1111111111111111', icon: { kind: 'image', value: png(40) } }), null],
      [storedButton({ id: '2222222222222222' })],
    ], '4x3');
    const deck = KvCore.clean(raw);
    const expected = JSON.stringify(deck);
    const inputObjects = objectsIn(raw);
    assert.deepEqual([...objectsIn(deck)].filter((object) => inputObjects.has(object)), []);
    // Change every object and list of the input in place; the cleaned deck must not notice.
    for (const object of inputObjects) {
      if (Array.isArray(object)) {
        object.fill(null);
        object.push('x');
      } else {
        for (const key of Object.keys(object)) object[key] = 'changed';
      }
    }
    assert.equal(JSON.stringify(deck), expected);
  });
});

describe('clean: lone surrogates', () => {
  test('become U+FFFD in every text that is kept, and pairs stay whole', () => {
    const cases = [
      ['\ud800', '\ufffd'],
      ['a\udc00b', 'a\ufffdb'],
      ['\ude00\ud83d', '\ufffd\ufffd'],
      ['x\ud83d\ude00y', 'x\ud83d\ude00y'],
      ['\ud83d\ud83d\ude00', '\ufffd\ud83d\ude00'],
      ['\udbff\udfff\udc00', '\udbff\udfff\ufffd'],
    ];
    for (const [stored, expected] of cases) {
      const button = cleanOne({ name: stored, icon: { kind: 'emoji', value: stored },
        action: { kind: 'pc-text', value: stored } });
      assert.equal(button.name, expected, JSON.stringify(stored));
      assert.equal(button.icon.value, expected, JSON.stringify(stored));
      assert.equal(button.action.value, expected, JSON.stringify(stored));
      assert.equal(cleanOne({ icon: { kind: 'auto', of: stored } }).icon.of, expected, JSON.stringify(stored));
    }
  });
});

// The message that the editor posts for one save, as the bridge script writes it.
function publishMessage(deck, id) {
  return JSON.stringify({ id, name: 'publish', args: {
    deck: JSON.stringify(deck), view: JSON.stringify(KvCore.view(deck)), actions: KvCore.actions(deck) } });
}

// The program that reads publish messages with the core's own readers; the test is skipped without it.
function publishArgsCheck(t) {
  const program = process.env.KELVOR_PUBLISH_ARGS_CHECK;
  if (!program) t.skip('KELVOR_PUBLISH_ARGS_CHECK names the program that reads publish messages; CTest sets it');
  return program;
}

describe('clean: every cleaned deck can be saved', () => {
  test('random decks clean to valid decks that clean to themselves and whose save the program reads', (t) => {
    const program = publishArgsCheck(t);
    if (!program) return;
    const messages = [];
    const seeds = [];
    for (let seed = 1; seed <= 600; ++seed) {
      const deck = KvCore.clean(randomDeckLike(randomSource(seed)));
      if (deck === null) continue;
      assertValidDeck(deck);
      assert.deepEqual(KvCore.clean(JSON.parse(JSON.stringify(deck))), deck, 'not stable, seed ' + seed);
      messages.push(publishMessage(deck, seed));
      seeds.push(seed);
    }
    // Texts of megabytes are cut to their limits before the save.
    const huge = '\ud83d'.repeat(3 << 20);
    messages.push(publishMessage(KvCore.clean(storedDeck([[{ name: huge, icon: { kind: 'auto', of: huge },
      action: { kind: 'pc-text', value: huge } }]])), 0));
    seeds.push('huge texts');
    assert.ok(messages.length > 100, 'too few decks to say much: ' + messages.length);
    const run = spawnSync(program, [], { input: messages.join('\n') + '\n', encoding: 'utf8',
      maxBuffer: 1 << 26 });
    assert.equal(run.status, 0, run.stderr);
    const answers = run.stdout.trimEnd().split('\n');
    assert.equal(answers.length, messages.length);
    answers.forEach((answer, index) => assert.equal(answer, 'ok', 'seed ' + seeds[index]));
  });

  test('the program refuses a save that still holds a lone surrogate, so the check can fail', (t) => {
    const program = publishArgsCheck(t);
    if (!program) return;
    const deck = KvCore.clean(storedDeck([[{ name: 'ok', action: { kind: 'pc-text', value: 'x' } }]]));
    deck.pages[0][0].action.value = '\ud800';
    const run = spawnSync(program, [], { input: publishMessage(deck, 1) + '\n', encoding: 'utf8' });
    assert.match(run.stdout, /^error: invalid args `actions` for command `publish`: a lone UTF-16 surrogate/);
  });
});

describe('repaired', () => {
  test('a deck that cleans to itself is not repaired, whatever its key order or null searches', () => {
    const deck = KvCore.starter();
    deck.pages[0][6] = { id: 'fedcba9876543210', name: 'auto', color: '#ABCDEF',
      icon: { kind: 'auto', value: '', of: null }, action: { kind: 'pc-web', value: 'example.com' } };
    const stored = JSON.parse(JSON.stringify(deck));
    assert.equal(KvCore.repaired(stored, KvCore.clean(stored)), false);
    const reordered = { pages: stored.pages.map((page) => page.map((slot) => slot && {
      action: slot.action, icon: slot.icon, color: slot.color, name: slot.name, id: slot.id })), grid: stored.grid };
    assert.equal(KvCore.repaired(reordered, KvCore.clean(reordered)), false);
  });

  test('anything dropped, reset, cut or replaced is a repair', () => {
    const good = () => JSON.parse(JSON.stringify(KvCore.starter()));
    const cases = [
      ['a ninth page', (deck) => { deck.pages = Array.from({ length: 9 }, () => deck.pages[0]); }],
      ['a sixteenth slot', (deck) => { deck.pages[0].push(null); }],
      ['a short page', (deck) => { deck.pages[0].pop(); }],
      ['an unknown action kind', (deck) => { deck.pages[0][0].action.kind = 'pc-fly'; }],
      ['a number as name', (deck) => { deck.pages[0][0].name = 7; }],
      ['a name too long', (deck) => { deck.pages[0][0].name = 'n'.repeat(25); }],
      ['a lone surrogate', (deck) => { deck.pages[0][0].name = '\ud800'; }],
      ['an unknown grid', (deck) => { deck.grid = '9x9'; }],
      ['a missing grid', (deck) => { delete deck.grid; }],
      ['an extra key', (deck) => { deck.pages[0][0].note = 'mine'; }],
      ['a slot that is a number', (deck) => { deck.pages[0][8] = 3; }],
      ['a bad id', (deck) => { deck.pages[0][0].id = 'X'; }],
      ['a repeated id', (deck) => { deck.pages[0][1].id = deck.pages[0][0].id; }],
      ['a bad picture', (deck) => { deck.pages[0][0].icon = { kind: 'image', value: 'data:,x' }; }],
    ];
    for (const [label, spoil] of cases) {
      const stored = good();
      spoil(stored);
      assert.equal(KvCore.repaired(stored, KvCore.clean(stored)), true, label);
    }
  });

  test('random decks: not repaired exactly when the cleaned deck holds the same data', () => {
    const sorted = (value) => JSON.stringify(value, (key, inner) => inner && typeof inner === 'object'
      && !Array.isArray(inner) ? Object.fromEntries(Object.keys(inner).sort().map((name) => [name, inner[name]]))
      : inner);
    for (let seed = 1; seed <= 300; ++seed) {
      const raw = JSON.parse(JSON.stringify(randomDeckLike(randomSource(seed))));
      const deck = KvCore.clean(raw);
      if (deck === null) continue;
      const same = sorted(raw) === sorted(deck);
      if (same) assert.equal(KvCore.repaired(raw, deck), false, 'seed ' + seed);
      if (KvCore.repaired(raw, deck) === false) assert.equal(sorted(raw).replace(/"of":null/g, '"of":""'),
        sorted(deck), 'seed ' + seed);
    }
  });
});

describe('webAddress', () => {
  test('table', () => {
    const cases = [
      // Bare host names gain https://.
      ['example.com', 'https://example.com'],
      ['  example.com  ', 'https://example.com'],
      ['\u00a0\ufeff\texample.org\u2028\n', 'https://example.org'],
      ['EXAMPLE.COM', 'https://EXAMPLE.COM'],
      ['example.com/', 'https://example.com/'],
      ['example.com:8080', 'https://example.com:8080'],
      ['example.com:8080/path?q=1#top', 'https://example.com:8080/path?q=1#top'],
      ['example.com?q=1', 'https://example.com?q=1'],
      ['example.com#top', 'https://example.com#top'],
      ['user@example.com', 'https://user@example.com'],
      ['www.example.co.uk/a/b', 'https://www.example.co.uk/a/b'],
      // A typed scheme stands as typed.
      ['https://example.com', 'https://example.com'],
      ['HTTPS://Example.com/Path', 'HTTPS://Example.com/Path'],
      ['Http://x', 'Http://x'],
      ['http://localhost:3000', 'http://localhost:3000'],
      ['https://192.168.1.10/admin', 'https://192.168.1.10/admin'],
      ['  https://example.com/a  ', 'https://example.com/a'],
      // Refused.
      ['', ''],
      ['   ', ''],
      ['example.c', ''],
      ['exa mple.com', ''],
      ['example.com /x', ''],
      ['https://exa mple.com', ''],
      ['example.com\u00a0x', ''],
      ['https://example.com/\ufeffx', ''],
      ['https://example.com/\u0001', ''],
      ['example.com/\u0085', ''],
      ['localhost', ''],
      ['localhost:8080', ''],
      ['192.168.1.1', ''],
      ['192.168.1.1:80', ''],
      ['example.123', ''],
      ['example.com:', ''],
      ['example.com:http', ''],
      ['ftp://example.com', ''],
      ['mailto:me@example.com', ''],
      ['javascript:alert(1)', ''],
      ['http://', ''],
      ['https://', ''],
      ['http:///example.com', ''],
      ['https:/example.com', ''],
      ['//example.com', ''],
      ['/path/only.html', ''],
    ];
    for (const [typed, expected] of cases) assert.equal(KvCore.webAddress(typed), expected, JSON.stringify(typed));
  });

  test('only ASCII letters count as a top-level part', () => {
    // U+017F and U+212A fold to "S" and "K" under Unicode case folding; they are not letters of a host here.
    assert.equal(KvCore.webAddress('example.\u017F\u212A'), '');
    assert.equal(KvCore.webAddress('example.\u00e9\u00e9'), '');
  });

  test('values that are not text are refused', () => {
    for (const value of [undefined, null, 42, ['example.com'], { toString: () => 'example.com' }])
      assert.equal(KvCore.webAddress(value), '');
  });
});

describe('iconSource', () => {
  test('file paths lose white space around them and one pair of double quotes', () => {
    const cases = [
      ['"C:\\Program Files\\App\\app.exe"', 'C:\\Program Files\\App\\app.exe'],
      ['  "C:\\My Files\\a b.txt"  ', 'C:\\My Files\\a b.txt'],
      ['" inner spaces stay "', ' inner spaces stay '],
      ['""quoted twice""', '"quoted twice"'],
      ['"a" "b"', 'a" "b'],
      ['"', '"'],
      ['"""', '"'],
      ['"unclosed', '"unclosed'],
      ['closed"', 'closed"'],
      ['"/tmp/a\nb"', '"/tmp/a\nb"'],
      ['"/tmp/a\r\nb"', '"/tmp/a\r\nb"'],
      ['/home/me/report.pdf', '/home/me/report.pdf'],
      ['\t/usr/bin/app \n', '/usr/bin/app'],
    ];
    for (const [value, at] of cases) {
      const source = KvCore.iconSource({ kind: 'pc-open', value });
      assert.deepEqual(source, { from: 'file', at }, JSON.stringify(value));
      assert.deepEqual(Object.keys(source), ['from', 'at']);
    }
  });

  test('an empty path gives no source', () => {
    for (const value of ['', '   ', '""', '  ""  '])
      assert.equal(KvCore.iconSource({ kind: 'pc-open', value }), null, JSON.stringify(value));
  });

  test('web kinds take the accepted address; a refused one gives no source', () => {
    const cases = [
      [{ kind: 'pc-web', value: ' example.com ' }, { from: 'web', at: 'https://example.com' }],
      [{ kind: 'phone-link', value: 'HTTP://Example.com' }, { from: 'web', at: 'HTTP://Example.com' }],
      [{ kind: 'pc-web', value: 'not an address' }, null],
      [{ kind: 'phone-link', value: '' }, null],
      [{ kind: 'pc-web', value: '"example.com"' }, null],
    ];
    for (const [action, expected] of cases) assert.deepEqual(KvCore.iconSource(action), expected, action.value);
  });

  test('other kinds have no source, whatever the value', () => {
    for (const kind of ['none', 'pc-keys', 'pc-text', 'pc-media', 'page', 'PC-OPEN'])
      assert.equal(KvCore.iconSource({ kind, value: 'example.com' }), null, kind);
  });
});

describe('shownIcon', () => {
  test('emoji and image icons are drawn as stored', () => {
    const icons = [{ kind: 'emoji', value: 'E' }, { kind: 'emoji', value: '' }, { kind: 'image', value: png(40) }];
    for (const icon of icons) {
      const button = KvCore.button();
      button.icon = icon;
      assert.equal(KvCore.shownIcon(button), icon);
    }
  });

  test('an automatic icon with a picture is drawn as that picture', () => {
    const button = KvCore.button('x', '', 'pc-web', 'example.com');
    button.icon = KvCore.autoIcon(png(40), 'web https://example.com');
    assert.deepEqual(KvCore.shownIcon(button), { kind: 'image', value: png(40) });
  });

  test('an automatic icon without a picture shows the stand-in of its action kind', () => {
    const standIns = {
      'none': '\u2B50', 'phone-link': '\u{1F310}', 'pc-open': '\u{1F4C1}', 'pc-web': '\u{1F310}',
      'pc-keys': '\u2328\uFE0F', 'pc-text': '\u{1F4CB}', 'pc-media': '\u{1F3B5}', 'page': '\u27A1\uFE0F',
    };
    for (const kind of KINDS) {
      for (const of of ['', null, 'file /a']) {
        const button = KvCore.button('x', '', kind, '');
        button.icon = KvCore.autoIcon('', of);
        assert.deepEqual(KvCore.shownIcon(button), { kind: 'emoji', value: standIns[kind] }, kind);
      }
    }
  });
});

describe('view', () => {
  // A deck whose every slot holds a button named after its page and slot.
  function fullDeck(grid, pageCount, kind = 'none', value = '') {
    const pages = Array.from({ length: pageCount }, (_, page) =>
      Array.from({ length: 15 }, (_, slot) => KvCore.button(`p${page}s${slot}`, 'E', kind, value)));
    return { grid, pages };
  }

  test('each page holds exactly the visible slots, hidden ones left out', () => {
    const cases = [
      { grid: '3x2', cols: 3, rows: 2 },
      { grid: '4x3', cols: 4, rows: 3 },
      { grid: '5x3', cols: 5, rows: 3 },
    ];
    for (const c of cases) {
      const deck = fullDeck(c.grid, 3);
      const phone = KvCore.view(deck);
      assert.equal(phone.cols, c.cols);
      assert.equal(phone.rows, c.rows);
      assert.equal(phone.pages.length, 3);
      const count = c.cols * c.rows;
      phone.pages.forEach((page, index) => {
        assert.deepEqual(page.map((button) => button.id), deck.pages[index].slice(0, count).map((b) => b.id));
      });
      const text = JSON.stringify(phone);
      for (const page of deck.pages)
        for (const hidden of page.slice(count)) assert.ok(!text.includes(hidden.id), c.grid + ' shows ' + hidden.name);
    }
  });

  test('empty slots stay empty and buttons carry id, name, colour and the drawn icon', () => {
    const deck = { grid: '3x2', pages: [KvCore.emptyPage()] };
    const button = KvCore.button('Mute', '\u{1F507}', 'pc-media', 'mute', '#573a7a');
    deck.pages[0][4] = button;
    assert.deepEqual(KvCore.view(deck), { cols: 3, rows: 2, pages: [[null, null, null, null, {
      id: button.id, name: 'Mute', color: '#573a7a', icon: { kind: 'emoji', value: '\u{1F507}' },
    }, null]] });
  });

  test('a phone link opens its accepted address; a refused one is an empty link that the phone can tell', () => {
    const cases = [
      ['example.com', 'https://example.com'],
      [' https://Example.org/x ', 'https://Example.org/x'],
      ['my site.com', ''],
      ['javascript:alert(1)', ''],
      ['', ''],
    ];
    for (const [value, open] of cases) {
      const deck = { grid: '3x2', pages: [[KvCore.button('L', 'E', 'phone-link', value)]] };
      const shown = KvCore.view(deck).pages[0][0];
      assert.equal(shown.open, open, value);
      assert.deepEqual(Object.keys(shown), ['id', 'name', 'color', 'icon', 'open'], value);
    }
    // Only phone links carry the key: the phone presses every other button.
    const other = { grid: '3x2', pages: [[KvCore.button('W', 'E', 'pc-web', 'example.com')]] };
    assert.equal('open' in KvCore.view(other).pages[0][0], false);
  });

  test('a page button goes to the 0-based page of its number', () => {
    const cases = [
      ['3', 2], ['1', 0], ['0', 0], ['', 0], ['abc', 0], ['-2', 0], ['2abc', 1], ['12', 11], ['  4', 3],
      ['+5', 4], ['5.9', 4], ['0x10', 0], ['-0', 0], ['5', 4],
    ];
    for (const [value, index] of cases) {
      const deck = { grid: '3x2', pages: [[KvCore.button('P', 'E', 'page', value)], KvCore.emptyPage()] };
      const shown = KvCore.view(deck).pages[0][0];
      assert.equal(shown.goto, index, JSON.stringify(value));
      assert.deepEqual(Object.keys(shown), ['id', 'name', 'color', 'icon', 'goto']);
    }
  });

  test('a page number too large for a double still turns to a page past the last one', () => {
    const deck = { grid: '3x2', pages: [[KvCore.button('P', 'E', 'page', '9'.repeat(400))]] };
    const sent = JSON.parse(JSON.stringify(KvCore.view(deck)));
    const goto = sent.pages[0][0].goto;
    assert.ok(Number.isInteger(goto), 'goto arrived as ' + goto);
    assert.ok(goto >= 8);
  });

  test('nothing that runs on the computer reaches the phone', () => {
    const secrets = ['C:\\secret\\path.exe', 'secret-site.example.org', 'Ctrl+Alt+Q', 'secret typed text',
      'previous', 'file C:\\secret\\of.exe', 'web https://secret-of.example.org'];
    const page = KvCore.emptyPage();
    page[0] = KvCore.button('A', '', 'pc-open', secrets[0]);
    page[0].icon = KvCore.autoIcon('', secrets[5]);
    page[1] = KvCore.button('B', '', 'pc-web', secrets[1]);
    page[1].icon = KvCore.autoIcon(png(40), secrets[6]);
    page[2] = KvCore.button('C', 'E', 'pc-keys', secrets[2]);
    page[3] = KvCore.button('D', 'E', 'pc-text', secrets[3]);
    page[4] = KvCore.button('E', 'E', 'pc-media', secrets[4]);
    // A stray target on an emoji icon, as a careless edit could leave it, must not travel either.
    page[5] = KvCore.button('F', 'E', 'none', '');
    page[5].icon = { kind: 'emoji', value: 'E', of: secrets[5] };
    const phone = KvCore.view({ grid: '3x2', pages: [page] });
    const text = JSON.stringify(phone);
    for (const secret of secrets) assert.ok(!text.includes(JSON.stringify(secret).slice(1, -1)), secret);
    for (const shown of phone.pages[0]) {
      assert.deepEqual(Object.keys(shown), ['id', 'name', 'color', 'icon']);
      assert.deepEqual(Object.keys(shown.icon), ['kind', 'value']);
      assert.ok(['emoji', 'image'].includes(shown.icon.kind));
    }
  });

  test('the deck is left unchanged', () => {
    const deck = fullDeck('4x3', 2, 'phone-link', 'example.com');
    deck.pages[1][3].icon = KvCore.autoIcon('', null);
    const before = JSON.stringify(deck);
    KvCore.view(deck);
    assert.equal(JSON.stringify(deck), before);
  });
});

describe('actions', () => {
  test('visible computer-side buttons in slot order, page by page, values as the computer takes them', () => {
    const first = KvCore.emptyPage();
    first[0] = KvCore.button('open', 'E', 'pc-open', '  "C:\\My Apps\\tool.exe"  ');
    first[1] = KvCore.button('link', 'E', 'phone-link', 'example.com');
    first[3] = KvCore.button('web', 'E', 'pc-web', ' example.com/a ');
    first[4] = KvCore.button('bad web', 'E', 'pc-web', ' ftp://example.com ');
    first[5] = KvCore.button('page', 'E', 'page', '2');
    const second = KvCore.emptyPage();
    second[0] = KvCore.button('none', 'E', 'none', 'ignored');
    second[1] = KvCore.button('blank web', 'E', 'pc-web', ' \n ');
    second[2] = KvCore.button('keys', 'E', 'pc-keys', ' ctrl + c ');
    second[3] = KvCore.button('text', 'E', 'pc-text', '  two\nlines  ');
    second[5] = KvCore.button('media', 'E', 'pc-media', 'mute');
    const deck = { grid: '3x2', pages: [first, second] };
    const list = KvCore.actions(deck);
    assert.deepEqual(list, [
      { id: first[0].id, kind: 'pc-open', value: 'C:\\My Apps\\tool.exe' },
      { id: first[3].id, kind: 'pc-web', value: 'https://example.com/a' },
      // A refused address goes as typed, trimmed, so that the computer tells it from one never set.
      { id: first[4].id, kind: 'pc-web', value: 'ftp://example.com' },
      { id: second[1].id, kind: 'pc-web', value: '' },
      { id: second[2].id, kind: 'pc-keys', value: ' ctrl + c ' },
      { id: second[3].id, kind: 'pc-text', value: '  two\nlines  ' },
      { id: second[5].id, kind: 'pc-media', value: 'mute' },
    ]);
    for (const entry of list) assert.deepEqual(Object.keys(entry), ['id', 'kind', 'value']);
  });

  test('a hidden button is left out until a larger grid shows it', () => {
    const page = KvCore.emptyPage();
    page[10] = KvCore.button('hidden', 'E', 'pc-keys', 'Ctrl+V');
    const deck = { grid: '3x2', pages: [KvCore.emptyPage(), page] };
    assert.deepEqual(KvCore.actions(deck), []);
    deck.grid = '4x3';
    assert.deepEqual(KvCore.actions(deck), [{ id: page[10].id, kind: 'pc-keys', value: 'Ctrl+V' }]);
    page[14] = KvCore.button('last', 'E', 'pc-media', 'play');
    assert.equal(KvCore.actions(deck).length, 1);
    deck.grid = '5x3';
    assert.equal(KvCore.actions(deck).length, 2);
  });
});

describe('shortcut', () => {
  const press = (code, held = '') => ({
    code,
    ctrlKey: held.includes('c'),
    shiftKey: held.includes('s'),
    altKey: held.includes('a'),
    metaKey: held.includes('m'),
  });

  test('table', () => {
    const cases = [
      [press('Delete', 'ca'), 'Ctrl+Alt+Delete'],
      [press('KeyK', 'csam'), 'Ctrl+Shift+Alt+Win+K'],
      [press('Escape', 'cs'), 'Ctrl+Shift+Esc'],
      [press('KeyA'), 'A'],
      [press('KeyZ', 'm'), 'Win+Z'],
      [press('Digit7', 's'), 'Shift+7'],
      [press('Numpad0'), 'Num0'],
      [press('Numpad9', 'c'), 'Ctrl+Num9'],
      [press('NumpadEnter'), 'Enter'],
      [press('Enter', 'a'), 'Alt+Enter'],
      [press('F1'), 'F1'], [press('F12', 'a'), 'Alt+F12'], [press('F24'), 'F24'],
      [press('ArrowUp'), 'Up'], [press('ArrowDown'), 'Down'],
      [press('ArrowLeft'), 'Left'], [press('ArrowRight'), 'Right'],
      [press('PageUp'), 'PageUp'], [press('PrintScreen'), 'PrintScreen'], [press('Space', 'c'), 'Ctrl+Space'],
      [press('Equal', 'cs'), 'Ctrl+Shift+='], [press('Minus', 'c'), 'Ctrl+-'], [press('Backquote'), '`'],
      [press('Backslash'), '\\'], [press('Quote'), '\''], [press('BracketLeft'), '['], [press('Semicolon'), ';'],
      // No key that shortcut text can hold: keep waiting.
      [press('ShiftLeft', 's'), ''], [press('ControlRight', 'c'), ''], [press('AltLeft', 'a'), ''],
      [press('MetaLeft', 'm'), ''], [press('CapsLock'), ''], [press('NumpadAdd'), ''], [press('NumpadDecimal'), ''],
      [press('Pause'), ''], [press('ContextMenu', 'c'), ''], [press('F25'), ''], [press('F0'), ''], [press('F'), ''],
      [press('Keya'), ''], [press('KeyAB'), ''], [press('Digit10'), ''], [press('Numpad'), ''], [press(''), ''],
      [press('constructor', 'c'), ''], [press('__proto__'), ''], [press('toString'), ''], [press('hasOwnProperty'), ''],
      [{ ctrlKey: true }, ''],
    ];
    for (const [event, expected] of cases) assert.equal(KvCore.shortcut(event), expected, JSON.stringify(event));
  });

  test('every text it writes is one the computer reads as a shortcut of at most five keys', () => {
    // The names the computer's shortcut reader knows, compared without regard to letter case.
    const names = new Set(['UP', 'DOWN', 'LEFT', 'RIGHT', 'HOME', 'END', 'PAGEUP', 'PAGEDOWN', 'INSERT', 'DELETE',
      'DEL', 'PRINTSCREEN', 'PRTSCN', 'WIN', 'WINDOWS', 'CTRL', 'CONTROL', 'SHIFT', 'ALT', 'TAB', 'ESC', 'ESCAPE',
      'ENTER', 'SPACE', 'BACKSPACE', ';', '=', ',', '-', '.', '/', '`', '[', '\\', ']', '\'']);
    const isKey = (part) => /^[A-Z0-9]$/.test(part) || /^F([1-9]|1\d|2[0-4])$/.test(part)
      || /^NUM\d$/.test(part) || names.has(part);
    const codes = [];
    for (let letter = 65; letter <= 90; ++letter) codes.push('Key' + String.fromCharCode(letter));
    for (let digit = 0; digit <= 9; ++digit) codes.push('Digit' + digit, 'Numpad' + digit);
    for (let number = 1; number <= 24; ++number) codes.push('F' + number);
    codes.push('Enter', 'NumpadEnter', 'Tab', 'Space', 'Backspace', 'Delete', 'Insert', 'Home', 'End', 'PageUp',
      'PageDown', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Escape', 'PrintScreen', 'Semicolon', 'Equal',
      'Comma', 'Minus', 'Quote', 'Period', 'Slash', 'Backquote', 'BracketLeft', 'Backslash', 'BracketRight');
    for (const code of codes) {
      for (let held = 0; held < 16; ++held) {
        const text = KvCore.shortcut({ code, ctrlKey: !!(held & 1), shiftKey: !!(held & 2), altKey: !!(held & 4),
          metaKey: !!(held & 8) });
        assert.notEqual(text, '', code);
        const parts = text === '+' ? [''] : text.split('+');
        assert.ok(parts.length <= 5, text);
        for (const part of parts) assert.ok(isKey(part.toUpperCase()), `${code} gave ${JSON.stringify(text)}`);
      }
    }
  });
});
