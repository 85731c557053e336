#!/usr/bin/env python3
"""Draws the program's window icon, a drum seen from above with a stick resting on its head, as
16, 32 and 48 pixel RGBA PNGs next to this script, and the about box's picture at 42 pixels. Run
it again after changing the drawing; the build only embeds the PNGs it writes.

Standard library only: the shapes are sampled on a fine grid per pixel (anti-aliasing), and the
PNG is written by hand with zlib and struct, so the same drawing always gives the same bytes."""

import math
import pathlib
import struct
import zlib

SIZES = (16, 32, 42, 48)
SUBSAMPLES = 8  # per side of a pixel

# Colours as (red, green, blue), 0..255.
SHELL = (122, 38, 14)        # the rim's dark outer edge
RIM = (176, 62, 22)          # the hoop
HEAD = (245, 158, 40)        # the drum head, the warm accent
HEAD_LIGHT = (252, 204, 110)  # where the light falls on the head
HIT = (196, 82, 20)          # the mark where the stick strikes
STICK = (250, 232, 196)
STICK_EDGE = (110, 52, 20)

CENTRE = (0.5, 0.5)
OUTER_RADIUS = 0.48
RIM_RADIUS = 0.445           # the dark edge is the ring outside this
HEAD_RADIUS = 0.355          # the hoop is the ring outside this
HIT_CENTRE = (0.40, 0.60)
HIT_RADIUS = 0.085
# The stick lies from outside the drum's upper right down to its tip near the hit mark.
STICK_FROM = (1.02, -0.02)
STICK_TO = (0.47, 0.53)
STICK_HALF_WIDTH = 0.045
STICK_EDGE_WIDTH = 0.028


def distance(a, b):
    return math.hypot(a[0] - b[0], a[1] - b[1])


def distance_to_segment(p, a, b):
    ax, ay = b[0] - a[0], b[1] - a[1]
    t = ((p[0] - a[0]) * ax + (p[1] - a[1]) * ay) / (ax * ax + ay * ay)
    t = min(1.0, max(0.0, t))
    return distance(p, (a[0] + t * ax, a[1] + t * ay))


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def colour_at(p):
    """The drawing's colour at point p of the unit square, or None where it is transparent."""
    stick = distance_to_segment(p, STICK_FROM, STICK_TO)
    if stick <= STICK_HALF_WIDTH:
        return STICK
    if stick <= STICK_HALF_WIDTH + STICK_EDGE_WIDTH:
        return STICK_EDGE
    r = distance(p, CENTRE)
    if r > OUTER_RADIUS:
        return None
    if r > RIM_RADIUS:
        return SHELL
    if r > HEAD_RADIUS:
        return RIM
    if distance(p, HIT_CENTRE) <= HIT_RADIUS:
        return HIT
    # Light from the upper left, fading towards the lower right.
    light = max(0.0, 1.0 - distance(p, (0.36, 0.34)) / 0.34)
    return mix(HEAD, HEAD_LIGHT, light * light)


def render(size):
    """Rows of (red, green, blue, alpha) pixels: each pixel averages its subsamples, weighted by
    coverage, so edges fade into the transparent background instead of stepping."""
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            total = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(SUBSAMPLES):
                for sx in range(SUBSAMPLES):
                    p = ((x + (sx + 0.5) / SUBSAMPLES) / size, (y + (sy + 0.5) / SUBSAMPLES) / size)
                    colour = colour_at(p)
                    if colour is None:
                        continue
                    covered += 1
                    for i in range(3):
                        total[i] += colour[i]
            if covered == 0:
                row.append((0, 0, 0, 0))
                continue
            alpha = round(255 * covered / (SUBSAMPLES * SUBSAMPLES))
            row.append(tuple(round(c / covered) for c in total) + (alpha,))
        rows.append(row)
    return rows


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def encode_png(rows):
    """An 8-bit RGBA PNG (colour type 6) of the rows, each row with filter type 0."""
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    folder = pathlib.Path(__file__).resolve().parent
    for size in SIZES:
        (folder / f"icon-{size}.png").write_bytes(encode_png(render(size)))


if __name__ == "__main__":
    main()
