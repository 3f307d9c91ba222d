// app.js: the editor window's behaviour. The board with its pages and keys, saving, the button editor in
// the side panel, the pairing dialog and the status poll. The deck itself is KvCore's data (core.js), the
// automatic icons come from KvIcons (icons.js), and the QR code from QRCode (qr.js). Every call into the
// program goes through the bridge's invoke; its failures end up in the one warning line.
'use strict';

// --- The window's elements, the bridge and the platform.

const invoke = KvBridge.invoke;

function byId(id) {
  return document.getElementById(id);
}

const stateLine = byId('state');
const connectButton = byId('connect');
const tabsBox = byId('tabs');
const addPageButton = byId('add-page');
const deletePageButton = byId('delete-page');
const gridSizeSelect = byId('grid-size');
const grid = byId('grid');
const hiddenNote = byId('hidden-note');
const autostartBox = byId('autostart');
const websiteButton = byId('website');
const warnLine = byId('warn');
const noButtonBox = byId('no-button');
const addButtonButton = byId('add-button');
const formBox = byId('form');
const nameField = byId('name');
const autoIconButton = byId('auto-icon');
const iconNoteLine = byId('icon-note');
const iconsBox = byId('icons');
const emojiField = byId('emoji');
const pictureInput = byId('picture');
const colorsBox = byId('colors');
const kindSelect = byId('kind');
const valueBox = byId('value');
const hintLine = byId('hint');
const testButton = byId('test');
const removeButton = byId('remove');
const pairDialog = byId('pair');
const qrCanvas = byId('qr');
const offlineLine = byId('offline');
const pairStateLine = byId('pair-state');
const pairErrorLine = byId('pair-error');
const newPairingButton = byId('new-pairing');
const closePairButton = byId('close-pair');

// The markup carries the Windows texts; elsewhere the few texts that name Windows read differently.
const ON_WINDOWS = /Windows/.test(navigator.userAgent);
const AUTOSTART_TEXT = ' Start at login';
const FIREWALL_NOTE = 'This code is a key to your buttons. Do not share a picture of it. '
  + 'If the phone cannot connect, allow Kelvor through the firewall.';
const PATH_EXAMPLE = ON_WINDOWS ? 'C:\\…' : '/home/…';

// --- Fixed texts and lists of the panel.

const ICONS = [
  '\u2733\uFE0F', '\u{1F310}', '\u25B6\uFE0F', '\u23EF\uFE0F', '\u23ED\uFE0F', '\u23EE\uFE0F', '\u{1F50A}',
  '\u{1F509}', '\u{1F507}', '\u{1F3B5}', '\u{1F3AE}', '\u{1F3AC}', '\u{1F4F7}', '\u{1F399}\uFE0F', '\u{1F4AC}',
  '\u{1F4E7}', '\u{1F4C1}', '\u{1F4C4}', '\u{1F9EE}', '\u{1F4BB}', '\u2699\uFE0F', '\u{1F50D}', '\u{1F4CB}',
  '\u{1F512}', '\u{1F3E0}', '\u2B50',
];

const MEDIA_NAMES = new Map([
  ['play', 'Play / pause'], ['next', 'Next'], ['previous', 'Previous'],
  ['mute', 'Mute'], ['quieter', 'Quieter'], ['louder', 'Louder'],
]);

// Windows keeps keys from programs running as administrator; on Linux they are sent through X11, which
// native Wayland windows do not listen to.
const KEYS_REACH = ON_WINDOWS
  ? 'Programs running as administrator do not receive it.'
  : 'It reaches X11 programs; on a Wayland session, windows of native Wayland programs do not receive it.';
const HINTS = new Map([
  ['phone-link', 'Opens on the phone. If the app for that link is installed, the phone often opens the app.'],
  ['pc-keys', 'Goes to the window that is active on the computer. ' + KEYS_REACH],
  ['pc-text', ON_WINDOWS
    ? 'Typed into the window that is active on the computer. Do not put passwords here.'
    : 'Typed into the window that is active on the computer. ' + KEYS_REACH + ' Do not put passwords here.'],
]);

// A bare host name, which webAddress accepts and completes with "https://".
const EXAMPLE_ADDRESS = 'example.com';
const ADDRESS_HINT = 'Write a web address, like ' + EXAMPLE_ADDRESS;
// A scheme other than a web page's, such as "javascript:" or "mailto:"; "localhost:8080" names a port.
const OTHER_SCHEME = /^(?!https?:)[a-z][a-z0-9+.-]*:(?!\d)/i;
const SCHEME_REFUSED = 'That web address is not allowed: only addresses that begin with http:// or https:// open.';

