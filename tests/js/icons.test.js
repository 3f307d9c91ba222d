'use strict';
// Tests of the editor's automatic-icon finder (web/editor/icons.js): the page's link tags, the squaring geometry,
// the picture type, and the look-ups driven through fake bridge, canvas and image facilities.

const { test, describe } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const KvIcons = require(path.join(__dirname, '..', '..', 'web', 'editor', 'icons.js'));

const PAGE = 'https://example.test/blog/post?id=7#top';

// Link tags of square icons of these sizes, each at "/i<size>.png".
function iconLinks(sizes) {
  return sizes.map((size) => `<link rel="icon" sizes="${size}x${size}" href="/i${size}.png">`).join('');
}

describe('named', () => {
  test('picks icon link tags in any spelling and ranks them', () => {
    const cases = [
      {
        what: 'upper-case tag and rel, single quotes, bare values',
        html: `<LINK REL="ICON" HREF="/a.png"><link rel='icon' href='/b.png'><link rel=icon href=/c.png>`,
        expected: ['https://example.test/a.png', 'https://example.test/b.png', 'https://example.test/c.png'],
      },
      {
        what: 'white space around "=" and before the name, tabs and line breaks included',
        html: '<link\trel = "icon"\n href=\n"/a.png">',
        expected: ['https://example.test/a.png'],
      },
      {
        what: 'shortcut icon and the precomposed touch icon count; mask-icon, icons and stylesheets do not',
        html: '<link rel="mask-icon" href="/mask.svg"><link rel="Shortcut Icon" href="/s.ico">'
          + '<link rel="icons" href="/plural.png"><link rel="stylesheet" href="/site.css">'
          + '<link rel="apple-touch-icon-precomposed" href="/touch.png">',
        expected: ['https://example.test/touch.png', 'https://example.test/s.ico'],
      },
      {
        what: 'without sizes a touch icon ranks 180, an SVG 128 and a plain icon 32',
        html: '<link rel="icon" href="/plain.png"><link rel="icon" href="/vector.svg">'
          + '<link rel="apple-touch-icon" href="/touch.png">',
        expected: ['https://example.test/touch.png', 'https://example.test/vector.svg',
          'https://example.test/plain.png'],
      },
      {
        what: 'the largest number of sizes counts; "any" counts as none',
        html: '<link rel="icon" sizes="16x16 48x48" href="/48.png"><link rel="icon" sizes="any" href="/any.png">'
          + '<link rel="icon" sizes="190x190" href="/190.png">'
          + '<link rel="apple-touch-icon" sizes="57x57" href="/57.png">',
        expected: ['https://example.test/190.png', 'https://example.test/57.png', 'https://example.test/48.png',
          'https://example.test/any.png'],
      },
      {
        what: 'icons of one size keep their page order',
        html: '<link rel="icon" href="/one.ico"><link rel="icon" sizes="64x64" href="/big.png">'
          + '<link rel="icon" href="/two.ico">',
        expected: ['https://example.test/big.png', 'https://example.test/one.ico', 'https://example.test/two.ico'],
      },
      {
        what: 'only a path ending in lower-case ".svg" ranks as SVG; the query is not the path',
        html: '<link rel="icon" href="/big.SVG"><link rel="icon" href="/raster.png?as=.svg">'
          + '<link rel="icon" href="/real.svg?v=2">',
        expected: ['https://example.test/real.svg?v=2', 'https://example.test/big.SVG',
          'https://example.test/raster.png?as=.svg'],
      },
      {
        what: 'addresses resolve against the page typed; a base element is not honoured',
        html: '<base href="https://elsewhere.test/"><link rel="icon" href="img/i.png">'
          + '<link rel="icon" href="//cdn.test/c.png"><link rel="icon" href="HTTP://Other.Test:8080/o.png">',
        expected: ['https://example.test/blog/img/i.png', 'https://cdn.test/c.png', 'http://other.test:8080/o.png'],
      },
      {
        what: '"&amp;" in an address becomes "&"; other references stay',
        html: '<link rel="icon" href="/i.png?a=1&amp;b=2&lt;">',
        expected: ['https://example.test/i.png?a=1&b=2&lt;'],
      },
      {
        what: 'data, script and other schemes, empty and missing addresses are skipped',
        html: '<link rel="icon" href="data:image/png;base64,AAAA"><link rel="icon" href="javascript:alert(1)">'
          + '<link rel="icon" href="ftp://example.test/i.png"><link rel="icon" href=""><link rel="icon">'
          + '<link rel="icon" href="https://[broken/i.png"><link rel="icon" href="/kept.png">',
        expected: ['https://example.test/kept.png'],
      },
      {
        what: 'a longer tag name, an attribute merely ending in "href" and an unclosed tag are not taken',
        html: '<linked rel="icon" href="/linked.png"><link rel="icon" data-href="/wrong.png" href="/right.png">'
          + '<link rel="icon" href="/unclosed.png"',
        expected: ['https://example.test/right.png'],
      },
      {
        what: 'repeats stay in the list',
        html: '<link rel="icon" href="/same.png"><link rel="shortcut icon" href="/same.png">',
        expected: ['https://example.test/same.png', 'https://example.test/same.png'],
      },
      { what: 'a page without icons', html: '<html><head><title>x</title></head></html>', expected: [] },
    ];
    for (const { what, html, expected } of cases) {
      assert.deepEqual(KvIcons.named(html, PAGE), expected, what);
    }
  });

  test('a page of unclosed link openings is searched in linear time', { timeout: 10000 }, () => {
    // A pattern that rescans to the end of the text for every opening would take minutes here.
    const hostile = '<link rel=icon href=/x.png '.repeat(80000);
    assert.deepEqual(KvIcons.named(hostile, PAGE), []);
  });
});

