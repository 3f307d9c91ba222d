'use strict';
// How the browser suites start a test program: a start that Wine itself failed is made again; any other
// failure before the ready line fails the start at once.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startProgram } = require('../browser/program.js');

// A program that fails its first `failures` starts with `line` on standard error, then says "ready". It counts
// its starts in a file beside it.
const folders = [];
test.after(() => folders.forEach((folder) => fs.rmSync(folder, { recursive: true, force: true })));

function flakyProgram(failures, line) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvor-program-test-'));
  folders.push(folder);
  const program = path.join(folder, 'program.sh');
  fs.writeFileSync(program, `#!/bin/sh
echo start >>"${folder}/starts"
if [ "$(wc -l <"${folder}/starts")" -le ${failures} ]; then echo '${line}' >&2; exit 1; fi
echo ready
`, { mode: 0o755 });
  return { program, starts: () => fs.readFileSync(path.join(folder, 'starts'), 'utf8').split('\n').filter(Boolean).length };
}

const wineFailure = 'err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018';
const ready = (line) => (line === 'ready' ? line : null);

test('a start that Wine failed is made again until it is ready', async () => {
  const { program, starts } = flakyProgram(2, wineFailure);
  const started = await startProgram(program, [], { env: process.env, ready });
  assert.strictEqual(started.ready, 'ready');
  assert.strictEqual(await started.exited, 0);
  assert.strictEqual(starts(), 3);
});

test('Wine failing every start fails it in the end, with what Wine said', async () => {
  const { program, starts } = flakyProgram(10, wineFailure);
  await assert.rejects(startProgram(program, [], { env: process.env, ready }), /ended \(1\) before it was ready.*\n.*shared user data/);
  assert.strictEqual(starts(), 3);
});

test('a program that fails on its own is not started again', async () => {
  const { program, starts } = flakyProgram(1, 'cannot open the display');
  await assert.rejects(startProgram(program, [], { env: process.env, ready }), /cannot open the display/);
  assert.strictEqual(starts(), 1);
});