// The kinds whose target can give an automatic icon.
const ICON_KINDS = new Set(['phone-link', 'pc-open', 'pc-web']);

// The own-emoji field takes longer texts than this, so that a pasted emoji is never cut into another one
// (a family of four cut to a family of three); a text over the limit is refused whole.
const EMOJI_LIMIT = 8;
const EMOJI_TOO_LONG = 'That emoji is too long for a button. Choose a shorter one.';

const SAVE_DELAY_MS = 250;
const POLL_DELAY_MS = 1000;
const LOOKUP_DELAY_MS = 1000;
const QR_SIDE = 260;

// --- Editor state.

let deck = null;
let page = 0;
let slot = 0;
let dragged = null;
let confirmDelete = false;
let timer = null;

// The message in the warning line, the command or edit that caused it, and the button it is about: it goes
// when that cause next succeeds, or when another button is selected.
let warning = { cause: null, button: null };

// What each kind held on the selected button, so that going back to a kind brings its value back. It lasts
// while that button stays selected.
let kept = { button: null, values: new Map() };

// The link last drawn as a QR code. The start value differs from every reply, null included.
const NOTHING_DRAWN = Symbol('nothing drawn');
let link = NOTHING_DRAWN;

// Automatic icons whose look-up is running, and each button's pending delayed look-up. Both are keyed
// weakly, so an icon or a button that is gone takes its entry with it.
const searching = new WeakSet();
const waiting = new WeakMap();

// --- Small helpers.

function el(tag, properties = {}, children = []) {
  const element = document.createElement(tag);
  Object.assign(element, properties);
  element.append(...children);
  return element;
}

function setPressed(element, pressed) {
  element.setAttribute('aria-pressed', pressed ? 'true' : 'false');
}

function warn(message, cause = null, button = null) {
  warnLine.textContent = message;
  warning = message ? { cause, button } : { cause: null, button: null };
}

// `cause` has just succeeded, so its earlier failure no longer holds.
function settle(cause) {
  if (warning.cause === cause) warn('');
}

// Runs a command that the user started: the warning line then holds only this call's failure, if any,
// about `button` when given. Gives the reply, or undefined after a failure; never fails itself.
async function act(name, args = {}, button = null) {
  warn('');
  try {
    return await invoke(name, args);
  } catch (error) {
    warn(String(error), name, button);
    return undefined;
  }
}

function current() {
  if (!deck) return null;
  return deck.pages[page][slot] || null;
}

// --- Saving.

// Every change of the deck comes here: the grid shows it at once, and a burst of changes is saved once.
function changed() {
  drawGrid();
  clearTimeout(timer);
  timer = setTimeout(publish, SAVE_DELAY_MS);
}

// Sends the whole deck with its phone view and action list; the deck in memory stays the only copy.
async function publish() {
  const failure = await save();
  if (failure) warn('Not saved: ' + failure, 'publish');
  else settle('publish');
}

// The save itself: the core's error text, or '' when the deck was saved.
async function save() {
  try {
    await invoke('publish', {
      deck: JSON.stringify(deck),
      view: JSON.stringify(KvCore.view(deck)),
      actions: KvCore.actions(deck),
    });
    return '';
  } catch (error) {
    return String(error);
  }
}

// --- The board.

function draw() {
  gridSizeSelect.value = deck.grid;
  drawTabs();
  drawGrid();
  drawEditor();
}

function drawTabs() {
  confirmDelete = false;
  const tabs = deck.pages.map((_, index) => {
    const tab = el('button', { type: 'button', textContent: String(index + 1) });
    tab.setAttribute('aria-label', 'Page ' + (index + 1));
    setPressed(tab, index === page);
    tab.addEventListener('click', () => {
      page = index;
      slot = 0;
      draw();
    });
    return tab;
  });
  tabsBox.replaceChildren(...tabs);
  addPageButton.disabled = deck.pages.length >= KvCore.MAX_PAGES;
  deletePageButton.disabled = deck.pages.length < 2;
  deletePageButton.textContent = 'Delete page';
}

