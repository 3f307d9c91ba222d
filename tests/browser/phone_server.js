'use strict';
// Runs the real phone server (tests/tools/phone_test_server.cpp) for the page's tests and screenshots.
// One PhoneServer stands for the program on the computer; restart() ends that run and starts a new one
// with a new session and clock, the same key and the last view, as the real program would on its start.
const path = require('node:path');
const { startProgram } = require('./program.js');

const DEFAULT_PROGRAM = path.join(__dirname, '..', '..', 'build', 'phone_test_server');

// A view as published: an object is written as JSON, a text goes as it is.
function viewText(view) {
  return typeof view === 'string' ? view : JSON.stringify(view);
}

class PhoneServer {
  // Starts a run with the key (64 hex digits, or '' for none), on `port` (0 for a free one).
  static async start({ key = '', port = 0, program = process.env.KELVOR_PHONE_SERVER || DEFAULT_PROGRAM } = {}) {
    const server = new PhoneServer(program, key);
    await server.launch(port);
    return server;
  }

  constructor(program, key) {
    this.program = program;
    this.key = key;
    this.view = null;
    this.port = 0;
    // Every press the computer received, in order, across runs.
    this.presses = [];
    this.answers = [];
  }

  async launch(port) {
    const args = ['--port', String(port)];
    if (this.key) args.push('--key', this.key);
    this.pending = [];
    const { child, exited, ready } = await startProgram(this.program, args, {
      stdin: 'pipe',
      ready: (line) => /^port \d+$/.test(line) && Number(line.slice(5)),
      onLine: (line) => this.heard(line),
    });
    this.child = child;
    this.exited = exited;
    this.port = ready;
    for (const [id, status, message] of this.answers) await this.command(`answer ${id} ${status} ${message}`);
    if (this.view !== null) await this.command('view ' + this.view);
  }

  heard(line) {
    const [word, ...rest] = line.split(' ');
    const value = rest.join(' ');
    if (word === 'press') this.presses.push(value);
    else if (word === 'ok') this.pending.shift().resolve();
    else if (word === 'error') this.pending.shift().reject(new Error(value));
  }

  command(line) {
    return new Promise((resolve, reject) => {
      this.pending.push({ resolve, reject });
      this.child.stdin.write(line + '\n');
    });
  }

  // The address of the page, with the fragment given (a key, or anything else).
  url(fragment = '') {
    return `http://127.0.0.1:${this.port}/` + (fragment ? '#' + fragment : '');
  }

  // Publishes a view (see viewText).
  publish(view) {
    this.view = viewText(view);
    return this.command('view ' + this.view);
  }

  setKey(key) {
    this.key = key;
    return this.command('key ' + key);
  }

  // A press of `id` gives `status`: 200, 404, or 409 with `message` as the action's sentence.
  answer(id, status, message = '') {
    this.answers.push([id, status, message]);
    return this.command(`answer ${id} ${status} ${message}`);
  }

  // Moves the server's monotonic clock on by `seconds` at once, as if that long had passed without a request.
  idle(seconds) {
    return this.command('idle ' + seconds);
  }

  async stop() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    this.child.kill('SIGTERM');
    await this.exited;
  }

  // A new run of the program: new session and clock, on the same port or a new one. It counts revisions
  // from the start again: its first publish, the last view or `view` when given, has the first revision.
  // `view` null is a run that publishes nothing, as when its window could not save the deck.
  async restart({ samePort, view }) {
    const port = this.port;
    await this.stop();
    if (view !== undefined) this.view = view === null ? null : viewText(view);
    await this.launch(samePort ? port : 0);
    if (samePort && this.port !== port) throw new Error(`port ${port} was not free again; got ${this.port}`);
  }
}

module.exports = { PhoneServer };
