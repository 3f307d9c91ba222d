'use strict';
// The real kelvor.exe under Wine with the tests' stand-in runtime (WebView2Loader.dll beside it): each start
// gets a loopback server of its own, to which the stand-in connects. The stand-in sends one JSON record per
// call of the host (or per thing the page did) and runs the commands it is sent, as the page or the user
// would act. A test waits for the records it needs, then acts.
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const PROGRAM = process.env.KELVOR_WEB_VIEW_HOST;
const RUNNER = process.env.KELVOR_PROGRAM_RUNNER;
// Generous: Wine may take long to start a program on a busy machine.
const WAIT_MS = 90_000;

// The Windows user's folders in the suite's prefix, where Wine keeps them under the Linux user's name.
function userFolder(...parts) {
  const prefix = process.env.KELVOR_WINE_PREFIX;
  if (!prefix) throw new Error('run in a suite of scripts/wine-run.sh --suite, which names its prefix');
  return path.join(prefix, 'drive_c', 'users', os.userInfo().username, ...parts);
}

// Sets the scale of the prefix's display, which Wine reads as each program starts: `dpi` dots per inch, 96 being
// 100 % (the system's LogPixels).
function setDisplayDpi(dpi) {
  execFileSync(RUNNER, ['reg', 'add', 'HKCU\\Control Panel\\Desktop', '/v', 'LogPixels', '/t', 'REG_DWORD',
    '/d', String(dpi), '/f'], { stdio: 'ignore', timeout: WAIT_MS });
}

// The program's crash log, in the Windows user's temporary folder (where Wine's versions keep it).
function crashLogPath() {
  const places = [userFolder('Temp'), userFolder('AppData', 'Local', 'Temp')];
  const folder = places.find((place) => fs.existsSync(place)) ?? places[0];
  return path.join(folder, 'kelvor-error.log');
}

class Host {
  constructor() {
    this.records = [];
    this.waiters = [];
    this.output = '';
    this.connection = null;
  }