function drawGrid() {
  // 1. The size, and which key has the keyboard focus, so that focus survives a key made anew.
  const { cols, count } = KvCore.size(deck);
  const focused = Array.prototype.indexOf.call(grid.children, document.activeElement);
  // 2. The keys of the shown page. A key whose place shows the same as before is kept, so that its picture
  //    is not decoded and painted again when another key changed; the others are made anew.
  grid.style.setProperty('--cols', String(cols));
  for (let index = 0; index < count; ++index) {
    const look = keyLook(deck.pages[page][index]);
    const old = grid.children[index];
    const key = old && sameLook(looks.get(old), look) ? old : keyElement(index, look);
    if (!old) grid.append(key);
    else if (key !== old) old.replaceWith(key);
    setPressed(key, index === slot);
  }
  while (grid.children.length > count) grid.lastElementChild.remove();
  const refocus = focused >= 0 && focused < count && document.activeElement !== grid.children[focused];
  setStop(grid, focused >= 0 && focused < count ? focused : slot);
  if (refocus) grid.children[focused].focus();
  // 3. The buttons that the size leaves out, on every page.
  drawHiddenNote(count);
}

// What a key shows of its button, besides being selected: null for an empty place.
function keyLook(button) {
  if (!button) return null;
  const icon = KvCore.shownIcon(button);
  return [button.name, button.color, icon.kind, icon.value];
}

function sameLook(one, other) {
  if (one === null || other === null) return one === other;
  return one !== undefined && one.every((part, at) => part === other[at]);
}

// The look that each key of the grid was made with.
const looks = new WeakMap();

function keyElement(index, look) {
  const button = deck.pages[page][index];
  const key = el('button', { type: 'button' });
  looks.set(key, look);
  if (button) {
    key.className = 'key';
    key.draggable = true;
    key.style.setProperty('--key', button.color);
    key.setAttribute('aria-label', (button.name || 'Button') + ', place ' + (index + 1));
    key.append(face(button), el('span', { textContent: button.name }));
  } else {
    key.className = 'key empty';
    key.draggable = false;
    key.textContent = '+';
    key.setAttribute('aria-label', 'Empty place ' + (index + 1));
  }
  key.addEventListener('click', () => select(index));
  attachDrag(key, index);
  return key;
}

function face(button) {
  const icon = KvCore.shownIcon(button);
  if (icon.kind === 'image') return el('img', { src: icon.value, alt: '' });
  return el('b', { textContent: icon.value });
}

function drawHiddenNote(count) {
  let hidden = 0;
  for (const slots of deck.pages) {
    for (let index = count; index < slots.length; ++index) if (slots[index]) ++hidden;
  }
  if (hidden === 0) {
    hiddenNote.textContent = '';
    return;
  }
  const one = hidden === 1;
  hiddenNote.textContent = hidden + (one ? ' button does' : ' buttons do')
    + ' not fit this size. A larger size shows ' + (one ? 'it' : 'them') + ' again.';
}

function select(index) {
  slot = index;
  drawGrid();
  drawEditor();
}

// Only drags that started on a key of this grid may land; files or text dragged in from elsewhere are
// refused, because the drop is accepted only while `dragged` is set.
function attachDrag(key, index) {
  key.addEventListener('dragstart', (event) => {
    if (!deck.pages[page][index]) {
      event.preventDefault();
      return;
    }
    dragged = index;
    event.dataTransfer.setData('text/plain', String(index));
    event.dataTransfer.effectAllowed = 'move';
  });
  const accept = (event) => {
    if (dragged !== null) event.preventDefault();
  };
  key.addEventListener('dragenter', accept);
  key.addEventListener('dragover', accept);
  key.addEventListener('drop', (event) => {
    event.preventDefault();
    if (dragged === null) return;
    const from = dragged;
    dragged = null;
    moveButton(from, index);
  });
  key.addEventListener('dragend', () => {
    dragged = null;
  });
}

// Swaps places `from` and `to` of the shown page (an empty place takes the button) and selects `to`.
function moveButton(from, to) {
  const slots = deck.pages[page];
  [slots[to], slots[from]] = [slots[from], slots[to]];
  slot = to;
  drawEditor();
  changed();
}

// --- Keyboard: each group of choices (the places, the palette, the swatches) is a single stop of the Tab
// key, the one child with tabindex 0, and the arrow keys move the focus inside it. Enter or Space then
// presses the child, as a click would.

function setStop(box, index) {
  Array.prototype.forEach.call(box.children, (child, at) => {
    child.tabIndex = at === index ? 0 : -1;
  });
}

// The group's stop is its chosen child, or its first, once the focus has left the group.
function stopAtChoice(box) {
  const chosen = Array.prototype.findIndex.call(box.children, (child) => child.getAttribute('aria-pressed') === 'true');
  setStop(box, Math.max(0, chosen));
}

