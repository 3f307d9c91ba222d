'use strict';
// How the browser suites start the program's test builds: as they are, or through the command named by
// KELVOR_PROGRAM_RUNNER, put before the program and its arguments (scripts/wine-run.sh runs the Windows
// builds under Wine). A Windows build is told by its name (.exe); under Wine, the suite's one prefix
// (wine-run.sh --suite, in KELVOR_WINE_PREFIX) holds the folders that stand for the user's.
const { spawn } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');

// How many of a program's last lines on standard error a failed start quotes.
const QUOTED_LINES = 20;
// How long an ended program's standard error may take to close: a process that Wine started beside it can
// keep the pipe open, and then what has arrived by then is quoted.
const STANDARD_ERROR_GRACE_MS = 10000;

function isWindowsBuild(program) {
  return path.extname(program).toLowerCase() === '.exe';
}

function spawnProgram(program, args, options) {
  const runner = process.env.KELVOR_PROGRAM_RUNNER;
  return runner ? spawn(runner, [program, ...args], options) : spawn(program, args, options);
}

// Wine itself fails now and then before it runs the program at all, when the address it needs for the
// system's shared data is already taken in the new process; such a start is made again, a few times.
const WINE_START_FAILURE = /failed to map the shared user data/;
const WINE_STARTS = 3;

// Starts `program` with its standard error passed on to ours, and waits for its ready line: the first line on
// standard output for which `ready(line)` gives a value, which is the result. `onLine` sees every line of
// standard output. A program that ends before it is ready fails the start with its exit and what it said.
// Gives { child, exited, ready }: `exited` resolves with the exit code once it has ended.
async function startProgram(program, args, options) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await startOnce(program, args, options);
    } catch (error) {
      if (attempt >= WINE_STARTS || !WINE_START_FAILURE.test(String(error.message))) throw error;
      process.stderr.write(`${path.basename(program)}: Wine failed to start it; starting it again\n`);
    }
  }
}

async function startOnce(program, args, { env, stdin = 'ignore', ready, onLine = () => {} }) {
  const child = spawnProgram(program, args, { env, stdio: [stdin, 'pipe', 'pipe'] });
  const said = [];
  const saidAll = new Promise((resolve) => {
    readline.createInterface({ input: child.stderr }).on('line', (line) => {
      process.stderr.write(line + '\n');
      said.push(line);
      if (said.length > QUOTED_LINES) said.shift();
    }).on('close', resolve);
  });
  const ended = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  const exited = ended.then(({ code }) => code);
  let started = false;
  const value = await new Promise((resolve, reject) => {
    child.once('error', reject);
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      onLine(line);
      const found = started ? null : ready(line);
      if (!found) return;
      started = true;
      resolve(found);
    });
    ended.then(async ({ code, signal }) => {
      if (started) return;
      let grace;
      await Promise.race([saidAll, new Promise((resolve) => { grace = setTimeout(resolve, STANDARD_ERROR_GRACE_MS); })]);
      clearTimeout(grace);
      const how = signal ? `by ${signal}` : `(${code})`;
      const words = said.length > 0 ? `; its standard error ended with:\n${said.join('\n')}` : '; it said nothing on standard error';
      reject(new Error(`${path.basename(program)} ended ${how} before it was ready${words}`));
    });
  });
  return { child, exited, ready: value };
}

// The Linux path of the Windows user's roaming application-data folder in the suite's Wine prefix, where
// Wine keeps its user folders under the name in $USER (else the account's name). In a user namespace of
// scripts/private-network.sh the account is root while $USER still names the user, so $USER comes first.
function wineRoamingFolder() {
  const prefix = process.env.KELVOR_WINE_PREFIX;
  if (!prefix) throw new Error('a Windows build runs in a suite of scripts/wine-run.sh --suite, which names its prefix');
  return path.join(prefix, 'drive_c', 'users', process.env.USER || os.userInfo().username, 'AppData', 'Roaming');
}

module.exports = { isWindowsBuild, spawnProgram, startProgram, wineRoamingFolder };