  // Starts kelvor.exe with `args`; `environment` adds variables (the stand-in's failure plan, its version).
  static async start({ args = [], environment = {} } = {}) {
    const host = new Host();
    const server = net.createServer((socket) => host.attach(socket));
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    host.server = server;
    host.child = spawn(RUNNER, [PROGRAM, ...args], {
      env: { ...process.env, KELVOR_STAND_IN_CONTROL: String(server.address().port), ...environment },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    host.child.stdout.on('data', (data) => { host.output += data; });
    host.child.stderr.on('data', (data) => { host.output += data; });
    // The exit code, or the name of the signal that ended the program.
    host.exited = new Promise((resolve) => host.child.on('exit', (code, signal) => resolve(code ?? signal)));
    return host;
  }

  attach(socket) {
    this.connection = socket;
    let pending = '';
    socket.setEncoding('utf8');
    socket.on('data', (data) => {
      pending += data;
      for (let end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
        const line = pending.slice(0, end);
        pending = pending.slice(end + 1);
        this.records.push(JSON.parse(line));
        this.wake();
      }
    });
    socket.on('error', () => {});
  }

  wake() {
    for (const waiter of [...this.waiters]) waiter();
  }

  // The first record from index `from` on that `matches`, once it has come; fails with `what` when none
  // comes in time.
  waitFor(what, matches, from = 0) {
    return new Promise((resolve, reject) => {
      let timer;
      const check = () => {
        const found = this.records.slice(from).find(matches);
        if (!found) return false;
        clearTimeout(timer);
        this.waiters = this.waiters.filter((waiter) => waiter !== check);
        resolve(found);
        return true;
      };
      if (check()) return;
      timer = setTimeout(() => {
        this.waiters = this.waiters.filter((waiter) => waiter !== check);
        reject(new Error(`waited in vain for ${what}; the last records: ${
          JSON.stringify(this.records.slice(-8).map(brief))}\nprogram output: ${this.output.slice(-2000)}`));
      }, WAIT_MS);
      this.waiters.push(check);
    });
  }

  waitForEvent(event, from = 0, matches = () => true) {
    return this.waitFor(`"${event}"`, (record) => record.event === event && matches(record), from);
  }

  // Sends commands to run in one turn of the program's UI thread, then waits until they have run; gives the
  // records they made (at least; a later answer may come after).
  async run(...commands) {
    const tag = `${Date.now()}-${Math.random()}`;
    const from = this.records.length;
    this.connection.write(`${JSON.stringify([...commands, { do: 'ping', tag }])}\n`);
    const pong = await this.waitFor(`the program to run ${JSON.stringify(commands).slice(0, 200)}`,
      (record) => record.event === 'pong' && record.tag === tag, from);
    return this.records.slice(from, this.records.indexOf(pong));
  }

  // Waits until the stand-in is connected and the start page has loaded.
  async started() {
    await this.waitFor('the start page to load', (record) => record.event === 'page loaded');
  }

  // Ends the program and waits until it has gone.
  async exit() {
    if (this.connection && !this.connection.destroyed) this.connection.write('{"do":"exit"}\n');
    const code = await this.exited;
    this.server.close();
    return code;
  }

  // Records after index `from` of `event`.
  after(from, event) {
    return this.records.slice(from).filter((record) => record.event === event);
  }

  // What went wrong in the stand-in's eyes: a call off the UI thread, or a call it could not take.
  faults() {
    return this.records.filter((record) => record.thread === 'other' || record.fault !== undefined);
  }
}

function brief(record) {
  const copy = { ...record };
  for (const key of Object.keys(copy)) {
    if (typeof copy[key] === 'string' && copy[key].length > 200) copy[key] = `${copy[key].slice(0, 200)}…`;
  }
  return copy;
}

// The answers of the bridge in the scripts the host ran: id, kind and payload (a JSON text's value parsed). A
// long answer's text comes first in pieces, each a script of its own, which are joined before its last part as
// the page joins them; `pieces` counts them.
function answers(records) {
  const pieces = new Map();
  const found = [];
  for (const record of records.filter((each) => each.event === 'WebView.ExecuteScript')) {
    const piece = /^window\.__kelvorAnswerPiece\((\d+), ([\s\S]*)\);$/.exec(record.script);
    if (piece) {
      const kept = pieces.get(Number(piece[1])) ?? { text: '', count: 0 };
      pieces.set(Number(piece[1]), { text: kept.text + JSON.parse(piece[2]), count: kept.count + 1 });
      continue;
    }
    const match = /^window\.__kelvorAnswer\((\d+), "(\w+)", ([\s\S]*)\);$/.exec(record.script);
    if (!match) throw new Error(`a script that is no answer: ${record.script.slice(0, 200)}`);
    const id = Number(match[1]);
    const before = pieces.get(id) ?? { text: '', count: 0 };
    pieces.delete(id);
    const payload = before.text + JSON.parse(match[3]);
    found.push({ id, kind: match[2], value: match[2] === 'json' ? JSON.parse(payload) : payload,
      thread: record.thread, pieces: before.count });
  }
  return found;
}

// The message box of a start that cannot go on: a window of the program's title, narrower than its main
// window. Pressing Return closes it.
function closeMessageBox() {
  let ids = [];
  try {
    ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Kelvor$'],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] })
      .split('\n').filter(Boolean);
  } catch {
    return false;
  }
  for (const id of ids) {
    // A window found a moment ago may be gone already.
    try {
      const width = Number(/Width: (\d+)/.exec(execFileSync('xwininfo', ['-id', id], { encoding: 'utf8',
        stdio: ['ignore', 'pipe', 'ignore'] }))[1]);
      if (width < 820) {
        execFileSync('xdotool', ['windowfocus', id, 'key', 'Return'], { stdio: 'ignore' });
        return true;
      }
    } catch {
      // Looked for again on the next round.
    }
  }
  return false;
}

// Waits until the program of a start that cannot go on has shown its box, closes the box and gives the exit
// code and the crash log's text.
async function endsAfterItsBox(host) {
  let code = null;
  host.exited.then((value) => { code = value; });
  const deadline = Date.now() + WAIT_MS;
  while (code === null) {
    if (Date.now() > deadline) throw new Error(`the program showed no box and went on; output: ${host.output}`);
    // Polling for a window of another process, which sends no event of its own.
    if (!closeMessageBox()) await new Promise((resolve) => setTimeout(resolve, 200));
    else await Promise.race([host.exited, new Promise((resolve) => setTimeout(resolve, 2000))]);
  }
  host.server.close();
  const log = fs.existsSync(crashLogPath()) ? fs.readFileSync(crashLogPath(), 'utf8') : '';
  return { code, log };
}

module.exports = { Host, answers, endsAfterItsBox, crashLogPath, userFolder, setDisplayDpi };