// The child that an arrow, Home or End key leads to from child `index`, laid out as the page shows it; -1
// at an edge, and for every other key.
function arrowTarget(box, index, key) {
  const count = box.children.length;
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  const top = box.children[0].offsetTop;
  const columns = Array.prototype.filter.call(box.children, (child) => child.offsetTop === top).length;
  // In a single row, up and down step like left and right, as in a radio group.
  const down = columns < count ? columns : 1;
  const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -down, ArrowDown: down }[key];
  if (step === undefined) return -1;
  const next = index + step;
  return next >= 0 && next < count ? next : -1;
}

function roving(box) {
  box.addEventListener('focusin', (event) => {
    const index = Array.prototype.indexOf.call(box.children, event.target);
    if (index >= 0) setStop(box, index);
  });
  box.addEventListener('focusout', (event) => {
    if (!box.contains(event.relatedTarget)) stopAtChoice(box);
  });
  box.addEventListener('keydown', (event) => {
    const index = Array.prototype.indexOf.call(box.children, event.target);
    if (index < 0 || event.altKey || event.metaKey || event.shiftKey) return;
    const next = arrowTarget(box, index, event.key);
    if (next < 0) return;
    // Control with an arrow carries the focused button along: the keyboard's way to drag it.
    const moving = event.ctrlKey;
    if (moving && (box !== grid || !event.key.startsWith('Arrow') || !deck.pages[page][index])) return;
    event.preventDefault();
    if (moving) moveButton(index, next);
    box.children[next].focus();
  });
}

function addPage() {
  if (!deck || deck.pages.length >= KvCore.MAX_PAGES) return;
  deck.pages.push(KvCore.emptyPage());
  page = deck.pages.length - 1;
  slot = 0;
  draw();
  changed();
}

// A page that holds buttons, shown or hidden by the size, goes only at the second click.
function deletePage() {
  if (!deck || deck.pages.length < 2) return;
  if (!confirmDelete && deck.pages[page].some((button) => button)) {
    confirmDelete = true;
    deletePageButton.textContent = 'Click again to delete';
    return;
  }
  deck.pages.splice(page, 1);
  page = Math.max(0, page - 1);
  slot = 0;
  draw();
  changed();
}

function disarmDelete() {
  confirmDelete = false;
  deletePageButton.textContent = 'Delete page';
}

// Places beyond the new size keep their buttons; they are only not shown.
function changeSize() {
  if (!deck) return;
  deck.grid = gridSizeSelect.value;
  slot = 0;
  drawEditor();
  changed();
}

async function changeAutostart() {
  await act('set_autostart', { on: autostartBox.checked });
  autostartBox.checked = (await act('get_autostart')) === true;
}

// --- The button editor.

function drawEditor() {
  const button = current();
  if (kept.button !== button) kept = { button, values: new Map() };
  if (warning.button && warning.button !== button) warn('');
  noButtonBox.hidden = button !== null;
  formBox.hidden = button === null;
  if (!button) return;
  nameField.value = button.name;
  emojiField.value = button.icon.kind === 'emoji' ? button.icon.value : '';
  // Emptied so that choosing the same file again still counts as a change.
  pictureInput.value = '';
  kindSelect.value = button.action.kind;
  mark();
  drawValue();
}

function mark() {
  const button = current();
  if (!button) return;
  const icon = button.icon;
  for (const choice of iconsBox.children) {
    setPressed(choice, icon.kind === 'emoji' && icon.value === choice.textContent);
  }
  for (const swatch of colorsBox.children) setPressed(swatch, swatch.dataset.color === button.color);
  setPressed(autoIconButton, icon.kind === 'auto');
  iconNoteLine.textContent = iconNote(button);
  for (const box of [iconsBox, colorsBox]) {
    if (!box.contains(document.activeElement)) stopAtChoice(box);
  }
}

function iconNote(button) {
  const icon = button.icon;
  if (icon.kind !== 'auto' || icon.value) return '';
  if (!KvCore.iconSource(button.action)) {
    return ICON_KINDS.has(button.action.kind) ? 'Appears once you choose a program, file, folder or web address.' : '';
  }
  if (searching.has(icon)) return 'Looking for the icon…';
  if (typeof icon.of === 'string' && icon.of !== '') {
    return 'No icon found. Press Automatic to try again, or choose your own.';
  }
  return '';
}

