#!/usr/bin/env python3
"""Draw Vantrel's icons: classic Windows ICO files, PNGs and an SVG for Linux.

Run from the repository root:  python3 resources/make_icons.py

Each picture is drawn from simple geometry and supersampled for smooth edges.
The window's two icons are quantised to a 256-colour palette and stored as a
single BMP-style image with a 1-bit AND mask, the form every icon reader
understands. The Windows program file gets one icon file with every size the
shell asks for; Linux desktops get PNGs with an alpha channel at the hicolor
theme's sizes and the same geometry as an SVG. The output is byte-for-byte
reproducible, so every file can be regenerated at will; --check compares the
committed files with a fresh drawing instead of writing them.
"""

import math
import os
import struct
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The reverse-DNS name under which desktops know the program; the desktop
# entry, the AppStream metadata and the build use the same one.
APP_ID = "example.mellowby.Vantrel"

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
        self.measures = dict(margin=margin, corner=corner, tail=tail, tip=tip,
                             shaft_top=shaft_top, shaft_h=shaft_h,
                             head_len=head_len, head_half=head_half,
                             shadow_dy=shadow_dy, rim=rim)
        u = 1.0 / size
        self.box = (margin * u, 1 - margin * u)
        self.corner, self.shadow_dy, self.rim = corner * u, shadow_dy * u, rim * u
        half, cy = shaft_h / 2 * u, (shaft_top + shaft_h / 2) * u
        span = (tail * u, tip * u, half, head_len * u, head_half * u)
        # The lower arrow mirrors the upper one through the tile centre.
        self.arrows = [arrow(cy, *span, True), arrow(1 - cy, *span, False)]

    def scaled(self, size):
        """The same drawing on a larger grid, where no stroke needs hinting."""
        f = size / self.size
        return Design(size, **{k: v * f for k, v in self.measures.items()})

    def in_arrows(self, x, y):
        return any(polygon_sdf(x, y, a) < 0 for a in self.arrows)

    def uniform(self, x, y, radius):
        """Whether no edge of the drawing passes within radius of a point.

        All distances are true Euclidean ones, so a pixel whose centre passes
        this test with half its diagonal lies wholly in one region, and as the
        colours there are affine in y, its mean is the colour at its centre.
        """
        lo, hi = self.box
        d = rounded_box_sdf(x, y, lo, lo, hi, hi, self.corner)
        if abs(d) <= radius or abs(d + self.rim) <= radius:
            return False
        return all(abs(polygon_sdf(x, y - dy, a)) > radius
                   for a in self.arrows for dy in (0.0, self.shadow_dy))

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


def render(design, every_sample=False):
    """Supersample the design: rows of (covered sub-samples, summed colour).

    Pixels that no edge crosses take their centre's colour unless every_sample
    is set; sums of all sub-samples can differ from that in the last bit,
    which the window's 256-colour images, drawn that way first, must not.
    """
    size = design.size
    n = SUPERSAMPLE
    total = n * n
    half_diagonal = math.sqrt(0.5) / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            cx, cy = (px + 0.5) / size, (py + 0.5) / size
            if not every_sample and design.uniform(cx, cy, half_diagonal):
                c = design.sample(cx, cy)
                row.append((0, None) if c is None else (total, tuple(total * v for v in c)))
                continue
            acc, hits = [0.0, 0.0, 0.0], 0
            for sy in range(n):
                for sx in range(n):
                    c = design.sample((px + (sx + 0.5) / n) / size,
                                      (py + (sy + 0.5) / n) / size)
                    if c is not None:
                        hits += 1
                        for k in range(3):
                            acc[k] += c[k]
            row.append((hits, tuple(acc)))
        rows.append(row)
    return rows


def masked(rows):
    """Opaque pixels or None, for images with a 1-bit mask."""
    total = SUPERSAMPLE * SUPERSAMPLE
    out = []
    for row in rows:
        line = []
        for hits, acc in row:
            if hits / total < ALPHA_CUTOFF:
                line.append(None)
                continue
            # Fold uncovered sub-samples into a light backdrop colour.
            rest = total - hits
            line.append(tuple(round((acc[k] + rest * EDGE_BACKDROP[k]) / total)
                              for k in range(3)))
        out.append(line)
    return out


