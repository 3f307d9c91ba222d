// warnings.js: the one warning line, where every failure of a call into the program ends up, and how a
// failure goes again once what it says no longer holds.
'use strict';

// The message in the warning line, the command or edit that caused it, the button it is about, and what
// of it still holds once that cause next succeeds (usually nothing). It also goes when another button is
// selected, and a failed test when its button's action changes.
let warning = { cause: null, button: null, after: '' };

function warn(message, cause = null, button = null, after = '') {
  warnLine.textContent = message;
  warning = message ? { cause, button, after } : { cause: null, button: null, after: '' };
}

// `cause` has just succeeded, so its earlier failure no longer holds.
function settle(cause) {
  if (warning.cause === cause) warn(warning.after);
}

// The action of `button` changed: a failed test of it was about another action.
function settleAction(button) {
  if (warning.cause === 'test_action' && warning.button === button) warn('');
}

// Runs a command that the user started: the warning line then holds only this call's failure, if any,
// about `button` when given. Gives the reply, or undefined after a failure; never fails itself.
async function act(name, args = {}, button = null) {
  warn('');
  try {
    return await invoke(name, args);
  } catch (error) {
    warn(String(error), name, button);
    return undefined;
  }
}
