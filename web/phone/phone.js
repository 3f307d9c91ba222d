// phone.js: the phone page. It reads the pairing key, asks the computer for the buttons, draws them as
// tiles, switches pages, opens links on the phone and sends presses, every request signed with the key.
'use strict';

const POLL_MS = 1500;
const HOLD_MS = 4000;
const DONE_MS = 350;
const SWIPE_PX = 60;
const BUZZ_MS = 18;
const STORED_KEY = 'kelvor-key';
const KEY_TEXT = /^[0-9a-f]{64}$/;
const COLOR = /^#[0-9a-fA-F]{6}$/;
const LINK = /^https?:\/\//i;
const PNG_ADDRESS = 'data:image/png;base64,';
const NO_COLOR = '#201f1d';

const NO_KEY = 'Open Kelvor on the computer and scan its code.';
const NOT_PAIRED = 'This phone is not paired. Scan the code on the computer.';
const NOT_PAIRED_ANY_MORE = 'This phone is not paired any more. Scan the code again.';
const UNREACHABLE = 'Cannot reach the computer. Is Kelvor running, on the same Wi-Fi?';
const PRESS_UNREACHABLE = 'Cannot reach the computer.';
const NO_SUCH_BUTTON = 'That button no longer exists.';
const BAD_LINK = 'The web address of this button is not valid. Change it on the computer.';
const NO_PAGE = 'The page of this button no longer exists. Change it on the computer.';
// The computer's program runs but has sent no buttons: it has just started, or its window tells what
// kept it from saving them.
const NO_BUTTONS = 'No buttons yet. Open Kelvor on the computer to see why.';

let key = null;
let clock = null;
// The session of the last hello, kept when the clock is dropped, so that a new run of the program is noticed.
let session = null;
let deck = null;
let revision = -1;
let page = 0;
let messageUntil = 0;
let startX = null;
let busy = false;

function $(id) {
  return document.getElementById(id);
}

function utf8(text) {
  return new TextEncoder().encode(text);
}

// The view is served as the computer published it; anything that is not text shows as nothing.
function textOf(value) {
  return typeof value === 'string' ? value : '';
}

// The key comes from the pairing link's fragment, which never reaches a server, or from an earlier visit.
function readKey() {
  const fragment = location.hash.slice(1);
  let text = fragment;
  try {
    if (KEY_TEXT.test(fragment)) localStorage.setItem(STORED_KEY, fragment);
    else text = localStorage.getItem(STORED_KEY) || '';
  } catch {
    // Private browsing may refuse storage; a key in the address is enough for this visit.
    if (!KEY_TEXT.test(fragment)) text = '';
  }
  if (!KEY_TEXT.test(text)) return null;
  const bytes = new Uint8Array(32);
  for (let i = 0; i < 32; i++) bytes[i] = parseInt(text.slice(i * 2, i * 2 + 2), 16);
  return bytes;
}

// Learns the computer's session and clock; a failure or an answer that is not JSON reaches the caller.
// A new run of the program counts its revisions anew, so the same number may stand for another view, whose
// ids run other actions: a new session makes the next view poll ask for the whole view.
async function hello() {
  const response = await fetch('hello', { cache: 'no-store' });
  const answer = await response.json();
  if (typeof answer?.session !== 'string' || typeof answer.now !== 'number') throw new Error('no session');
  if (answer.session !== session) revision = -1;
  session = answer.session;
  clock = { session: answer.session, offset: answer.now - performance.now() };
}

// A target given as a function is read at sending, after any hello before it.
async function sendSigned(method, target, body) {
  const path = typeof target === 'function' ? target() : target;
  const time = String(Math.max(0, Math.round(performance.now() + clock.offset)));
  const nonce = KvSign.hex(crypto.getRandomValues(new Uint8Array(16)));
  const text = [clock.session, method, '/' + path, time, nonce, body].join('\n');
  const sign = KvSign.hex(KvSign.hmac(key, utf8(text)));
  const init = {
    method,
    cache: 'no-store',
    headers: { 'X-Kv-Time': time, 'X-Kv-Nonce': nonce, 'X-Kv-Sign': sign },
  };
  if (method === 'POST') init.body = body;
  return fetch(path, init);
}

// One signed request. A 401 is signed afresh once after a new hello: the computer's program may have
// restarted (new session and clock) or this phone's clock drifted while it slept. A refused request did
// nothing there, so the retry is safe.
async function signed(method, target, body = '') {
  if (!clock) await hello();
  const response = await sendSigned(method, target, body);
  if (response.status !== 401) return response;
  await hello();
  return sendSigned(method, target, body);
}

// A message without hold yields to a held one until its time runs out; a held message always shows.
function say(text, bad = false, hold = 0) {
  const now = Date.now();
  if (hold === 0 && now < messageUntil) return;
  messageUntil = hold === 0 ? 0 : now + hold;
  const state = $('state');
  state.textContent = text;
  state.className = bad ? 'bad' : '';
}

function face(button) {
  const icon = button.icon && typeof button.icon === 'object' ? button.icon : {};
  let picture;
  if (icon.kind === 'image' && textOf(icon.value).startsWith(PNG_ADDRESS)) {
    picture = document.createElement('img');
    picture.alt = '';
    picture.src = icon.value;
  } else {
    picture = document.createElement('b');
    picture.textContent = icon.kind === 'emoji' ? textOf(icon.value) : '';
  }
  const name = document.createElement('span');
  name.textContent = textOf(button.name);
  return [picture, name];
}

function buzz() {
  if (typeof navigator.vibrate === 'function') navigator.vibrate(BUZZ_MS);
}

