#!/usr/bin/env python3
"""Draws the icons and banners of NrvusbLoader and NrvusbCpl.

The artwork is generated rather than painted so that anyone can change it and get
the same bytes again without an image editor; only the standard library is used so
that any machine with Python can run it. The generated files are committed, so the
build never runs this. From the project root:

    python3 tools/artwork.py

Shapes are sampled several times per pixel and averaged, which gives smooth edges
for the 32 bpp icons and the banners; the palette images take the nearest colour of
a palette cut from the image itself.
"""

import math
import struct
from collections import Counter
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


# ---------------------------------------------------------------- shapes
# Each shape answers `contains(x, y)` for a point in pixel units and carries the
# box outside which it never answers yes, so painting only visits that box.

class Rect:
    def __init__(self, x0, y0, x1, y1):
        self.bbox = (x0, y0, x1, y1)

    def contains(self, x, y):
        x0, y0, x1, y1 = self.bbox
        return x0 <= x < x1 and y0 <= y < y1


class RoundRect:
    def __init__(self, x0, y0, x1, y1, radius):
        self.bbox = (x0, y0, x1, y1)
        self.radius = radius

    def contains(self, x, y):
        x0, y0, x1, y1 = self.bbox
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        r = self.radius
        dx = max(x0 + r - x, 0.0, x - (x1 - r))
        dy = max(y0 + r - y, 0.0, y - (y1 - r))
        return dx * dx + dy * dy <= r * r


class Ring:
    """A disc when `inner` is 0, else the band between two circles."""

    def __init__(self, cx, cy, outer, inner=0.0):
        self.centre = (cx, cy)
        self.outer, self.inner = outer, inner
        self.bbox = (cx - outer, cy - outer, cx + outer, cy + outer)

    def contains(self, x, y):
        d2 = (x - self.centre[0]) ** 2 + (y - self.centre[1]) ** 2
        return self.inner ** 2 <= d2 <= self.outer ** 2


class Polygon:
    def __init__(self, points):
        self.points = points
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.bbox = (min(xs), min(ys), max(xs), max(ys))

    def contains(self, x, y):
        inside = False
        pts = self.points
        for (ax, ay), (bx, by) in zip(pts, pts[1:] + pts[:1]):
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return inside


class Capsule:
    """A segment drawn with a round pen of the given radius."""

    def __init__(self, a, b, radius):
        self.a, self.b, self.radius = a, b, radius
        self.bbox = (min(a[0], b[0]) - radius, min(a[1], b[1]) - radius,
                     max(a[0], b[0]) + radius, max(a[1], b[1]) + radius)

    def contains(self, x, y):
        (ax, ay), (bx, by) = self.a, self.b
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= self.radius ** 2


class Gear:
    """A toothed wheel with a round hole; teeth are trapezoids in angle."""

    def __init__(self, cx, cy, root, tip, teeth, hole):
        self.centre = (cx, cy)
        self.root, self.tip, self.teeth, self.hole = root, tip, teeth, hole
        self.bbox = (cx - tip, cy - tip, cx + tip, cy + tip)

    def contains(self, x, y):
        dx, dy = x - self.centre[0], y - self.centre[1]
        d = math.hypot(dx, dy)
        if d < self.hole or d > self.tip:
            return False
        # Distance from the middle of the nearest tooth, as a fraction of one tooth period.
        phase = (math.atan2(dy, dx) / (2 * math.pi) * self.teeth + 0.5) % 1.0
        off = abs(phase - 0.5)
        flank = min(1.0, max(0.0, (off - 0.16) / 0.12))
        return d <= self.tip - flank * (self.tip - self.root)


class Union:
    def __init__(self, *shapes):
        self.shapes = shapes
        boxes = [s.bbox for s in shapes]
        self.bbox = (min(b[0] for b in boxes), min(b[1] for b in boxes),
                     max(b[2] for b in boxes), max(b[3] for b in boxes))

    def contains(self, x, y):
        return any(s.contains(x, y) for s in self.shapes)


class Clip:
    """`shape` where it lies inside `window`."""

    def __init__(self, shape, window):
        self.shape, self.window = shape, window
        a, b = shape.bbox, window.bbox
        self.bbox = (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3]))

    def contains(self, x, y):
        return self.window.contains(x, y) and self.shape.contains(x, y)


# ---------------------------------------------------------------- paints

def rgb(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) / 255.0 for i in (1, 3, 5))


def mix(a, b, t):
    return tuple(p + (q - p) * t for p, q in zip(a, b))


def gradient(start, end, a, b):
    """A linear colour ramp from `start` at point `a` to `end` at point `b`."""
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def paint(x, y):
        t = ((x - ax) * dx + (y - ay) * dy) / length2
        return mix(start, end, min(1.0, max(0.0, t)))
    return paint


