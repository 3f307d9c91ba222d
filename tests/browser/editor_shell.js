'use strict';
// Runs the program in the test shell (kelvor_test_shell) for the editor's tests and screenshots: the real
// start-up, setup hook, commands and phone server, with a loopback bridge that serves the editor's files
// and takes the page's commands. Each EditorShell has a home folder of its own, so its deck, key and
// start-at-login entry are its own. A Windows build runs under Wine (see program.js), where the suite's
// programs share one prefix and so one user: each start empties that user's data folder, and the
// programs of a suite run one after another, as the single-instance guard of one user wants.
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { isWindowsBuild, startProgram, wineRoamingFolder } = require('./program.js');

const DEFAULT_PROGRAM = path.join(__dirname, '..', '..', 'build', 'kelvor_test_shell');
const IDENTIFIER = 'com.quorvane.kelvor';
// Stands for a named pipe in the files of a data folder.
const FIFO = Symbol('FIFO');
const READY = /^kelvor-test-shell bridge=(http:\/\/127\.0\.0\.1:\d+) token=([0-9a-f]+)(?: phone=\S+)?$/;

// The page global that the desktop shell injects, over the test shell's HTTP bridge. It also keeps every
// call in `__kvCalls` (name, arguments, its error if it failed or could not reach the program, and when it
// started and ended on the page's clock), so that tests can count saves and polls; `__kvHold(name)` makes the
// calls of that name wait until `__kvRelease(name)`, so that a test decides when an answer arrives; and
// `__kvAnswer(name, reply)` queues an answer given in the page instead of by the program ({ ok: value },
// { error: text } or { bytes: base64 }), for the commands whose answer comes from the desktop or the network.
function bridgeScript({ origin, token }) {
  return `(() => {
    if (location.origin !== ${JSON.stringify(origin)}) return;
    const calls = [];
    const held = new Map();
    const answers = new Map();
    function settle(call, reply) {
      if ('ok' in reply) return reply.ok;
      if ('bytes' in reply) return bytesOf(reply.bytes);
      call.error = String(reply.error);
      throw call.error;
    }
    function bytesOf(base64) {
      const text = atob(base64);
      const bytes = new Uint8Array(text.length);
      for (let index = 0; index < text.length; index++) bytes[index] = text.charCodeAt(index);
      return bytes;
    }
    async function invoke(name, args) {
      const call = { name, args: args === undefined ? {} : args, started: performance.now(), ended: null, error: null };
      calls.push(call);
      if (held.has(name)) await new Promise((resolve) => held.get(name).push(resolve));
      try {
        const queued = answers.get(name);
        if (queued && queued.length > 0) return settle(call, queued.shift());
        const response = await fetch('/invoke', {
          method: 'POST',
          headers: { 'X-Kelvor-Token': ${JSON.stringify(token)} },
          body: JSON.stringify({ name, args: call.args }),
        });
        return settle(call, await response.json());
      } catch (error) {
        // A call that never reached the program, or whose answer could not be read, says so as its error.
        if (call.error === null) call.error = 'the bridge failed: ' + String(error);
        throw error;
      } finally {
        call.ended = performance.now();
      }
    }
    Object.defineProperty(window, 'KvBridge', { value: Object.freeze({ invoke }), enumerable: true });
    Object.defineProperty(window, '__kvCalls', { value: calls });
    Object.defineProperty(window, '__kvHold', { value: (name) => held.set(name, held.get(name) || []) });
    Object.defineProperty(window, '__kvAnswer', {
      value: (name, reply) => answers.set(name, [...(answers.get(name) || []), reply]),
    });
    Object.defineProperty(window, '__kvRelease', {
      value: (name) => {
        const waiting = held.get(name) || [];
        held.delete(name);
        for (const resolve of waiting) resolve();
      },
    });
  })();`;
}

