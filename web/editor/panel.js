// panel.js: the side panel that edits the selected button: its name, icon, color and kind, the palette,
// adding and removing a button.
'use strict';

// What each kind held on the selected button, so that going back to a kind brings its value back. It lasts
// while that button stays selected.
let kept = { button: null, values: new Map() };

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
  if (!KvCore.iconSource(button.action)) return ICON_KINDS.has(button.action.kind) ? ICON_NOTES.noTarget : '';
  if (searching.has(icon)) return ICON_NOTES.looking;
  if (typeof icon.of === 'string' && icon.of !== '') return ICON_NOTES.notFound;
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
  settleAction(button);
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
