'use strict';
// How the browser suites start the program's test builds: as they are, or through the command named by
// KELVOR_PROGRAM_RUNNER, put before the program and its arguments (scripts/wine-run.sh runs the Windows
// builds under Wine). A Windows build is told by its name (.exe); under Wine, the suite's one prefix
// (wine-run.sh --suite, in KELVOR_WINE_PREFIX) holds the folders that stand for the user's.
const { spawn } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');

function isWindowsBuild(program) {
  return path.extname(program).toLowerCase() === '.exe';
}

function spawnProgram(program, args, options) {
  const runner = process.env.KELVOR_PROGRAM_RUNNER;
  return runner ? spawn(runner, [program, ...args], options) : spawn(program, args, options);
}

// The Linux path of the Windows user's roaming application-data folder in the suite's Wine prefix, where
// Wine keeps its user folders under the name of the user who runs it.
function wineRoamingFolder() {
  const prefix = process.env.KELVOR_WINE_PREFIX;
  if (!prefix) throw new Error('a Windows build runs in a suite of scripts/wine-run.sh --suite, which names its prefix');
  return path.join(prefix, 'drive_c', 'users', os.userInfo().username, 'AppData', 'Roaming');
}

module.exports = { isWindowsBuild, spawnProgram, wineRoamingFolder };