# ---------------------------------------------------------------- canvas

class Canvas:
    """Premultiplied RGBA kept at `ss` x `ss` samples per pixel and averaged on output."""

    def __init__(self, width, height, ss):
        self.width, self.height, self.ss = width, height, ss
        n = width * ss * height * ss
        self.planes = [[0.0] * n for _ in range(4)]

    def paint(self, shape, colour, opacity=1.0):
        ss, stride = self.ss, self.width * self.ss
        x0, y0, x1, y1 = shape.bbox
        sx0, sx1 = max(0, math.floor(x0 * ss)), min(stride, math.ceil(x1 * ss))
        sy0, sy1 = max(0, math.floor(y0 * ss)), min(self.height * ss, math.ceil(y1 * ss))
        r, g, b, a = self.planes
        keep = 1.0 - opacity
        for sy in range(sy0, sy1):
            y = (sy + 0.5) / ss
            for sx in range(sx0, sx1):
                x = (sx + 0.5) / ss
                if not shape.contains(x, y):
                    continue
                cr, cg, cb = colour(x, y) if callable(colour) else colour
                i = sy * stride + sx
                r[i] = cr * opacity + r[i] * keep
                g[i] = cg * opacity + g[i] * keep
                b[i] = cb * opacity + b[i] * keep
                a[i] = opacity + a[i] * keep

    def pixels(self):
        """Rows top-down of straight (not premultiplied) RGBA bytes."""
        ss, stride = self.ss, self.width * self.ss
        count = ss * ss
        rows = []
        for py in range(self.height):
            row = []
            for px in range(self.width):
                sums = [0.0] * 4
                for sy in range(py * ss, py * ss + ss):
                    base = sy * stride + px * ss
                    for k, plane in enumerate(self.planes):
                        sums[k] += sum(plane[base:base + ss])
                alpha = sums[3] / count
                if alpha <= 0.0:
                    row.append((0, 0, 0, 0))
                    continue
                row.append(tuple(round(min(1.0, s / sums[3]) * 255) for s in sums[:3])
                           + (round(alpha * 255),))
            rows.append(row)
        return rows


# ---------------------------------------------------------------- pixel font
# Glyphs on a grid seven cells above the baseline and two below. The text is drawn
# cell by cell as squares, with a round bridge wherever two cells touch only at a
# corner, so that scaled-up diagonals come out as strokes rather than stairs.

