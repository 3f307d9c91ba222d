// keyboard.js: each group of choices (the places, the palette, the swatches) is a single stop of the Tab
// key, the one child with tabindex 0, and the arrow keys move the focus inside it. Enter or Space then
// presses the child, as a click would.
'use strict';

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
