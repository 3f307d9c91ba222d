// action_control.js: the control of the selected button's kind in the panel (a web address, a path with
// its pickers, a recorded shortcut, a text, a choice), its hint, and the test of its action.
'use strict';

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
  if (kind === 'page') pageSelect(button);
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
  checkShortcut(button);
}

// What a press of each button's shortcut would fail with, as the program last read it: the value read and
// its problem ('' when it can be pressed). Keyed weakly, like the look-ups.
const shortcutProblems = new WeakMap();

// Asks the program to read the shortcut as a press would, so that the editor marks exactly the shortcuts
// that a press refuses, with the press's own words. An empty field is not marked while it is being filled.
async function checkShortcut(button) {
  const value = button.action.value;
  let problem = '';
  if (value.trim() !== '') {
    try {
      problem = (await invoke('check_shortcut', { value })) || '';
    } catch {
      return; // Nothing is marked that the program did not say; Test still tells.
    }
  }
  // A later value has its own check on the way.
  if (button.action.kind !== 'pc-keys' || button.action.value !== value) return;
  shortcutProblems.set(button, { value, problem });
  if (button === current()) setHint(button);
}

function shortcutProblem({ kind, value }, button) {
  const known = kind === 'pc-keys' ? shortcutProblems.get(button) : undefined;
  return known && known.value.trim() !== '' && value.trim() !== '' ? known.problem : '';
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

// A page that no longer exists stays chosen, marked as missing, so that the button does not turn to another
// page unseen; another value that is no option becomes the number of the page that the phone shows for it.
function pageSelect(button) {
  const options = deck.pages.map((_, index) => [String(index + 1), 'Page ' + (index + 1)]);
  const target = pageTarget(button);
  if (target >= deck.pages.length) options.push([button.action.value, 'Page ' + (target + 1) + ' (missing)', true]);
  else if (!options.some(([value]) => value === button.action.value)) button.action.value = String(target + 1);
  targetSelect(button, 'Page', options);
}

// A value that is no option (a control name from a damaged file, say) becomes the first option; it is saved
// with the next change rather than by itself. An option marked as missing can be shown but not chosen.
function targetSelect(button, labelText, options) {
  const select = el('select', { id: 'target' },
    options.map(([value, text, missing = false]) => el('option', { value, textContent: text, disabled: missing })));
  if (!options.some(([value]) => value === button.action.value)) button.action.value = options[0][0];
  select.value = button.action.value;
  select.addEventListener('change', () => storeValue(button, select.value));
  valueBox.append(el('label', { className: 'field' }, [labelText, select]));
}

// The panel follows only while the button is still the selected one.
function storeValue(button, value) {
  button.action.value = value;
  settleAction(button);
  if (button.action.kind === 'pc-keys') checkShortcut(button);
  if (button === current()) setHint(button);
  changed();
  if (button === current()) mark();
  findIconSoon(button);
}

// A refused web address or shortcut is a warning, not advice, since the button cannot work as it stands. The
// line keeps room for the kind's hint and its warning alike, so that the controls below stay where they are
// as the value is typed.
function setHint(button) {
  const usual = HINTS.get(button.action.kind) || '';
  const refused = refusedAddress(button.action);
  const problem = refused ? ADDRESS_HINT : shortcutProblem(button.action, button);
  const address = button.action.kind === 'phone-link' || button.action.kind === 'pc-web';
  keepRoom(hintLine, [usual, address ? ADDRESS_HINT : problem]);
  hintLine.textContent = problem || usual;
  hintLine.classList.toggle('bad', problem !== '');
  const target = byId('target');
  if (target) target.setAttribute('aria-invalid', problem !== '' ? 'true' : 'false');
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
  // The computer would refuse such an address too; the page says better why, and how to write one.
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