class EditorShell {
  // Starts the program with a new home folder. `files` are written into its data folder first
  // ({ 'deck.json': text }); a value of null makes a folder of that name, which cannot be read as a file.
  static async start({ files = {}, args = [], program = process.env.KELVOR_TEST_SHELL || DEFAULT_PROGRAM } = {}) {
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvor-editor-'));
    const shell = new EditorShell(program, home);
    for (const [name, content] of Object.entries(files)) shell.writeData(name, content);
    await shell.launch(args);
    return shell;
  }

  constructor(program, home) {
    this.program = program;
    this.home = home;
    this.windows = isWindowsBuild(program);
    this.dataFolder = path.join(this.windows ? wineRoamingFolder() : path.join(home, 'data'), IDENTIFIER);
    fs.rmSync(this.dataFolder, { recursive: true, force: true });
    fs.mkdirSync(this.dataFolder, { recursive: true });
  }

  // Writes `content` to `name` in the data folder: null makes a folder there, and FIFO a named pipe.
  writeData(name, content) {
    const target = path.join(this.dataFolder, name);
    if (content === null) fs.mkdirSync(target, { recursive: true });
    else if (content === FIFO) execFileSync('mkfifo', [target]);
    else fs.writeFileSync(target, content);
  }

  removeData(name) {
    fs.rmSync(path.join(this.dataFolder, name), { recursive: true, force: true });
  }

  readData(name) {
    const target = path.join(this.dataFolder, name);
    return fs.existsSync(target) ? fs.readFileSync(target, 'utf8') : null;
  }

  async launch(args) {
    const env = {
      ...process.env,
      HOME: this.home,
      XDG_DATA_HOME: path.join(this.home, 'data'),
      XDG_CONFIG_HOME: path.join(this.home, 'config'),
      XDG_CACHE_HOME: path.join(this.home, 'cache'),
      XDG_RUNTIME_DIR: path.join(this.home, 'run'),
      TMPDIR: this.home,
    };
    fs.mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
    const { child, exited, ready } = await startProgram(this.program, args, { env, ready: (line) => READY.exec(line) });
    this.child = child;
    this.exited = exited;
    this.origin = ready[1];
    this.token = ready[2];
  }

  url(page = 'index.html') {
    return `${this.origin}/${page}`;
  }

  bridgeScript() {
    return bridgeScript({ origin: this.origin, token: this.token });
  }

  async request(method, endpoint, body) {
    const response = await fetch(this.origin + endpoint, {
      method,
      headers: { 'X-Kelvor-Token': this.token },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return response.json();
  }

  // Calls a command as the page would; gives the reply, or throws the command's error text.
  async invoke(name, args = {}) {
    const reply = await this.request('POST', '/invoke', { name, args });
    if ('error' in reply) throw new Error(reply.error);
    return 'bytes' in reply ? Buffer.from(reply.bytes, 'base64') : reply.ok;
  }

  // What the program asked of the desktop: { operations: [...], autostart: bool }.
  record() {
    return this.request('GET', '/record');
  }

  // The next file dialogs' answers: a path, null (cancelled) or { error: text }.
  queuePicks(answers) {
    return this.request('POST', '/dialog', answers);
  }

  // A new page of `context` with the bridge, at the editor.
  async openEditor(context) {
    await context.addInitScript({ content: this.bridgeScript() });
    const page = await context.newPage();
    await page.goto(this.url());
    return page;
  }

  // Quits the program, as "Quit" in the tray does, and waits for its end.
  async quit() {
    if (this.child.exitCode !== null) return;
    await this.request('POST', '/quit').catch(() => {});
    // Only a program that hangs is killed: under Wine on a busy machine an orderly end takes seconds.
    const timeout = setTimeout(() => this.child.kill('SIGKILL'), 60000);
    await this.exited;
    clearTimeout(timeout);
  }

  async stop() {
    await this.quit();
    fs.rmSync(this.home, { recursive: true, force: true });
  }
}

module.exports = { EditorShell, FIFO };
