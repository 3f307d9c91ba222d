// warnings.js: the one warning line, where every failure of a call into the program ends up, and how a
// failure goes again once its cause succeeds.
'use strict';

// The message in the warning line, the command or edit that caused it, and the button it is about: it goes
// when that cause next succeeds, or when another button is selected.
let warning = { cause: null, button: null };

function warn(message, cause = null, button = null) {
  warnLine.textContent = message;
  warning = message ? { cause, button } : { cause: null, button: null };
}

// `cause` has just succeeded, so its earlier failure no longer holds.
function settle(cause) {
  if (warning.cause === cause) warn('');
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