function buildPalette() {
  for (const emoji of ICONS) {
    const choice = el('button', { type: 'button', textContent: emoji });
    choice.addEventListener('click', () => setIcon({ kind: 'emoji', value: emoji }));
    iconsBox.append(choice);
  }
  for (const color of KvCore.COLORS) {
    const swatch = el('button', { type: 'button' });
    swatch.dataset.color = color;
    swatch.style.background = color;
    swatch.setAttribute('aria-label', 'Color ' + color);
    swatch.addEventListener('click', () => setColor(color));
    colorsBox.append(swatch);
  }
}

function setIcon(icon) {
  const button = current();
  if (!button) return;
  settle('icon');
  button.icon = icon;
  emojiField.value = icon.kind === 'emoji' ? icon.value : '';
  mark();
  changed();
}

function setColor(color) {
  const button = current();
  if (!button) return;
  button.color = color;
  mark();
  changed();
}

function editName() {
  const button = current();
  if (!button) return;
  button.name = nameField.value;
  changed();
}

// An emptied field means "no emoji of my own": the icon becomes automatic and is looked up again.
function editEmoji() {
  const button = current();
  if (!button) return;
  const text = emojiField.value;
  if (text.length > EMOJI_LIMIT) {
    emojiField.value = button.icon.kind === 'emoji' ? button.icon.value : '';
    warn(EMOJI_TOO_LONG, 'icon', button);
    return;
  }
  settle('icon');
  button.icon = text !== '' ? { kind: 'emoji', value: text } : KvCore.autoIcon('', null);
  mark();
  changed();
  findIconSoon(button);
}

function chooseAutomatic() {
  const button = current();
  if (!button) return;
  settle('icon');
  button.icon = KvCore.autoIcon('', null);
  emojiField.value = '';
  mark();
  changed();
  findIcon(button);
}

function choosePicture() {
  const file = pictureInput.files[0];
  if (file) usePicture(file);
}

// The picture goes to the button that was selected when it was chosen, even if the selection moves
// while it is being decoded.
async function usePicture(file) {
  const target = current();
  if (!target) return;
  let bitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    warn('That picture could not be read. Use a PNG or JPG.', 'icon', target);
    return;
  }
  settle('icon');
  target.icon = { kind: 'image', value: KvIcons.square(bitmap, bitmap.width, bitmap.height) };
  bitmap.close();
  if (target === current()) {
    emojiField.value = '';
    mark();
  }
  changed();
}

function changeKind() {
  const button = current();
  if (!button) return;
  const values = kept.values;
  values.set(button.action.kind, button.action.value);
  button.action = { kind: kindSelect.value, value: values.get(kindSelect.value) ?? '' };
  drawValue();
  changed();
  mark();
  findIcon(button);
}

function addButton() {
  if (!deck) return;
  deck.pages[page][slot] = KvCore.button();
  drawEditor();
  changed();
  nameField.focus();
  nameField.select();
}

function removeCurrent() {
  if (!current()) return;
  deck.pages[page][slot] = null;
  drawEditor();
  changed();
}

// --- The kind's own control.

function drawValue() {
  const button = current();
  if (!button) return;
  valueBox.replaceChildren();
  const kind = button.action.kind;
  testButton.hidden = !kind.startsWith('pc-');
  if (kind === 'phone-link' || kind === 'pc-web') targetField(button, 'Web address', EXAMPLE_ADDRESS);
  if (kind === 'pc-open') pathControl(button);
  if (kind === 'pc-keys') shortcutControl(button);
  if (kind === 'pc-text') textControl(button);
  if (kind === 'pc-media') targetSelect(button, 'Control', KvCore.MEDIA.map((name) => [name, MEDIA_NAMES.get(name)]));
  if (kind === 'page') {
    targetSelect(button, 'Page', deck.pages.map((_, index) => [String(index + 1), 'Page ' + (index + 1)]));
  }
  setHint(button);
}

function targetField(button, labelText, placeholder) {
  const field = el('input', {
    type: 'text', id: 'target', maxLength: 2000, spellcheck: false, placeholder, value: button.action.value,
  });
  field.addEventListener('input', () => storeValue(button, field.value));
  field.addEventListener('change', () => findIcon(button));
  valueBox.append(el('label', { className: 'field' }, [labelText, field]));
  return field;
}

