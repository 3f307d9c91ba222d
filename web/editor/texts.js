// texts.js: the fixed texts and lists of the editor. The markup carries the Windows texts; elsewhere the
// few texts that name Windows read differently.
'use strict';

const ON_WINDOWS = /Windows/.test(navigator.userAgent);
const AUTOSTART_TEXT = ' Start at login';
const FIREWALL_NOTE = 'This code is a key to your buttons. Do not share a picture of it. '
  + 'If the phone cannot connect, allow Kelvor through the firewall.';
const PATH_EXAMPLE = ON_WINDOWS ? 'C:\\…' : '/home/…';

const ICONS = [
  '\u2733\uFE0F', '\u{1F310}', '\u25B6\uFE0F', '\u23EF\uFE0F', '\u23ED\uFE0F', '\u23EE\uFE0F', '\u{1F50A}',
  '\u{1F509}', '\u{1F507}', '\u{1F3B5}', '\u{1F3AE}', '\u{1F3AC}', '\u{1F4F7}', '\u{1F399}\uFE0F', '\u{1F4AC}',
  '\u{1F4E7}', '\u{1F4C1}', '\u{1F4C4}', '\u{1F9EE}', '\u{1F4BB}', '\u2699\uFE0F', '\u{1F50D}', '\u{1F4CB}',
  '\u{1F512}', '\u{1F3E0}', '\u2B50',
];

const MEDIA_NAMES = new Map([
  ['play', 'Play / pause'], ['next', 'Next'], ['previous', 'Previous'],
  ['mute', 'Mute'], ['quieter', 'Quieter'], ['louder', 'Louder'],
]);

// Windows keeps keys from programs running as administrator; on Linux they are sent through X11, which
// native Wayland windows do not listen to.
const KEYS_REACH = ON_WINDOWS
  ? 'Programs running as administrator do not receive it.'
  : 'It reaches X11 programs; on a Wayland session, windows of native Wayland programs do not receive it.';
const HINTS = new Map([
  ['phone-link', 'Opens on the phone. If the app for that link is installed, the phone often opens the app.'],
  ['pc-keys', 'Goes to the window that is active on the computer. ' + KEYS_REACH],
  ['pc-text', ON_WINDOWS
    ? 'Typed into the window that is active on the computer. Do not put passwords here.'
    : 'Typed into the window that is active on the computer. ' + KEYS_REACH + ' Do not put passwords here.'],
]);

// A bare host name, which webAddress accepts and completes with "https://".
const EXAMPLE_ADDRESS = 'example.com';
const ADDRESS_HINT = 'Write a web address, like ' + EXAMPLE_ADDRESS;
// A scheme other than a web page's, such as "javascript:" or "mailto:"; "localhost:8080" names a port.
const OTHER_SCHEME = /^(?!https?:)[a-z][a-z0-9+.-]*:(?!\d)/i;
const SCHEME_REFUSED = 'That web address is not allowed: only addresses that begin with http:// or https:// open.';

// The notes about an automatic icon, by what it is waiting for.
const ICON_NOTES = Object.freeze({
  noTarget: 'Appears once you choose a program, file, folder or web address.',
  looking: 'Looking for the icon…',
  notFound: 'No icon found. Press Automatic to try again, or choose your own.',
});

// What the start says when a deck file could not be read and the example set stands in its place, and how
// to get the buttons back, from the kept copy or from the deck file that was not saved over.
const EXAMPLE_SHOWN = 'The buttons shown are an example set.';
const KEPT_COPY_BACK = 'to get your buttons back, quit Kelvor, repair that file and put it in place of deck.json.';
const UNSAVED_FILE_BACK = 'to get your buttons back, quit Kelvor before you change anything here, '
  + 'repair deck.json and start Kelvor again.';

// The kinds whose target can give an automatic icon.
const ICON_KINDS = new Set(['phone-link', 'pc-open', 'pc-web']);

// The own-emoji field takes longer texts than this, so that a pasted emoji is never cut into another one
// (a family of four cut to a family of three); a text over the limit is refused whole.
const EMOJI_LIMIT = 8;
const EMOJI_TOO_LONG = 'That emoji is too long for a button. Choose a shorter one.';
