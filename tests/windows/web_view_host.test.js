'use strict';
// The Windows program's web view host, end to end: the real kelvor.exe under Wine, with the tests' stand-in
// runtime acting as WebView2 and as the page (see web_view_host.js). Every start shares the suite's Wine
// prefix; each ends before the next, since the program runs once per user.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { Host, answers, endsAfterItsBox, crashLogPath, setDisplayDpi } = require('./web_view_host.js');

const ORIGIN = 'kelvor://app';
const START = `${ORIGIN}/index.html`;
const SOURCE = path.join(__dirname, '..', '..', 'web', 'editor');

// One call as the page's bridge posts it.
function call(id, name, args = {}) {
  return { do: 'message', text: JSON.stringify({ id, name, args }) };
}

function settingsPut(records, name) {
  return records.filter((record) => record.event === `Settings.put_${name}`).map((record) => record.value);
}

function assertNoFaults(host) {
  assert.deepEqual(host.faults().map((record) => JSON.stringify(record).slice(0, 300)), []);
}

// A second start hands over and ends with 0; the first shows its window, with the view shown and the
// keyboard focus in it.
async function secondStartShowsTheView(host) {
  const from = host.records.length;
  const second = await Host.start();
  assert.equal(await second.exited, 0);
  second.server.close();
  await host.waitForEvent('Controller.put_IsVisible', from, (record) => record.value === true);
  await host.waitForEvent('Controller.MoveFocus', from);
}

// Ends the program (the stand-in calls ExitProcess(0)) and checks that it went cleanly. Wine's server kills a
// process with SIGKILL when its Unix side is still there a second after its last thread ended, which a
// process starved of the CPU on a busy machine can be: that kill comes only once the Windows side is done,
// so it counts as the clean end it follows. Anything else names itself with the program's output.
async function endsCleanly(host) {
  const code = await host.exit();
  if (code === 'SIGKILL') return;
  assert.equal(code, 0, `the program ended with ${code}; its output: ${host.output.slice(-2000)}`);
}

async function startedHost() {
  const host = await Host.start();
  await host.started();
  return host;
}