test('attribute finds the first value in any quoting', () => {
  const cases = [
    ['<link href="/a b">', 'href', '/a b'],
    ["<link href='/a\"b'>", 'href', '/a"b'],
    ['<link href=/bare>', 'href', '/bare'],
    ['<link HREF = "/upper">', 'href', '/upper'],
    ['<link href="/first" href="/second">', 'href', '/first'],
    ['<link title="x" href="/amp?a&amp;b&amp;amp;c">', 'href', '/amp?a&b&amp;c'],
    // No white space before the name: another attribute's tail, or glued to the tag name.
    ['<link xhref="/no">', 'href', ''],
    ['<link\nsizes="32x32">', 'sizes', '32x32'],
    ['<link href>', 'href', ''],
    ['<link href= >', 'href', ''],
    ['<link rel="icon">', 'href', ''],
  ];
  for (const [tag, name, expected] of cases) {
    assert.equal(KvIcons.attribute(tag, name), expected, `${name} of ${tag}`);
  }
});

test('placement fits the longer side to 128 and centres the shorter one', () => {
  const cases = [
    // width, height: x, y, drawn width, drawn height
    [32, 32, { x: 0, y: 0, width: 128, height: 128 }],
    [512, 512, { x: 0, y: 0, width: 128, height: 128 }],
    [256, 128, { x: 0, y: 32, width: 128, height: 64 }],
    [16, 64, { x: 48, y: 0, width: 32, height: 128 }],
    [3, 1, { x: 0, y: (128 - 128 / 3) / 2, width: 128, height: 128 / 3 }],
    // 98 x (128 / 98) is not 128 in floating point; the longer side must still come out whole.
    [98, 49, { x: 0, y: 32, width: 128, height: 64 }],
    [1, 1, { x: 0, y: 0, width: 128, height: 128 }],
    // A missing or zero side counts as 128.
    [0, 0, { x: 0, y: 0, width: 128, height: 128 }],
    [undefined, undefined, { x: 0, y: 0, width: 128, height: 128 }],
    [0, 64, { x: 0, y: 32, width: 128, height: 64 }],
    [256, 0, { x: 0, y: 32, width: 128, height: 64 }],
  ];
  for (const [width, height, expected] of cases) {
    assert.deepEqual(KvIcons.placement(width, height), expected, `${width} x ${height}`);
  }
});