function pathControl(button) {
  targetField(button, 'Program, file or folder', PATH_EXAMPLE);
  const chooseFile = el('button', { type: 'button', textContent: 'Choose a file' });
  const chooseFolder = el('button', { type: 'button', textContent: 'Choose a folder' });
  chooseFile.addEventListener('click', () => pickPath(button, 'pick_file'));
  chooseFolder.addEventListener('click', () => pickPath(button, 'pick_folder'));
  valueBox.append(el('div', { className: 'row' }, [chooseFile, chooseFolder]));
}

// The dialog leaves the editor usable, so the answer may come after another place has been selected: it
// still belongs to the button for which the picker was opened.
async function pickPath(button, command) {
  let path;
  try {
    path = await invoke(command, {});
  } catch (error) {
    warn(String(error), 'pick', button);
    return;
  }
  settle('pick');
  if (typeof path !== 'string') return;
  if (button === current() && button.action.kind === 'pc-open') byId('target').value = path;
  storeValue(button, path);
  findIcon(button);
}

function shortcutControl(button) {
  const field = targetField(button, 'Shortcut', 'Ctrl+Shift+Esc');
  const record = el('button', { type: 'button', id: 'record', textContent: 'Record from keyboard' });
  record.addEventListener('click', () => recordShortcut(button, field, record));
  valueBox.append(record);
}

// Listens on the whole window before anything else sees the key, so a recorded Tab does not move the
// focus and letters are typed nowhere. Losing the focus ends the recording without a change.
function recordShortcut(button, field, record) {
  if (record.dataset.recording) return;
  record.dataset.recording = 'yes';
  record.textContent = 'Press the keys now…';
  const onKey = (event) => {
    event.preventDefault();
    event.stopPropagation();
    const text = KvCore.shortcut(event);
    if (text === '') return;
    stop();
    field.value = text;
    storeValue(button, text);
  };
  const stop = () => {
    window.removeEventListener('keydown', onKey, true);
    record.removeEventListener('blur', stop);
    delete record.dataset.recording;
    record.textContent = 'Record from keyboard';
  };
  window.addEventListener('keydown', onKey, true);
  record.addEventListener('blur', stop);
  record.focus();
}

function textControl(button) {
  const area = el('textarea', { id: 'target', rows: 5, maxLength: 2000, value: button.action.value });
  area.addEventListener('input', () => storeValue(button, area.value));
  valueBox.append(el('label', { className: 'field' }, ['Text', area]));
}

// A value that is no option (a page deleted since, say) becomes the first option; it is saved with the
// next change rather than by itself.
function targetSelect(button, labelText, options) {
  const select = el('select', { id: 'target' },
    options.map(([value, text]) => el('option', { value, textContent: text })));
  if (!options.some(([value]) => value === button.action.value)) button.action.value = options[0][0];
  select.value = button.action.value;
  select.addEventListener('change', () => storeValue(button, select.value));
  valueBox.append(el('label', { className: 'field' }, [labelText, select]));
}

// The panel follows only while the button is still the selected one.
function storeValue(button, value) {
  button.action.value = value;
  if (button === current()) setHint(button);
  changed();
  if (button === current()) mark();
  findIconSoon(button);
}

// A refused web address is a warning, not advice, since the button cannot work as it stands.
function setHint(button) {
  const refused = refusedAddress(button.action);
  hintLine.textContent = refused ? ADDRESS_HINT : HINTS.get(button.action.kind) || '';
  hintLine.classList.toggle('bad', refused);
}

function refusedAddress({ kind, value }) {
  return (kind === 'phone-link' || kind === 'pc-web') && value !== '' && KvCore.webAddress(value) === '';
}

// Sends the action as the action list would: the address cleaned, the path unquoted. The program waits
// three seconds before it runs it, so the user can switch to the window it is meant for.
async function testAction() {
  const button = current();
  if (!button) return;
  const single = KvCore.emptyPage();
  single[0] = button;
  const [run] = KvCore.actions({ grid: deck.grid, pages: [single] });
  if (!run) return;
  // Sent cleaned, a refused address would arrive empty, and the computer would say that none is set.
  if (refusedAddress(button.action) && button.action.value.trim() !== '') {
    warn(OTHER_SCHEME.test(button.action.value.trim()) ? SCHEME_REFUSED : ADDRESS_HINT, 'test_action', button);
    return;
  }
  testButton.disabled = true;
  testButton.textContent = 'Runs in 3 seconds…';
  await act('test_action', { kind: run.kind, value: run.value }, button);
  testButton.disabled = false;
  testButton.textContent = 'Test';
}

// --- Automatic icons.

