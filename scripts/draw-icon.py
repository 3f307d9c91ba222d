#!/usr/bin/env python3
"""Draws Kelvor's picture as a square RGBA PNG of any size, with the standard library only.

The picture: a dark rounded square holding a grid of 3 x 2 light rounded keys, the top-left key
orange, everything outside the square transparent. Every copy of the picture comes from here:

    scripts/draw-icon.py --packaging              # native/icons/{16,24,32,48,64,128,256,512}.png
    scripts/draw-icon.py 192 web/editor/logo.png             # the editor's logo
    scripts/draw-icon.py 256 web/phone/icon.png --margin 8   # the phone page's icon

SIZE is the side in pixels; --margin is the transparent border around the square, in pixels
(by default 1/32 of the side, in whole pixels below 128 and none below 24, where every pixel counts).
Pictures below 128 pixels put every edge of a key on a pixel boundary so that the keys stay crisp.
"""

import argparse
import math
import os
import struct
import sys
import zlib

DARK = (0x17, 0x17, 0x17)
LIGHT = (0xF5, 0xF1, 0xEA)
ORANGE = (0xF2, 0x6A, 0x2E)

PACKAGING_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
PACKAGING_FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "native", "icons")

# Proportions of the design, as fractions of the dark square's side.
CORNER = 0.225  # radius of the square's corners
PADDING = 0.14  # from the square's left and right edges to the keys
GAP = 0.065  # between two keys
KEY_CORNER = 0.28  # radius of a key's corners, as a fraction of the key's width
KEY_ASPECT = 0.9  # key height / key width: slightly wide keys read as keys, not tiles
SNAP_BELOW = 128  # pictures smaller than this are laid out on whole pixels


class RoundedRect:
    """An axis-aligned rectangle with circular corners, in pixel coordinates."""

    def __init__(self, left, top, right, bottom, radius):
        self.cx = (left + right) / 2
        self.cy = (top + bottom) / 2
        self.half_w = (right - left) / 2
        self.half_h = (bottom - top) / 2
        self.radius = min(radius, self.half_w, self.half_h)

    def coverage(self, x, y):
        """How much of the pixel centred on (x, y) the shape covers, 0 to 1.

        The signed distance to the outline, clamped over one pixel, gives a smooth edge that is
        exact for straight edges lying on pixel boundaries, so small sizes stay crisp."""
        qx = abs(x - self.cx) - self.half_w + self.radius
        qy = abs(y - self.cy) - self.half_h + self.radius
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        distance = outside + min(max(qx, qy), 0.0) - self.radius
        return min(max(0.5 - distance, 0.0), 1.0)


def layout(size, margin):
    """The dark square and the six keys (top-left first) for a picture `size` pixels wide."""
    side = size - 2 * margin
    square = RoundedRect(margin, margin, size - margin, size - margin, side * CORNER)
    gap, key_w, key_h = key_sizes(size, side)
    left = (side - 3 * key_w - 2 * gap) / 2
    top = (side - 2 * key_h - gap) / 2
    if size < SNAP_BELOW:
        top = math.floor(top)  # half a pixel high rather than blurred; the eye centres high anyway

    keys = []
    for row in range(2):
        for column in range(3):
            x = margin + left + column * (key_w + gap)
            y = margin + top + row * (key_h + gap)
            keys.append(RoundedRect(x, y, x + key_w, y + key_h, key_w * KEY_CORNER))
    return square, keys


def key_sizes(size, side):
    """The gap between keys and a key's width and height, in pixels."""
    gap = side * GAP
    key_w = (side * (1 - 2 * PADDING) - 2 * gap) / 3
    if size >= SNAP_BELOW:
        return gap, key_w, key_w * KEY_ASPECT
    # Small pictures put every key edge on a pixel boundary, or the keys blur into each other.
    # A key width of the side's parity centres the row exactly.
    gap = max(1, round(gap))
    key_w = max(1, nearest_of_parity(key_w, side))
    # Rounding up may squeeze the row against the square's rounded sides; keep a tenth clear.
    while key_w > 2 and (side - 3 * key_w - 2 * gap) / 2 < side * 0.1:
        key_w -= 2
    return gap, key_w, max(1, round(key_w * KEY_ASPECT))


def nearest_of_parity(value, like):
    """The integer nearest to `value` that is even when `like` is even and odd when it is odd."""
    lower = math.floor(value)
    if (lower - like) % 2:
        lower -= 1
    return lower if value - lower <= 1 else lower + 2


def draw(size, margin=None):
    """The picture as rows of straight (not premultiplied) RGBA bytes, top row first."""
    if margin is None:
        margin = size / 32 if size >= SNAP_BELOW else round(size / 32) if size >= 24 else 0
    square, keys = layout(size, margin)
    rows = []
    for py in range(size):
        row = bytearray()
        y = py + 0.5
        for px in range(size):
            x = px + 0.5
            alpha = square.coverage(x, y)
            color = DARK
            for index, key in enumerate(keys):
                cover = key.coverage(x, y)
                if cover > 0:
                    color = blend(DARK, ORANGE if index == 0 else LIGHT, cover)
                    break
            row += bytes(color) + bytes((round(alpha * 255),))
        rows.append(bytes(row))
    return rows


def blend(under, over, amount):
    return tuple(round(u + (o - u) * amount) for u, o in zip(under, over))


def png_bytes(rows):
    """A PNG file (8-bit RGBA, not interlaced) holding the given rows."""
    size = len(rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    raw = bytearray()
    previous = bytes(len(rows[0]))
    for row in rows:
        raw += filtered(row, previous)
        previous = row
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def filtered(row, previous):
    """The row with the PNG filter that leaves the smallest sum of magnitudes, a common heuristic."""
    left = bytes(4) + row[:-4]
    upper_left = bytes(4) + previous[:-4]
    candidates = [
        (0, row),
        (1, bytes((r - a) & 0xFF for r, a in zip(row, left))),
        (2, bytes((r - b) & 0xFF for r, b in zip(row, previous))),
        (4, bytes((r - paeth(a, b, c)) & 0xFF for r, a, b, c in zip(row, left, previous, upper_left))),
    ]
    kind, data = min(candidates, key=lambda c: sum(v if v < 128 else 256 - v for v in c[1]))
    return bytes((kind,)) + data


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png(path, size, margin=None):
    with open(path, "wb") as file:
        file.write(png_bytes(draw(size, margin)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("size", nargs="?", type=int, help="side of the picture in pixels")
    parser.add_argument("output", nargs="?", help="the PNG file to write")
    parser.add_argument("--margin", type=float, help="transparent border in pixels")
    parser.add_argument("--packaging", action="store_true", help="write every packaging icon")
    arguments = parser.parse_args()

    if arguments.packaging:
        for size in PACKAGING_SIZES:
            write_png(os.path.join(PACKAGING_FOLDER, f"{size}.png"), size)
        return 0
    if arguments.size is None or arguments.output is None:
        parser.error("give SIZE and OUTPUT, or --packaging")
    if not 1 <= arguments.size <= 4096:
        parser.error("SIZE must be 1 to 4096")
    write_png(arguments.output, arguments.size, arguments.margin)
    return 0


if __name__ == "__main__":
    sys.exit(main())
