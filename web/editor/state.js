// state.js: the deck being edited, the page shown and the place selected on it.
'use strict';

let deck = null;
let page = 0;
let slot = 0;

function current() {
  if (!deck) return null;
  return deck.pages[page][slot] || null;
}