// Waits for a pause in typing, so that half-typed addresses are not looked up.
function findIconSoon(button) {
  clearTimeout(waiting.get(button));
  waiting.set(button, setTimeout(() => findIcon(button), LOOKUP_DELAY_MS));
}

async function findIcon(button) {
  // 1. Only an automatic icon is looked up, and only when its target has changed since the last search.
  clearTimeout(waiting.get(button));
  waiting.delete(button);
  if (button.icon.kind !== 'auto') return;
  const source = KvCore.iconSource(button.action);
  const key = source ? source.from + ' ' + source.at : '';
  if (button.icon.of === key) return;
  // 2. A fresh icon for the new target: an old picture goes at once, and the key shows the stand-in.
  const icon = KvCore.autoIcon('', key);
  button.icon = icon;
  if (source) searching.add(icon);
  redraw(button);
  if (!source) return;
  // 3. The result counts only while the button still holds this icon: the user may have chosen another
  //    icon, kind or target meanwhile, or a later look-up may have replaced it.
  let value = '';
  try {
    value = await KvIcons.find(source);
  } catch {
    value = '';
  }
  searching.delete(icon);
  if (button.icon !== icon) return;
  icon.value = typeof value === 'string' ? value : '';
  redraw(button);
}

function redraw(button) {
  changed();
  if (button === current()) mark();
}

// --- The pairing dialog and the status poll.

// What the markup says when there is no link: the usual reason.
const OFFLINE_TEXT = offlineLine.textContent;

async function status() {
  const reply = await invoke('status', {});
  // 1. A new link (a new key, another address or another port) is drawn at once; opening the dialog draws
  //    the current one again.
  if (link === NOTHING_DRAWN || reply.link !== link) {
    link = reply.link;
    qrCanvas.hidden = !hasLink();
    offlineLine.hidden = hasLink();
    if (hasLink()) drawCode(link);
  }
  // A phone server that stopped gives no link either, but no network would not be the reason.
  offlineLine.textContent = typeof reply.linkDown === 'string'
    ? 'The phone link is down: ' + reply.linkDown + '. Restart Kelvor.'
    : OFFLINE_TEXT;
  // 2. The connection, in the header and in the dialog.
  const text = reply.connected ? 'Phone connected' : 'No phone connected';
  stateLine.textContent = text;
  stateLine.classList.toggle('on', reply.connected === true);
  pairStateLine.textContent = reply.otherPort
    ? text + '. The usual port is busy, so scan again after every start.'
    : text;
}

function hasLink() {
  return typeof link === 'string' && link !== '';
}

// Polls follow each other, 1000 ms after the previous one ended, so they never overlap.
async function tick() {
  try {
    await status();
  } catch (error) {
    warn(String(error));
  }
  setTimeout(tick, POLL_DELAY_MS);
}

// Error correction level M in the smallest version that holds the text. The cell size leaves a light
// margin of at least four modules, the quiet zone that scanners need.
function drawCode(text) {
  const code = new QRCode(-1, QRLevel.M);
  code.addData(text);
  code.make();
  const count = code.getModuleCount();
  const cell = Math.floor(QR_SIDE / (count + 8));
  const edge = Math.floor((QR_SIDE - cell * count) / 2);
  const context = qrCanvas.getContext('2d');
  context.fillStyle = '#f5f1ea';
  context.fillRect(0, 0, QR_SIDE, QR_SIDE);
  context.fillStyle = '#171717';
  for (let y = 0; y < count; ++y) {
    for (let x = 0; x < count; ++x) {
      if (code.modules[y][x]) context.fillRect(edge + x * cell, edge + y * cell, cell, cell);
    }
  }
}

// Some web views let go of the picture of a canvas that is not shown, so the code is drawn again each time
// the dialog opens.
function openPairing() {
  if (pairDialog.open) return;
  pairDialog.showModal();
  if (hasLink()) drawCode(link);
}

// A failure is told in the dialog too, where the user looks, with what it means: the old code, and any
// phone paired with it, still work.
async function newPairing() {
  pairErrorLine.hidden = true;
  warn('');
  try {
    await invoke('new_pairing', {});
  } catch (error) {
    warn(String(error));
    pairErrorLine.textContent = 'No new code was made: ' + String(error)
      + '. The old code still pairs, and a phone paired with it can still press your buttons.';
    pairErrorLine.hidden = false;
  }
  try {
    await status();
  } catch {
    // The regular poll goes on and shows its own failures.
  }
}

// --- Start.