GLYPHS = {
    "N": ["#...#", "##..#", "##..#", "#.#.#", "#..##", "#..##", "#...#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "V": ["#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "L": ["#...", "#...", "#...", "#...", "#...", "#...", "####"],
    "S": [".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."],
    "a": [".....", ".....", ".###.", "....#", ".####", "#...#", ".####"],
    "c": [".....", ".....", ".###.", "#....", "#....", "#...#", ".###."],
    "d": ["....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"],
    "e": [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    "g": [".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", ".###."],
    "h": ["#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"],
    "i": ["#", ".", "#", "#", "#", "#", "#"],
    "n": [".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"],
    "o": [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
    "r": ["....", "....", "#.##", "##..", "#...", "#...", "#..."],
    "s": [".....", ".....", ".####", "#....", ".###.", "....#", "####."],
    "t": [".#..", ".#..", "####", ".#..", ".#..", ".#..", "..##"],
    "u": [".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"],
    "v": [".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    " ": ["...", "...", "...", "...", "...", "...", "..."],
}
CAP_CELLS = 7


def glyph_cells(text):
    """The set of (row, column) cells the text lights, and its width in cells."""
    cells, left = set(), 0
    for ch in text:
        rows = GLYPHS[ch]
        for r, line in enumerate(rows):
            cells.update((r, left + c) for c, mark in enumerate(line) if mark == "#")
        left += len(rows[0]) + 1
    return cells, left - 1


class PixelText:
    """Text whose cap line is at `top` and whose cells are `scale` pixels wide.

    `weight` widens every stroke to the right by that fraction of a cell, for bold.
    """

    def __init__(self, text, left, top, scale, weight=0.0):
        self.cells, width = glyph_cells(text)
        self.origin, self.scale, self.weight = (left, top), scale, weight
        self.bbox = (left, top, left + (width + weight) * scale, top + 9 * scale)
        self.bridges = {}
        for r, c in self.cells:
            for dc in (-1, 1):
                if (r + 1, c + dc) in self.cells and (r, c + dc) not in self.cells \
                        and (r + 1, c) not in self.cells:
                    bridge = Capsule((c + 0.5, r + 0.5), (c + dc + 0.5, r + 1.5), 0.5)
                    for cell in ((r, c), (r, c + dc), (r + 1, c), (r + 1, c + dc)):
                        self.bridges.setdefault(cell, []).append(bridge)

    def contains(self, x, y):
        gx = (x - self.origin[0]) / self.scale
        gy = (y - self.origin[1]) / self.scale
        return self.lit(gx, gy) or (self.weight > 0 and self.lit(gx - self.weight, gy))

    def lit(self, gx, gy):
        cell = (math.floor(gy), math.floor(gx))
        if cell in self.cells:
            return True
        return any(b.contains(gx, gy) for b in self.bridges.get(cell, ()))


# ---------------------------------------------------------------- colour reduction

def median_cut(colours, count):
    """Up to `count` colours that stand for `colours` (a list, repeats weigh more)."""
    def span(box, k):
        return max(c[k] for c, _ in box) - min(c[k] for c, _ in box)

    boxes = [sorted(Counter(colours).items())]
    while len(boxes) < count:
        splittable = [(max(span(box, k) for k in range(3)), i)
                      for i, box in enumerate(boxes) if len(box) > 1]
        if not splittable:
            break
        _, widest = max(splittable)
        box = boxes.pop(widest)
        channel = max(range(3), key=lambda k: span(box, k))
        box.sort(key=lambda item: (item[0][channel], item[0]))
        # Cut where half the pixels lie on each side, keeping both sides non-empty.
        half, seen, cut = sum(n for _, n in box) / 2, 0, 1
        for cut in range(1, len(box)):
            seen += box[cut - 1][1]
            if seen >= half:
                break
        boxes[widest:widest] = [box[:cut], box[cut:]]
    return [tuple(round(sum(c[k] * n for c, n in box) / sum(n for _, n in box)) for k in range(3))
            for box in boxes]


def nearest(palette, colour):
    return min(range(len(palette)),
               key=lambda i: sum((p - q) ** 2 for p, q in zip(palette[i], colour)))


# ---------------------------------------------------------------- file formats

def row_bytes(width, bits):
    return (width * bits + 31) // 32 * 4


def pack_row(values, bits, width):
    """Packs palette indices or bits MSB first into a padded row."""
    out = bytearray(row_bytes(width, bits))
    per_byte = 8 // bits
    for i, v in enumerate(values):
        out[i // per_byte] |= v << (8 - bits * (i % per_byte + 1))
    return bytes(out)


def opaque(pixel):
    return pixel[3] >= 128


def bitmap_info(width, height, bits, image_size, resolution=0):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size,
                       resolution, resolution, 0, 0)


def icon_image(pixels, bits):
    """One icon image: header, palette, colour rows bottom-up, then the AND mask."""
    height, width = len(pixels), len(pixels[0])
    bottom_up = pixels[::-1]
    palette = []
    if bits in (4, 8):
        used = [p[:3] for row in pixels for p in row if opaque(p)]
        palette = median_cut(used, 1 << bits)
        lookup = {c: nearest(palette, c) for c in sorted(set(used))}
        palette += [(0, 0, 0)] * ((1 << bits) - len(palette))
        xor = b"".join(pack_row([lookup[p[:3]] if opaque(p) else 0 for p in row], bits, width)
                       for row in bottom_up)
    elif bits == 24:
        pad = bytes(row_bytes(width, 24) - width * 3)
        xor = b"".join(b"".join(bytes((p[2], p[1], p[0]) if opaque(p) else (0, 0, 0))
                                for p in row) + pad for row in bottom_up)
    else:
        xor = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in bottom_up for p in row)
    mask = b"".join(pack_row([0 if opaque(p) else 1 for p in row], 1, width) for row in bottom_up)
    header = bitmap_info(width, height * 2, bits, len(xor) + len(mask))
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + colours + xor + mask


def write_icon(path, images):
    """`images` is a list of (pixels, bits) in the order they go into the file."""
    blobs = [icon_image(pixels, bits) for pixels, bits in images]
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    for (pixels, bits), blob in zip(images, blobs):
        size = len(pixels)
        directory += struct.pack("<BBBBHHII", size, size, 16 if bits == 4 else 0,
                                 0, 1, bits, len(blob), offset)
        offset += len(blob)
    write(path, directory + b"".join(blobs))


def write_bmp(path, pixels):
    """A 24 bpp bottom-up BI_RGB bitmap."""
    height, width = len(pixels), len(pixels[0])
    pad = bytes(row_bytes(width, 24) - width * 3)
    body = b"".join(b"".join(bytes((p[2], p[1], p[0])) for p in row) + pad
                    for row in pixels[::-1])
    info = bitmap_info(width, height, 24, len(body), 2835)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(body), 0, 0, 14 + len(info))
    write(path, header + info + body)


def write(path, data):
    target = ROOT / path
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(data)


# ---------------------------------------------------------------- artwork

BLUE_LIGHT = rgb("#3f97f2")
BLUE_DARK = rgb("#114aa8")
BLUE_EDGE = rgb("#0b3578")
WHITE = (1.0, 1.0, 1.0)
AMBER = rgb("#ffb531")
TOUCH = 12.5  # where the fingertip lands on the icon, in sixteenths


def icon_canvas(size):
    """The family look: a rounded blue tile with ripples spreading from a touch point.

    Drawn on a 16 unit grid so that the strokes land on whole pixels at 16 and 32.
    """
    u = size / 16
    canvas = Canvas(size, size, 8)
    tile = RoundRect(0, 0, size, size, 3.2 * u)
    canvas.paint(tile, BLUE_EDGE)
    face = RoundRect(1, 1, size - 1, size - 1, 3.2 * u - 1)
    canvas.paint(face, gradient(BLUE_LIGHT, BLUE_DARK, (0, 0), (0, size)))
    for radius in (5.0, 8.5):
        ring = Ring(TOUCH * u, TOUCH * u, radius * u + 0.5 * u, radius * u - 0.5 * u)
        canvas.paint(Clip(ring, face), WHITE, 0.2)
    canvas.paint(Clip(Ring(8 * u, -6 * u, 14.5 * u), face), WHITE, 0.10)
    return canvas, u


def touch_point(canvas, u):
    canvas.paint(Ring(TOUCH * u, TOUCH * u, 2.6 * u), BLUE_EDGE)
    canvas.paint(Ring(TOUCH * u, TOUCH * u, 1.9 * u), AMBER)


def loader_icon(size):
    canvas, u = icon_canvas(size)
    letter = Union(Rect(3 * u, 3 * u, 6 * u, 13 * u),
                   Rect(10 * u, 3 * u, 13 * u, 13 * u),
                   Polygon([(3 * u, 3 * u), (6 * u, 3 * u), (13 * u, 13 * u), (10 * u, 13 * u)]))
    canvas.paint(letter, WHITE)
    touch_point(canvas, u)
    return canvas.pixels()


def cpl_icon(size):
    canvas, u = icon_canvas(size)
    wheel = Gear(7.5 * u, 7.5 * u, 4.4 * u, 6.0 * u, 8, 2.0 * u)
    canvas.paint(wheel, WHITE)
    touch_point(canvas, u)
    return canvas.pixels()


BANNER_LEFT = rgb("#0a2a63")
BANNER_RIGHT = rgb("#2f7fd6")


BANNER_SUBTITLE = rgb("#bcd7fb")


def banner(width, subtitle, shown=None):
    """The product name over a blue ramp, with a touch and its ripples at the right end of the part
    the dialog shows (shown pixels from the left, the whole width unless given)."""
    height = 49
    canvas = Canvas(width, height, 4)
    canvas.paint(Rect(0, 0, width, height), gradient(BANNER_LEFT, BANNER_RIGHT, (0, 0), (width, 0)))
    cx, cy = (shown or width) - 26, 24.5
    # Ripples fade as they spread out from the touch.
    for radius, opacity in ((8, 0.16), (14, 0.14), (20, 0.12), (26, 0.10)):
        canvas.paint(Ring(cx, cy, radius + 1.2, radius - 1.2), WHITE, opacity)
    canvas.paint(Ring(cx, cy, 4.5), AMBER)
    canvas.paint(Rect(0, height - 1, width, height), AMBER)
    left = 14
    # A soft shadow one pixel down and right lifts the name off the lighter end of the ramp.
    canvas.paint(PixelText("NRVTouch", left + 1, 6, 3, 0.4), BLUE_EDGE, 0.6)
    canvas.paint(PixelText("NRVTouch", left, 5, 3, 0.4), WHITE)
    canvas.paint(PixelText(subtitle, left, 30, 2), BANNER_SUBTITLE)
    return canvas.pixels()


def main():
    loader = {size: loader_icon(size) for size in (32, 16)}
    write_icon("loader/res/NrvusbLoader.ico",
               [(loader[size], bits) for size in (32, 16) for bits in (4, 8, 24, 32)])
    cpl = cpl_icon(32)
    write_icon("cpl/res/NrvusbCpl.ico", [(cpl, 8), (cpl, 32)])
    write_bmp("loader/res/banner.bmp", banner(296, "Driver Loader"))
    # the settings dialog is narrower than its banner and shows about its first 300 pixels
    write_bmp("cpl/res/banner.bmp", banner(347, "Settings", shown=300))


if __name__ == "__main__":
    main()