def translucent(rows):
    """(r, g, b, a) pixels: coverage as alpha, for images with a channel of it."""
    total = SUPERSAMPLE * SUPERSAMPLE
    return [[(0, 0, 0, 0) if hits == 0 else
             (*(round(v / hits) for v in acc), round(255 * hits / total))
             for hits, acc in row] for row in rows]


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

def and_mask(rows, transparent):
    """The 1-bit AND mask, bottom-up, with a bit set where a pixel is clear."""
    size = len(rows)
    stride = ((size + 7) // 8 + 3) & ~3
    bits = bytearray()
    for row in reversed(rows):
        mask = bytearray(stride)
        for x, c in enumerate(row):
            if transparent(c):
                mask[x // 8] |= 0x80 >> (x % 8)
        bits += mask
    return bits


def dib_header(size, bit_count, image_bytes, colours):
    # Height counts the colour image and the mask, stacked.
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bit_count, 0,
                       image_bytes, 0, 0, colours, 0)


def paletted_image(rows):
    """An 8-bit image with a 256-colour palette; rows from masked()."""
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
    xor_bits = bytearray()
    for row in reversed(rows):  # BMP rows run bottom-up
        xor_bits += bytes(0 if c is None else lookup[c] for c in row)
        xor_bits += bytes(xor_stride - size)
    and_bits = and_mask(rows, lambda c: c is None)

    pal_bytes = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    header = dib_header(size, 8, len(xor_bits) + len(and_bits), 256)
    return header + pal_bytes + xor_bits + and_bits, 8


def true_colour_image(rows):
    """A 32-bit image with alpha; rows from translucent(). The mask is kept
    for readers that ignore the alpha channel."""
    xor_bits = b"".join(bytes((b, g, r, a)) for row in reversed(rows)
                        for r, g, b, a in row)
    and_bits = and_mask(rows, lambda c: c[3] == 0)
    return dib_header(len(rows), 32, len(xor_bits) + len(and_bits), 0) + xor_bits + and_bits, 32


def png_image(rows):
    """A PNG, as icon files hold their 256-pixel images."""
    return png_bytes(rows), 32


def write_ico(path, images):
    """An icon file holding (rows, encoder) images, in the order given."""
    encoded = [(len(rows), *encode(rows)) for rows, encode in images]
    out = struct.pack("<HHH", 0, 1, len(encoded))
    offset = 6 + 16 * len(encoded)
    for size, data, bit_count in encoded:
        # A width and height of 256 are written as 0.
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1,
                           bit_count, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(data for _, data, _ in encoded))


# --- PNG and SVG writers ---------------------------------------------------

