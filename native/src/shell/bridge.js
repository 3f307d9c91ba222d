// The page side of the command bridge, injected into the window's page before any of its own scripts.
// The file is one function expression; the shell calls it with the page's global object, the name of the
// bridge's page global and the message channel to the core, and answers calls through `__kelvorAnswer`, a long
// answer's text first in pieces through `__kelvorAnswerPiece`; it tells of each piece of a long call that it has
// taken through `__kelvorPieceTaken`.
(function installBridge(global, globalName, channel) {
  'use strict';
  const pending = new Map();
  let nextId = 1;

  // Raw bytes travel as base64 and reach the caller as a Uint8Array.
  function bytesOf(base64) {
    const text = global.atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let index = 0; index < text.length; index++) bytes[index] = text.charCodeAt(index);
    return bytes;
  }

  // The core's one answer to call `id`: "json" with a JSON text, "text" with a string that is the answer,
  // "bytes" with base64, or "error" with the error text, which the call's promise rejects with as it stands.
  function answer(id, kind, payload) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (call.pieces.length > 0) payload = call.pieces.join('') + payload;
    try {
      if (kind === 'json') call.resolve(JSON.parse(payload));
      else if (kind === 'text') call.resolve(String(payload));
      else if (kind === 'bytes') call.resolve(bytesOf(payload));
      else call.reject(String(payload));
    } catch (error) {
      call.reject(String(error));
    }
  }

  // A piece of the text of call `id`'s answer, which comes after its pieces: the shell hands a long answer to
  // the page in several scripts, as the page posts a long call in several messages.
  function answerPiece(id, piece) {
    const call = pending.get(id);
    if (call) call.pieces.push(String(piece));
  }

  // The most UTF-16 units of one message. The shell reads each message on the thread that also draws the
  // window, and a save with pictures carries tens of megabytes: a longer call goes in pieces, every one but
  // the last marked "+" and the last ".", which the shell joins. A call in one message begins with "{".
  const PIECE_LENGTH = 1 << 20;
  // The pieces posted and not yet taken. The shell takes each piece as it comes and says so through
  // `__kelvorPieceTaken`; the next piece waits until few are left, since pieces that arrive together are
  // read one after the other while the window can neither draw nor answer its user.
  const PIECES_IN_FLIGHT = 2;
  let piecesInFlight = 0;
  // Messages waiting for their turn, in the order they were made: a call posted between the pieces of
  // another would break that one off.
  const outbox = [];

  function pump() {
    while (outbox.length > 0 && piecesInFlight < PIECES_IN_FLIGHT) {
      const message = outbox.shift();
      if (message[0] !== '{') piecesInFlight++;
      channel.postMessage(message);
    }
  }

  function pieceTaken() {
    if (piecesInFlight > 0) piecesInFlight--;
    pump();
  }

  function post(message) {
    if (message.length <= PIECE_LENGTH) {
      outbox.push(message);
      pump();
      return;
    }
    for (let start = 0; start < message.length;) {
      let end = Math.min(start + PIECE_LENGTH, message.length);
      // Both halves of a surrogate pair go in one piece: each piece becomes UTF-8 on its own.
      const last = message.charCodeAt(end - 1);
      if (end < message.length && last >= 0xd800 && last <= 0xdbff) end -= 1;
      outbox.push((end < message.length ? '+' : '.') + message.slice(start, end));
      start = end;
    }
    pump();
  }

  // Calls the core's command `name` with the argument object `args`; the promise settles with its answer.
  function invoke(name, args) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      let message;
      try {
        message = JSON.stringify({ id, name: String(name), args: args === undefined || args === null ? {} : args });
      } catch (error) {
        reject(String(error));
        return;
      }
      pending.set(id, { resolve, reject, pieces: [] });
      post(message);
    });
  }

  // Neither can be replaced by the page's own scripts once they run.
  Object.defineProperty(global, globalName, { value: Object.freeze({ invoke }), enumerable: true });
  Object.defineProperty(global, '__kelvorAnswer', { value: answer });
  Object.defineProperty(global, '__kelvorAnswerPiece', { value: answerPiece });
  Object.defineProperty(global, '__kelvorPieceTaken', { value: pieceTaken });
})