describe('a normal start', () => {
  let host;
  before(async () => { host = await startedHost(); });
  after(async () => { if (host) await endsCleanly(host); });

  test('checks the runtime, makes the environment on the UI thread and prepares the view before the first page',
    async () => {
      const events = host.records.map((record) => record.event);
      const index = (event) => {
        const at = events.indexOf(event);
        assert.notEqual(at, -1, `no ${event}`);
        return at;
      };
      assert.ok(index('GetAvailableCoreWebView2BrowserVersionString')
        < index('CreateCoreWebView2EnvironmentWithOptions'));
      const environment = host.records[index('CreateCoreWebView2EnvironmentWithOptions')];
      assert.equal(environment.thread, 'ui');
      assert.equal(environment.apartment, 'STA');
      assert.match(environment.data_folder, /^C:\\users\\[^\\]+\\AppData\\Local\\com\.quorvane\.kelvor\\WebView2$/i);
      assert.equal(environment.target_version, '130.0.2849.80');
      assert.deepEqual(environment.schemes.map(({ name, authority }) => ({ name, authority })),
        [{ name: 'kelvor', authority: true }]);
      // The settings: no developer tools, zoom, context menu, browser keys or pinch zoom.
      for (const name of ['AreDevToolsEnabled', 'IsZoomControlEnabled', 'AreDefaultContextMenusEnabled',
        'AreBrowserAcceleratorKeysEnabled', 'IsPinchZoomEnabled']) {
        assert.deepEqual(settingsPut(host.records, name), [false], name);
      }
      // Where the page has not drawn yet, the view shows the page's own dark background, not white.
      const background = host.records.filter((record) => record.event === 'Controller.put_DefaultBackgroundColor');
      assert.deepEqual(background.map(({ a, r, g, b }) => [a, r, g, b]), [[255, 0x17, 0x17, 0x17]]);
      assert.ok(index('Controller.put_DefaultBackgroundColor') < index('WebView.Navigate'));
      // The runtime turns the browser's keys off itself, so the host takes none.
      assert.ok(!events.includes('add_AcceleratorKeyPressed'));
      const handlers = ['NavigationStarting', 'FrameNavigationStarting', 'NewWindowRequested', 'ProcessFailed',
        'ContentLoading', 'WebMessageReceived', 'WebResourceRequested'];
      for (const name of handlers) assert.ok(index(`add_${name}`) < index('WebView.Navigate'), name);
      const filter = host.records[index('WebView.AddWebResourceRequestedFilter')];
      assert.deepEqual([filter.uri, filter.context], [`${ORIGIN}/*`, 0]);
      const bridge = host.records[index('WebView.AddScriptToExecuteOnDocumentCreated')];
      assert.match(bridge.script, /installBridge/);
      assert.match(bridge.script, /window\.chrome\.webview\);\s*$/);
      assert.ok(index('WebView.AddScriptToExecuteOnDocumentCreated') < index('WebView.Navigate'));
      assert.equal(host.records[index('WebView.Navigate')].uri, START);
      assertNoFaults(host);
    });

  test('the view fills the window, is shown with it and takes the keyboard focus', async () => {
    const bounds = host.records.filter((record) => record.event === 'Controller.put_Bounds').at(-1);
    assert.ok(bounds.width >= 820 && bounds.height > 0, JSON.stringify(bounds));
    const [state] = await host.run({ do: 'state' });
    assert.equal(state.window_visible, true);
    assert.equal(state.view_visible, true);
    await host.waitForEvent('Controller.MoveFocus');
  });

  describe('the bridge', () => {
    test('answers each call on the UI thread, as the page posts them', async () => {
      const from = host.records.length;
      await host.run(call(11, 'status'), call(12, 'load'), call(13, 'nosuch'),
        { do: 'message', text: 'this is not JSON' }, { do: 'message-not-string', json: '{"id":14}' },
        call(15, 'file_icon', { path: 'C:\\windows\\notepad.exe' }));
      // The commands answer on threads of their own, in any order: each answer is waited for.
      for (const id of [11, 12, 13, 15]) {
        await host.waitFor(`the answer to call ${id}`,
          (record) => (record.script ?? '').startsWith(`window.__kelvorAnswer(${id},`), from);
      }
      const got = answers(host.records.slice(from));
      // A text that is no call has no number to answer, and a message that is no text is no call.
      assert.deepEqual(got.map((answer) => answer.id).sort(), [11, 12, 13, 15]);
      for (const answer of got) assert.equal(answer.thread, 'ui');
      const byId = Object.fromEntries(got.map((answer) => [answer.id, answer]));
      assert.equal(byId[11].kind, 'json');
      assert.equal(typeof byId[11].value, 'object');
      assert.equal(byId[12].kind, 'json');
      assert.equal(byId[13].kind, 'error');
      assert.match(byId[13].value, /nosuch/);
      assert.equal(byId[15].kind, 'json');
    });

    test('keeps a large deck whole, there and back', async () => {
      const buttons = Array.from({ length: 6000 }, (_, index) => ({ id: `b${index}`, name: `Knopf ${index} ✓ ${'x'.repeat(300)}` }));
      const deck = JSON.stringify({ version: 1, pages: [buttons] });
      assert.ok(deck.length > 2_000_000);
      const from = host.records.length;
      await host.run(call(21, 'publish', { deck, view: '{"pages":[]}', actions: [] }));
      await host.waitFor('the publish answer', (record) => /__kelvorAnswer\(21,/.test(record.script ?? ''), from);
      await host.run(call(22, 'load'));
      await host.waitFor('the load answer', (record) => /__kelvorAnswer\(22,/.test(record.script ?? ''), from);
      const loaded = answers(host.records.slice(from)).find((answer) => answer.id === 22);
      assert.deepEqual(answers(host.records.slice(from)).find((answer) => answer.id === 21).kind, 'json');
      assert.equal(loaded.kind, 'text');
      // Over a mebibyte, the text reaches the page in pieces, each a script of its own, before the answer.
      assert.ok(loaded.pieces >= 1, `${loaded.pieces} pieces before the answer`);
      assert.equal(JSON.stringify(loaded.value).includes('Knopf 5999 ✓'), true);
      const found = typeof loaded.value === 'string' ? loaded.value : loaded.value.deck;
      assert.equal(found, deck);
    });

    test('drops an answer for a page that has been replaced', async () => {
      const from = host.records.length;
      // The call and the new page in one turn: the answer can only come after the page has gone.
      await host.run(call(31, 'file_icon', { path: 'C:\\windows\\notepad.exe' }), { do: 'navigate', uri: START });
      await host.waitForEvent('page loaded', from);
      // A later call of the new page, whose answer comes seconds after the old one's would have.
      await host.run(call(32, 'test_action', { kind: 'none', value: '' }));
      await host.waitFor('the new page\'s answer', (record) => /__kelvorAnswer\(32,/.test(record.script ?? ''), from);
      assert.deepEqual(answers(host.records.slice(from)).map((answer) => answer.id), [32]);
    });
  });

  describe('the program\'s files', () => {
    const types = {
      '.html': 'text/html; charset=utf-8',
      '.css': 'text/css; charset=utf-8',
      '.js': 'text/javascript; charset=utf-8',
      '.png': 'image/png',
    };

    test('every file of the editor comes whole with its type; only the page has the content policy', async () => {
      const names = fs.readdirSync(SOURCE);
      const got = await host.run(...names.map((name) => ({ do: 'resource', uri: `${ORIGIN}/${name}` })));
      const resources = got.filter((record) => record.event === 'resource');
      assert.equal(resources.length, names.length);
      for (const [index, name] of names.entries()) {
        const answer = resources[index];
        assert.equal(answer.status, 200, name);
        const headers = answer.headers.split('\r\n');
        assert.equal(headers[0], `Content-Type: ${types[path.extname(name)]}`, name);
        const policy = headers.find((header) => header.startsWith('Content-Security-Policy: '));
        if (name.endsWith('.html')) {
          assert.match(policy, /script-src 'self'( 'sha256-[A-Za-z0-9+/=]+')+/, name);
          assert.match(policy, /default-src/, name);
        } else {
          assert.equal(policy, undefined, name);
        }
        assert.equal(Buffer.from(answer.body, 'base64').equals(fs.readFileSync(path.join(SOURCE, name))), true,
          name);
      }
    });

    test('the files made at build time come too; an unknown path gets the page, and other origins nothing',
      async () => {
        const names = ['qr.js', 'QRCODE-LICENSE', 'no/such/file.js', ''];
        const got = (await host.run(...names.map((name) => ({ do: 'resource', uri: `${ORIGIN}/${name}` }))))
          .filter((record) => record.event === 'resource');
        const [qr, licence, unknown, root] = got;
        assert.equal(qr.status, 200);
        assert.match(qr.headers, /^Content-Type: text\/javascript/);
        assert.match(Buffer.from(qr.body, 'base64').toString(), /QRCode/);
        assert.equal(licence.status, 200);
        assert.match(Buffer.from(licence.body, 'base64').toString(), /MIT|Permission/i);
        const page = fs.readFileSync(path.join(SOURCE, 'index.html'));
        for (const answer of [unknown, root]) {
          assert.equal(answer.status, 200, answer.uri);
          assert.match(answer.headers, /Content-Security-Policy/, answer.uri);
          assert.equal(Buffer.from(answer.body, 'base64').equals(page), true, answer.uri);
        }
        // Addresses outside the program's origin do not reach the host; the filter lets none through.
        const foreign = (await host.run(...['kelvor://other/index.html', 'kelvor://app.example/index.html',
          'https://example.com/index.html'].map((uri) => ({ do: 'resource', uri }))))
          .filter((record) => record.event === 'resource');
        assert.deepEqual(foreign.map((answer) => answer.filtered), [false, false, false]);
      });
  });

  describe('the page stays the program\'s', () => {
    test('the page and its frames go only to the program\'s own addresses', async () => {
      const cases = [
        { uri: START, allowed: true },
        { uri: `${ORIGIN}/index.html#board`, allowed: true },
        { uri: 'https://example.com/', allowed: false },
        { uri: 'kelvor://app.example/index.html', allowed: false },
        { uri: 'kelvor://app@example.com/index.html', allowed: false },
        { uri: 'kelvor://other/index.html', allowed: false },
        { uri: 'file:///C:/windows/win.ini', allowed: false },
        { uri: 'about:blank', allowed: false },
      ];
      for (const kind of ['navigate', 'frame-navigate']) {
        const got = await host.run(...cases.map(({ uri }) => ({ do: kind, uri })));
        const navigations = got.filter((record) => record.event === (kind === 'navigate' ? 'navigation' : 'frame navigation'));
        assert.deepEqual(navigations.map(({ uri, allowed }) => ({ uri, allowed })), cases, kind);
      }
      await host.run({ do: 'navigate', uri: START });
    });

    test('no new window opens', async () => {
      const got = await host.run({ do: 'new-window', uri: 'https://example.com/' },
        { do: 'new-window', uri: START });
      assert.deepEqual(got.filter((record) => record.event === 'new window').map((record) => record.opens),
        [false, false]);
    });
  });

  describe('the window', () => {
    test('a move reaches the view', async () => {
      const from = host.records.length;
      await host.run({ do: 'move-window', dx: 40, dy: 30 });
      await host.waitForEvent('Controller.NotifyParentWindowPositionChanged', from);
    });

    test('minimising hides the view and restoring shows it; so do closing to the tray and opening again',
      async () => {
        let from = host.records.length;
        await host.run({ do: 'show-window', how: 'minimize' });
        await host.waitForEvent('Controller.put_IsVisible', from, (record) => record.value === false);
        from = host.records.length;
        await host.run({ do: 'show-window', how: 'restore' });
        await host.waitForEvent('Controller.put_IsVisible', from, (record) => record.value === true);
        from = host.records.length;
        await host.run({ do: 'close-window' });
        await host.waitForEvent('Controller.put_IsVisible', from, (record) => record.value === false);
        const [hidden] = await host.run({ do: 'state' });
        assert.equal(hidden.window_visible, false);
        await secondStartShowsTheView(host);
        assertNoFaults(host);
      });
  });
});

describe('a failing page or browser', () => {
  let host;
  before(async () => { host = await startedHost(); });
  after(async () => { if (host) await endsCleanly(host); });

  test('an ended or hung page is loaded anew', async () => {
    for (const kind of [1, 2]) {
      const from = host.records.length;
      await host.run({ do: 'process-failed', kind });
      const navigation = await host.waitForEvent('WebView.Navigate', from);
      assert.equal(navigation.uri, START);
      await host.waitForEvent('page loaded', from);
    }
  });

  test('after the browser has gone, the view is made anew and shows the page', async () => {
    const from = host.records.length;
    await host.run({ do: 'process-failed', kind: 0 });
    await host.waitForEvent('page loaded', from);
    const events = host.records.slice(from).map((record) => record.event);
    for (const step of ['Controller.Close', 'CreateCoreWebView2EnvironmentWithOptions',
      'Environment.CreateCoreWebView2Controller', 'add_WebResourceRequested',
      'WebView.AddScriptToExecuteOnDocumentCreated', 'WebView.Navigate']) {
      assert.ok(events.includes(step), step);
    }
    assert.ok(events.indexOf('Controller.Close') < events.indexOf('CreateCoreWebView2EnvironmentWithOptions'));
    // The new view works: a call is answered.
    const before = host.records.length;
    await host.run(call(41, 'status'));
    await host.waitFor('the status answer', (record) => /__kelvorAnswer\(41,/.test(record.script ?? ''), before);
    assert.deepEqual(answers(host.records.slice(before)).map((answer) => answer.id), [41]);
    assertNoFaults(host);
  });

  test('a fourth failure within the minute is given up on; a browser that keeps ending ends the program',
    async () => {
      const from = host.records.length;
      await host.run({ do: 'process-failed', kind: 1 }, { do: 'state' });
      // A turn later, a reload would have been asked for.
      await host.run({ do: 'state' });
      assert.deepEqual(host.after(from, 'WebView.Navigate'), []);
      fs.rmSync(crashLogPath(), { force: true });
      await host.run({ do: 'process-failed', kind: 0 });
      const { code, log } = await endsAfterItsBox(host);
      host = null;
      assert.notEqual(code, 0);
      assert.match(log, /Kelvor could not start: the WebView2 runtime's browser process keeps ending/);
    });
});

// The window is 960 x 640 logical pixels inside; a display of `dpi` dots per inch has dpi / 96 pixels to one.
// The system's icons are 32 (large) and 16 (small) logical pixels.
describe('a scaled display', () => {
  after(() => setDisplayDpi(96));

  const cases = [
    { dpi: 96, inside: [960, 640], icons: [32, 16], movedTo: 144, movedIcons: [48, 24] },
    { dpi: 144, inside: [1440, 960], icons: [48, 24], movedTo: 96, movedIcons: [32, 16] },
  ];
  for (const c of cases) {
    test(`at ${c.dpi} dpi the window, the view and the icons take the display's scale, and follow the window `
      + `to a monitor of ${c.movedTo} dpi`, async (t) => {
      setDisplayDpi(c.dpi);
      const host = await startedHost();
      try {
        const [state] = await host.run({ do: 'state' });
        assert.equal(state.dpi, c.dpi);
        assert.deepEqual([state.client_width, state.client_height], c.inside);
        const bounds = host.after(0, 'Controller.put_Bounds').at(-1);
        assert.deepEqual([bounds.left, bounds.top, bounds.width, bounds.height], [0, 0, ...c.inside]);
        assert.deepEqual([state.large_icon, state.small_icon], c.icons);

        // The system moves the window to a monitor of another scale: it suggests the frame there, which the
        // window takes, and the view is given the new inside.
        const scale = c.movedTo / c.dpi;
        const frame = { left: state.left + 30, top: state.top + 20, width: Math.round(state.width * scale),
          height: Math.round(state.height * scale) };
        const from = host.records.length;
        const [moved] = (await host.run({ do: 'dpi-changed', dpi: c.movedTo, ...frame }, { do: 'state' }))
          .filter((record) => record.event === 'state');
        assert.deepEqual([moved.left, moved.top, moved.width, moved.height],
          [frame.left, frame.top, frame.width, frame.height]);
        const movedBounds = host.after(from, 'Controller.put_Bounds').at(-1);
        assert.ok(movedBounds, 'the view was given no bounds');
        assert.deepEqual([movedBounds.left, movedBounds.top, movedBounds.width, movedBounds.height],
          [0, 0, moved.client_width, moved.client_height]);
        assert.notEqual(moved.client_width, state.client_width);
        assert.deepEqual([moved.large_icon, moved.small_icon], c.movedIcons);
        assertNoFaults(host);
        t.diagnostic(`${c.dpi} dpi: window ${state.width} x ${state.height}, inside ${state.client_width} x `
          + `${state.client_height}, view bounds ${bounds.width} x ${bounds.height}, icons ${c.icons.join(' and ')}; `
          + `at ${c.movedTo} dpi: window ${moved.width} x ${moved.height}, inside ${moved.client_width} x `
          + `${moved.client_height}, view bounds ${movedBounds.width} x ${movedBounds.height}, icons `
          + `${c.movedIcons.join(' and ')}`);
      } finally {
        await endsCleanly(host);
      }
    });
  }
});

describe('a hidden start', () => {
  test('keeps the view hidden and the focus where it is until the window is shown; the target version '
    + 'leaves out a channel\'s name', async () => {
    const host = await Host.start({ args: ['--hidden'], environment: { KELVOR_STAND_IN_VERSION: '131.0.2903.40 beta' } });
    try {
      await host.started();
      const environment = host.records.find((record) => record.event === 'CreateCoreWebView2EnvironmentWithOptions');
      assert.equal(environment.target_version, '131.0.2903.40');
      const [state] = await host.run({ do: 'state' });
      assert.equal(state.window_visible, false);
      assert.equal(state.view_visible, false);
      assert.deepEqual(host.after(0, 'Controller.MoveFocus'), []);
      await secondStartShowsTheView(host);
      assertNoFaults(host);
    } finally {
      await host.exit();
    }
  });
});

describe('an older runtime', () => {
  test('without the setting for the browser\'s keys, the host takes reload, print and find itself, '
    + 'and leaves every other key to the page', async () => {
    const host = await Host.start({ environment: { KELVOR_STAND_IN_OLD_RUNTIME: '1' } });
    try {
      await host.started();
      assert.ok(host.records.some((record) => record.event === 'add_AcceleratorKeyPressed'));
      const F3 = 0x72;
      const F5 = 0x74;
      const cases = [
        { key: F5, control: false, handled: true },
        { key: F3, control: false, handled: true },
        { key: 'R'.charCodeAt(0), control: true, handled: true },
        { key: 'P'.charCodeAt(0), control: true, handled: true },
        { key: 'F'.charCodeAt(0), control: true, handled: true },
        { key: 'R'.charCodeAt(0), control: false, handled: false },
        { key: 'C'.charCodeAt(0), control: true, handled: false },
        { key: 0x70, control: false, handled: false },
      ];
      const got = (await host.run(...cases.map(({ key, control }) => ({ do: 'key', key, control }))))
        .filter((record) => record.event === 'key');
      assert.deepEqual(got.map(({ key, control, handled }) => ({ key, control, handled })), cases);
      assertNoFaults(host);
    } finally {
      await host.exit();
    }
  });
});

describe('a start whose view cannot be made', () => {
  // Each step of the making, and the text that names it in the box and the crash log.
  const cases = [
    { step: 'version', says: /The Microsoft Edge WebView2 Runtime is missing/ },
    { step: 'environment', says: /the WebView2 runtime could not start/ },
    { step: 'environment-completion', says: /the WebView2 runtime could not start/ },
    { step: 'controller', says: /the web view could not be made/ },
    { step: 'controller-completion', says: /the web view could not be made/ },
    { step: 'web-view', says: /reaching the web view/ },
    { step: 'settings', says: /reading the web view's settings/ },
    { step: 'add_NavigationStarting', says: /watching the page's navigation/ },
    { step: 'add_WebMessageReceived', says: /receiving the page's messages/ },
    { step: 'filter', says: /serving the program's files/ },
    { step: 'bridge', says: /the web view refused the page's bridge/ },
    { step: 'bridge-completion', says: /the web view refused the page's bridge/ },
  ];
  for (const { step, says } of cases) {
    test(`fails at "${step}" and says so`, async () => {
      fs.rmSync(crashLogPath(), { force: true });
      const host = await Host.start({ environment: { KELVOR_STAND_IN_FAIL: step } });
      const { code, log } = await endsAfterItsBox(host);
      assert.notEqual(code, 0);
      assert.match(log, new RegExp(`Kelvor could not start: .*${says.source}`));
      assert.ok(!host.records.some((record) => record.event === 'page loaded'));
    });
  }

  test('a view that cannot be made anew after the browser has gone ends the program and says why', async () => {
    fs.rmSync(crashLogPath(), { force: true });
    const host = await Host.start({ environment: { KELVOR_STAND_IN_FAIL: 'environment-again' } });
    await host.started();
    await host.run({ do: 'process-failed', kind: 0 });
    const { code, log } = await endsAfterItsBox(host);
    assert.notEqual(code, 0);
    assert.match(log, /Kelvor could not start: the WebView2 runtime could not start: /);
  });
});
