// icons.js: the automatic-icon finder of the editor. It turns what the core reads for a button's target
// (a file's icon as pixels, or a web site's bytes) into one small square picture, a 128 x 128 PNG data URL,
// so that the phone gets every picture quickly.
// A plain script: the page loads it after core.js with <script src> and gets the global KvIcons; node loads
// it with require() and gets the same object as the module export.
'use strict';

const KvIcons = (() => {
  // Everything but the returned object stays inside this function, so that app.js, which shares the page's
  // global scope, cannot collide with the names used here.

  const SIDE = 128;
  // The two places where a site keeps its icon when its page names none.
  const USUAL_PLACES = Object.freeze(['/apple-touch-icon.png', '/favicon.ico']);
  // Only the largest few icons that a page names are tried, so one look-up stays at six downloads at most.
  const NAMED_TRIED = 3;
  // Enough of a file to tell an SVG document from a raster picture.
  const SNIFF_BYTES = 1000;
  // A file icon's side as the core gives it.
  const MAX_ICON_SIDE = 512;

  // Where a picture of this size lies in the square: the longer side fills it exactly, the shape stays,
  // and the shorter side is centred between transparent margins. A missing or zero side counts as 128.
  function placement(width, height) {
    const across = isSide(width) ? width : SIDE;
    const down = isSide(height) ? height : SIDE;
    const longer = Math.max(across, down);
    // Multiplying before dividing keeps the longer side at exactly 128, free of rounding.
    const drawnWidth = (across * SIDE) / longer;
    const drawnHeight = (down * SIDE) / longer;
    return { x: (SIDE - drawnWidth) / 2, y: (SIDE - drawnHeight) / 2, width: drawnWidth, height: drawnHeight };
  }

  function isSide(value) {
    return typeof value === 'number' && Number.isFinite(value) && value > 0;
  }

  // One attribute of a tag: its value after the first white space that is followed by the name, "=" and
  // a double-quoted, single-quoted or bare value; the empty text when there is none. Only "&amp;" is
  // decoded, since that is the one character reference that icon addresses carry in practice.
  function attribute(tag, name) {
    const pattern = new RegExp('\\s' + name + '\\s*=\\s*(?:"([^"]*)"|\'([^\']*)\'|([^\\s"\'>]+))', 'i');
    const match = pattern.exec(tag);
    if (!match) return '';
    const value = match[1] ?? match[2] ?? match[3];
    return value.replaceAll('&amp;', '&');
  }

  // The absolute addresses of the icons that a page names, the largest first; icons of one size keep
  // their order on the page. Addresses resolve against the address typed, never against one that the page
  // names itself, and only http and https addresses are kept.
  function named(html, page) {
    const icons = [];
    for (const tag of linkTags(String(html))) {
      const icon = namedIcon(tag, page);
      if (icon) icons.push(icon);
    }
    // The sort is stable, which keeps the page's order among equal sizes.
    icons.sort((first, second) => second.size - first.size);
    return icons.map((icon) => icon.address);
  }

  // Every link tag, from "<link" (not followed by a further word character) up to the first ">", in
  // document order. Nothing of a page ever runs or loads: its text is only searched. The same as matching
  // /<link\b[^>]*>/gi, but linear: that pattern rescans to the end of the text for every "<link" that no
  // ">" follows, and a hostile page of such openings would hold the editor's one script thread for minutes.
  function* linkTags(html) {
    const opening = /<link\b/gi;
    for (let start = opening.exec(html); start; start = opening.exec(html)) {
      const end = html.indexOf('>', start.index);
      if (end < 0) return;
      yield html.slice(start.index, end + 1);
      opening.lastIndex = end + 1;
    }
  }

  function namedIcon(tag, page) {
    const words = attribute(tag, 'rel').toLowerCase().split(/\s+/);
    const apple = words.some((word) => word.startsWith('apple-touch-icon'));
    if (!apple && !words.includes('icon')) return null;
    const href = attribute(tag, 'href');
    if (href === '') return null;
    const address = webUrl(href, page);
    if (!address) return null;
    return { address: address.href, size: iconSize(attribute(tag, 'sizes'), address, apple) };
  }

  // The address resolved against the page, or null when it does not resolve to an http or https address.
  function webUrl(href, page) {
    try {
      const address = new URL(href, page);
      return address.protocol === 'http:' || address.protocol === 'https:' ? address : null;
    } catch {
      return null;
    }
  }

  // The size that ranks an icon: the largest number its sizes list holds; without one, what such an icon
  // usually is: an SVG draws at any size, a touch icon is 180 pixels, a plain icon 32.
  function iconSize(sizes, address, apple) {
    // A fold, not Math.max(...list): a page may list more numbers than a call takes arguments.
    const listed = (sizes.match(/\d+/g) ?? []).reduce((largest, digits) => Math.max(largest, Number(digits)), 0);
    if (listed !== 0) return listed;
    if (address.pathname.endsWith('.svg')) return SIDE;
    return apple ? 180 : 32;
  }

  // The addresses to try for a site, in order and without repeats: the three largest icons that its page
  // names, then the usual places at the root of the site. Throws when the address is no URL.
  function candidates(html, address) {
    const usual = USUAL_PLACES.map((place) => new URL(place, address).href);
    const list = [];
    for (const candidate of [...named(html, address).slice(0, NAMED_TRIED), ...usual]) {
      if (!list.includes(candidate)) list.push(candidate);
    }
    return list;
  }

  // The type that a picture's data URL gets. Raster pictures of every format are labelled PNG and left to
  // the web view, which tells them apart by their content; an SVG only decodes when labelled as one.
  function pictureType(bytes) {
    const head = new TextDecoder('utf-8').decode(bytes.subarray(0, SNIFF_BYTES));
    return /^\s*</.test(head) && head.includes('<svg') ? 'image/svg+xml' : 'image/png';
  }

  function dataUrl(type, bytes) {
    // Chunks keep the argument list of fromCharCode short; a picture may be up to 2 MiB.
    const CHUNK = 0x8000;
    let binary = '';
    for (let start = 0; start < bytes.length; start += CHUNK) {
      binary += String.fromCharCode.apply(null, bytes.subarray(start, start + CHUNK));
    }
    return 'data:' + type + ';base64,' + btoa(binary);
  }

  // A command reply of raw bytes, whichever form the bridge hands it in.
  function bytesOf(reply) {
    if (reply instanceof Uint8Array) return reply;
    if (reply instanceof ArrayBuffer) return new Uint8Array(reply);
    if (ArrayBuffer.isView(reply)) return new Uint8Array(reply.buffer, reply.byteOffset, reply.byteLength);
    if (Array.isArray(reply)) return Uint8Array.from(reply);
    throw new Error('The download gave no bytes');
  }

  // The file_icon reply [width, height, pixels], checked before a canvas is made of it.
  function iconImage(reply) {
    const [width, height, pixels] = Array.isArray(reply) ? reply : [];
    const side = (value) => Number.isInteger(value) && value >= 1 && value <= MAX_ICON_SIDE;
    if (!side(width) || !side(height) || !Array.isArray(pixels) || pixels.length !== width * height * 4) {
      throw new Error('The icon came back malformed');
    }
    return { width, height, pixels };
  }

  // The finder around its outside facilities, so that tests can give their own:
  //   invoke(command, args): the command bridge's call, a promise of the reply;
  //   canvas(width, height): a new, fully transparent canvas of that size;
  //   image(url): a promise of the picture at a data URL once it is decoded; rejected when it cannot be.
  function finder({ invoke, canvas, image }) {
    // The picture drawn into the square and given as a PNG data URL, at once.
    function square(picture, width, height) {
      const target = canvas(SIDE, SIDE);
      const spot = placement(width, height);
      target.getContext('2d').drawImage(picture, spot.x, spot.y, spot.width, spot.height);
      return target.toDataURL('image/png');
    }

    async function download(url) {
      return bytesOf(await invoke('download', { url }));
    }

    async function picture(bytes) {
      const decoded = await image(dataUrl(pictureType(bytes), bytes));
      return square(decoded, decoded.naturalWidth, decoded.naturalHeight);
    }

    // A file's icon: the core's straight RGBA pixels, put into a canvas as they are, then squared. A
    // failure of the command rejects with its own message.
    async function fromFile(path) {
      const icon = iconImage(await invoke('file_icon', { path }));
      const source = canvas(icon.width, icon.height);
      const context = source.getContext('2d');
      const data = context.createImageData(icon.width, icon.height);
      data.data.set(icon.pixels);
      context.putImageData(data, 0, 0);
      return square(source, icon.width, icon.height);
    }

    // A web site's icon: the first candidate that downloads and decodes. The page is only read as text,
    // and a page that cannot be fetched still leaves the usual places to try. The downloads run one after
    // another, never in parallel, so one look-up never floods a site.
    async function fromWeb(address) {
      // An address that is no URL fails at once, before anything is downloaded.
      new URL(address);
      const html = await pageText(address);
      for (const candidate of candidates(html, address)) {
        try {
          return await picture(await download(candidate));
        } catch {
          // This place has no usable picture; the next one may.
        }
      }
      throw new Error('no icon');
    }

    async function pageText(address) {
      try {
        return new TextDecoder('utf-8').decode(await download(address));
      } catch {
        return '';
      }
    }

    async function find(source) {
      return source.from === 'file' ? fromFile(source.at) : fromWeb(source.at);
    }

    return { square, find, fromFile, fromWeb, download, picture };
  }

  // The page's facilities. The bridge is taken once, when the script loads; a page without it (as under
  // node) gets a call that always fails, and the canvas functions fail when there is no document.
  function pageFacilities() {
    const bridge = globalThis.KvBridge;
    const invoke = bridge && typeof bridge.invoke === 'function'
      ? (command, args) => bridge.invoke(command, args)
      : () => Promise.reject(new Error('The command bridge is missing'));
    return { invoke, canvas: pageCanvas, image: pageImage };
  }

  function pageCanvas(width, height) {
    const element = document.createElement('canvas');
    element.width = width;
    element.height = height;
    return element;
  }

  async function pageImage(url) {
    const element = new Image();
    element.src = url;
    await element.decode();
    return element;
  }

  const page = finder(pageFacilities());

  return Object.freeze({
    SIDE,
    square: page.square, named, find: page.find,
    fromFile: page.fromFile, fromWeb: page.fromWeb,
    attribute, placement, pictureType, candidates, finder,
  });
})();

// The one module-export fallback: `module` exists under node but not in the page.
if (typeof module !== 'undefined' && module.exports) module.exports = KvIcons;
