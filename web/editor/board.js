// board.js: the board: the page tabs, the grid of keys with the note about hidden buttons, moving buttons
// by drag and drop, adding and deleting pages, the grid size, and the "Start at login" box below.
'use strict';

// The place whose button is being dragged; null while no drag that started on a key is under way.
let dragged = null;
// Set by the first click on "Delete page" for a page that holds buttons; the second click deletes it.
let confirmDelete = false;
// The most buttons that the message after a page's deletion names; it counts the others.
const NAMES_TOLD = 5;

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
  const { cols, rows, count } = KvCore.size(deck);
  const focused = Array.prototype.indexOf.call(grid.children, document.activeElement);
  // 2. The keys of the shown page. A key whose place shows the same as before is kept, so that its picture
  //    is not decoded and painted again when another key changed, and so is one whose name alone changed,
  //    with its label written anew; the others are made anew.
  grid.style.setProperty('--cols', String(cols));
  grid.style.setProperty('--rows', String(rows));
  for (let index = 0; index < count; ++index) {
    const look = keyLook(deck.pages[page][index]);
    const old = grid.children[index];
    if (old && sameFace(looks.get(old), look)) rename(old, index, look);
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

// Whether two looks of a button differ at most in the name.
function sameFace(one, other) {
  return one !== undefined && one !== null && other !== null && one.every((part, at) => at === 0 || part === other[at]);
}

// Gives a key the name of `look`, whose face it already shows.
function rename(key, index, look) {
  const name = look[0];
  key.lastElementChild.textContent = name;
  key.setAttribute('aria-label', keyLabel(name, index));
  looks.set(key, look);
}

function keyLabel(name, index) {
  return (name || 'Button') + ', place ' + (index + 1);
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
    key.setAttribute('aria-label', keyLabel(button.name, index));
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
  const deleted = page;
  deck.pages.splice(deleted, 1);
  const moved = pageButtonsFrom(deleted);
  page = Math.max(0, deleted - 1);
  slot = 0;
  draw();
  changed();
  if (moved.length > 0) warn(deletedPageNote(deleted, moved));
}

// Buttons that go to a page keep the number they hold, so after a deletion those that went to the deleted
// page or to a later one go to another page, or to none, which the phone tells only when one is pressed.
// Hidden places count too: a larger size shows them again.
function pageButtonsFrom(index) {
  return deck.pages.flat().filter((button) => button && button.action.kind === 'page' && pageTarget(button) >= index);
}

function deletedPageNote(deleted, buttons) {
  const names = buttons.map((button) => '"' + (button.name || 'Button') + '"');
  const told = names.length > NAMES_TOLD ? names.slice(0, NAMES_TOLD - 1) : names;
  const more = names.length - told.length;
  return 'Page ' + (deleted + 1) + ' is deleted. Choose the page again for the buttons that went to it or to a '
    + 'later one: ' + told.join(', ') + (more > 0 ? ' and ' + more + ' more' : '') + '.';
}

// The 0-based page that a "page" button goes to, read as the phone's view reads its number.
function pageTarget(button) {
  const single = KvCore.emptyPage();
  single[0] = button;
  return KvCore.view({ grid: deck.grid, pages: [single] }).pages[0][0].goto;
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