async function press(button, element) {
  buzz();
  // A fragment that is no key, where storage is refused, leaves a view without a key to sign with.
  if (!key) {
    say(NOT_PAIRED_ANY_MORE, true, HOLD_MS);
    return;
  }
  try {
    const response = await signed('POST', 'press', textOf(button.id));
    if (response.ok) {
      element.classList.add('done');
      setTimeout(() => element.classList.remove('done'), DONE_MS);
    } else if (response.status === 409) {
      say(await response.text(), true, HOLD_MS);
    } else if (response.status === 401) {
      say(NOT_PAIRED_ANY_MORE, true, HOLD_MS);
    } else {
      say(NO_SUCH_BUTTON, true, HOLD_MS);
    }
  } catch {
    say(PRESS_UNREACHABLE, true, HOLD_MS);
  }
}

// Phone browsers block a page's own attempts to open a window, so a link button is a real link.
function linkTile(link) {
  const element = document.createElement('a');
  element.href = link;
  element.target = '_blank';
  element.rel = 'noopener noreferrer';
  element.addEventListener('click', buzz);
  return element;
}

function buttonTile(button) {
  const element = document.createElement('button');
  element.type = 'button';
  element.addEventListener('click', () => {
    // A link whose address the computer refused: the computer has no action for it either.
    if (typeof button.open === 'string') {
      buzz();
      say(BAD_LINK, true, HOLD_MS);
      return;
    }
    if (!Number.isInteger(button.goto)) {
      press(button, element);
      return;
    }
    buzz();
    // The page was deleted on the computer after the button was made to go there.
    if (button.goto < 0 || button.goto >= pagesOf(deck).length) {
      say(NO_PAGE, true, HOLD_MS);
      return;
    }
    page = button.goto;
    draw();
  });
  return element;
}

function tile(slot) {
  if (!slot || typeof slot !== 'object') {
    const empty = document.createElement('div');
    empty.className = 'key empty';
    return empty;
  }
  const link = LINK.test(textOf(slot.open)) ? slot.open : null;
  const element = link ? linkTile(link) : buttonTile(slot);
  element.className = 'key';
  element.style.setProperty('--key', COLOR.test(textOf(slot.color)) ? slot.color : NO_COLOR);
  element.append(...face(slot));
  return element;
}

function pageButton(index) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = String(index + 1);
  button.setAttribute('aria-label', 'Page ' + (index + 1));
  if (index === page) button.setAttribute('aria-current', 'page');
  button.addEventListener('click', () => {
    page = index;
    draw();
  });
  return button;
}

function pagesOf(view) {
  return Array.isArray(view.pages) ? view.pages : [];
}

// A run of the computer's program that has published nothing has no buttons: the tiles of an earlier run
// would press actions that it does not have.
function clear() {
  deck = null;
  revision = -1;
  $('grid').replaceChildren();
  const nav = $('pages');
  nav.hidden = true;
  nav.replaceChildren();
}

function draw() {
  if (!deck) return;
  // 1. Keep the page shown within the view, which may have lost pages since.
  const pages = pagesOf(deck);
  page = Math.max(0, Math.min(page, pages.length - 1));
  // 2. The grid's size; the style sheet turns it in portrait.
  const grid = $('grid');
  grid.style.setProperty('--cols', String(deck.cols));
  grid.style.setProperty('--rows', String(deck.rows));
  // 3. The tiles of the page shown, in slot order.
  const slots = Array.isArray(pages[page]) ? pages[page] : [];
  grid.replaceChildren(...slots.map(tile));
  // 4. The page buttons, only when there is more than one page.
  const nav = $('pages');
  nav.hidden = pages.length < 2;
  nav.replaceChildren(...pages.map((_, index) => pageButton(index)));
}

// One poll of the view. The computer answers with the revision alone when this page already shows it, and
// with a null view while its program has published nothing in this run.
async function refresh() {
  if (busy || !key) return;
  busy = true;
  try {
    const response = await signed('GET', () => 'deck?have=' + revision);
    if (response.status === 401) {
      say(NOT_PAIRED, true);
    } else if (response.ok) {
      const answer = await response.json();
      if (answer.deck === null) {
        clear();
      } else if (answer.deck !== undefined) {
        deck = answer.deck;
        revision = answer.rev;
        draw();
      }
      say(deck ? 'Connected' : NO_BUTTONS);
    }
  } catch {
    // The next request starts with a new hello: the computer may come back as a new run.
    clock = null;
    say(UNREACHABLE, true);
  } finally {
    busy = false;
  }
}

function swipeStart(event) {
  startX = event.touches[0].clientX;
}

function swipeEnd(event) {
  if (startX === null || !deck) return;
  const distance = event.changedTouches[0].clientX - startX;
  startX = null;
  const next = distance < 0 ? page + 1 : page - 1;
  if (Math.abs(distance) <= SWIPE_PX || next < 0 || next >= pagesOf(deck).length) return;
  page = next;
  draw();
}

function start() {
  key = readKey();
  if (!key) say(NO_KEY, true);
  refresh();
  // A hidden page makes no requests.
  setInterval(() => {
    if (document.visibilityState === 'visible') refresh();
  }, POLL_MS);
  // Shown again, the page asks at once with the clock it had, so that its first request is a signed one,
  // which the computer knows as this phone's. A clock that went wrong meanwhile (the phone slept, or the
  // program restarted) earns a refusal, after which `signed` greets the computer anew and asks once more.
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState !== 'visible') return;
    refresh();
  });
  window.addEventListener('hashchange', () => {
    key = readKey();
    if (!key) say(NO_KEY, true);
    revision = -1;
    refresh();
  });
  window.addEventListener('touchstart', swipeStart, { passive: true });
  window.addEventListener('touchend', swipeEnd, { passive: true });
}

start();