function adaptTexts() {
  if (ON_WINDOWS) return;
  autostartBox.nextSibling.textContent = AUTOSTART_TEXT;
  pairDialog.querySelector('p.dim').textContent = FIREWALL_NOTE;
}

// Measured once, before the first drawing, while the form is still shown: the panel needs the room around
// the list (its padding, its line and a scroll bar's gutter) and the list's longest entry.
function fitKindList() {
  const around = byId('editor').offsetWidth - kindSelect.offsetWidth;
  kindSelect.style.width = 'max-content';
  document.querySelector('main').style.setProperty('--panel-width', around + kindSelect.offsetWidth + 'px');
  kindSelect.style.width = '';
}

function attachHandlers() {
  roving(grid);
  roving(iconsBox);
  roving(colorsBox);
  connectButton.addEventListener('click', openPairing);
  closePairButton.addEventListener('click', () => pairDialog.close());
  newPairingButton.addEventListener('click', newPairing);
  addPageButton.addEventListener('click', addPage);
  deletePageButton.addEventListener('click', deletePage);
  deletePageButton.addEventListener('blur', disarmDelete);
  gridSizeSelect.addEventListener('change', changeSize);
  autostartBox.addEventListener('change', changeAutostart);
  websiteButton.addEventListener('click', () => act('open_website'));
  addButtonButton.addEventListener('click', addButton);
  removeButton.addEventListener('click', removeCurrent);
  nameField.addEventListener('input', editName);
  emojiField.addEventListener('input', editEmoji);
  autoIconButton.addEventListener('click', chooseAutomatic);
  pictureInput.addEventListener('change', choosePicture);
  kindSelect.addEventListener('change', changeKind);
  testButton.addEventListener('click', testAction);
}

// The saved text read as JSON, or undefined when there is none or it is no JSON at all.
function parseDeck(saved) {
  if (typeof saved !== 'string') return undefined;
  try {
    return JSON.parse(saved);
  } catch {
    return undefined;
  }
}

// What the start found: the saved text (undefined when it could not be read), the deck to edit, and
// what went wrong with the saved deck ('' when it was used as it was).
async function loadDeck() {
  let saved;
  let trouble = '';
  try {
    saved = await invoke('load', {});
  } catch (error) {
    trouble = String(error) + '.';
  }
  const raw = parseDeck(saved);
  const loaded = raw === undefined ? null : KvCore.clean(raw);
  if (typeof saved === 'string' && saved !== '' && loaded === null) {
    trouble = 'Your saved buttons could not be read.';
  } else if (KvCore.repaired(raw, loaded)) {
    trouble = 'Some of your saved buttons could not be read and were left out or reset.';
  }
  return { saved, deck: loaded || KvCore.starter(), trouble };
}

// The deck file that could not be used as it was is copied where no save replaces it, before the start's
// save replaces it. Answers the words for the user and whether the file may be saved over.
async function keepUnreadable(trouble) {
  try {
    const copy = await invoke('keep_unreadable_deck', {});
    return { note: trouble + ' The file as it was is kept as ' + copy + '.', keep: true };
  } catch (error) {
    return { note: trouble + ' No copy of it could be kept (' + String(error) + '), so it was not saved over.',
      keep: false };
  }
}

async function start() {
  // 1. Load the deck, or start from the starter deck. What went wrong is said in the warning line and
  //    stays there: nothing of the start empties it.
  const notes = [];
  const note = (text) => {
    notes.push(text);
    warn(notes.join(' '));
  };
  const found = await loadDeck();
  deck = found.deck;
  draw();
  autostartBox.checked = (await act('get_autostart')) === true;
  let saveOver = true;
  if (found.trouble) {
    const kept = await keepUnreadable(found.trouble);
    note(kept.note);
    saveOver = kept.keep;
  }
  // 2. Save once at every start, so that the program's first save of the run keeps a backup of the file.
  if (saveOver) {
    const failure = await save();
    if (failure) note('Not saved: ' + failure);
  }
  // 3. The first poll draws the code, so that a first run can open the dialog with it.
  await tick();
  const hadText = typeof found.saved === 'string' && found.saved !== '';
  if (!hadText && !found.trouble) openPairing();
  // 4. Look again for every automatic icon that has no picture, all pages and places, side by side.
  for (const slots of deck.pages) {
    for (const button of slots) {
      if (!button || button.icon.kind !== 'auto' || button.icon.value) continue;
      button.icon.of = '';
      findIcon(button);
    }
  }
}

adaptTexts();
fitKindList();
buildPalette();
attachHandlers();
start();
