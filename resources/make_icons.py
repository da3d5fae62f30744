#!/usr/bin/env python3
"""Draw Vantrel's icons and write them as classic 8-bit Windows ICO files.

Run from the repository root:  python3 resources/make_icons.py

Each picture is drawn from simple geometry, supersampled for smooth edges,
quantised to a 256-colour palette and stored as a single BMP-style image
with a 1-bit AND mask, the form every icon reader understands. The output is
byte-for-byte reproducible, so the .ico files can be regenerated at will.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

SUPERSAMPLE = 8          # sub-samples per pixel along each axis
ALPHA_CUTOFF = 0.35      # coverage above which an edge pixel is drawn
EDGE_BACKDROP = (246, 246, 246)  # partly covered edge pixels are blended
                                 # towards this, so they suit light panels
# Masked-out pixels are XORed onto the screen by Windows, so they must be
# black to stay truly invisible.
TRANSPARENT_FILL = (0, 0, 0)

# Vertical gradient whose midpoint is the program's accent blue, #0072E3.
TILE_TOP = (0x14, 0x88, 0xF6)
TILE_BOTTOM = (0x00, 0x5C, 0xD0)
RIM = (0x00, 0x4F, 0xA8)         # thin darker rim keeps the tile crisp
SHADOW = (0x00, 0x3E, 0x8A)      # soft drop shadow under the arrows
WHITE = (0xFF, 0xFF, 0xFF)


# --- geometry --------------------------------------------------------------

def rounded_box_sdf(x, y, x0, y0, x1, y1, r):
    """Signed distance to a rounded rectangle (negative inside)."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def polygon_sdf(x, y, pts):
    """Signed distance to a simple polygon (negative inside)."""
    best = float("inf")
    inside = False
    n = len(pts)
    for i in range(n):
        ax, ay = pts[i]
        bx, by = pts[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey)))
        best = min(best, math.hypot(x - ax - ex * t, y - ay - ey * t))
        if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
            inside = not inside
    return -best if inside else best


def arrow(cy, x_tail, x_tip, shaft, head_len, head_half, pointing_right):
    """Outline of a horizontal block arrow as a 7-point polygon."""
    if not pointing_right:
        x_tail, x_tip = 1 - x_tail, 1 - x_tip
    d = 1 if pointing_right else -1
    x_base = x_tip - d * head_len
    return [(x_tail, cy - shaft), (x_base, cy - shaft), (x_base, cy - head_half),
            (x_tip, cy), (x_base, cy + head_half), (x_base, cy + shaft),
            (x_tail, cy + shaft)]


class Design:
    """A blue tile with two opposed white arrows: conversion both ways.

    Measurements are given in pixels of the target size so that straight
    edges can land on pixel boundaries and stay crisp after reduction.
    """

    def __init__(self, size, margin, corner, tail, tip, shaft_top, shaft_h,
                 head_len, head_half, shadow_dy, rim):
        self.size = size
        u = 1.0 / size
        self.box = (margin * u, 1 - margin * u)
        self.corner, self.shadow_dy, self.rim = corner * u, shadow_dy * u, rim * u
        half, cy = shaft_h / 2 * u, (shaft_top + shaft_h / 2) * u
        span = (tail * u, tip * u, half, head_len * u, head_half * u)
        # The lower arrow mirrors the upper one through the tile centre.
        self.arrows = [arrow(cy, *span, True), arrow(1 - cy, *span, False)]

    def in_arrows(self, x, y):
        return any(polygon_sdf(x, y, a) < 0 for a in self.arrows)

    def sample(self, x, y):
        """Colour at a point, or None outside the icon."""
        lo, hi = self.box
        d = rounded_box_sdf(x, y, lo, lo, hi, hi, self.corner)
        if d > 0:
            return None
        if self.in_arrows(x, y):
            return WHITE
        c = mix(TILE_TOP, TILE_BOTTOM, (y - lo) / (hi - lo))
        if self.in_arrows(x, y - self.shadow_dy):
            c = mix(c, SHADOW, 0.45)
        if d > -self.rim:
            c = mix(c, RIM, 0.8)
        return c


def mix(a, b, t):
    return tuple(p + (q - p) * t for p, q in zip(a, b))


