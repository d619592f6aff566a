#!/usr/bin/env python3
"""Draws a side view of level courses into a PNG, for checking their layout by eye.

Reads the level files and vehicle templates in src/world/levels/ and the
outline tables in src/world/shapes/, and paints every piece as placed:
terrain grey, obstacles brown, spikes red, finish blocks green, targets blue,
the driven vehicles black, the parked third vehicle purple. Needs only the
standard library. Run from the repository root:
    python3 tools/course_view.py [--out courses.png] [--scale 0.1] [--stretch 2] [LEVEL ...]
--stretch makes heights that many times taller than widths, so low features show.
"""
import argparse
import json
import math
import pathlib
import re
import struct
import sys
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
SHAPES = ROOT / "src/world/shapes"
LEVELS = ROOT / "src/world/levels"

sys.path.insert(0, str(ROOT / "tools"))
from split_terrain import CHAINS  # noqa: E402

NUM = r"-?[0-9.]+f?"
START_TOP = 457  # ground height at the start, for a span with nothing on the ground


def read_tables():
    """Point arrays and polygon lists of the outline headers, by constant name."""
    points, lists, radii = {}, {}, {}
    for header in SHAPES.glob("*_outlines.hpp"):
        text = header.read_text()
        for m in re.finditer(r"std::array<Point, \d+> (\w+)\{\s*\{(.*?)\}\};", text, re.S):
            pts = re.findall(rf"\{{({NUM}),\s*({NUM})\}}", m.group(2))
            points[m.group(1)] = [(float(x.rstrip("f")), float(y.rstrip("f"))) for x, y in pts]
        for m in re.finditer(r"std::array<std::span<const Point>, \d+> (\w+)\{([^}]*)\};", text):
            lists[m.group(1)] = [n.strip() for n in m.group(2).split(",") if n.strip()]
        for m in re.finditer(rf"constexpr float (\w+Radius) = ({NUM});", text):
            radii[m.group(1)] = float(m.group(2).rstrip("f"))
    outlines = {}
    cpp = (SHAPES / "outlines.cpp").read_text()
    for cls, ref in re.findall(r'\{"(\w+)", (\w+::\w+)\}', cpp):
        name = ref.split("::")[1]
        outlines[cls] = [points[p] for p in lists[name]]
    for cls, ref in re.findall(r'\{"(\w+)", \{\}, (\w+::\w+)\}', cpp):
        outlines[cls] = radii[ref.split("::")[1]]
    return outlines


def shape_of(outlines, cls):
    m = re.fullmatch(r"terrain(\d+)(a|aa)?", cls)
    if m:
        return [CHAINS[int(m.group(1))]]
    return outlines[cls]


def placed_polygons(outlines, piece):
    """The piece's outline in world pixels: scale and skew, then rotation, then position."""
    shape = shape_of(outlines, piece["class"])
    if "outline" in piece:
        shape = [[tuple(p) for p in poly] for poly in piece["outline"]]
    sx, sy = piece.get("scaleX", 1), piece.get("scaleY", 1)
    kx = math.tan(math.radians(piece.get("skewX", 0)))
    ky = math.tan(math.radians(piece.get("skewY", 0)))
    a = math.radians(piece.get("rotation", 0))
    c, s = math.cos(a), math.sin(a)
    if isinstance(shape, float):
        r = shape * (abs(sx) + abs(sy)) / 2
        shape = [[(r * math.cos(t * math.pi / 8), r * math.sin(t * math.pi / 8)) for t in range(16)]]
    out = []
    for poly in shape:
        pts = []
        for x, y in poly:
            x, y = sx * x + kx * sy * y, ky * sx * x + sy * y
            pts.append((piece["x"] + c * x - s * y, piece["y"] + s * x + c * y))
        out.append(pts)
    return out


COLOURS = {
    "sky": (235, 242, 250), "terrain": (140, 140, 140), "obstacle": (150, 100, 60),
    "spikes": (220, 30, 30), "block": (30, 170, 60), "block1": (90, 90, 200),
    "target": (20, 90, 230), "vehicle": (20, 20, 20), "third": (150, 60, 170),
    "grid": (200, 210, 225), "label": (0, 0, 0),
}


def colour_of(piece):
    cls = piece["class"]
    if cls.startswith("terrain"):
        return "terrain"
    if cls == "obstacle1l":
        return "spikes"
    if cls.startswith("obstacle"):
        return "obstacle"
    if cls == "pointnm":
        return "target"
    if cls in ("block", "block1"):
        return cls
    return "vehicle"


