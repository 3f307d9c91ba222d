// core.js: the deck model of the editor. The panel of buttons as plain data, the repair of a deck read
// back from disk, and the documents derived from it for every save (the phone view and the action list).
// It touches no element of the page and calls no command; its only page facility is crypto.getRandomValues.
// A plain script: the page loads it with <script src> and gets the global KvCore; node loads it with
// require() and gets the same object as the module export.
'use strict';

const KvCore = (() => {
  // Everything but the returned object stays inside this function, so that app.js and icons.js, which
  // share the page's global scope, cannot collide with the names used here.

  const GRIDS = Object.freeze({
    '3x2': Object.freeze({ cols: 3, rows: 2 }),
    '4x3': Object.freeze({ cols: 4, rows: 3 }),
    '5x3': Object.freeze({ cols: 5, rows: 3 }),
  });
  const DEFAULT_GRID = '3x2';
  // Every page keeps room for the largest grid, so a change of grid never moves or drops a button.
  const SLOTS = 15;
  const MAX_PAGES = 8;

  const KINDS = Object.freeze(['none', 'phone-link', 'pc-open', 'pc-web', 'pc-keys', 'pc-text', 'pc-media', 'page']);
  const MEDIA = Object.freeze(['play', 'next', 'previous', 'mute', 'quieter', 'louder']);
  const COLORS = Object.freeze([
    '#201f1d', '#f26a2e', '#7a2f2f', '#7a5a14', '#2f6140', '#1f5f6b', '#2f4a7a', '#573a7a',
  ]);
  const DEFAULT_COLOR = COLORS[0];

  // What an automatic icon shows until its picture has been found, by action kind.
  const STAND_IN = Object.freeze({
    'none': '\u2B50',
    'phone-link': '\u{1F310}',
    'pc-open': '\u{1F4C1}',
    'pc-web': '\u{1F310}',
    'pc-keys': '\u2328\uFE0F',
    'pc-text': '\u{1F4CB}',
    'pc-media': '\u{1F3B5}',
    'page': '\u27A1\uFE0F',
  });

  // Key names for the keyboard codes that are not letters, digits or function keys. Every name here is
  // one that the computer's shortcut reader accepts; "+" is never a name, since it joins the keys.
  const NAMED = Object.freeze({
    'Enter': 'Enter', 'NumpadEnter': 'Enter', 'Tab': 'Tab', 'Space': 'Space', 'Backspace': 'Backspace',
    'Delete': 'Delete', 'Insert': 'Insert', 'Home': 'Home', 'End': 'End', 'PageUp': 'PageUp',
    'PageDown': 'PageDown', 'ArrowUp': 'Up', 'ArrowDown': 'Down', 'ArrowLeft': 'Left', 'ArrowRight': 'Right',
    'Escape': 'Esc', 'PrintScreen': 'PrintScreen', 'Semicolon': ';', 'Equal': '=', 'Comma': ',', 'Minus': '-',
    'Quote': '\'', 'Period': '.', 'Slash': '/', 'Backquote': '`', 'BracketLeft': '[', 'Backslash': '\\',
    'BracketRight': ']',
  });

  // Text limits in UTF-16 units, the unit of the page's text fields and their maxlength.
  const NAME_LIMIT = 24;
  const EMOJI_LIMIT = 8;
  const VALUE_LIMIT = 2000;
  const OF_LIMIT = 2100;
  // A picture read back must be shorter than this; the editor's own 128 x 128 pictures are far smaller.
  const PICTURE_LIMIT = 150000;

  const ID_PATTERN = /^[0-9a-f]{16}$/;
  const COLOR_PATTERN = /^#[0-9a-f]{6}$/i;
  const PICTURE_PATTERN = /^data:image\/png;base64,[A-Za-z0-9+/=]+$/;
  const LINE_BREAK = /[\r\n\u2028\u2029]/;

  // Only own properties count, so that names every object inherits ("constructor", "toString") never
  // pass for a grid, a kind or a key name.
  function has(table, key) {
    return typeof key === 'string' && Object.prototype.hasOwnProperty.call(table, key);
  }

  // One field of a stored value: undefined unless the value is an object or list that holds it itself, so
  // that nothing inherited from a prototype can pass for data that the file held.
  function field(stored, key) {
    if (stored === null || typeof stored !== 'object') return undefined;
    return Object.prototype.hasOwnProperty.call(stored, key) ? stored[key] : undefined;
  }

  // The first `limit` units of a text. A cut through a surrogate pair drops its first half as well:
  // half a character is not text, and UTF-8, in which the computer keeps every document, cannot hold it.
  function cut(text, limit) {
    if (text.length <= limit) return text;
    const splitsPair = isHighSurrogate(text.charCodeAt(limit - 1)) && isLowSurrogate(text.charCodeAt(limit));
    return text.slice(0, splitsPair ? limit - 1 : limit);
  }

  function isHighSurrogate(unit) {
    return unit >= 0xd800 && unit <= 0xdbff;
  }

  function isLowSurrogate(unit) {
    return unit >= 0xdc00 && unit <= 0xdfff;
  }

  // A stored text cut to its limit; anything that is not a text becomes the empty text.
  function cleanText(stored, limit) {
    return typeof stored === 'string' ? wellFormed(cut(stored, limit)) : '';
  }

  // The text with every lone surrogate replaced by U+FFFD, as a UTF-8 decoder does: the computer keeps
  // every document in UTF-8, which cannot hold half a character, and refuses a save that holds one.
  function wellFormed(text) {
    let result = '';
    let start = 0;
    for (let index = 0; index < text.length; ++index) {
      const unit = text.charCodeAt(index);
      if (isHighSurrogate(unit) && isLowSurrogate(text.charCodeAt(index + 1))) {
        ++index;
        continue;
      }
      if (!isHighSurrogate(unit) && !isLowSurrogate(unit)) continue;
      result += text.slice(start, index) + '\uFFFD';
      start = index + 1;
    }
    return start === 0 ? text : result + text.slice(start);
  }

  // 64 random bits are enough that a new id is never compared with the ids in use.
  function newId() {
    const bytes = crypto.getRandomValues(new Uint8Array(8));
    return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
  }

  // Defaults apply only to missing arguments: a null `of` is kept and makes the editor search again.
  function autoIcon(value = '', of = '') {
    return { kind: 'auto', value, of };
  }

  function button(name = 'New button', emoji = '', kind = 'none', value = '', color = DEFAULT_COLOR) {
    const icon = emoji !== '' ? { kind: 'emoji', value: emoji } : autoIcon();
    return { id: newId(), name, color, icon, action: { kind, value } };
  }

  function emptyPage() {
    return new Array(SLOTS).fill(null);
  }

  // The deck of a first run: one page whose six visible slots hold a button each.
  function starter() {
    const page = emptyPage();
    page[0] = button('Wikipedia', '\u2733\uFE0F', 'phone-link', 'https://www.wikipedia.org', '#201f1d');
    page[1] = button('YouTube', '\u25B6\uFE0F', 'pc-web', 'https://www.youtube.com', '#7a2f2f');
    page[2] = button('Play / pause', '\u23EF\uFE0F', 'pc-media', 'play', '#201f1d');
    page[3] = button('Quieter', '\u{1F509}', 'pc-media', 'quieter', '#201f1d');
    page[4] = button('Louder', '\u{1F50A}', 'pc-media', 'louder', '#201f1d');
    page[5] = button('Copy', '\u{1F4CB}', 'pc-keys', 'Ctrl+C', '#201f1d');
    return { grid: DEFAULT_GRID, pages: [page] };
  }

  // Turns whatever the deck file held into a valid deck, or null when it is no deck at all. Defects are
  // repaired field by field; the result is built new, so nothing of `raw` is shared with it.
  function clean(raw) {
    // 1. A deck is an object with a non-empty list of pages; anything else is refused (a list has no pages).
    const storedPages = field(raw, 'pages');
    if (!Array.isArray(storedPages) || storedPages.length === 0) return null;
    // 2. At most MAX_PAGES pages, each made exactly SLOTS slots. Ids are checked in slot order across
    //    the whole deck, so the first holder of an id keeps it.
    const ids = new Set();
    const pages = [];
    for (let index = 0; index < Math.min(storedPages.length, MAX_PAGES); ++index)
      pages.push(cleanPage(field(storedPages, index), ids));
    // 3. An unknown grid falls back to the smallest, which every deck can show.
    const grid = field(raw, 'grid');
    return { grid: has(GRIDS, grid) ? grid : DEFAULT_GRID, pages };
  }

  // Whether `clean` had to change anything of `raw` to make `deck`: a value dropped, reset, cut or
  // replaced. Key order is no change, and nor is a null `of`, which the editor itself saves to ask for a
  // new search and which is read back as the empty text.
  function repaired(raw, deck) {
    return deck !== null && !sameData(raw, deck, '');
  }

  function sameData(stored, kept, key) {
    if (key === 'of' && stored === null && kept === '') return true;
    if (kept === null || typeof kept !== 'object') return stored === kept;
    if (stored === null || typeof stored !== 'object' || Array.isArray(stored) !== Array.isArray(kept)) return false;
    const keys = Object.keys(kept);
    if (Object.keys(stored).length !== keys.length) return false;
    return keys.every((name) => Object.prototype.hasOwnProperty.call(stored, name)
      && sameData(stored[name], kept[name], name));
  }

  // A stored page that is not a list gives empty slots; elements past the last slot are dropped.
  function cleanPage(storedPage, ids) {
    const list = Array.isArray(storedPage) ? storedPage : [];
    const page = emptyPage();
    for (let index = 0; index < SLOTS; ++index) page[index] = cleanSlot(field(list, index), ids);
    return page;
  }

  // Any object or list becomes a button, with defaults for whatever it lacks; other values are empty.
  function cleanSlot(stored, ids) {
    if (stored === null || typeof stored !== 'object') return null;
    const id = cleanId(field(stored, 'id'), ids);
    const name = cleanText(field(stored, 'name'), NAME_LIMIT);
    const color = cleanColor(field(stored, 'color'));
    const icon = cleanIcon(field(stored, 'icon'));
    const action = cleanAction(field(stored, 'action'));
    return { id, name, color, icon, action };
  }

  // A press finds its action by id, so an id that is malformed or already taken is replaced.
  function cleanId(stored, ids) {
    const id = typeof stored === 'string' && ID_PATTERN.test(stored) && !ids.has(stored) ? stored : newId();
    ids.add(id);
    return id;
  }

  function cleanColor(stored) {
    return typeof stored === 'string' && COLOR_PATTERN.test(stored) ? stored : DEFAULT_COLOR;
  }

  // The length is tested first so that an oversized text is never run through the pattern.
  function isPicture(stored) {
    return typeof stored === 'string' && stored.length < PICTURE_LIMIT && PICTURE_PATTERN.test(stored);
  }

  // An automatic icon keeps its kind and loses only a bad picture; an image with a bad picture, and any
  // other kind, become an emoji icon.
  function cleanIcon(stored) {
    const kind = field(stored, 'kind');
    const value = field(stored, 'value');
    if (kind === 'auto') return autoIcon(isPicture(value) ? value : '', cleanText(field(stored, 'of'), OF_LIMIT));
    if (kind === 'image' && isPicture(value)) return { kind: 'image', value };
    return { kind: 'emoji', value: kind === 'emoji' ? cleanText(value, EMOJI_LIMIT) : '' };
  }

  // The value is not checked against the kind: the computer refuses a bad one when it is pressed, and the
  // editor shows it so that the user can mend it.
  function cleanAction(stored) {
    const kind = field(stored, 'kind');
    if (!KINDS.includes(kind)) return { kind: 'none', value: '' };
    return { kind, value: cleanText(field(stored, 'value'), VALUE_LIMIT) };
  }

  function size(deck) {
    const grid = deck ? deck.grid : undefined;
    const { cols, rows } = GRIDS[has(GRIDS, grid) ? grid : DEFAULT_GRID];
    return { cols, rows, count: cols * rows };
  }

  // The address to use for what the user typed, or the empty text when it is not a web address. A bare
  // host name gains "https://"; a typed scheme keeps its letter case.
  function webAddress(text) {
    // 1. Trim; white space or a control character left inside means this is not one address.
    if (typeof text !== 'string') return '';
    const trimmed = text.trim();
    if (trimmed === '' || /[\s\0-\x1f\x7f-\x9f]/.test(trimmed)) return '';
    // 2. An http or https address with something after the slashes stands as typed.
    if (/^https?:\/\/[^/]/i.test(trimmed)) return trimmed;
    // 3. A host name with a dot and a top-level part of letters, then an optional port, path, query or
    //    fragment. The top-level part rules out IPv4 addresses and other schemes.
    if (/^[^/:]+\.[a-z]{2,}(:\d+)?([/?#].*)?$/i.test(trimmed)) return 'https://' + trimmed;
    return '';
  }

  // Undoes the double quotes that a file manager's "copy as path" puts around a path: one pair only,
  // and never across a line break, which a path cannot hold.
  function unquote(text) {
    if (typeof text !== 'string') return '';
    const trimmed = text.trim();
    const quoted = trimmed.length >= 2 && trimmed.startsWith('"') && trimmed.endsWith('"');
    return quoted && !LINE_BREAK.test(trimmed) ? trimmed.slice(1, -1) : trimmed;
  }

  // Where an automatic icon for this action comes from, or null when it has no target to take one from.
  function iconSource(action) {
    const kind = action ? action.kind : undefined;
    const value = action ? action.value : undefined;
    if (kind === 'pc-open') return source('file', unquote(value));
    if (kind === 'pc-web' || kind === 'phone-link') return source('web', webAddress(value));
    return null;
  }

  function source(from, at) {
    return at !== '' ? { from, at } : null;
  }

  // The icon as drawn: an automatic icon shows its picture, or its kind's stand-in while it has none.
  function shownIcon(deckButton) {
    const icon = deckButton.icon;
    if (icon.kind !== 'auto') return icon;
    if (typeof icon.value === 'string' && icon.value !== '') return { kind: 'image', value: icon.value };
    const kind = deckButton.action ? deckButton.action.kind : undefined;
    return { kind: 'emoji', value: has(STAND_IN, kind) ? STAND_IN[kind] : STAND_IN.none };
  }

  // What the phone may see: the visible slots of every page, each button with its face and only the
  // targets that the phone acts on itself. Paths, computer-side addresses, shortcuts, typed text and the
  // target of an automatic icon stay on the computer.
  function view(deck) {
    const { cols, rows, count } = size(deck);
    const pages = deck.pages.map((page) => Array.from({ length: count }, (_, index) => viewButton(page[index])));
    return { cols, rows, pages };
  }

  function viewButton(deckButton) {
    if (!deckButton) return null;
    // The icon is copied field by field, so that nothing else an icon object carries can reach the phone.
    const icon = shownIcon(deckButton);
    const shown = { id: deckButton.id, name: deckButton.name, color: deckButton.color,
      icon: { kind: icon.kind, value: icon.value } };
    const { kind, value } = deckButton.action;
    // A refused address still marks the button as a link, an empty one, so that the phone can say that the
    // address is not valid instead of pressing a button that the computer has no action for.
    if (kind === 'phone-link') shown.open = webAddress(value);
    if (kind === 'page') shown.goto = pageIndex(value);
    return shown;
  }

  // The 0-based page of a "page" action's 1-based number. No number, or zero, means the first page. A
  // number too large for a double would become Infinity, which JSON writes as null, and the phone would
  // press the button instead of turning the page; it is kept finite and still lies past the last page.
  function pageIndex(value) {
    const number = parseInt(value, 10) || 1;
    const index = Math.max(0, number - 1);
    return Number.isFinite(index) ? index : Number.MAX_SAFE_INTEGER;
  }

  // What the computer runs, by button id: the visible buttons whose action runs on the computer, in slot
  // order, page by page, each value in the form the computer takes it.
  function actions(deck) {
    const { count } = size(deck);
    const list = [];
    for (const page of deck.pages) {
      for (let index = 0; index < count; ++index) {
        const deckButton = page[index];
        if (!deckButton || !deckButton.action.kind.startsWith('pc-')) continue;
        const { kind, value } = deckButton.action;
        list.push({ id: deckButton.id, kind, value: runValue(kind, value) });
      }
    }
    return list;
  }

  // A web address that the rule refuses goes as typed, trimmed, so that the computer, which refuses it
  // too, tells that it is no web address rather than that none is set.
  function runValue(kind, value) {
    if (kind === 'pc-web') return webAddress(value) || (typeof value === 'string' ? value.trim() : '');
    if (kind === 'pc-open') return unquote(value);
    return value;
  }

  // A key press written as shortcut text ("Ctrl+Shift+Esc"), or the empty text while the event names no
  // key that shortcut text can hold, such as a modifier on its own.
  function shortcut(event) {
    const key = keyName(typeof event.code === 'string' ? event.code : '');
    if (key === '') return '';
    const held = [];
    if (event.ctrlKey) held.push('Ctrl');
    if (event.shiftKey) held.push('Shift');
    if (event.altKey) held.push('Alt');
    if (event.metaKey) held.push('Win');
    return [...held, key].join('+');
  }

  // The name of the key with this keyboard code, independent of the keyboard layout.
  function keyName(code) {
    if (/^Key[A-Z]$/.test(code)) return code.slice(3);
    if (/^Digit\d$/.test(code)) return code.slice(5);
    if (/^Numpad\d$/.test(code)) return 'Num' + code.slice(6);
    if (/^F([1-9]|1\d|2[0-4])$/.test(code)) return code;
    return has(NAMED, code) ? NAMED[code] : '';
  }

  return {
    GRIDS, SLOTS, MAX_PAGES, MEDIA, COLORS,
    autoIcon, button, emptyPage, starter, clean, repaired, size,
    webAddress, iconSource, shownIcon, view, actions, shortcut,
  };
})();

if (typeof module !== 'undefined' && module.exports) module.exports = KvCore;