def render(design):
    """Supersample the design; returns rows of (r, g, b) or None."""
    size = design.size
    n = SUPERSAMPLE
    total = n * n
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc, hits = [0.0, 0.0, 0.0], 0
            for sy in range(n):
                for sx in range(n):
                    c = design.sample((px + (sx + 0.5) / n) / size,
                                      (py + (sy + 0.5) / n) / size)
                    if c is not None:
                        hits += 1
                        for k in range(3):
                            acc[k] += c[k]
            if hits / total < ALPHA_CUTOFF:
                row.append(None)
                continue
            # Fold uncovered sub-samples into a light backdrop colour.
            rest = total - hits
            row.append(tuple(round((acc[k] + rest * EDGE_BACKDROP[k]) / total)
                             for k in range(3)))
        rows.append(row)
    return rows


# --- palette ---------------------------------------------------------------

def median_cut(colours, limit):
    """Reduce a {colour: count} histogram to at most `limit` colours."""
    if len(colours) <= limit:
        return sorted(colours)

    def spread(box, k):
        return max(c[k] for c, _ in box) - min(c[k] for c, _ in box)

    boxes = [sorted(colours.items())]
    while len(boxes) < limit:
        # Split the box with the widest channel range at its median pixel.
        splittable = [b for b in boxes if len(b) > 1]
        if not splittable:
            break
        box = max(splittable, key=lambda b: max(spread(b, k) for k in range(3)))
        boxes.remove(box)
        ch = max(range(3), key=lambda k: spread(box, k))
        box.sort(key=lambda item: (item[0][ch], item[0]))
        half, run, cut = sum(n for _, n in box) / 2, 0, 1
        for i, (_, n) in enumerate(box[:-1]):
            run, cut = run + n, i + 1
            if run >= half:
                break
        boxes += [box[:cut], box[cut:]]
    palette = set()
    for box in boxes:
        w = sum(n for _, n in box)
        palette.add(tuple(round(sum(c[k] * n for c, n in box) / w)
                          for k in range(3)))
    return sorted(palette)


def nearest(palette, c):
    return min(range(len(palette)),
               key=lambda i: sum((palette[i][k] - c[k]) ** 2 for k in range(3)))


# --- ICO writer ------------------------------------------------------------

def write_ico(path, rows):
    size = len(rows)
    hist = {}
    for row in rows:
        for c in row:
            if c is not None:
                hist[c] = hist.get(c, 0) + 1
    # Index 0 is reserved for the masked-out pixels.
    used = [TRANSPARENT_FILL] + [c for c in median_cut(hist, 255)
                                 if c != TRANSPARENT_FILL]
    lookup = {c: nearest(used, c) for c in hist}
    palette = used + [(0, 0, 0)] * (256 - len(used))

    xor_stride = (size + 3) & ~3
    and_stride = ((size + 7) // 8 + 3) & ~3
    xor_bits, and_bits = bytearray(), bytearray()
    for row in reversed(rows):  # BMP rows run bottom-up
        xor_bits += bytes(0 if c is None else lookup[c] for c in row)
        xor_bits += bytes(xor_stride - size)
        mask = bytearray(and_stride)
        for x, c in enumerate(row):
            if c is None:
                mask[x // 8] |= 0x80 >> (x % 8)
        and_bits += mask

    pal_bytes = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0,
                         len(xor_bits) + len(and_bits), 0, 0, 256, 0)
    image = header + pal_bytes + xor_bits + and_bits
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 8,
                        len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(icondir + entry + image)


def write_png(path, rows):
    """The same picture as a PNG with alpha, for Linux desktops' icon themes."""
    size = len(rows)
    raw = b"".join(b"\0" + b"".join(bytes((0, 0, 0, 0)) if c is None else bytes((*c, 255)) for c in row)
                   for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def main():
    icons = [
        ("vantrel.ico", Design(48, margin=2, corner=9.5, tail=10, tip=38,
                               shaft_top=13, shaft_h=6, head_len=10,
                               head_half=8, shadow_dy=1.5, rim=1.0)),
        # On the smaller grid the strokes are relatively heavier so the
        # arrows keep their weight.
        ("about.ico", Design(32, margin=1, corner=7, tail=7, tip=25,
                             shaft_top=9, shaft_h=4, head_len=7,
                             head_half=5.5, shadow_dy=1.0, rim=0.9)),
    ]
    for name, design in icons:
        rows = render(design)
        write_ico(os.path.join(HERE, name), rows)
        if name == "vantrel.ico":
            write_png(os.path.join(HERE, "vantrel-48.png"), rows)


if __name__ == "__main__":
    main()
