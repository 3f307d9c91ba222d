'use strict';
// The automatic-icon finder (web/editor/icons.js) in Chromium, under the editor's content policy: web look-ups
// against loopback sites of the test's own, with the command bridge faked in the page, and the finished
// pictures decoded back and looked at pixel by pixel.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');
const { launchChromium } = require('./chromium.js');

const SCRIPT = fs.readFileSync(path.join(__dirname, '..', '..', 'web', 'editor', 'icons.js'));
// The editor's policy: the page connects to nothing and takes pictures only from itself and data URLs.
const POLICY = "default-src 'self'; style-src 'self'; script-src 'self'; img-src 'self' data:; connect-src 'none'";
const HARNESS = '<!doctype html><meta charset="utf-8"><title>icons</title><script src="/icons.js"></script>';

const RED = [255, 0, 0, 255];
const GREEN = [0, 160, 0, 255];
const BLUE = [0, 0, 255, 255];
const CLEAR = [0, 0, 0, 0];

// ---- Pictures made here, so that the fixtures are plain to read ----

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// An RGBA PNG whose pixel at (x, y) is colourAt(x, y).
function png(width, height, colourAt) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = [];
  for (let y = 0; y < height; ++y) {
    rows.push(0);
    for (let x = 0; x < width; ++x) rows.push(...colourAt(x, y));
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.from(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// A favicon file holding one PNG picture, as sites serve them today.
function ico(size, picture) {
  const head = Buffer.alloc(22);
  head.writeUInt16LE(1, 2);
  head.writeUInt16LE(1, 4);
  head.set([size, size, 0, 0], 6);
  head.writeUInt16LE(1, 10);
  head.writeUInt16LE(32, 12);
  head.writeUInt32LE(picture.length, 14);
  head.writeUInt32LE(22, 18);
  return Buffer.concat([head, picture]);
}

// A PNG's size as its header states it.
function pngSize(bytes) {
  assert.equal(bytes.subarray(1, 4).toString('latin1'), 'PNG');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

// ---- Loopback servers ----

// Serves `routes` (target -> { type, body }) on a free loopback port and records every target asked for.
async function startServer(routes) {
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    const route = routes[request.url];
    if (!route) {
      response.writeHead(404, { 'Content-Type': 'text/html' }).end('<html>Not found</html>');
      return;
    }
    response.writeHead(200, { 'Content-Type': route.type, ...route.headers }).end(route.body);
  });
  // Node ends a connection left idle for 5 s, and on a busy machine the download's next request can go out on
  // that connection just as it ends, failing a download that the site would have answered. Idle connections
  // stay open here, and go when the test ends.
  server.keepAliveTimeout = 0;
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const close = () => new Promise((resolve) => {
    server.close(resolve);
    server.closeAllConnections();
  });
  return { origin, requests, close };
}

// The core's download as the page sees it: the body's bytes, or its message when the site fails. It is
// done here rather than by the page, which the policy keeps from connecting anywhere, and it refuses any
// address off this machine.
async function loopbackDownload(url) {
  if (new URL(url).hostname !== '127.0.0.1') return { error: 'Not a web address' };
  const response = await fetch(url);
  if (!response.ok) return { error: 'The website did not answer' };
  return { base64: Buffer.from(await response.arrayBuffer()).toString('base64') };
}

let browser;
let harness;
before(async () => {
  browser = await launchChromium();
  harness = await startServer({
    '/': { type: 'text/html', body: HARNESS, headers: { 'Content-Security-Policy': POLICY } },
    '/icons.js': { type: 'text/javascript', body: SCRIPT },
  });
});
after(async () => {
  await browser?.close();
  await harness?.close();
});

// A page with the finder loaded and the command bridge faked: `download` through loopbackDownload, and
// `file_icon` from the table `fileIcons` (path -> [width, height, pixels]). The bridge exists before any
// script of the page runs, as the shell's own bridge script does.
async function openFinder(fileIcons = {}) {
  const context = await browser.newContext();
  const problems = [];
  context.on('console', (message) => {
    if (/Content Security Policy/i.test(message.text())) problems.push(message.text());
  });
  context.on('weberror', (error) => problems.push(String(error.error())));
  const downloads = [];
  await context.exposeFunction('kelvorTestDownload', (url) => {
    downloads.push(url);
    return loopbackDownload(url);
  });
  await context.addInitScript((icons) => {
    window.KvBridge = {
      async invoke(command, args) {
        if (command === 'file_icon') {
          if (!Object.hasOwn(icons, args.path)) throw 'The system has no icon for that';
          return icons[args.path];
        }
        if (command !== 'download') throw 'Unknown command';
        const answer = await window.kelvorTestDownload(args.url);
        if (answer.error) throw answer.error;
        return Uint8Array.from(atob(answer.base64), (character) => character.charCodeAt(0));
      },
    };
  }, fileIcons);
  const page = await context.newPage();
  await page.goto(harness.origin + '/');
  return { page, downloads, problems, close: () => context.close() };
}

// Runs a look-up in the page and decodes its picture there: its size and the colours at `points`.
async function lookUp(page, call, argument, points) {
  const found = await page.evaluate(async ({ call, argument }) => {
    try {
      return { url: await KvIcons[call](argument) };
    } catch (error) {
      return { error: error instanceof Error ? error.message : String(error) };
    }
  }, { call, argument });
  return found.error === undefined ? decodePicture(page, found.url, points) : found;
}

// The picture of a data URL, decoded in the page as the phone would: its size and colours at `points`.
async function decodePicture(page, url, points) {
  return page.evaluate(async ({ url, points }) => {
    const image = new Image();
    image.src = url;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const colours = points.map(([x, y]) => Array.from(context.getImageData(x, y, 1, 1).data));
    return { url, width: image.naturalWidth, height: image.naturalHeight, colours };
  }, { url, points });
}

// Each colour within `slack` of the one expected, channel by channel.
function assertColours(actual, expected, points, slack = 2) {
  actual.forEach((colour, index) => {
    const close = colour.every((channel, at) => Math.abs(channel - expected[index][at]) <= slack);
    assert.ok(close, `at ${points[index]}: ${colour} is not ${expected[index]}`);
  });
}

function assertSquarePng(result) {
  assert.equal(result.error, undefined, `look-up failed: ${result.error}`);
  assert.match(result.url, /^data:image\/png;base64,/);
  assert.deepEqual(pngSize(Buffer.from(result.url.split(',')[1], 'base64')), [128, 128]);
  assert.deepEqual([result.width, result.height], [128, 128]);
}

// One test with a site of its own and a fresh page, both ended afterwards.
function iconTest(name, routes, body) {
  test(name, async () => {
    const site = await startServer(routes);
    const finder = await openFinder();
    try {
      await body({ site, ...finder });
      assert.deepEqual(finder.problems, []);
    } finally {
      await finder.close();
      await site.close();
    }
  });
}

// A 64 x 32 red picture: squared, it fills the middle half and leaves 32 clear rows above and below.
const WIDE_RED = png(64, 32, () => RED);
// Points above, inside and below the middle band, and at its left and right ends.
const BAND_POINTS = [[64, 10], [64, 64], [64, 117], [1, 40], [126, 88]];
const BAND_COLOURS = [CLEAR, RED, CLEAR, RED, RED];

describe('web look-up', { concurrency: 3 }, () => {
  iconTest('tries the largest named icons in turn and squares the first picture', {
    '/site/page.html?from=test': {
      type: 'text/html',
      body: `<!doctype html><html><head>
        <script>document.title = 'ran';</script><script src="/page-script.js"></script>
        <link rel="stylesheet" href="/style.css">
        <LINK REL="icon" sizes="512x512" href="/broken.png">
        <link rel='apple-touch-icon' href='/icons/wide.png?v=1&amp;w=2'>
        <link rel=icon href=small.png>
        <link rel="icon" sizes="1024x1024" href="data:image/png;base64,${png(2, 2, () => BLUE).toString('base64')}">
        </head><body><img src="/beacon.png"><iframe src="/frame.html"></iframe></body></html>`,
    },
    '/broken.png': { type: 'image/png', body: 'this is no picture' },
    '/icons/wide.png?v=1&w=2': { type: 'image/png', body: WIDE_RED },
    '/site/small.png': { type: 'image/png', body: png(8, 8, () => BLUE) },
  }, async ({ site, page }) => {
    const result = await lookUp(page, 'fromWeb', site.origin + '/site/page.html?from=test', BAND_POINTS);
    assertSquarePng(result);
    assertColours(result.colours, BAND_COLOURS, BAND_POINTS);
    // The page was only read: none of its scripts, styles, pictures or frames was asked for.
    assert.deepEqual(site.requests, ['/site/page.html?from=test', '/broken.png', '/icons/wide.png?v=1&w=2']);
    assert.equal(await page.title(), 'icons');
  });

  iconTest('decodes an SVG by its content, not by its file name or served type', {
    '/': {
      type: 'text/html',
      body: '<link rel="icon" sizes="256x256" href="/late.svg"><link rel="icon" href="/logo.svg">',
    },
    // Its element lies beyond the bytes that are looked at, so it is taken for a raster picture and fails.
    '/late.svg': {
      type: 'image/svg+xml',
      body: `<?xml version="1.0"?><!--${' '.repeat(1000)}-->`
        + '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">'
        + '<rect width="10" height="10" fill="red"/></svg>',
    },
    '/logo.svg': {
      type: 'text/plain',
      body: '\uFEFF<?xml version="1.0" encoding="UTF-8"?>\n'
        + '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50">'
        + '<rect width="100" height="50" fill="#0000ff"/></svg>',
    },
  }, async ({ site, page }) => {
    const points = [[64, 10], [64, 64], [64, 117], [2, 34]];
    const result = await lookUp(page, 'fromWeb', site.origin + '/', points);
    assertSquarePng(result);
    assertColours(result.colours, [CLEAR, BLUE, CLEAR, BLUE], points);
    assert.deepEqual(site.requests, ['/', '/late.svg', '/logo.svg']);
  });

  iconTest('a site whose page cannot be fetched still gives its favicon, enlarged', {
    '/favicon.ico': { type: 'image/x-icon', body: ico(16, png(16, 16, (x, y) => (x < 8 && y < 8 ? RED : GREEN))) },
  }, async ({ site, page }) => {
    const points = [[0, 0], [40, 40], [88, 88], [127, 127], [127, 0]];
    const result = await lookUp(page, 'fromWeb', site.origin + '/gone/page?x=1#part', points);
    assertSquarePng(result);
    assertColours(result.colours, [RED, RED, GREEN, GREEN, GREEN], points);
    assert.deepEqual(site.requests, ['/gone/page?x=1', '/apple-touch-icon.png', '/favicon.ico']);
  });

  iconTest('the touch icon at the site root is tried before the favicon', {
    '/apple-touch-icon.png': { type: 'image/png', body: WIDE_RED },
    '/favicon.ico': { type: 'image/x-icon', body: ico(16, png(16, 16, () => GREEN)) },
  }, async ({ site, page }) => {
    const result = await lookUp(page, 'find', { from: 'web', at: site.origin + '/deep/page' }, BAND_POINTS);
    assertSquarePng(result);
    assertColours(result.colours, BAND_COLOURS, BAND_POINTS);
    assert.deepEqual(site.requests, ['/deep/page', '/apple-touch-icon.png']);
  });

  iconTest('rejects with "no icon" after six downloads when no place has a picture', {
    '/': {
      type: 'text/html',
      body: [16, 512, 32, 256, 192].map((size) => `<link rel="icon" sizes="${size}x${size}" href="/i${size}.png">`)
        .join(''),
    },
    '/i512.png': { type: 'image/png', body: WIDE_RED.subarray(0, 40) },
  }, async ({ site, page, downloads }) => {
    const result = await lookUp(page, 'find', { from: 'web', at: site.origin + '/' }, []);
    assert.equal(result.error, 'no icon');
    assert.deepEqual(site.requests,
      ['/', '/i512.png', '/i256.png', '/i192.png', '/apple-touch-icon.png', '/favicon.ico']);
    assert.equal(downloads.length, 6);
  });
});

describe('file look-up', () => {
  test('puts the straight RGBA pixels in a canvas and squares them; a failure keeps its message', async () => {
    // Four by two: the left half opaque red, the right half blue at half opacity, straight alpha.
    const pixels = [];
    for (let y = 0; y < 2; ++y) {
      for (let x = 0; x < 4; ++x) pixels.push(...(x < 2 ? RED : [0, 0, 255, 128]));
    }
    const finder = await openFinder({ '/usr/bin/tool': [4, 2, pixels] });
    try {
      const points = [[64, 8], [8, 48], [120, 80], [64, 120]];
      const result = await lookUp(finder.page, 'find', { from: 'file', at: '/usr/bin/tool' }, points);
      assertSquarePng(result);
      assertColours(result.colours, [CLEAR, RED, [0, 0, 255, 128], CLEAR], points, 3);
      const failed = await lookUp(finder.page, 'fromFile', '/no/such/file', []);
      assert.equal(failed.error, 'The system has no icon for that');
      assert.deepEqual(finder.downloads, []);
      assert.deepEqual(finder.problems, []);
    } finally {
      await finder.close();
    }
  });
});

test('square draws any picture into the middle of a clear 128 x 128 square', async () => {
  const finder = await openFinder();
  try {
    // A green canvas 20 wide and 40 high becomes 64 x 128, with 32 clear columns at each side.
    const url = await finder.page.evaluate(() => {
      const source = document.createElement('canvas');
      source.width = 20;
      source.height = 40;
      const context = source.getContext('2d');
      context.fillStyle = '#00ff00';
      context.fillRect(0, 0, 20, 40);
      return KvIcons.square(source, 20, 40);
    });
    const points = [[10, 64], [34, 64], [64, 1], [93, 126], [118, 64]];
    const result = await decodePicture(finder.page, url, points);
    assertSquarePng(result);
    const LIME = [0, 255, 0, 255];
    assertColours(result.colours, [CLEAR, LIME, LIME, LIME, CLEAR], points);
    assert.deepEqual(finder.problems, []);
  } finally {
    await finder.close();
  }
});