test('pictureType tells an SVG document from everything else', () => {
  const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  const cases = [
    ['PNG bytes', Uint8Array.from(PNG_SIGNATURE), 'image/png'],
    ['plain SVG', bytes('<svg xmlns="http://www.w3.org/2000/svg"/>'), 'image/svg+xml'],
    ['XML declaration, byte-order mark and white space first',
      bytes('\uFEFF \n<?xml version="1.0"?>\n<!-- c -->\n<svg/>'), 'image/svg+xml'],
    ['"<svg" ending at the 1000th byte', bytes('<' + ' '.repeat(995) + '<svg/>'), 'image/svg+xml'],
    ['"<svg" ending one byte beyond the first 1000', bytes('<' + ' '.repeat(996) + '<svg/>'), 'image/png'],
    ['text that does not begin with "<"', bytes('hello <svg/>'), 'image/png'],
    ['HTML without an SVG', bytes('<!doctype html><p>Not found</p>'), 'image/png'],
    ['the element name in capitals', bytes('<SVG/>'), 'image/png'],
    ['invalid UTF-8 before the element', Uint8Array.from([0x3c, 0xff, 0xfe, ...bytes('<svg/>')]), 'image/svg+xml'],
    ['nothing', new Uint8Array(0), 'image/png'],
  ];
  for (const [what, input, expected] of cases) {
    assert.equal(KvIcons.pictureType(input), expected, what);
  }
});

describe('candidates', () => {
  const SITE = 'https://example.test:8443/deep/page.html?q=1#frag';
  const FAVICON = 'https://example.test:8443/favicon.ico';
  const TOUCH = 'https://example.test:8443/apple-touch-icon.png';

  test('the three largest named icons come first, then the usual places at the site root', () => {
    assert.deepEqual(KvIcons.candidates(iconLinks([16, 512, 32, 256, 192]), SITE), [
      'https://example.test:8443/i512.png', 'https://example.test:8443/i256.png',
      'https://example.test:8443/i192.png', TOUCH, FAVICON,
    ]);
  });

  test('repeats are dropped where they come again', () => {
    const cases = [
      {
        what: 'a page naming /favicon.ico has it tried once, at its own place',
        html: '<link rel="icon" href="/favicon.ico"><link rel="apple-touch-icon" href="/t.png">',
        expected: ['https://example.test:8443/t.png', FAVICON, TOUCH],
      },
      {
        what: 'one address twice among the three largest leaves fewer named candidates',
        html: '<link rel="icon" sizes="96x96" href="/a.png"><link rel="icon" sizes="64x64" href="/a.png">'
          + '<link rel="icon" sizes="48x48" href="/b.png"><link rel="icon" sizes="16x16" href="/c.png">',
        expected: ['https://example.test:8443/a.png', 'https://example.test:8443/b.png', TOUCH, FAVICON],
      },
      { what: 'no page text at all', html: '', expected: [TOUCH, FAVICON] },
    ];
    for (const { what, html, expected } of cases) {
      assert.deepEqual(KvIcons.candidates(html, SITE), expected, what);
    }
  });

  test('an address that is no URL is refused', () => {
    for (const address of ['', 'example.test', 'https://', 'http://[::1']) {
      assert.throws(() => KvIcons.candidates('', address), TypeError, address);
    }
  });
});

// Facilities for the finder that record what it does. The fake decoder knows one picture format: bytes
// that begin with "PICTURE WxH" decode to a picture of that natural size; anything else fails to decode. SVG text
// decodes only when the data URL is labelled as SVG, as in a browser.
function fakeFacilities(files = {}) {
  const calls = [];
  const canvases = [];
  let inFlight = 0;
  let mostInFlight = 0;
  async function invoke(command, args) {
    calls.push({ command, args });
    inFlight += 1;
    mostInFlight = Math.max(mostInFlight, inFlight);
    await new Promise((resolve) => setImmediate(resolve));
    inFlight -= 1;
    const key = command === 'download' ? args.url : args.path;
    const answer = files[key];
    if (answer === undefined || answer instanceof Error) throw answer?.message ?? 'The website did not answer';
    return typeof answer === 'function' ? answer() : answer;
  }
  function canvas(width, height) {
    const made = { width, height, drawn: [], put: [] };
    made.getContext = () => ({
      drawImage: (picture, ...where) => made.drawn.push({ picture, where }),
      createImageData: (w, h) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4) }),
      putImageData: (data, x, y) => made.put.push({ data, x, y }),
    });
    made.toDataURL = (type) => `${type}:square#${canvases.indexOf(made)}`;
    canvases.push(made);
    return made;
  }
  async function image(url) {
    const [, type, base64] = /^data:([^;]+);base64,(.*)$/.exec(url);
    const text = Buffer.from(base64, 'base64').toString('latin1');
    const size = /^PICTURE (\d+)x(\d+)/.exec(text);
    if (size) return { url, naturalWidth: Number(size[1]), naturalHeight: Number(size[2]) };
    if (type === 'image/svg+xml' && text.includes('<svg')) return { url, naturalWidth: 0, naturalHeight: 0 };
    throw new Error('EncodingError');
  }
  const finder = KvIcons.finder({ invoke, canvas, image });
  const downloads = () => calls.filter((call) => call.command === 'download').map((call) => call.args.url);
  return { finder, calls, canvases, downloads, mostInFlight: () => mostInFlight };
}