def level_pieces(level, templates):
    doc = json.loads((LEVELS / f"level{level}.json").read_text())
    pieces = []
    for item in doc["items"]:
        if "vehicle" in item:
            for p in templates[item["vehicle"]]["pieces"]:
                q = dict(p, x=p["x"] + item["x"], y=p["y"] + item["y"])
                q["colour"] = "third" if item["vehicle"] == "third" else "vehicle"
                pieces.append(q)
        else:
            pieces.append(dict(item, colour=colour_of(item)))
    return pieces


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = bytearray(bytes(COLOURS["sky"]) * (w * h))

    def fill(self, poly, rgb, rows=None):
        """Scanline fill of one polygon (even-odd), pixel centres inside, within `rows`."""
        lo, hi = rows or (0, self.h)
        ys = [p[1] for p in poly]
        y0, y1 = max(lo, int(math.floor(min(ys)))), min(hi - 1, int(math.ceil(max(ys))))
        n = len(poly)
        for row in range(y0, y1 + 1):
            yc = row + 0.5
            xs = []
            for i in range(n):
                (ax, ay), (bx, by) = poly[i], poly[(i + 1) % n]
                if (ay <= yc < by) or (by <= yc < ay):
                    xs.append(ax + (yc - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                xa, xb = max(0, int(math.ceil(a - 0.5))), min(self.w - 1, int(math.floor(b - 0.5)))
                if xb < xa:  # thinner than a pixel: still show it
                    xa = xb = min(self.w - 1, max(0, int(a)))
                base = (row * self.w + xa) * 3
                self.px[base:base + (xb - xa + 1) * 3] = bytes(rgb) * (xb - xa + 1)

    def png(self):
        raw = b"".join(b"\0" + bytes(self.px[r * self.w * 3:(r + 1) * self.w * 3]) for r in range(self.h))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


# 3 x 5 digits for the level labels.
DIGITS = ["111101101101111", "010110010010111", "111001111100111", "111001111001111", "101101111001001",
          "111100111001111", "111100111101111", "111001001001001", "111101111101111", "111101111001111"]


def label(canvas, x, y, text, size=3):
    for k, ch in enumerate(text):
        bits = DIGITS[int(ch)]
        for i, b in enumerate(bits):
            if b == "1":
                cx, cy = x + k * 4 * size + (i % 3) * size, y + (i // 3) * size
                canvas.fill([(cx, cy), (cx + size, cy), (cx + size, cy + size), (cx, cy + size)], COLOURS["label"])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("levels", nargs="*", type=int, default=list(range(1, 11)))
    ap.add_argument("--out", default="courses.png")
    ap.add_argument("--scale", type=float, default=0.1, help="image pixels per world pixel, across")
    ap.add_argument("--stretch", type=float, default=1.0, help="heights drawn this many times taller")
    ap.add_argument("--depth", type=float, default=120, help="world pixels shown below the lowest top")
    ap.add_argument("--span", type=float, nargs=2, metavar=("X0", "X1"),
                    help="show only world x from X0 to X1")
    args = ap.parse_args()
    outlines = read_tables()
    templates = {k: v for k, v in json.loads((LEVELS / "vehicles.json").read_text())["vehicles"].items()}
    strips = []
    for level in args.levels:
        polys = []
        for p in level_pieces(level, templates):
            for poly in placed_polygons(outlines, p):
                polys.append((poly, p["colour"]))
        if args.span:
            polys = [(poly, c) for poly, c in polys
                     if max(x for x, _ in poly) >= args.span[0] and min(x for x, _ in poly) <= args.span[1]]
        xs = [x for poly, _ in polys for x, _ in poly]
        if args.span:
            xs = list(args.span)
        tops = [y for poly, c in polys if c not in ("terrain",) for _, y in poly] or [START_TOP]
        ground_tops = [min(y for _, y in poly) for poly, c in polys if c == "terrain"]
        y_min = min(tops + ground_tops) - 60
        y_max = max(max(tops), max(ground_tops)) + args.depth
        strips.append((level, polys, min(xs) - 50, max(xs) + 50, y_min, y_max))
    width = int(max(x1 - x0 for _, _, x0, x1, _, _ in strips) * args.scale) + 1
    heights = [int((y1 - y0) * args.scale * args.stretch) + 8 for *_, y0, y1 in strips]
    canvas = Canvas(width, sum(heights))
    top = 0
    for (level, polys, x0, x1, y0, y1), h in zip(strips, heights):
        def to_img(pt):
            return ((pt[0] - x0) * args.scale, top + (pt[1] - y0) * args.scale * args.stretch)

        for gx in range(int(x0 // 1000 + 1) * 1000, int(x1), 1000):
            gxi = (gx - x0) * args.scale
            canvas.fill([(gxi, top), (gxi + 1, top), (gxi + 1, top + h - 8), (gxi, top + h - 8)], COLOURS["grid"])
        order = ["terrain", "obstacle", "block1", "block", "spikes", "target", "third", "vehicle"]
        for poly, colour in sorted(polys, key=lambda pc: order.index(pc[1])):
            canvas.fill([to_img(p) for p in poly], COLOURS[colour], rows=(top, top + h - 3))
        label(canvas, 4, top + 4, str(level))
        canvas.fill([(0, top + h - 3), (width, top + h - 3), (width, top + h), (0, top + h)], COLOURS["label"])
        top += h
    pathlib.Path(args.out).write_bytes(canvas.png())
    print(f"wrote {args.out} ({canvas.w} x {canvas.h})")


if __name__ == "__main__":
    main()
