// elements.js: the editor window's elements, found once, the bridge's invoke through which every call
// into the program goes, and the small helpers that make and mark elements. The editor's scripts are
// plain scripts that share the page's global names; index.html loads them in order, this one first.
'use strict';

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

function el(tag, properties = {}, children = []) {
  const element = document.createElement(tag);
  Object.assign(element, properties);
  element.append(...children);
  return element;
}

// Keeps room in `element` for the tallest of `texts` as it lays them out, so that a change between them
// moves nothing below it; the text it shows stays as it was.
function keepRoom(element, texts) {
  const shown = element.textContent;
  element.style.minHeight = '';
  let tallest = 0;
  for (const text of texts) {
    element.textContent = text;
    tallest = Math.max(tallest, element.getBoundingClientRect().height);
  }
  element.textContent = shown;
  element.style.minHeight = tallest > 0 ? tallest + 'px' : '';
}

function setPressed(element, pressed) {
  element.setAttribute('aria-pressed', pressed ? 'true' : 'false');
}