def png_bytes(rows):
    """RGBA rows from translucent() as a PNG."""
    size = len(rows)
    raw = b"".join(b"\0" + b"".join(bytes(c) for c in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def write_svg(path, design):
    """The design's geometry as vectors, in its own pixel grid."""
    s = design.size

    def n(v):
        return f"{v * s:.3f}".rstrip("0").rstrip(".")

    def hexc(c):
        return "#%02X%02X%02X" % c

    def poly(pts, dy=0.0):
        return " ".join(f"{n(x)},{n(y + dy)}" for x, y in pts)

    lo, hi = design.box
    inset = design.rim / 2
    arrows = "".join(f'<polygon points="{poly(a)}"/>' for a in design.arrows)
    shadows = "".join(f'<polygon points="{poly(a, design.shadow_dy)}"/>' for a in design.arrows)
    svg = (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{s}" height="{s}" viewBox="0 0 {s} {s}">\n'
        f'<linearGradient id="tile" gradientUnits="userSpaceOnUse" x1="0" y1="{n(lo)}" x2="0" y2="{n(hi)}">'
        f'<stop offset="0" stop-color="{hexc(TILE_TOP)}"/><stop offset="1" stop-color="{hexc(TILE_BOTTOM)}"/>'
        f'</linearGradient>\n'
        f'<rect x="{n(lo)}" y="{n(lo)}" width="{n(hi - lo)}" height="{n(hi - lo)}" rx="{n(design.corner)}" '
        f'fill="url(#tile)"/>\n'
        f'<g fill="{hexc(SHADOW)}" fill-opacity="0.45">{shadows}</g>\n'
        f'<rect x="{n(lo + inset)}" y="{n(lo + inset)}" width="{n(hi - lo - 2 * inset)}" '
        f'height="{n(hi - lo - 2 * inset)}" rx="{n(design.corner - inset)}" fill="none" '
        f'stroke="{hexc(RIM)}" stroke-opacity="0.8" stroke-width="{n(design.rim)}"/>\n'
        f'<g fill="{hexc(WHITE)}">{arrows}</g>\n'
        f'</svg>\n')
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(svg)


# --- the icons -------------------------------------------------------------

# Measurements in pixels of each hand-tuned grid; larger grids scale the
# 48-pixel drawing. On the smaller grids the strokes are relatively heavier
# so the arrows keep their weight.
WINDOW = Design(48, margin=2, corner=9.5, tail=10, tip=38, shaft_top=13,
                shaft_h=6, head_len=10, head_half=8, shadow_dy=1.5, rim=1.0)
DESIGNS = {
    16: Design(16, margin=1, corner=3, tail=3, tip=13, shaft_top=4,
               shaft_h=2, head_len=4, head_half=2.5, shadow_dy=0.5, rim=0.6),
    24: Design(24, margin=1, corner=5, tail=5, tip=19, shaft_top=6,
               shaft_h=3, head_len=5, head_half=4, shadow_dy=1.0, rim=0.8),
    32: Design(32, margin=1, corner=7, tail=7, tip=25, shaft_top=9,
               shaft_h=4, head_len=7, head_half=5.5, shadow_dy=1.0, rim=0.9),
    48: WINDOW,
}
for _size in (64, 128, 256):
    DESIGNS[_size] = WINDOW.scaled(_size)

HICOLOR_SIZES = (16, 32, 48, 64, 128, 256)
PROGRAM_FILE_SIZES = (16, 24, 32, 48, 256)


def write_all(root):
    """Every icon file, under root as under resources/."""
    rendered = {size: render(design) for size, design in DESIGNS.items()}

    def path(*parts):
        full = os.path.join(root, *parts)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        return full

    # The window's own icon and the About window's picture: one 256-colour
    # image each.
    window = masked(render(DESIGNS[48], every_sample=True))
    write_ico(path("vantrel.ico"), [(window, paletted_image)])
    write_ico(path("about.ico"), [(masked(render(DESIGNS[32], every_sample=True)), paletted_image)])

    # The Windows program file: the window's image at 48 pixels, images with
    # alpha at the shell's other sizes, the largest compressed as a PNG.
    images = []
    for size in PROGRAM_FILE_SIZES:
        if size == 48:
            images.append((window, paletted_image))
        else:
            images.append((translucent(rendered[size]),
                           png_image if size == 256 else true_colour_image))
    write_ico(path("vantrel-app.ico"), images)

    for size in HICOLOR_SIZES:
        with open(path("hicolor", f"{size}x{size}", "apps", APP_ID + ".png"), "wb") as f:
            f.write(png_bytes(translucent(rendered[size])))
    write_svg(path("hicolor", "scalable", "apps", APP_ID + ".svg"), WINDOW)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def check():
    """Draws into a scratch folder and compares with the committed files."""
    stale = []
    with tempfile.TemporaryDirectory() as scratch:
        write_all(scratch)
        for folder, _, files in os.walk(scratch):
            for name in files:
                rel = os.path.relpath(os.path.join(folder, name), scratch)
                if read(os.path.join(scratch, rel)) != read(os.path.join(HERE, rel)):
                    stale.append(rel)
    for rel in sorted(stale):
        print(f"make_icons: resources/{rel} differs from what the script draws", file=sys.stderr)
    return 1 if stale else 0


def main():
    if sys.argv[1:] == ["--check"]:
        return check()
    if sys.argv[1:]:
        print("usage: make_icons.py [--check]", file=sys.stderr)
        return 2
    write_all(HERE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
