// start.js: the editor's start, loaded last: the texts for this system, the handlers, loading the deck
// and the first save and poll.
'use strict';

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

// The icon note keeps the room of its longest text, measured once the panel has its width.
function fitIconNote() {
  keepRoom(iconNoteLine, Object.values(ICON_NOTES));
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

// What the start found: the saved text (undefined when it could not be read), the deck to edit, what went
// wrong with the saved deck ('' when it was used as it was), and whether the deck to edit is the example
// set in place of one that could not be read.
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
  return { saved, deck: loaded || KvCore.starter(), trouble, example: loaded === null && trouble !== '' };
}

// The deck file that could not be used as it was is copied where no save replaces it, before the start's
// save replaces it. Answers the words for the user, those that hold only until the deck file is saved over,
// and whether it may be saved over.
async function keepUnreadable({ trouble, example }) {
  const said = example ? trouble + ' ' + EXAMPLE_SHOWN : trouble;
  try {
    const copy = await invoke('keep_unreadable_deck', {});
    const where = ' The file as it was is kept as ' + copy;
    return { note: said + where + (example ? '; ' + KEPT_COPY_BACK : '.'), untilSaved: '', keep: true };
  } catch (error) {
    const unkept = 'No copy of it could be kept (' + String(error) + '), so it was not saved over';
    return { note: said, untilSaved: unkept + (example ? ': ' + UNSAVED_FILE_BACK : '.'), keep: false };
  }
}

// Resolves once the page has been through the update that lays out and paints what was just drawn. A
// resize observer reports in that update, before its paint, and a message posted from there arrives after
// it; unlike an animation frame it is no timer, so it also comes where the page's clock stands still. A
// window that is not shown paints nothing: there a second's wait stands in.
function painted() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    const observer = new ResizeObserver(() => channel.port2.postMessage(null));
    const done = () => {
      observer.disconnect();
      channel.port1.close();
      clearTimeout(shown);
      resolve();
    };
    const shown = setTimeout(done, 1000);
    channel.port1.onmessage = done;
    observer.observe(grid);
  });
}

async function start() {
  // 1. Load the deck, or start from the starter deck, and only then show the controls, which can now act.
  //    What went wrong is said in the warning line and stays there, nothing of the start empties it; what
  //    holds only until the deck is saved goes with the first save that succeeds.
  const notes = { lasting: [], untilSaved: [] };
  const note = (text, untilSaved = false) => {
    (untilSaved ? notes.untilSaved : notes.lasting).push(text);
    const lasting = notes.lasting.join(' ');
    const message = [lasting, ...notes.untilSaved].filter((part) => part !== '').join(' ');
    warn(message, notes.untilSaved.length > 0 ? 'publish' : null, null, lasting);
  };
  const found = await loadDeck();
  deck = found.deck;
  draw();
  document.body.classList.add('ready');
  autostartBox.checked = (await act('get_autostart')) === true;
  let saveOver = true;
  if (found.trouble) {
    const kept = await keepUnreadable(found);
    note(kept.note);
    if (kept.untilSaved) note(kept.untilSaved, true);
    saveOver = kept.keep;
  }
  // 2. Save once at every start, so that the program's first save of the run keeps a backup of the file.
  //    A big deck's save holds the page's thread for a while, so the board is painted first.
  if (saveOver) {
    await painted();
    const failure = await save();
    if (failure) note('Not saved: ' + failure, true);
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
fitIconNote();
buildPalette();
attachHandlers();
start();
