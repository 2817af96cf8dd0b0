#!/usr/bin/env python3
"""Draws the plug-in's images: skin/check.png (the check mark of the mode in
force), skin/plugin.png (the plug-in list icon) and skin/corvexin.png (the
menu icon). Python's standard library only; run from anywhere:

    python3 skin/draw_images.py

Shapes are signed distance functions, sampled 4 x 4 per pixel for smooth
edges, written as 8-bit RGBA PNG files."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4


def png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, 0..255."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter: none
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
                  chunk(b"IEND", b""))


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, half_width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - half_width


def segment(ax, ay, bx, by, half_width):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - vx * t, py - vy * t) - half_width
    return d


def rounded_box(x0, y0, x1, y1, radius):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def render(width, height, layers):
    """layers: (shape, colour) from the bottom up; colour is (r, g, b) or a
    function of (x, y) giving one."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    r = g = b = a = 0.0
                    for shape, colour in layers:
                        if shape(x, y) <= 0:
                            c = colour(x, y) if callable(colour) else colour
                            r, g, b, a = c[0] / 255, c[1] / 255, c[2] / 255, 1.0
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(acc[i] / acc[3] * 255) for i in range(3)) + (round(alpha * 255),))
        rows.append(row)
    return rows


def vertical(top, bottom, y0, y1):
    def colour(x, y):
        t = max(0.0, min(1.0, (y - y0) / (y1 - y0)))
        return tuple(top[i] + (bottom[i] - top[i]) * t for i in range(3))
    return colour


WHITE = (255, 255, 255)
GREEN = (47, 168, 79)
NAVY_TOP, NAVY_BOTTOM = (28, 64, 112), (12, 30, 58)
AMBER = (255, 176, 32)


def check_mark(cx, cy, size, half_width):
    """A check mark centred near (cx, cy), `size` wide."""
    s = size / 2
    return union(segment(cx - s * 0.55, cy + s * 0.02, cx - s * 0.12, cy + s * 0.45, half_width),
                 segment(cx - s * 0.12, cy + s * 0.45, cx + s * 0.62, cy - s * 0.42, half_width))


def main():
    # The check mark of the mode in force, 48 x 48.
    png(os.path.join(HERE, "check.png"), 48, 48,
        render(48, 48, [(circle(24, 24, 22.5), GREEN), (check_mark(24, 25, 30, 3.2), WHITE)]))

    # The plug-in list icon, 100 x 40: a "C" ring holding a check, and two
    # library shelves.
    plugin = [(rounded_box(0.5, 0.5, 99.5, 39.5, 7), vertical(NAVY_TOP, NAVY_BOTTOM, 0, 40)),
              (ring(24, 20, 12, 3.2), AMBER),
              (rounded_box(31, 15, 40, 25, 0.1), vertical(NAVY_TOP, NAVY_BOTTOM, 0, 40)),
              (check_mark(24, 21, 13, 1.8), WHITE),
              (rounded_box(48, 12, 90, 17, 2.5), WHITE),
              (rounded_box(48, 23, 80, 28, 2.5), (170, 196, 230))]
    png(os.path.join(HERE, "plugin.png"), 100, 40, render(100, 40, plugin))

    # The menu icon, 128 x 128.
    menu = [(rounded_box(4, 4, 124, 124, 22), vertical(NAVY_TOP, NAVY_BOTTOM, 4, 124)),
            (ring(64, 64, 38, 9), AMBER),
            (rounded_box(90, 44, 112, 84, 0.1), vertical(NAVY_TOP, NAVY_BOTTOM, 4, 124)),
            (check_mark(64, 66, 46, 6), WHITE)]
    png(os.path.join(HERE, "corvexin.png"), 128, 128, render(128, 128, menu))


if __name__ == "__main__":
    main()