const picture = (width, height) => bytes(`PICTURE ${width}x${height}`);

function bytes(text) {
  return Uint8Array.from(Buffer.from(text, 'utf8'));
}

// The picture drawn into the finished square and where it was drawn.
function drawnInto(facilities, dataUrl) {
  const index = Number(/square#(\d+)$/.exec(dataUrl)[1]);
  const [{ picture: drawn, where }] = facilities.canvases[index].drawn;
  return { drawn, where, canvas: facilities.canvases[index] };
}

describe('web look-up', () => {
  const SITE = 'https://site.test/home';
  const ROOT = 'https://site.test';
  const FIVE_ICONS = iconLinks([16, 512, 32, 256, 192]);

  test('tries the three largest named icons, then the usual places, one at a time, until one decodes', async () => {
    const facilities = fakeFacilities({
      [SITE]: bytes(FIVE_ICONS),
      [`${ROOT}/i512.png`]: bytes('not a picture'),
      [`${ROOT}/favicon.ico`]: picture(16, 16),
      [`${ROOT}/i16.png`]: picture(16, 16),
    });
    const result = await facilities.finder.fromWeb(SITE);
    assert.deepEqual(facilities.downloads(), [
      SITE, `${ROOT}/i512.png`, `${ROOT}/i256.png`, `${ROOT}/i192.png`, `${ROOT}/apple-touch-icon.png`,
      `${ROOT}/favicon.ico`,
    ]);
    assert.equal(facilities.mostInFlight(), 1, 'downloads never overlap');
    const { drawn, where, canvas } = drawnInto(facilities, result);
    assert.equal(drawn.url, 'data:image/png;base64,' + Buffer.from('PICTURE 16x16').toString('base64'));
    assert.deepEqual(where, [0, 0, 128, 128]);
    assert.deepEqual([canvas.width, canvas.height], [128, 128]);
    assert.match(result, /^image\/png:/);
  });

  test('stops at the first picture and keeps its shape', async () => {
    const facilities = fakeFacilities({
      [SITE]: bytes('<link rel="apple-touch-icon" href="/wide.png"><link rel="icon" href="/other.png">'),
      [`${ROOT}/wide.png`]: picture(256, 128),
      [`${ROOT}/other.png`]: picture(16, 16),
    });
    const result = await facilities.finder.fromWeb(SITE);
    assert.deepEqual(facilities.downloads(), [SITE, `${ROOT}/wide.png`]);
    assert.deepEqual(drawnInto(facilities, result).where, [0, 32, 128, 64]);
  });

  test('a page that cannot be fetched still gives the site\'s favicon', async () => {
    const facilities = fakeFacilities({ [`${ROOT}/favicon.ico`]: picture(48, 48) });
    const result = await facilities.finder.fromWeb(SITE);
    assert.deepEqual(facilities.downloads(), [SITE, `${ROOT}/apple-touch-icon.png`, `${ROOT}/favicon.ico`]);
    assert.deepEqual(drawnInto(facilities, result).where, [0, 0, 128, 128]);
  });

  test('an SVG is labelled as one and an SVG without a size fills the square', async () => {
    const svg = '<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg"/>';
    const facilities = fakeFacilities({
      [SITE]: bytes('<link rel=icon href=/logo.svg>'),
      [`${ROOT}/logo.svg`]: bytes(svg),
    });
    const result = await facilities.finder.fromWeb(SITE);
    const { drawn, where } = drawnInto(facilities, result);
    assert.equal(drawn.url, 'data:image/svg+xml;base64,' + Buffer.from(svg).toString('base64'));
    assert.deepEqual(where, [0, 0, 128, 128]);
  });

  test('the picture\'s data URL holds every byte, whichever form the bridge hands them in', async () => {
    const tail = Array.from({ length: 70000 }, (_, index) => (index * 7) % 256);
    const content = Uint8Array.from([...picture(2, 1), ...tail]);
    const forms = {
      'Uint8Array': () => content.slice(),
      'ArrayBuffer': () => content.slice().buffer,
      'a view into a larger buffer': () => new DataView(Uint8Array.from([9, ...content, 9]).buffer, 1, content.length),
      'an array of numbers': () => Array.from(content),
    };
    for (const [form, reply] of Object.entries(forms)) {
      const facilities = fakeFacilities({ [`${ROOT}/apple-touch-icon.png`]: reply });
      const { drawn, where } = drawnInto(facilities, await facilities.finder.fromWeb(SITE));
      assert.deepEqual(new Uint8Array(Buffer.from(drawn.url.split(',')[1], 'base64')), content, form);
      assert.deepEqual(where, [0, 32, 128, 64], form);
    }
  });

  test('rejects with "no icon" after at most six downloads when nothing decodes', async () => {
    const facilities = fakeFacilities({
      [SITE]: bytes(FIVE_ICONS),
      [`${ROOT}/i512.png`]: bytes('<html>Not found</html>'),
      [`${ROOT}/i256.png`]: new Uint8Array(0),
    });
    await assert.rejects(facilities.finder.fromWeb(SITE), { message: 'no icon' });
    assert.equal(facilities.downloads().length, 6);
  });

  test('an address that is no URL fails before anything is downloaded', async () => {
    const facilities = fakeFacilities({});
    await assert.rejects(facilities.finder.fromWeb('http://'), TypeError);
    assert.deepEqual(facilities.calls, []);
  });
});

describe('file look-up', () => {
  test('puts the straight RGBA pixels into a canvas of their size, then squares it', async () => {
    // Four by two pixels, among them half-transparent blue and a transparent pixel that keeps its colour.
    const pixels = [255, 0, 0, 255, 0, 0, 255, 128, 1, 2, 3, 0, ...Array.from({ length: 20 }, (_, index) => index)];
    const facilities = fakeFacilities({ 'C:/Tools/app.exe': [4, 2, pixels] });
    const result = await facilities.finder.fromFile('C:/Tools/app.exe');
    assert.deepEqual(facilities.calls, [{ command: 'file_icon', args: { path: 'C:/Tools/app.exe' } }]);
    const { drawn, where } = drawnInto(facilities, result);
    assert.deepEqual([drawn.width, drawn.height], [4, 2]);
    const [put] = drawn.put;
    assert.deepEqual([put.x, put.y], [0, 0]);
    assert.deepEqual(Array.from(put.data.data), pixels);
    assert.deepEqual(where, [0, 32, 128, 64]);
  });

  test('a failing command rejects with its own message', async () => {
    const facilities = fakeFacilities({ '/nowhere': new Error('The system has no icon for that') });
    const message = 'The system has no icon for that';
    await assert.rejects(facilities.finder.fromFile('/nowhere'), (error) => error === message);
  });

  test('a reply that is no icon is refused', async () => {
    const replies = [
      [0, 1, []],
      [513, 1, new Array(513 * 4).fill(0)],
      [2, 2, [1, 2, 3]],
      [1.5, 2, new Array(12).fill(0)],
      [1, 1],
      null,
    ];
    for (const reply of replies) {
      const facilities = fakeFacilities({ '/odd': reply });
      await assert.rejects(facilities.finder.fromFile('/odd'), /malformed/, JSON.stringify(reply));
      assert.equal(facilities.canvases.length, 0);
    }
  });
});

test('find looks up files through file_icon and everything else through download', async () => {
  const facilities = fakeFacilities({
    '/usr/bin/tool': [1, 1, [0, 0, 0, 255]],
    'https://site.test/favicon.ico': picture(8, 8),
  });
  await facilities.finder.find({ from: 'file', at: '/usr/bin/tool' });
  await facilities.finder.find({ from: 'web', at: 'https://site.test/' });
  assert.deepEqual(facilities.calls.map((call) => call.command), ['file_icon', 'download', 'download', 'download']);
});

test('the page finder without a command bridge rejects instead of throwing', async () => {
  await assert.rejects(KvIcons.find({ from: 'file', at: '/x' }), /command bridge is missing/);
});
