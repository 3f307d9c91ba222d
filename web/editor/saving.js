// saving.js: saving the deck, with its phone view and action list, through the program's publish command.
'use strict';

const SAVE_DELAY_MS = 250;
let timer = null;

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
