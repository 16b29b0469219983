#!/usr/bin/env python3
"""Writes the small pictures that the example definitions use.

Run from anywhere; the files land beside this script. Only the standard
library is needed (the PNGs are written by hand: 8-bit RGBA, no filter).
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(name, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a), each 0..255."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return (struct.pack(">I", len(data)) + body +
                struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
           chunk(b"IEND", b""))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(png)


def solid(rgb):
    return lambda x, y: (*rgb, 255)


def supersampled(inside, background, foreground, n=4):
    """A pixel function that blends two colours by the share of n*n
    sub-samples for which inside(sx, sy) holds."""

    def pixel(x, y):
        hits = sum(
            1 for i in range(n) for j in range(n)
            if inside(x + (i + 0.5) / n, y + (j + 0.5) / n))
        t = hits / (n * n)
        return tuple(round(b + (f - b) * t)
                     for b, f in zip(background, foreground)) + (255,)

    return pixel


# The available area: a flat colour, stretched.
write_png("area.png", 4, 4, solid((222, 234, 248)))

# A 2:1 picture with two circles and a frame: distortion shows at once.
W, H = 240, 120
PANEL, FRAME, DISC = (205, 232, 226), (24, 106, 104), (226, 110, 36)


def circles(x, y):
    if x < 4 or y < 4 or x >= W - 4 or y >= H - 4:
        return (*FRAME, 255)
    def inside(px, py):
        return ((px - 60) ** 2 + (py - 60) ** 2 <= 44 ** 2 or
                (px - 180) ** 2 + (py - 60) ** 2 <= 44 ** 2)
    return supersampled(inside, PANEL, DISC)(x, y)


write_png("circles.png", W, H, circles)

# A square marker: a blue tile with a white dot in its centre.
S = 32
BLUE, WHITE = (37, 87, 190), (255, 255, 255)


def pin(x, y):
    def inside(px, py):
        return (px - S / 2) ** 2 + (py - S / 2) ** 2 <= 5 ** 2
    return supersampled(inside, BLUE, WHITE)(x, y)


write_png("pin.png", S, S, pin)

# The same square as an outline only, where a marker would stand without
# its base offset.
GREY = (120, 120, 120)


def ghost(x, y):
    if x < 2 or y < 2 or x >= S - 2 or y >= S - 2:
        return (*GREY, 255)
    return (255, 255, 255, 0)


write_png("ghost.png", S, S, ghost)

# One flat bar per unit, for the units picture.
write_png("bar-percent.png", 4, 4, solid((52, 120, 200)))
write_png("bar-abspixel.png", 4, 4, solid((226, 110, 36)))
write_png("bar-dpipixel.png", 4, 4, solid((40, 150, 90)))

# A red frame with a transparent inside: the box that deltaxy asks for,
# drawn over the picture that was fitted to it.
RED = (200, 30, 30)


def outline(x, y):
    if x < 2 or y < 2 or x >= 98 or y >= 98:
        return (*RED, 255)
    return (255, 255, 255, 0)


write_png("outline.png", 100, 100, outline)
