// pairing.js: the pairing dialog with its QR code (QRCode, qr.js), and the status poll that keeps the
// code and the connection line current.
'use strict';

const POLL_DELAY_MS = 1000;
const QR_SIDE = 260;

// The link last drawn as a QR code. The start value differs from every reply, null included.
const NOTHING_DRAWN = Symbol('nothing drawn');
let link = NOTHING_DRAWN;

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
  setText(offlineLine, typeof reply.linkDown === 'string'
    ? 'The phone link is down: ' + reply.linkDown + '. Restart Kelvor.'
    : OFFLINE_TEXT);
  // 2. The connection, in the header and in the dialog.
  const text = reply.connected ? 'Phone connected' : 'No phone connected';
  setText(stateLine, text);
  if (stateLine.classList.contains('on') !== (reply.connected === true)) stateLine.classList.toggle('on');
  if (pairStateLine.classList.contains('on') !== (reply.connected === true)) pairStateLine.classList.toggle('on');
  setText(pairStateLine, reply.otherPort
    ? text + '. The usual port is busy, so scan again after every start.'
    : text);
}

// A poll that finds nothing new leaves the page as it is: writing the same text again would still have the
// web view lay out and paint the window anew every second.
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

function hasLink() {
  return typeof link === 'string' && link !== '';
}

// Polls follow each other, 1000 ms after the previous one ended, so they never overlap. A failure shows
// until a poll succeeds again.
async function tick() {
  try {
    await status();
    settle('status');
  } catch (error) {
    warn(String(error), 'status');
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
