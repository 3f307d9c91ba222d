// icon_lookup.js: when the editor looks up a button's automatic icon (through KvIcons, icons.js), and which
// result still counts.
'use strict';

const LOOKUP_DELAY_MS = 1000;

// Automatic icons whose look-up is running, and each button's pending delayed look-up. Both are keyed
// weakly, so an icon or a button that is gone takes its entry with it.
const searching = new WeakSet();
const waiting = new WeakMap();

// Waits for a pause in typing, so that half-typed addresses are not looked up.
function findIconSoon(button) {
  clearTimeout(waiting.get(button));
  waiting.set(button, setTimeout(() => findIcon(button), LOOKUP_DELAY_MS));
}

async function findIcon(button) {
  // 1. Only an automatic icon is looked up, and only when its target has changed since the last search.
  clearTimeout(waiting.get(button));
  waiting.delete(button);
  if (button.icon.kind !== 'auto') return;
  const source = KvCore.iconSource(button.action);
  const key = source ? source.from + ' ' + source.at : '';
  if (button.icon.of === key) return;
  // 2. A fresh icon for the new target: an old picture goes at once, and the key shows the stand-in.
  const icon = KvCore.autoIcon('', key);
  button.icon = icon;
  if (source) searching.add(icon);
  redraw(button);
  if (!source) return;
  // 3. The result counts only while the button still holds this icon: the user may have chosen another
  //    icon, kind or target meanwhile, or a later look-up may have replaced it.
  let value = '';
  try {
    value = await KvIcons.find(source);
  } catch {
    value = '';
  }
  searching.delete(icon);
  if (button.icon !== icon) return;
  icon.value = typeof value === 'string' ? value : '';
  redraw(button);
}

function redraw(button) {
  changed();
  if (button === current()) mark();
}
