#!/usr/bin/env python3
"""Writes the game's art: assets/art/*.svg and assets/art/manifest.json.

Every world piece is drawn from its collision outline, read from the outline
tables in src/world/shapes, so the pictures follow the shapes the physics
uses. Screen control art takes its aspect from assets/layouts/screens.json.
Only features SDL2_image's SVG reader handles are written: paths, rects,
circles, ellipses, linear and radial gradients, fills, strokes and opacity;
words are drawn as stroked letter paths because the reader has no text.
Python 3 standard library only. Run from anywhere: python3 tools/make_art.py
"""
import json
import math
import pathlib
import random
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SHAPES = ROOT / "src" / "world" / "shapes"
LEVELS = ROOT / "src" / "world" / "levels"
LAYOUTS = ROOT / "assets" / "layouts" / "screens.json"
OUT = ROOT / "assets" / "art"

# One palette for the whole game.
INK = "#2A2140"  # outline strokes
WHITE = "#FFFFFF"
PIECE_STROKE = 2.5  # design pixels
MARGIN = 4.0  # room around an outline's bounding box for its stroke


# ---------------------------------------------------------------- outlines

def read_json(path):
    try:
        return json.loads(path.read_text())
    except (OSError, ValueError) as e:
        sys.exit("make_art: %s: %s" % (path, e))


def _num(s):
    return float(s.rstrip("f"))


def read_outlines():
    """Class name -> {"polygons": [[(x, y)...]...], "radius": r} from the C++ tables."""
    arrays, spans, floats = {}, {}, {}
    for hpp in sorted(SHAPES.glob("*.hpp")):
        text = hpp.read_text()
        for m in re.finditer(r"std::array<Point,\s*\d+>\s+(\w+)\{\s*\{(.*?)\}\s*\};", text, re.S):
            pts = re.findall(r"\{\s*(-?[\d.]+f?)\s*,\s*(-?[\d.]+f?)\s*\}", m.group(2))
            arrays[m.group(1)] = [(_num(x), _num(y)) for x, y in pts]
        for m in re.finditer(r"std::array<std::span<const Point>,\s*\d+>\s+(\w+)\{([^{}]*)\};", text):
            spans[m.group(1)] = [n.strip() for n in m.group(2).split(",") if n.strip()]
        for m in re.finditer(r"constexpr float (\w+)\s*=\s*(-?[\d.]+f?);", text):
            floats[m.group(1)] = _num(m.group(2))
    table = (SHAPES / "outlines.cpp").read_text()
    out = {}
    for m in re.finditer(r'\{"(\w+)",\s*(?:\w+::(\w+)|\{\})(?:,\s*\w+::(\w+))?\}', table):
        cls, poly, radius = m.groups()
        if cls.startswith("terrain"):
            continue
        if radius:
            out[cls] = {"polygons": [], "radius": floats[radius]}
        else:
            out[cls] = {"polygons": [arrays[n] for n in spans[poly]], "radius": 0.0}
    if not out:
        sys.exit("make_art: no outlines found in " + str(SHAPES))
    return out


def bbox(polys):
    xs = [p[0] for poly in polys for p in poly]
    ys = [p[1] for poly in polys for p in poly]
    return min(xs), min(ys), max(xs), max(ys)


def _key(p):
    return (round(p[0], 3), round(p[1], 3))


def union_loops(polys):
    """Boundary loops of the union of polygons that meet along shared edges
    (possibly with T-junctions): interior edges cancel in opposite pairs."""
    verts = {_key(p) for poly in polys for p in poly}
    edges = []
    for poly in polys:
        for i in range(len(poly)):
            a, b = _key(poly[i]), _key(poly[(i + 1) % len(poly)])
            # split at vertices lying on the edge
            on = []
            ax, ay = a
            bx, by = b
            L2 = (bx - ax) ** 2 + (by - ay) ** 2
            for v in verts:
                if v in (a, b) or L2 == 0:
                    continue
                t = ((v[0] - ax) * (bx - ax) + (v[1] - ay) * (by - ay)) / L2
                if 0 < t < 1:
                    px, py = ax + t * (bx - ax), ay + t * (by - ay)
                    if (px - v[0]) ** 2 + (py - v[1]) ** 2 < 0.05 ** 2:
                        on.append((t, v))
            chain = [a] + [v for _, v in sorted(on)] + [b]
            edges += list(zip(chain, chain[1:]))
    count = {}
    for e in edges:
        count[e] = count.get(e, 0) + 1
    boundary = []
    for e in edges:
        rev = (e[1], e[0])
        if count.get(rev, 0):
            continue
        boundary.append(e)
    nxt = {}
    for a, b in boundary:
        nxt.setdefault(a, []).append(b)
    loops = []
    while nxt:
        start = next(iter(nxt))
        loop, cur = [start], start
        while True:
            b = nxt[cur].pop()
            if not nxt[cur]:
                del nxt[cur]
            if b == start:
                break
            loop.append(b)
            cur = b
            if cur not in nxt:
                break
        loops.append(loop)
    return loops


def clip_convex(subject, clip):
    """Sutherland-Hodgman: `subject` polygon clipped to the convex `clip`
    polygon (clockwise on screen, y down)."""
    def inside(p, a, b):
        return (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]) >= 0

    def cross(p, q, a, b):
        x1, y1, x2, y2 = p[0], p[1], q[0], q[1]
        x3, y3, x4, y4 = a[0], a[1], b[0], b[1]
        d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4)
        if d == 0:
            return q
        t = ((x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4)) / d
        return (x1 + t * (x2 - x1), y1 + t * (y2 - y1))

    out = list(subject)
    for i in range(len(clip)):
        a, b = clip[i], clip[(i + 1) % len(clip)]
        inp, out = out, []
        if not inp:
            break
        s = inp[-1]
        for e in inp:
            if inside(e, a, b):
                if not inside(s, a, b):
                    out.append(cross(s, e, a, b))
                out.append(e)
            elif inside(s, a, b):
                out.append(cross(s, e, a, b))
            s = e
    return out


def clip_many(subject, polys):
    """Pieces of `subject` inside any of the convex `polys`."""
    return [c for c in (clip_convex(subject, p) for p in polys) if len(c) >= 3]


def vspan(polys, x):
    """(top, bottom) of the union at x, or None."""
    ys = []
    for poly in polys:
        for i in range(len(poly)):
            (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % len(poly)]
            if x1 == x2:
                continue
            if min(x1, x2) <= x <= max(x1, x2):
                ys.append(y1 + (x - x1) / (x2 - x1) * (y2 - y1))
    return (min(ys), max(ys)) if ys else None


def top_chain(loop):
    """The upper run of a loop, from its left end to its right end."""
    minx = min(p[0] for p in loop)
    maxx = max(p[0] for p in loop)
    left = min((p for p in loop if p[0] - minx < 3), key=lambda p: p[1])
    right = min((p for p in loop if maxx - p[0] < 3), key=lambda p: p[1])
    i = loop.index(left)
    chain = [left]
    while loop[i] != right:
        i = (i + 1) % len(loop)
        chain.append(loop[i])
    return chain


def offset_chain(chain, d):
    """The chain moved d pixels to its right-hand side (below a left-to-right top edge)."""
    out = []
    for i, p in enumerate(chain):
        normals = []
        segs = []
        if i > 0:
            segs.append((chain[i - 1], p))
        if i + 1 < len(chain):
            segs.append((p, chain[i + 1]))
        for a, b in segs:
            dx, dy = b[0] - a[0], b[1] - a[1]
            L = math.hypot(dx, dy) or 1
            normals.append((-dy / L, dx / L))
        nx = sum(n[0] for n in normals)
        ny = sum(n[1] for n in normals)
        L = math.hypot(nx, ny) or 1
        nx, ny = nx / L, ny / L
        # keep the offset length along each segment's normal at d
        cosang = normals[0][0] * nx + normals[0][1] * ny
        k = d / max(cosang, 0.5)
        out.append((p[0] + nx * k, p[1] + ny * k))
    return out


# ---------------------------------------------------------------- svg writing

def f(v):
    s = "%.2f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def pts(points):
    return " ".join(f(x) + "," + f(y) for x, y in points)


def poly_d(points, close=True):
    d = "M" + " L".join(f(x) + "," + f(y) for x, y in points)
    return d + (" Z" if close else "")


def rounded_d(points, r):
    """Closed path through `points` with corners rounded by up to r pixels."""
    n = len(points)
    parts = []
    for i in range(n):
        p0, p1, p2 = points[i - 1], points[i], points[(i + 1) % n]
        d1 = math.hypot(p1[0] - p0[0], p1[1] - p0[1]) or 1
        d2 = math.hypot(p2[0] - p1[0], p2[1] - p1[1]) or 1
        r1 = min(r, d1 / 2.5)
        r2 = min(r, d2 / 2.5)
        a = (p1[0] + (p0[0] - p1[0]) * r1 / d1, p1[1] + (p0[1] - p1[1]) * r1 / d1)
        b = (p1[0] + (p2[0] - p1[0]) * r2 / d2, p1[1] + (p2[1] - p1[1]) * r2 / d2)
        parts.append((a, p1, b))
    d = "M" + f(parts[0][2][0]) + "," + f(parts[0][2][1])
    for a, c, b in parts[1:] + parts[:1]:
        d += " L" + f(a[0]) + "," + f(a[1]) + " Q" + f(c[0]) + "," + f(c[1]) + " " + f(b[0]) + "," + f(b[1])
    return d + " Z"


def attrs(fill="none", stroke=None, sw=None, op=None, fo=None, so=None, cap="round", join="round", dash=None):
    a = ' fill="%s"' % fill
    if stroke:
        a += ' stroke="%s" stroke-width="%s" stroke-linecap="%s" stroke-linejoin="%s"' % (stroke, f(sw or 1), cap, join)
        if dash:
            a += ' stroke-dasharray="%s"' % dash
    if op is not None:
        a += ' opacity="%s"' % f(op)
    if fo is not None:
        a += ' fill-opacity="%s"' % f(fo)
    if so is not None:
        a += ' stroke-opacity="%s"' % f(so)
    return a


def P(d, **k):
    return '<path d="%s"%s/>' % (d, attrs(**k))


def C(cx, cy, r, **k):
    return '<circle cx="%s" cy="%s" r="%s"%s/>' % (f(cx), f(cy), f(r), attrs(**k))


def E(cx, cy, rx, ry, **k):
    return '<ellipse cx="%s" cy="%s" rx="%s" ry="%s"%s/>' % (f(cx), f(cy), f(rx), f(ry), attrs(**k))


def R(x, y, w, h, rx=0, **k):
    return '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" ry="%s"%s/>' % (
        f(x), f(y), f(w), f(h), f(rx), f(rx), attrs(**k))


def G(items, transform=None, op=None):
    t = ' transform="%s"' % transform if transform else ""
    o = ' opacity="%s"' % f(op) if op is not None else ""
    return "<g%s%s>%s</g>" % (t, o, "".join(items))


def L(points, **k):
    return P(poly_d(points, close=False), **k)


class Svg:
    """One SVG document: a viewBox of w x h whose top left is (x0, y0) in the
    drawing's own coordinates."""

    def __init__(self, w, h, x0=0.0, y0=0.0):
        self.w, self.h, self.x0, self.y0 = w, h, x0, y0
        self.defs, self.items = [], []

    def _id(self):
        return "g%d" % len(self.defs)

    def lin(self, stops, x1=0, y1=0, x2=0, y2=1):
        gid = self._id()
        # Fractions of the shape's bounding box, written as percentages: the
        # reader takes plain numbers as user-space pixels even in bounding-box units.
        self.defs.append('<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s">%s</linearGradient>' % (
            gid, _pc(x1), _pc(y1), _pc(x2), _pc(y2), _stops(stops)))
        return "url(#%s)" % gid

    def rad(self, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
        gid = self._id()
        self.defs.append('<radialGradient id="%s" cx="%s" cy="%s" r="%s" fx="%s" fy="%s">%s</radialGradient>' % (
            gid, _pc(cx), _pc(cy), _pc(r), _pc(cx if fx is None else fx), _pc(cy if fy is None else fy),
            _stops(stops)))
        return "url(#%s)" % gid

    def add(self, *items):
        for it in items:
            if isinstance(it, (list, tuple)):
                self.items.extend(it)
            else:
                self.items.append(it)

    def text(self):
        body = "".join(self.items)
        if self.x0 or self.y0:
            body = '<g transform="translate(%s,%s)">%s</g>' % (f(-self.x0), f(-self.y0), body)
        return ('<svg xmlns="http://www.w3.org/2000/svg" width="%s" height="%s" viewBox="0 0 %s %s">\n'
                "<defs>%s</defs>\n%s\n</svg>\n") % (f(self.w), f(self.h), f(self.w), f(self.h),
                                                    "".join(self.defs), body)


def _pc(v):
    return f(v * 100) + "%"


def _stops(stops):
    out = []
    for s in stops:
        off, col = s[0], s[1]
        o = ' stop-opacity="%s"' % f(s[2]) if len(s) > 2 else ""
        out.append('<stop offset="%s" stop-color="%s"%s/>' % (f(off), col, o))
    return "".join(out)


def shade(svg, light, dark, vertical=True):
    return svg.lin([(0, light), (1, dark)]) if vertical else svg.lin([(0, light), (1, dark)], 0, 0, 1, 0)


# ---------------------------------------------------------------- lettering

# Stroked capitals on a grid 6 units tall; the number is the advance width.
GLYPHS = {
    "A": (4, "M0,6 L2,0 L4,6 M0.7,4 L3.3,4"),
    "B": (4, "M0,3 L0,0 L2.2,0 Q3.7,0 3.7,1.5 Q3.7,3 2.2,3 L0,3 L0,6 L2.5,6 Q4,6 4,4.5 Q4,3 2.2,3"),
    "C": (4, "M4,1 Q3.3,0 2.1,0 Q0,0 0,3 Q0,6 2.1,6 Q3.3,6 4,5"),
    "D": (4, "M0,0 L0,6 L1.8,6 Q4,6 4,3 Q4,0 1.8,0 Z"),
    "E": (3.6, "M3.6,0 L0,0 L0,6 L3.6,6 M0,3 L3,3"),
    "F": (3.6, "M3.6,0 L0,0 L0,6 M0,3 L3,3"),
    "G": (4, "M4,1 Q3.3,0 2.1,0 Q0,0 0,3 Q0,6 2.1,6 Q4,6 4,3.6 L2.4,3.6"),
    "H": (4, "M0,0 L0,6 M4,0 L4,6 M0,3 L4,3"),
    "I": (0.01, "M0,0 L0,6"),
    "K": (4, "M0,0 L0,6 M3.8,0 L0,3.8 M1.4,2.6 L4,6"),
    "L": (3.6, "M0,0 L0,6 L3.6,6"),
    "M": (5, "M0,6 L0,0 L2.5,4.2 L5,0 L5,6"),
    "N": (4, "M0,6 L0,0 L4,6 L4,0"),
    "O": (4.4, "M2.2,0 Q4.4,0 4.4,3 Q4.4,6 2.2,6 Q0,6 0,3 Q0,0 2.2,0 Z"),
    "P": (4, "M0,6 L0,0 L2.2,0 Q4,0 4,1.7 Q4,3.4 2.2,3.4 L0,3.4"),
    "R": (4, "M0,6 L0,0 L2.2,0 Q4,0 4,1.7 Q4,3.4 2.2,3.4 L0,3.4 M2.2,3.4 L4,6"),
    "S": (4, "M3.8,0.9 Q3.2,0 2,0 Q0.1,0 0.1,1.6 Q0.1,3 2,3 Q4,3 4,4.5 Q4,6 2,6 Q0.7,6 0,5.1"),
    "T": (4, "M0,0 L4,0 M2,0 L2,6"),
    "U": (4, "M0,0 L0,4 Q0,6 2,6 Q4,6 4,4 L4,0"),
    "V": (4, "M0,0 L2,6 L4,0"),
    "W": (5.6, "M0,0 L1.3,6 L2.8,1.8 L4.3,6 L5.6,0"),
    "X": (4, "M0,0 L4,6 M4,0 L0,6"),
    "Y": (4, "M0,0 L2,3 L4,0 M2,3 L2,6"),
    "!": (0.01, "M0,0 L0,3.9 M0,5.7 L0,6"),
    "0": (4, "M2,0 Q4,0 4,3 Q4,6 2,6 Q0,6 0,3 Q0,0 2,0 Z"),
    "1": (2.4, "M0,1.3 L1.8,0 L1.8,6"),
    "2": (4, "M0.2,1.3 Q0.7,0 2,0 Q4,0 4,1.8 Q4,3 2.5,4 L0,6 L4,6"),
    "3": (4, "M0.2,0.9 Q0.9,0 2,0 Q3.8,0 3.8,1.5 Q3.8,3 2,3 Q4,3 4,4.5 Q4,6 2,6 Q0.8,6 0.1,5.2"),
    "4": (4, "M3,6 L3,0 L0,4.2 L4,4.2"),
    "5": (4, "M3.8,0 L0.5,0 L0.2,2.8 Q1,2.3 2,2.3 Q4,2.3 4,4.2 Q4,6 2,6 Q0.8,6 0.1,5.3"),
    "6": (4, "M3.6,0.6 Q3,0 2,0 Q0,0 0,3.5 Q0,6 2,6 Q4,6 4,4.2 Q4,2.5 2,2.5 Q0.6,2.5 0,3.6"),
    "7": (4, "M0,0 L4,0 L1.5,6"),
    "8": (4, "M2,3 Q0.3,3 0.3,1.5 Q0.3,0 2,0 Q3.7,0 3.7,1.5 Q3.7,3 2,3 Q0,3 0,4.5 Q0,6 2,6 Q4,6 4,4.5 Q4,3 2,3 Z"),
    "9": (4, "M0.4,5.4 Q1,6 2,6 Q4,6 4,2.5 Q4,0 2,0 Q0,0 0,1.8 Q0,3.5 2,3.5 Q3.4,3.5 4,2.4"),
}
WEIGHT = 1.35  # stroke width of a letter, in grid units
GAP = 1.75  # space between letters (includes the stroke's overhang)
SPACE = 2.6


def text_width(s):
    w = 0.0
    for i, ch in enumerate(s):
        w += SPACE if ch == " " else GLYPHS[ch][0]
        if i + 1 < len(s):
            w += GAP
    return w + WEIGHT  # the stroke's half width on both ends


def lettering(svg, s, cx, cy, height, fill=WHITE, outline=INK, edge=0.9, shadow=True, fill_paint=None,
              shine=True):
    """Word `s` centred on (cx, cy), letters `height` pixels tall (stroke
    included), white with a dark outline by default."""
    k = height / (6 + WEIGHT)
    w = text_width(s) * k
    x = cx - w / 2 + WEIGHT * k / 2
    y = cy - 3 * k
    paths = []
    for ch in s:
        if ch == " ":
            x += (SPACE + GAP) * k
            continue
        adv, d = GLYPHS[ch]
        paths.append((x, d))
        x += (adv + GAP) * k
    def layer(paint, sw, dx=0.0, dy=0.0, op=None):
        return G(['<g transform="translate(%s,%s) scale(%s)">%s</g>' % (
            f(px + dx), f(y + dy), f(k), P(d, stroke=paint, sw=sw)) for px, d in paths], op=op)

    items = []
    if shadow:
        items.append(layer(outline, WEIGHT + 2 * edge, 0, 0.09 * height, op=0.45))
    items.append(layer(outline, WEIGHT + 2 * edge))
    items.append(layer(fill_paint or fill, WEIGHT))
    if shine:
        items.append(layer(WHITE, WEIGHT * 0.32, 0, -0.32 * k, op=0.45))
    return items, w


def fit_height(s, w, h, fill_h=0.5, pad=0.12):
    """Letter height so that `s` fits a w x h box."""
    k_w = (w * (1 - 2 * pad)) / text_width(s)
    return min(h * fill_h, k_w * (6 + WEIGHT))


# ---------------------------------------------------------------- world pieces

def silhouette(svg, polys, light, dark, r=2.5, sw=PIECE_STROKE, stroke=INK):
    """The union of an outline's polygons, shaded top to bottom and outlined."""
    paint = shade(svg, light, dark)
    return [P(rounded_d(loop, r), fill=paint, stroke=stroke, sw=sw) for loop in union_loops(polys)]


def stroke_twice(points, width, colour, edge=2.2, paint=None, close=False):
    """A thick rounded bar along `points`: a dark band with a coloured core."""
    d = poly_d(points, close)
    return [P(d, stroke=INK, sw=width + 2 * edge), P(d, stroke=paint or colour, sw=width)]


def star_points(cx, cy, r_out, r_in, n=5, rot=-90):
    out = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180 / n)
        out.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return out


def draw_bzbike(svg, o):
    polys = o["polygons"]
    items = silhouette(svg, polys, "#FF7A66", "#D92B2B")
    # seat along the tail
    items.append(P(rounded_d([(-84, -15.6), (-15, -11.2), (-19, -7.5), (-84, -10.5)], 2), fill="#3B3552",
                   stroke=INK, sw=1.5))
    items.append(L([(-80, -14), (-22, -10.4)], stroke=WHITE, sw=1.2, op=0.35))
    # engine block with cooling fins
    items.append(P(rounded_d([(-23.5, 20.5), (-43.5, 7.6), (-9, -0.4)], 2.5), fill=shade(svg, "#D9DFEA", "#7D8799"),
                   stroke=INK, sw=1.8))
    for t in (0.3, 0.5, 0.7):
        x = -40 + t * 30
        items.append(L([(x, 6 - t * 2), (x + 4, 14 - t * 6)], stroke="#5D6678", sw=1.6))
    # exhaust to the tail
    items += stroke_twice([(-30, 0.5), (-56, -4), (-83, -9.5)], 3.2, "#E8ECF3", edge=1.3)
    items.append(C(-84, -9.8, 2.2, fill="#3B3552", stroke=INK, sw=1))
    # lightning stripe on the tank
    items.append(P(poly_d([(-34, -6), (-6, -10.5), (-9, -6.8), (24, -15.2), (-4, -3.5), (-1, -6.8)]), fill="#FFD23F",
                   stroke=INK, sw=1.2))
    # front number plate on the steering head
    items.append(P(rounded_d([(33.5, -22.5), (27, -40.5), (33.5, -43.5), (44, -19.5)], 2.5), fill=WHITE, stroke=INK,
                   sw=1.5))
    items.append(L([(33.2, -38.5), (36.5, -25.5)], stroke="#D92B2B", sw=2.6))
    # headlight and fender highlight
    items.append(C(54, -7, 4.2, fill=shade(svg, "#FFF6B0", "#FFC21A"), stroke=INK, sw=1.5))
    items.append(C(52.8, -8.3, 1.3, fill=WHITE))
    items.append(L([(-8, -10.5), (30, -19.5)], stroke=WHITE, sw=1.6, op=0.55))
    items.append(L([(40, -16), (58, -5)], stroke=WHITE, sw=1.4, op=0.5))
    return items


def tyre(svg, r, rim, rim_dark, spokes=5):
    items = [C(0, 0, r - PIECE_STROKE / 2, fill="#3A3550", stroke=INK, sw=PIECE_STROKE)]
    circ = 2 * math.pi * (r - 3.2)
    n = 18 if r < 24 else 16
    items.append(C(0, 0, r - 3.2, stroke="#57516F", sw=3.4, cap="butt", dash="%s,%s" % (f(circ / n * 0.5), f(circ / n * 0.5))))
    rr = r * 0.6
    items.append(C(0, 0, rr, fill=svg.rad([(0, rim), (1, rim_dark)], 0.4, 0.35, 0.7), stroke=INK, sw=1.8))
    for i in range(spokes):
        a = math.radians(-90 + i * 360 / spokes)
        items.append(L([(math.cos(a) * rr * 0.28, math.sin(a) * rr * 0.28), (math.cos(a) * rr * 0.85, math.sin(a) * rr * 0.85)],
                       stroke=INK, sw=2.4))
    items.append(C(0, 0, rr * 0.3, fill="#E8ECF3", stroke=INK, sw=1.4))
    # highlight on the upper left of the tyre
    a0, a1 = math.radians(200), math.radians(250)
    rh = r - 2.6
    items.append(P("M%s,%s A%s,%s 0 0 1 %s,%s" % (f(rh * math.cos(a0)), f(rh * math.sin(a0)), f(rh), f(rh),
                                                 f(rh * math.cos(a1)), f(rh * math.sin(a1))), stroke=WHITE, sw=1.6, op=0.45))
    items.append(C(-rr * 0.35, -rr * 0.35, rr * 0.16, fill=WHITE, op=0.6))
    return items


def draw_bztyre(svg, o):
    return tyre(svg, o["radius"], "#FFE07A", "#F0A81C")


def draw_bztyre1(svg, o):
    return tyre(svg, o["radius"], "#FFE07A", "#F08A1C", spokes=6)


def draw_bztyre3(svg, o):
    return tyre(svg, o["radius"], "#E3D1FF", "#9B6BF2", spokes=4)


SUIT = ("#5BB2FF", "#2A68D8")


def helmet(svg, cx, cy, r, light, dark, stripe):
    """A full-face helmet facing right."""
    items = [C(cx, cy, r, fill=svg.rad([(0, light), (1, dark)], 0.38, 0.3, 0.75), stroke=INK, sw=PIECE_STROKE)]
    # stripe over the crown
    items.append(P("M%s,%s Q%s,%s %s,%s" % (f(cx - r * 0.95), f(cy - r * 0.1), f(cx - r * 0.2), f(cy - r * 1.15),
                                           f(cx + r * 0.62), f(cy - r * 0.78)), stroke=stripe, sw=r * 0.28))
    # visor opening with goggles
    items.append(P(rounded_d([(cx + r * 0.05, cy - r * 0.42), (cx + r * 0.98, cy - r * 0.36),
                              (cx + r * 0.93, cy + r * 0.28), (cx + r * 0.05, cy + r * 0.22)], r * 0.22),
                   fill=svg.lin([(0, "#6FD6FF"), (1, "#1D4E9E")]), stroke=INK, sw=1.6))
    items.append(L([(cx + r * 0.28, cy - r * 0.22), (cx + r * 0.7, cy - r * 0.22)], stroke=WHITE, sw=1.4, op=0.8))
    # chin guard
    items.append(P("M%s,%s Q%s,%s %s,%s" % (f(cx + r * 0.2), f(cy + r * 0.5), f(cx + r * 0.75), f(cy + r * 0.62),
                                           f(cx + r * 0.9), f(cy + r * 0.45)), stroke=INK, sw=1.5))
    items.append(C(cx - r * 0.42, cy - r * 0.42, r * 0.18, fill=WHITE, op=0.55))
    return items


def draw_bzbodyex(svg, o):
    """The bike rider's torso, helmeted head and arm reaching to the bars."""
    items = []
    torso = [(-27, -15), (-5, -14), (-3, 3), (-10, 17), (-13, 31), (-37, 31), (-33, 6)]
    items.append(P(rounded_d(torso, 6), fill=shade(svg, *SUIT), stroke=INK, sw=PIECE_STROKE))
    items.append(L([(-29, -4), (-31, 12), (-27, 27)], stroke=WHITE, sw=2.4, op=0.9))
    items.append(P(rounded_d([(-36, 23), (-12, 23), (-13, 31), (-37, 31)], 3), fill="#3B3552", stroke=INK, sw=1.5))
    # handlebar behind the glove, down to the fork clamp
    items += stroke_twice([(27, 1), (38, 15.5)], 3.2, "#5D6678", edge=1.2)
    # arm to the handlebar grip
    items += stroke_twice([(-14, -8), (8, 4.5), (31, 6.5)], 8, SUIT[0], edge=2)
    items.append(L([(-11, -8.6), (7, 1.6)], stroke=WHITE, sw=1.5, op=0.5))
    items.append(C(33.5, 7, 5.6, fill="#3B3552", stroke=INK, sw=1.8))
    items.append(C(32, 5.4, 1.5, fill=WHITE, op=0.5))
    items += helmet(svg, -11.5, -28.5, 13.5, "#FFEA6E", "#FFA41B", "#E8342E")
    return items


def draw_bzbody(svg, o):
    """The bike rider's leg: thigh, knee pad and boot on the peg."""
    items = stroke_twice([(-25, -24.5), (-3, -9)], 14, SUIT[1], edge=2, paint=shade(svg, *SUIT))
    items.append(E(-8, -13, 5, 4, fill=WHITE, stroke=INK, sw=1.4))
    items.append(P(rounded_d([(-7, -6), (4, -12), (9, -3.5), (-5, 3.5)], 2.5), fill="#3B3552", stroke=INK, sw=1.8))
    items.append(L([(-4, 1.2), (7, -4)], stroke="#FFD23F", sw=1.5))
    return items


def draw_bzbikesok2(svg, o):
    """Front fork: the steel outline, gold lower legs, clamp and axle nut."""
    polys = o["polygons"]
    items = silhouette(svg, polys, "#F4F7FB", "#8D98AB", r=2)
    top, bottom = (-16.5, -29), (15, 27.5)
    # the lower half of the fork, cut square across its axis
    ax, ay = bottom[0] - top[0], bottom[1] - top[1]
    n = math.hypot(ax, ay)
    ux, uy = ax / n, ay / n
    mid = (top[0] + ax * 0.5, top[1] + ay * 0.5)
    far = (bottom[0] + ux * 20, bottom[1] + uy * 20)
    half = [(mid[0] + uy * 30, mid[1] - ux * 30), (far[0] + uy * 30, far[1] - ux * 30),
            (far[0] - uy * 30, far[1] + ux * 30), (mid[0] - uy * 30, mid[1] + ux * 30)]
    for piece in clip_many(half, polys):
        items.append(P(poly_d(piece), fill=shade(svg, "#FFE27A", "#E79A12", vertical=False)))
    items.append(L([(mid[0] - uy * 9, mid[1] + ux * 9), (mid[0] + uy * 9, mid[1] - ux * 9)], stroke=INK, sw=1.6))
    items.append(L([(top[0] + 4, top[1] + 1), (mid[0] + 2, mid[1] - 2)], stroke=WHITE, sw=1.6, op=0.75))
    items += [P(rounded_d(loop, 2), stroke=INK, sw=PIECE_STROKE) for loop in union_loops(polys)]
    items.append(P(rounded_d([(-24, -25), (-17.5, -30), (-9.5, -33.5), (-11, -26)], 2), fill="#3B3552", stroke=INK,
                   sw=1.5))
    items.append(C(bottom[0] + 1, bottom[1] - 0.5, 3.2, fill="#E8ECF3", stroke=INK, sw=1.4))
    return items


def draw_bzbikeshok1(svg, o):
    """Rear swingarm with its coil shock."""
    a, b = (21, -14.5), (-20.5, 15)
    items = stroke_twice([a, b], 10, "#5D6678", edge=2, paint=shade(svg, "#9AA6B8", "#4E566A"))
    items.append(L([(a[0] - 2, a[1] - 2), (b[0] + 4, b[1] - 4.5)], stroke=WHITE, sw=1.3, op=0.45))
    # coil spring zigzag over the arm
    sx, sy, ex, ey = 17, -19, -4, 4
    n = 7
    zig = []
    for i in range(n + 1):
        t = i / n
        px, py = sx + (ex - sx) * t, sy + (ey - sy) * t
        s = 4.2 if i % 2 else -4.2
        if i in (0, n):
            s = 0
        zig.append((px + s * 0.74, py + s * 0.67))
    items += stroke_twice(zig, 2.4, "#FF5A3C", edge=1.1)
    items.append(C(b[0], b[1], 3, fill="#E8ECF3", stroke=INK, sw=1.3))
    items.append(C(a[0], a[1], 2.6, fill="#E8ECF3", stroke=INK, sw=1.3))
    return items


def draw_bzbike1(svg, o):
    """Monster truck body: a dark frame over the axles, blue panels, stripe."""
    polys = o["polygons"]
    items = silhouette(svg, polys, "#6B7184", "#3C4052")
    body = [(-90, -37), (86, -41), (90, -12), (39, -12), (-46, -9), (-77, -11), (-93, -21)]
    items.append(P(rounded_d(body, 4), fill=shade(svg, "#5CC0FF", "#1F66D6"), stroke=INK, sw=PIECE_STROKE))
    items += stroke_twice([(-86, -24.5), (84, -28.5)], 4.2, "#FFD23F", edge=1.2)
    # the driver's seat back rising from the deck
    items.append(P(rounded_d([(-13, -36.5), (-11, -44.5), (25, -45), (27, -37.5)], 3), fill="#3B3552", stroke=INK,
                   sw=1.8))
    items.append(L([(-86, -33.5), (82, -37.5)], stroke=WHITE, sw=1.8, op=0.55))
    items.append(P(poly_d(star_points(-52, -24.5, 8, 3.6)), fill=WHITE, stroke=INK, sw=1.4))
    items.append(P(rounded_d([(80, -38.5), (88.5, -38.8), (89.3, -31), (81, -31)], 1.5), fill="#FFF3A0",
                   stroke=INK, sw=1.3))
    items.append(P(rounded_d([(-90.5, -34), (-86, -34.2), (-85.5, -27.5), (-91.5, -27)], 1.2), fill="#FF4D4D",
                   stroke=INK, sw=1.2))
    # bolts along the lower edge
    for x in range(-30, 40, 14):
        items.append(C(x, -14.5 - (x + 30) * 0.02, 1.3, fill="#0F3D8C"))
    return items


def draw_bzbody1(svg, o):
    """Truck driver: helmet and shoulders in a racing suit."""
    items = [P(rounded_d([(-15, 23.5), (-15, 2), (-7, -5), (8, -5), (15, 2), (15, 23.5)], 5),
               fill=shade(svg, "#FFB347", "#F06A1A"), stroke=INK, sw=PIECE_STROKE)]
    items.append(L([(-3, -3), (-3, 21)], stroke=WHITE, sw=2.4, op=0.9))
    items.append(L([(3, -3), (3, 21)], stroke=WHITE, sw=2.4, op=0.9))
    items += helmet(svg, -0.5, -15.5, 13, "#FF8A80", "#D8262C", WHITE)
    return items


def coilover(svg, o):
    """Coil-over shock filling its outline: dark boot, chrome rod, yellow spring."""
    x0, y0, x1, y1 = bbox(o["polygons"])
    cx, w = (x0 + x1) / 2, x1 - x0
    items = [R(x0, y0, w, y1 - y0, 4, fill=shade(svg, "#6B7184", "#3C4052", vertical=False), stroke=INK,
               sw=PIECE_STROKE)]
    items.append(R(cx - 2.8, y0 + 4, 5.6, y1 - y0 - 8, 2.8, fill=shade(svg, "#F4F7FB", "#8D98AB", vertical=False),
                   stroke=INK, sw=1.3))
    n = 9
    zig = [(cx - w / 2 + 2.6, y0 + 8)]
    for i in range(n):
        zig.append((cx + (w / 2 - 2.6) * (1 if i % 2 == 0 else -1), y0 + 9 + (i + 0.5) * (y1 - y0 - 18) / n))
    zig.append((cx + w / 2 - 2.6, y1 - 8))
    items += stroke_twice(zig, 2.8, "#FFD23F", edge=1.1)
    for y in (y0 + 4.5, y1 - 4.5):
        items.append(C(cx, y, 3.6, fill="#5D6678", stroke=INK, sw=1.4))
        items.append(C(cx, y, 1.3, fill="#E8ECF3"))
    return items


def draw_bztruckbody3(svg, o):
    polys = o["polygons"]
    items = silhouette(svg, polys, "#C39BFF", "#7440E0")
    # canopy glass in the roof
    items.append(P(rounded_d([(1, -35.5), (14.5, -35), (27.5, -25.5), (24.5, -22.5), (-2, -30)], 2.5),
                   fill=shade(svg, "#BFF0FF", "#4AA8E8"), stroke=INK, sw=1.5))
    items.append(L([(4, -32.5), (15, -31.5)], stroke=WHITE, sw=1.4, op=0.8))
    # struts to the axles in a darker shade
    for poly in (polys[2], polys[4]):
        inner = [(p[0] * 0.86 + sum(q[0] for q in poly) / len(poly) * 0.14,
                  p[1] * 0.93 + sum(q[1] for q in poly) / len(poly) * 0.07) for p in poly]
        items.append(P(rounded_d(inner, 2.5), fill="#5A2DB8", op=0.55))
    items += stroke_twice([(-57, -27.5), (-8, -29.3)], 2.6, "#FFD23F", edge=1)
    items.append(C(57, -19.5, 3.3, fill="#FFF3A0", stroke=INK, sw=1.3))
    items.append(P(poly_d(star_points(-38, 4, 6, 2.7)), fill="#FFD23F", stroke=INK, sw=1.2))
    return items


def draw_fire10(svg, o):
    """Exhaust flame growing from the pipe (local x = 0) to a rounded tip."""
    outer = "M0,0 Q9,-3.2 25,-1.6 Q29.5,2 26.8,6.6 Q15,9.6 6,8.7 Q1.6,5.5 0,0 Z"
    inner = "M2,1.4 Q10,-0.6 21,0.6 Q24,2.8 22,5 Q13,6.8 6.5,6.3 Q3,4.2 2,1.4 Z"
    return [P(outer, fill=svg.lin([(0, "#FFE27A"), (1, "#FF5A1F")], 0, 0, 1, 0), stroke="#C2331A", sw=1.2),
            P(inner, fill=svg.lin([(0, WHITE), (1, "#FFD23F")], 0, 0, 1, 0))]


# --- ground pieces

DIRT = ("#D9954F", "#A9652E")
GRASS = ("#7BE35A", "#3FAE3A")


def earth(svg, o, grass_depth=11, pebbles=8, seed=1):
    """A mound of earth with a grass top, drawn from the outline."""
    polys = o["polygons"]
    loops = union_loops(polys)
    items = [P(rounded_d(loop, 5), fill=shade(svg, *DIRT)) for loop in loops]
    rnd = random.Random(seed)
    x0, y0, x1, y1 = bbox(polys)
    for _ in range(pebbles):
        x = rnd.uniform(x0 + 12, x1 - 12)
        span = vspan(polys, x)
        if not span or span[1] - span[0] < grass_depth + 16:
            continue
        y = rnd.uniform(span[0] + grass_depth + 6, span[1] - 6)
        rx = rnd.uniform(3, 7)
        items.append(E(x, y, rx, rx * 0.65, fill="#8A4F22", op=0.55))
        items.append(E(x - rx * 0.2, y - rx * 0.2, rx * 0.4, rx * 0.25, fill="#F0B878", op=0.6))
    for loop in loops:
        top = top_chain(loop)
        under = offset_chain(top, grass_depth)
        band = top + list(reversed(under))
        for piece in clip_many(band, polys):
            items.append(P(poly_d(piece), fill=shade(svg, *GRASS)))
        items.append(L(under, stroke="#2E8A2E", sw=2.2))
        items.append(L(offset_chain(top, 2.6), stroke="#B8F59A", sw=1.8, op=0.8))
    items += [P(rounded_d(loop, 5), stroke=INK, sw=3) for loop in loops]
    return items


def wooden_ramp(svg, o, deck=9, strut_every=46):
    """A stunt ramp: wooden frame, a light deck along the riding surface, struts."""
    polys = o["polygons"]
    loops = union_loops(polys)
    items = [P(rounded_d(loop, 3), fill=shade(svg, "#C98A4E", "#8C5426")) for loop in loops]
    x0, y0, x1, y1 = bbox(polys)
    for loop in loops:
        top = top_chain(loop)
        under = offset_chain(top, deck)
        # struts and braces below the deck
        xs = []
        x = x0 + strut_every * 0.7
        while x < x1 - 6:
            xs.append(x)
            x += strut_every
        spans = [(x, vspan(polys, x)) for x in xs]
        spans = [(x, s) for x, s in spans if s and s[1] - s[0] > deck + 10]
        for x, s in spans:
            items.append(L([(x, s[0] + deck), (x, s[1] - 3)], stroke="#6B3D19", sw=4))
        for (xa, sa), (xb, sb) in zip(spans, spans[1:]):
            seg = [(xa, sb[1] - 4), (xb, max(sb[0], sa[0]) + deck + 3)]
            if seg[1][1] < seg[0][1]:
                items.append(L(seg, stroke="#6B3D19", sw=2.6, op=0.8))
        band = top + list(reversed(under))
        for piece in clip_many(band, polys):
            items.append(P(poly_d(piece), fill=shade(svg, "#FFD79A", "#F0A65A")))
        items.append(L(under, stroke=INK, sw=1.8))
        items.append(L(offset_chain(top, 2.5), stroke=WHITE, sw=1.5, op=0.55))
        # hazard stripe on the lip of the ramp
    items += [P(rounded_d(loop, 3), stroke=INK, sw=3) for loop in loops]
    return items


def stone_block(svg, o):
    """Stacked stone bricks with a bevelled corner."""
    polys = o["polygons"]
    loops = union_loops(polys)
    items = [P(rounded_d(loop, 3), fill=shade(svg, "#B9C4DA", "#7C88A6")) for loop in loops]
    x0, y0, x1, y1 = bbox(polys)
    rows = 4
    h = (y1 - y0) / rows
    for i in range(rows):
        ya, yb = y0 + i * h, y0 + (i + 1) * h
        w = 38
        x = x0 - (w / 2 if i % 2 else 0)
        while x < x1:
            brick = [(x + 1.5, ya + 1.5), (x + w - 1.5, ya + 1.5), (x + w - 1.5, yb - 1.5), (x + 1.5, yb - 1.5)]
            for piece in clip_many(brick, polys):
                items.append(P(rounded_d(piece, 2), fill=shade(svg, "#C9D3E6", "#8D99B6"), stroke="#5E6985", sw=1.4))
                top = [(p[0], p[1]) for p in piece if p[1] < ya + 2.5]
                if len(top) >= 2:
                    top.sort()
                    items.append(L([(top[0][0] + 2, top[0][1] + 2), (top[-1][0] - 2, top[-1][1] + 2)], stroke=WHITE,
                                   sw=1.4, op=0.5))
            x += w
    items += [P(rounded_d(loop, 3), stroke=INK, sw=3) for loop in loops]
    return items


def speed_bump(svg, o):
    polys = o["polygons"]
    loops = union_loops(polys)
    items = [P(rounded_d(loop, 4), fill=shade(svg, "#FFE266", "#F2B11C")) for loop in loops]
    x0, y0, x1, y1 = bbox(polys)
    x = x0 - 20
    while x < x1:
        stripe = [(x, y1 + 2), (x + 14, y0 - 2), (x + 28, y0 - 2), (x + 14, y1 + 2)]
        for piece in clip_many(stripe, polys):
            items.append(P(poly_d(piece), fill="#3B3552"))
        x += 40
    items += [P(rounded_d(loop, 4), stroke=INK, sw=3) for loop in loops]
    return items


def steel_step(svg, o):
    polys = o["polygons"]
    x0, y0, x1, y1 = bbox(polys)
    items = [R(x0, y0, x1 - x0, y1 - y0, 4, fill=shade(svg, "#D5DCE8", "#8994A8"), stroke=INK, sw=3)]
    items.append(R(x0 + 5, y0 + 5, x1 - x0 - 10, y1 - y0 - 10, 2, stroke="#6B7690", sw=2))
    items.append(L([(x0 + 7, y1 - 7), (x1 - 7, y0 + 7)], stroke="#6B7690", sw=2.5))
    for x, y in ((x0 + 5, y0 + 5), (x1 - 5, y0 + 5), (x0 + 5, y1 - 5), (x1 - 5, y1 - 5)):
        items.append(C(x, y, 1.8, fill="#4E566A"))
    items.append(L([(x0 + 4, y0 + 2.6), (x1 - 4, y0 + 2.6)], stroke=WHITE, sw=1.5, op=0.6))
    return items


def spikes(svg, o):
    """A spike strip: steel spikes on a hazard-striped plate."""
    polys = o["polygons"]
    base = max(polys, key=lambda p: bbox([p])[2] - bbox([p])[0])
    items = []
    for poly in polys:
        if poly is base:
            continue
        items.append(P(rounded_d(poly, 1.2), fill=svg.lin([(0, "#F4F7FB"), (0.5, "#B5BFD0"), (1, "#6B7690")], 0, 0, 1, 0),
                       stroke=INK, sw=2))
        apex = min(poly, key=lambda p: p[1])
        foot = sorted(poly, key=lambda p: p[1])[-1]
        items.append(L([(apex[0] - 0.6, apex[1] + 4), ((apex[0] + foot[0]) / 2 - 2.5, foot[1] - 2)],
                       stroke=WHITE, sw=1.3, op=0.8))
    bx0, by0, bx1, by1 = bbox([base])
    items.append(R(bx0, by0, bx1 - bx0, by1 - by0, 1.5, fill="#FFD23F"))
    x = bx0 - 8
    while x < bx1:
        stripe = [(x, by1), (x + 5, by0), (x + 10, by0), (x + 5, by1)]
        for piece in clip_many(stripe, [base]):
            items.append(P(poly_d(piece), fill="#E8342E"))
        x += 10
    items.append(R(bx0, by0, bx1 - bx0, by1 - by0, 1.5, stroke=INK, sw=2))
    return items


def finish_block(svg, o):
    """The finish: a chequered block."""
    x0, y0, x1, y1 = bbox(o["polygons"])
    items = [R(x0, y0, x1 - x0, y1 - y0, 3, fill=WHITE)]
    s = 10
    j = 0
    y = y0
    while y < y1 - 0.01:
        i = 0
        x = x0
        while x < x1 - 0.01:
            if (i + j) % 2:
                items.append(R(x, y, min(s, x1 - x), min(s, y1 - y), 0, fill="#2F2A45"))
            x += s
            i += 1
        y += s
        j += 1
    items.append(R(x0 + 1.5, y0 + 1.5, x1 - x0 - 3, 5, 2, fill=WHITE, op=0.35))
    items.append(R(x0, y0, x1 - x0, y1 - y0, 3, stroke=INK, sw=3))
    items.append(R(x0 + 3, y0 + 3, x1 - x0 - 6, y1 - y0 - 6, 2, stroke="#FFD23F", sw=2))
    return items


def brick_wall(svg, o):
    x0, y0, x1, y1 = bbox(o["polygons"])
    items = [R(x0, y0, x1 - x0, y1 - y0, 3, fill="#F3D9B5")]
    h = 16
    rows = int(round((y1 - y0 - 12) / h))
    h = (y1 - y0 - 12) / rows
    for i in range(rows):
        ya = y0 + 12 + i * h
        w = (x1 - x0) / 2
        x = x0 - (w / 2 if i % 2 else 0)
        while x < x1 - 0.01:
            a, b = max(x, x0), min(x + w, x1)
            if b - a > 4:
                items.append(R(a + 1.5, ya + 1.5, b - a - 3, h - 3, 2, fill=shade(svg, "#FF8A5C", "#D4532E"),
                               stroke="#A9401F", sw=1))
                items.append(L([(a + 4, ya + 3.6), (b - 4, ya + 3.6)], stroke=WHITE, sw=1.3, op=0.4))
            x += w
    items.append(R(x0 - 0.5, y0, x1 - x0 + 1, 12, 3, fill=shade(svg, "#D5DCE8", "#8994A8"), stroke=INK, sw=2))
    items.append(R(x0, y0, x1 - x0, y1 - y0, 3, stroke=INK, sw=3))
    return items


def target(svg, o):
    """A wooden crate with a watermelon on top: fun to flatten."""
    x0, y0, x1, y1 = bbox(o["polygons"])
    w = x1 - x0
    crate_top = y1 - w * 0.98
    items = [R(x0 + 0.5, crate_top, w - 1, y1 - crate_top - 0.5, 2.5, fill=shade(svg, "#F2B46A", "#C27A38"), stroke=INK,
               sw=2)]
    items.append(R(x0 + 4, crate_top + 3.5, w - 8, y1 - crate_top - 7.5, 1.5, stroke="#8C5426", sw=1.6))
    items.append(L([(x0 + 5, y1 - 5), (x1 - 5, crate_top + 5)], stroke="#8C5426", sw=3.2))
    items.append(L([(x0 + 5, y1 - 5), (x1 - 5, crate_top + 5)], stroke="#F7C98A", sw=1.2, op=0.8))
    for x, y in ((x0 + 3.4, crate_top + 3), (x1 - 3.4, crate_top + 3), (x0 + 3.4, y1 - 3.4), (x1 - 3.4, y1 - 3.4)):
        items.append(C(x, y, 1, fill="#5A3214"))
    cx, rx = (x0 + x1) / 2, w / 2 - 0.8
    cy = (y0 + crate_top) / 2 + 0.6
    ry = (crate_top - y0) / 2 - 0.2
    items.append(E(cx, cy, rx, ry, fill=svg.rad([(0, "#8BEA7B"), (1, "#2E9E3F")], 0.4, 0.35, 0.7), stroke=INK, sw=2))
    for dx in (-0.62, -0.22, 0.22, 0.62):
        x = cx + dx * rx
        bend = dx * rx * 0.35
        items.append(P("M%s,%s Q%s,%s %s,%s" % (f(x - bend * 0.2), f(cy - ry * 0.92 + abs(dx) * 3), f(x + bend),
                                               f(cy), f(x - bend * 0.2), f(cy + ry * 0.92 - abs(dx) * 3)),
                       stroke="#1F7A32", sw=2.2))
    items.append(E(cx - rx * 0.38, cy - ry * 0.45, rx * 0.28, ry * 0.18, fill=WHITE, op=0.55))
    items.append(P("M%s,%s q1.5,-4 4,-5" % (f(cx + 1), f(cy - ry + 0.5)), stroke="#6B3D19", sw=1.8))
    return items


PIECE_ART = {
    "bzbike": draw_bzbike, "bztyre": draw_bztyre, "bzbodyex": draw_bzbodyex, "bzbody": draw_bzbody,
    "bzbikesok2": draw_bzbikesok2, "bzbikeshok1": draw_bzbikeshok1, "bzbike1": draw_bzbike1,
    "bzbody1": draw_bzbody1, "bzextraleg1": coilover, "bzlegleg": coilover, "bztyre1": draw_bztyre1,
    "bztruckbody3": draw_bztruckbody3, "bztyre3": draw_bztyre3, "fire10": draw_fire10,
    "obstacle1a": wooden_ramp, "obstacle1b": lambda s, o: wooden_ramp(s, o, deck=11, strut_every=56),
    "obstacle1c": lambda s, o: earth(s, o, seed=3), "obstacle1d": lambda s, o: earth(s, o, seed=4),
    "obstacle1e": stone_block, "obstacle1f": lambda s, o: wooden_ramp(s, o, deck=7, strut_every=40),
    "obstacle1g": lambda s, o: earth(s, o, pebbles=11, seed=7), "obstacle1h": speed_bump,
    "obstacle1i": lambda s, o: earth(s, o, grass_depth=9, pebbles=5, seed=9),
    "obstacle1j": lambda s, o: earth(s, o, grass_depth=10, pebbles=6, seed=10), "obstacle1k": steel_step,
    "obstacle1l": spikes, "block": finish_block, "block1": brick_wall, "pointnm": target,
}


def piece_box(o):
    if o["radius"]:
        r = o["radius"] + MARGIN / 2
        return (-r, -r, 2 * r, 2 * r)
    x0, y0, x1, y1 = bbox(o["polygons"])
    return (x0 - MARGIN, y0 - MARGIN, x1 - x0 + 2 * MARGIN, y1 - y0 + 2 * MARGIN)



# ---------------------------------------------------------------- effect clips

EXTRA_ART = []  # functions (outlines, art, write) adding the art beyond the pieces
BACKGROUND = {}

def blob_d(cx, cy, r, bumps, wobble, rnd, spiky=False):
    """A closed puffy (or spiky) outline around (cx, cy)."""
    n = bumps
    pts_ = []
    for i in range(n):
        a = 2 * math.pi * i / n + rnd.uniform(-0.12, 0.12)
        rr = r * (1 + rnd.uniform(-wobble, wobble))
        pts_.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    if spiky:
        out = []
        for i in range(n):
            a = 2 * math.pi * (i + 0.5) / n
            p, q = pts_[i], pts_[(i + 1) % n]
            out += [p, (cx + r * 0.68 * math.cos(a), cy + r * 0.68 * math.sin(a))]
        return rounded_d(out, r * 0.06)
    d = "M" + f(pts_[0][0]) + "," + f(pts_[0][1])
    for i in range(n):
        p, q = pts_[i], pts_[(i + 1) % n]
        a = 2 * math.pi * (i + 0.5) / n
        c = (cx + r * 1.32 * math.cos(a), cy + r * 1.32 * math.sin(a))
        d += " Q" + f(c[0]) + "," + f(c[1]) + " " + f(q[0]) + "," + f(q[1])
    return d + " Z"


def rotated(points, cx, cy, deg):
    a = math.radians(deg)
    ca, sa = math.cos(a), math.sin(a)
    return [(cx + x * ca - y * sa, cy + x * sa + y * ca) for x, y in points]


CRUSH_BOX = (-64, -96, 128, 104)


def crush_frames():
    """The target bursts: a flash, melon chunks, juice, crate splinters and
    seeds flying out and falling, then a puddle where it stood."""
    n = 6
    rnd = random.Random(21)
    bits = []
    for i in range(22):
        kind = ["chunk", "chunk", "plank", "seed", "drop", "drop"][i % 6]
        a = math.radians(rnd.uniform(-165, -15))
        v = rnd.uniform(130, 260)
        bits.append((kind, math.cos(a) * v, math.sin(a) * v, rnd.uniform(-400, 400), rnd.uniform(0.7, 1.3),
                     rnd.uniform(0, 360)))
    frames = []
    for k in range(n):
        t = (k + 0.6) / 20.0
        svg = Svg(CRUSH_BOX[2], CRUSH_BOX[3], CRUSH_BOX[0], CRUSH_BOX[1])
        fade = 1.0 if k < n - 2 else (0.75 if k == n - 2 else 0.45)
        if k < 3:
            r = [22, 34, 40][k]
            svg.add(P(poly_d(star_points(0, -28, r, r * 0.55, n=8, rot=-90 + k * 11)),
                      fill=svg.rad([(0, WHITE), (0.6, "#FFF3A0"), (1, "#FFB020")]), stroke="#F07A1A", sw=2,
                      op=[1, 0.75, 0.4][k]))
        # juice splat on the ground
        pr = min(1.0, 0.35 + k * 0.22)
        svg.add(G([P(blob_d(0, 0, 34 * pr, 9, 0.22, random.Random(5)), fill="#FF5A7A", stroke="#C22A52", sw=3.5)],
                  transform="translate(0,-3) scale(1,0.3)", op=0.9 * (1 if k < n - 1 else 0.75)))
        svg.add(E(-8 * pr, -5, 10 * pr, 2 * pr, fill=WHITE, op=0.35))
        for kind, vx, vy, spin, size, rot0 in bits:
            x = vx * t
            y = -28 + vy * t + 0.5 * 900 * t * t
            if y > -3:
                y = -3 - (abs(vx) % 4)
                x = vx * 0.55 * (t ** 0.5) * 0.9
            rot = rot0 + spin * t
            if kind == "chunk":
                shape = rotated([(-6 * size, 0), (6 * size, 0), (0, -7 * size)], x, y, rot)
                svg.add(P(rounded_d(shape, 1.5), fill="#FF4F6E", stroke=INK, sw=1.3, op=fade))
                rind = rotated([(-6 * size, 0), (6 * size, 0)], x, y, rot)
                svg.add(L(rind, stroke="#2E9E3F", sw=2.4, op=fade))
            elif kind == "plank":
                shape = rotated([(-7 * size, -1.8), (7 * size, -1.8), (7 * size, 1.8), (-7 * size, 1.8)], x, y, rot)
                svg.add(P(rounded_d(shape, 1), fill="#E8A55A", stroke=INK, sw=1.2, op=fade))
            elif kind == "seed":
                svg.add(P(rounded_d(rotated([(0, -2.2), (1.4, 0), (0, 2.2), (-1.4, 0)], x, y, rot), 0.8),
                          fill="#2F2A45", op=fade))
            else:
                svg.add(C(x, y, 2.6 * size, fill="#FF7A94", stroke="#C22A52", sw=1, op=fade))
        frames.append(svg)
    return frames


BOUNCE_BOX = (-36, -36, 72, 72)


def bounce_frames():
    """A star pops and spins with a ring of sparks."""
    scales = [0.45, 0.95, 1.1, 0.85, 0.55]
    ops = [1, 1, 1, 0.75, 0.4]
    frames = []
    for k, (sc, op) in enumerate(zip(scales, ops)):
        svg = Svg(BOUNCE_BOX[2], BOUNCE_BOX[3], BOUNCE_BOX[0], BOUNCE_BOX[1])
        ring = 10 + k * 6
        for i in range(8):
            a = math.radians(i * 45 + 22.5)
            p = (ring * math.cos(a), ring * math.sin(a))
            q = ((ring + 7 - k) * math.cos(a), (ring + 7 - k) * math.sin(a))
            svg.add(L([p, q], stroke="#FFFFFF", sw=3.2 - k * 0.4, op=op))
            svg.add(L([p, q], stroke="#FFC21A", sw=1.6, op=op))
        svg.add(P(rounded_d(star_points(0, 0, 17 * sc, 7.5 * sc, rot=-90 + k * 14), 1.5),
                  fill=svg.rad([(0, "#FFFBD0"), (0.55, "#FFE04A"), (1, "#FFA21A")]), stroke=INK, sw=2, op=op))
        svg.add(C(-4 * sc, -5 * sc, 2.6 * sc, fill=WHITE, op=0.8 * op))
        frames.append(svg)
    return frames


BOOM_BOX = (-110, -160, 220, 216)


def boom_frames():
    """A cartoon explosion: flash, fireball, smoke rising and thinning."""
    frames = []
    rnd = random.Random(13)
    debris = [(math.radians(rnd.uniform(-170, -10)), rnd.uniform(160, 300), rnd.uniform(0, 360)) for _ in range(10)]
    for k in range(8):
        svg = Svg(BOOM_BOX[2], BOOM_BOX[3], BOOM_BOX[0], BOOM_BOX[1])
        t = (k + 0.5) / 20.0
        rise = k * 7
        # smoke puffs behind the fire from the third frame on
        if k >= 2:
            sm = min(1.0, (k - 1) / 4)
            for j, (dx, dy, r) in enumerate(((-34, -42, 30), (28, -50, 32), (0, -78, 36), (-14, -22, 26), (36, -20, 24))):
                rr = r * (0.55 + 0.6 * sm)
                op = [0, 0, 0.6, 0.85, 0.9, 0.8, 0.6, 0.35][k]
                svg.add(P(blob_d(dx * (0.7 + sm * 0.5), dy - rise * (1 + j * 0.2), rr, 7, 0.15, random.Random(40 + j)),
                          fill=svg.rad([(0, "#B7B3C9"), (1, "#6E6A86")], 0.4, 0.3, 0.75), stroke="#4A4563", sw=2,
                          op=op))
        fire_r = [30, 50, 60, 58, 48, 33, 19, 0][k]
        if fire_r:
            cy = -30 - rise * 0.6
            svg.add(P(blob_d(0, cy, fire_r, 11, 0.14, random.Random(60 + k), spiky=k < 2),
                      fill=svg.rad([(0, "#FFF6C0"), (0.45, "#FFC21A"), (1, "#F2501E")]), stroke="#B8281A", sw=2.6))
            svg.add(P(blob_d(0, cy + fire_r * 0.08, fire_r * 0.62, 9, 0.16, random.Random(80 + k)),
                      fill=svg.rad([(0, WHITE), (0.6, "#FFF07A"), (1, "#FFB020")])))
        if k == 0:
            svg.add(P(poly_d(star_points(0, -30, 60, 26, n=10, rot=-81)), fill=WHITE, op=0.7))
        if 1 <= k <= 5:
            for a, v, rot in debris:
                x = math.cos(a) * v * t
                y = -30 + math.sin(a) * v * t + 0.5 * 700 * t * t
                shape = rotated([(-4, -3), (4, -3.5), (3, 3), (-3.5, 3.5)], x, y, rot + k * 40)
                svg.add(P(rounded_d(shape, 1), fill="#3B3552", stroke=INK, sw=1, op=1 if k < 5 else 0.6))
                svg.add(C(x - 4, y + 4, 3, fill="#FFC21A", op=0.7 if k < 4 else 0.3))
        frames.append(svg)
    return frames


TURBO_SIZE = (300, 60)


def turbo_frames():
    """The turbo banner: flickering flames and speed lines behind the word."""
    w, h = TURBO_SIZE
    frames = []
    for k in range(4):
        svg = Svg(w, h)
        rnd = random.Random(100 + k)
        for i in range(7):
            y = 8 + i * 7.4
            x = ((i * 53 + k * 37) % 110)
            ln = 40 + (i * 29 % 50)
            svg.add(L([(x, y), (x + ln, y)], stroke=WHITE, sw=2.2, op=0.55))
            svg.add(L([(w - x - ln, y + 3), (w - x, y + 3)], stroke=WHITE, sw=2.2, op=0.55))
        # flame tongues along the bottom, pointing back (to the left)
        for i in range(9):
            cx = 42 + i * 27
            tip = 14 + rnd.uniform(-4, 8)
            d = "M%s,%s Q%s,%s %s,%s Q%s,%s %s,%s Z" % (f(cx + 10), f(h - 10), f(cx - 2), f(h - 16 - tip),
                                                     f(cx - 10 - tip * 0.4), f(h - 20 - tip), f(cx - 6), f(h - 8),
                                                     f(cx + 10), f(h - 10))
            svg.add(P(d, fill=svg.lin([(0, "#FFE66B"), (1, "#FF5A1F")]), stroke="#C2331A", sw=1.5, op=0.95))
        word, _ = lettering(svg, "TURBO!", w / 2 + (k % 2) * 1.5, h / 2 - 2, 40,
                            fill_paint=svg.lin([(0, "#FFF6A0"), (0.5, "#FFC21A"), (1, "#FF6A1F")]))
        svg.add(word)
        frames.append(svg)
    return frames


def effect_art(outlines, art, write):
    clips = [("crush", crush_frames(), 20, False, CRUSH_BOX), ("bounce", bounce_frames(), 20, False, BOUNCE_BOX),
             ("boom013", boom_frames(), 16, False, BOOM_BOX),
             ("turboeffect", turbo_frames(), 12, True, (0, 0) + TURBO_SIZE)]
    for name, frames, fps, loop, box in clips:
        files = []
        for i, svg in enumerate(frames):
            fn = "%s_%d.svg" % (name, i)
            write(fn, svg)
            files.append(fn)
        art[name] = {"frames": files, "fps": fps, "loop": loop, "box": list(box)}


EXTRA_ART.append(effect_art)


# ---------------------------------------------------------------- screen controls

BLUE = ("#6CC8FF", "#2577E0", "#1A4FA8")
GREEN = ("#8CF06A", "#2FB34A", "#1E7A33")
ORANGE = ("#FFC65C", "#FF8A1F", "#C2530F")
RED = ("#FF8A7A", "#E8342E", "#9E1F1F")
PURPLE = ("#C9A2FF", "#8250E8", "#5230A8")
GREY = ("#C5CCDA", "#8792A8", "#5E6985")


def button_base(svg, w, h, colours, rx=None, inset=3.0):
    """A glossy rounded button filling the w x h view."""
    light, mid, dark = colours
    rx = min(h, w) * 0.3 if rx is None else rx
    x, y, bw, bh = inset, inset, w - 2 * inset, h - 2 * inset - 4
    return [
        R(x, y + 4, bw, bh, rx, fill=dark, stroke=INK, sw=3),
        R(x, y, bw, bh, rx, fill=svg.lin([(0, light), (0.55, mid), (1, mid)]), stroke=INK, sw=3),
        R(x + 5, y + 3.5, bw - 10, bh * 0.42, max(rx - 4, 2), fill=WHITE, op=0.28),
    ]


def label_button(svg, w, h, colours, word, icon=None):
    items = button_base(svg, w, h, colours)
    face_h = h - 10
    text_h = fit_height(word, w - (face_h * 0.9 if icon else 0), face_h, fill_h=0.5)
    cx = w / 2
    if icon:
        tw = text_width(word) * text_h / (6 + WEIGHT)
        total = tw + face_h * 0.75
        ix = w / 2 - total / 2 + face_h * 0.2
        items += icon(svg, ix, 3 + face_h / 2, face_h * 0.42)
        cx = ix + face_h * 0.55 + tw / 2
    word_items, _ = lettering(svg, word, cx, 3 + face_h / 2, text_h)
    return items + word_items


def icon_play(svg, cx, cy, r):
    tri = [(cx - r * 0.55, cy - r * 0.8), (cx + r * 0.85, cy), (cx - r * 0.55, cy + r * 0.8)]
    return [P(rounded_d(tri, r * 0.2), fill=WHITE, stroke=INK, sw=2.6)]


def icon_arrow(svg, cx, cy, r, angle=0, paint=WHITE):
    """A chunky arrow pointing along `angle` degrees (0: right, 90: down)."""
    shape = [(-0.8, -0.28), (0.05, -0.28), (0.05, -0.7), (0.9, 0), (0.05, 0.7), (0.05, 0.28), (-0.8, 0.28)]
    shape = rotated([(x * r, y * r) for x, y in shape], cx, cy, angle)
    return [P(rounded_d(shape, r * 0.1), fill=paint, stroke=INK, sw=max(2.5, r * 0.12))]


def icon_replay(svg, cx, cy, r):
    """A circular arrow turning anticlockwise, its head at the top right."""
    a0, a1 = math.radians(-50), math.radians(200)
    p0 = (cx + r * math.cos(a0), cy + r * math.sin(a0))
    p1 = (cx + r * math.cos(a1), cy + r * math.sin(a1))
    arc = "M%s,%s A%s,%s 0 1 0 %s,%s" % (f(p1[0]), f(p1[1]), f(r), f(r), f(p0[0]), f(p0[1]))
    tangent = (math.sin(a0), -math.cos(a0))
    radial = (math.cos(a0), math.sin(a0))
    head = [(p0[0] + tangent[0] * r * 0.55, p0[1] + tangent[1] * r * 0.55),
            (p0[0] + radial[0] * r * 0.5, p0[1] + radial[1] * r * 0.5),
            (p0[0] - radial[0] * r * 0.5, p0[1] - radial[1] * r * 0.5)]
    return [P(arc, stroke=INK, sw=r * 0.58, cap="butt"), P(arc, stroke=WHITE, sw=r * 0.3, cap="butt"),
            P(rounded_d(head, 1), fill=WHITE, stroke=INK, sw=2.2)]


def icon_menu(svg, cx, cy, r):
    items = []
    for dy in (-0.55, 0, 0.55):
        items += stroke_twice([(cx - r * 0.7, cy + dy * r), (cx + r * 0.7, cy + dy * r)], r * 0.3, WHITE, edge=1.8)
    return items


def icon_grid(svg, cx, cy, r):
    items = []
    s = r * 0.72
    for i, (dx, dy) in enumerate(((-1, -1), (1, -1), (-1, 1), (1, 1))):
        col = [WHITE, "#FFD23F", "#FFD23F", WHITE][i]
        items.append(R(cx + dx * s * 0.58 - s / 2, cy + dy * s * 0.58 - s / 2, s, s, s * 0.25, fill=col, stroke=INK,
                       sw=2))
    return items


def icon_joystick(svg, cx, cy, r):
    return [R(cx - r * 0.8, cy + r * 0.25, r * 1.6, r * 0.6, r * 0.2, fill="#3B3552", stroke=INK, sw=2),
            *stroke_twice([(cx, cy + r * 0.3), (cx, cy - r * 0.35)], r * 0.22, "#E8ECF3", edge=1.5),
            C(cx, cy - r * 0.55, r * 0.38, fill="#FF4D4D", stroke=INK, sw=2),
            C(cx - r * 0.12, cy - r * 0.68, r * 0.1, fill=WHITE)]


def icon_speaker(svg, cx, cy, r):
    body = [(cx - r * 0.85, cy - r * 0.3), (cx - r * 0.4, cy - r * 0.3), (cx + r * 0.1, cy - r * 0.8),
            (cx + r * 0.1, cy + r * 0.8), (cx - r * 0.4, cy + r * 0.3), (cx - r * 0.85, cy + r * 0.3)]
    items = [P(rounded_d(body, r * 0.08), fill=WHITE, stroke=INK, sw=2.2)]
    for k in (0.45, 0.8):
        a = math.radians(40)
        p0 = (cx + 0.15 * r + k * r * math.cos(-a), cy + k * r * math.sin(-a))
        p1 = (cx + 0.15 * r + k * r * math.cos(a), cy + k * r * math.sin(a))
        d = "M%s,%s A%s,%s 0 0 1 %s,%s" % (f(p0[0]), f(p0[1]), f(k * r), f(k * r), f(p1[0]), f(p1[1]))
        items += [P(d, stroke=INK, sw=r * 0.26), P(d, stroke=WHITE, sw=r * 0.13)]
    return items


def icon_lock(svg, cx, cy, r):
    return [P("M%s,%s L%s,%s A%s,%s 0 0 1 %s,%s L%s,%s" % (
                f(cx - r * 0.42), f(cy), f(cx - r * 0.42), f(cy - r * 0.45), f(r * 0.42), f(r * 0.42),
                f(cx + r * 0.42), f(cy - r * 0.45), f(cx + r * 0.42), f(cy)), stroke=INK, sw=r * 0.34),
            P("M%s,%s L%s,%s A%s,%s 0 0 1 %s,%s L%s,%s" % (
                f(cx - r * 0.42), f(cy), f(cx - r * 0.42), f(cy - r * 0.45), f(r * 0.42), f(r * 0.42),
                f(cx + r * 0.42), f(cy - r * 0.45), f(cx + r * 0.42), f(cy)), stroke="#E8ECF3", sw=r * 0.17),
            R(cx - r * 0.75, cy - r * 0.15, r * 1.5, r * 1.1, r * 0.22, fill=svg.lin([(0, "#FFE27A"), (1, "#E79A12")]),
              stroke=INK, sw=2.4),
            C(cx, cy + r * 0.28, r * 0.16, fill=INK),
            L([(cx, cy + r * 0.3), (cx, cy + r * 0.62)], stroke=INK, sw=r * 0.14),
            R(cx - r * 0.6, cy - r * 0.05, r * 1.2, r * 0.2, r * 0.1, fill=WHITE, op=0.45)]


def round_button(svg, w, h, colours, icon, **kw):
    light, mid, dark = colours
    r = min(w, h) / 2 - 3
    cx, cy = w / 2, h / 2 - 1.5
    items = [C(cx, cy + 3, r, fill=dark, stroke=INK, sw=3),
             C(cx, cy, r, fill=svg.lin([(0, light), (0.6, mid), (1, mid)]), stroke=INK, sw=3),
             E(cx, cy - r * 0.45, r * 0.66, r * 0.34, fill=WHITE, op=0.28)]
    return items + icon(svg, cx, cy, r * 0.55, **kw)


def drive_pad(svg, w, h, colours, angle):
    """A big translucent thumb pad with one arrow."""
    light, mid, dark = colours
    r = min(w, h) / 2 - 3
    cx, cy = w / 2, h / 2
    items = [C(cx, cy, r, fill=svg.rad([(0, light, 0.85), (0.75, mid, 0.8), (1, dark, 0.85)], 0.5, 0.4, 0.6),
               stroke=INK, sw=3.5, so=0.9),
             C(cx, cy, r - 7, stroke=WHITE, sw=2.5, op=0.45),
             E(cx, cy - r * 0.5, r * 0.55, r * 0.25, fill=WHITE, op=0.3)]
    return items + icon_arrow(svg, cx, cy, r * 0.58, angle)


def digits_button(svg, w, h, number, colours):
    items = button_base(svg, w, h, colours, rx=w * 0.22)
    text = str(number)
    th = fit_height(text, w, h - 12, fill_h=0.58)
    word, _ = lettering(svg, text, w / 2, (h - 4) / 2 + 1, th)
    return items + word


def lock_button(svg, w, h, number):
    items = button_base(svg, w, h, GREY, rx=w * 0.22)
    items += icon_lock(svg, w / 2, h * 0.4, w * 0.26)
    word, _ = lettering(svg, str(number), w / 2, h * 0.74, h * 0.17, fill="#E8ECF3", shine=False)
    return items + word


def stars_art(svg, w, h, filled):
    items = []
    for i in range(3):
        cx = w * (0.2 + 0.3 * i)
        big = i == 1
        r = h * (0.46 if big else 0.38)
        cy = h * (0.47 if big else 0.56)
        pts_ = star_points(cx, cy, r, r * 0.48)
        if i < filled:
            items.append(P(rounded_d(star_points(cx, cy + 3, r, r * 0.48), r * 0.08), fill="#C2530F", stroke=INK,
                           sw=3))
            items.append(P(rounded_d(pts_, r * 0.08), fill=svg.rad([(0, "#FFF7B0"), (0.6, "#FFD23F"), (1, "#FF9F1C")],
                                                                   0.45, 0.35, 0.7), stroke=INK, sw=3))
            items.append(E(cx - r * 0.25, cy - r * 0.25, r * 0.16, r * 0.1, fill=WHITE, op=0.8))
        else:
            items.append(P(rounded_d(pts_, r * 0.08), fill="#3B3552", fo=0.35, stroke=INK, sw=3, so=0.7))
    return items


def panel(svg, w, h, fill, fo, stroke=INK, rx=None, sw=2.0):
    rx = h / 2 if rx is None else rx
    return [R(sw, sw, w - 2 * sw, h - 2 * sw, rx, fill=fill, fo=fo, stroke=stroke, sw=sw, so=0.8)]


def ribbon(svg, w, h):
    """A title ribbon with folded tails."""
    t = h * 0.45
    body = [(t, 3), (w - t, 3), (w - t, h - 3), (t, h - 3)]
    tail_l = [(3, h * 0.22), (t + 4, h * 0.22), (t + 4, h - 3), (3, h - 3), (t * 0.55, (h * 0.22 + h - 3) / 2)]
    tail_r = [(w - 3, h * 0.22), (w - t - 4, h * 0.22), (w - t - 4, h - 3), (w - 3, h - 3),
              (w - t * 0.55, (h * 0.22 + h - 3) / 2)]
    items = [P(poly_d(tail_l), fill="#C2331A", stroke=INK, sw=2.5), P(poly_d(tail_r), fill="#C2331A", stroke=INK,
                                                                       sw=2.5),
             R(body[0][0], 3, w - 2 * t, h - 6, 4, fill=svg.lin([(0, "#FF8A5C"), (1, "#E8342E")]), stroke=INK, sw=2.5),
             R(t + 4, 6, w - 2 * t - 8, (h - 12) * 0.35, 3, fill=WHITE, op=0.25)]
    return items


def compose_vehicle(svg, outlines, name, cx, cy, scale, angle=0):
    """The vehicle's pieces as the templates place them, as one group."""
    parts = []
    for p in vehicle_pieces(name):
        if p["class"] == "fire10":
            continue
        parts.append(G(PIECE_ART[p["class"]](svg, outlines[p["class"]]),
                       transform="translate(%s,%s)" % (f(p["x"]), f(p["y"]))))
    t = "translate(%s,%s) rotate(%s) scale(%s)" % (f(cx), f(cy), f(angle), f(scale))
    return [G(parts, transform=t)]


def vehicle_card(svg, outlines, w, h, name, word, colours):
    light, mid, dark = colours
    items = [R(3, 7, w - 6, h - 10, 22, fill=dark, stroke=INK, sw=3),
             R(3, 3, w - 6, h - 10, 22, fill=WHITE, stroke=INK, sw=3),
             R(12, 12, w - 24, h * 0.66, 14, fill=svg.lin([(0, "#7FD0FF"), (1, "#D8F3FF")]), stroke=INK, sw=2)]
    ground = 12 + h * 0.66
    items.append(P("M12,%s L%s,%s L%s,%s Q%s,%s %s,%s L26,%s Q12,%s 12,%s Z" % (
        f(ground - 22), f(w - 12), f(ground - 22), f(w - 12), f(ground - 14), f(w - 12), f(ground), f(w - 26),
        f(ground), f(ground), f(ground), f(ground - 14)), fill=shade(svg, *GRASS), stroke=INK, sw=2))
    for cx_, cy_, r_ in ((50, 40, 12), (66, 36, 15), (82, 42, 11)):
        items.append(C(cx_ + w * 0.45, cy_, r_, fill=WHITE, op=0.85))
    scale = 0.95 if name == "bike" else 0.9
    baseline = {"bike": 51, "truck": 52}[name]  # wheel bottoms below the chassis origin
    items += compose_vehicle(svg, outlines, name, w / 2 + 4, ground - 20 - baseline * scale, scale)
    plate_y = ground + 10
    plate_h = h - 10 - plate_y - 6
    items += [R(28, plate_y + 3, w - 56, plate_h, plate_h / 2, fill=dark, stroke=INK, sw=2.5),
              R(28, plate_y, w - 56, plate_h, plate_h / 2, fill=svg.lin([(0, light), (1, mid)]), stroke=INK, sw=2.5)]
    word_items, _ = lettering(svg, word, w / 2, plate_y + plate_h / 2, plate_h * 0.62)
    return items + word_items


def logo_word(svg, cx, cy, height):
    paint = svg.lin([(0, "#FFF6A0"), (0.45, "#FFD23F"), (1, "#FF7A1F")])
    items, width = lettering(svg, "STUNTLINE", cx, cy, height, fill_paint=paint, edge=1.25)
    return items, width


def logo_art(svg, outlines, w, h, kind):
    items = []
    if kind == "log1":
        items += [R(6, h * 0.2, w - 12, h * 0.62, h * 0.2, fill="#2A62D4", stroke=INK, sw=3.5),
                  R(14, h * 0.2 + 6, w - 28, h * 0.2, h * 0.1, fill=WHITE, op=0.2)]
        word, ww = logo_word(svg, w / 2, h * 0.5, fit_height("STUNTLINE", w, h, fill_h=0.5, pad=0.07))
        items += word
    elif kind == "titlelogo":
        ramp = "M%s,%s Q%s,%s %s,%s" % (f(w * 0.16), f(h * 0.66), f(w * 0.55), f(h * 0.66), f(w * 0.84), f(h * 0.4))
        items += [P(ramp, stroke=INK, sw=16), P(ramp, stroke="#E8342E", sw=9), P(ramp, stroke=WHITE, sw=2.5, op=0.5)]
        items += compose_vehicle(svg, outlines, "bike", w * 0.58, h * 0.33, 0.72, angle=-24)
        word, _ = logo_word(svg, w / 2, h * 0.8, fit_height("STUNTLINE", w, h, fill_h=0.34, pad=0.05))
        items += word
    else:  # splash badge
        r = min(w, h) * 0.42
        items += [C(w / 2, h * 0.44, r, fill=svg.rad([(0, "#6CC8FF"), (1, "#1A4FA8")], 0.5, 0.35, 0.7), stroke=INK,
                    sw=4),
                  C(w / 2, h * 0.44, r - 9, stroke=WHITE, sw=3, op=0.5, dash="10,8")]
        items.append(G(tyre(svg, 25, "#FFE07A", "#F0A81C"), transform="translate(%s,%s) scale(%s)" % (
            f(w / 2), f(h * 0.36), f(r / 44))))
        items.append(G(ribbon(svg, w, h * 0.28), transform="translate(0,%s)" % f(h * 0.62)))
        word, _ = logo_word(svg, w / 2, h * 0.62 + h * 0.14, fit_height("STUNTLINE", w * 0.78, h * 0.28, fill_h=0.7,
                                                                         pad=0.02))
        items += word
    return items


def win_panel(svg, w, h):
    items = [R(4, 10, w - 8, h - 14, 30, fill="#1A4FA8", stroke=INK, sw=4),
             R(4, 4, w - 8, h - 14, 30, fill=svg.lin([(0, "#FFFDF2"), (1, "#FFE9B8")]), stroke=INK, sw=4),
             R(14, 14, w - 28, h - 34, 22, stroke="#FFB84A", sw=3, op=0.8)]
    cx, cy = w / 2, h * 0.25
    for i in range(12):
        a0 = math.radians(i * 30)
        a1 = math.radians(i * 30 + 14)
        rr = w * 0.36
        items.append(P(poly_d([(cx, cy), (cx + rr * math.cos(a0), cy + rr * math.sin(a0) * 0.6),
                               (cx + rr * math.cos(a1), cy + rr * math.sin(a1) * 0.6)]), fill="#FFD23F", op=0.22))
    rnd = random.Random(3)
    for _ in range(26):
        x = rnd.choice([rnd.uniform(22, 70), rnd.uniform(w - 70, w - 22)])
        y = rnd.uniform(24, h - 40)
        col = rnd.choice(["#FF4D4D", "#3FA9F5", "#5BD75B", "#FFB020", "#8E5CF7"])
        items.append(R(x, y, 7, 4, 1.5, fill=col, op=0.8))
    return items


def icon_pause(svg, cx, cy, r):
    items = []
    for dx in (-0.38, 0.38):
        items += stroke_twice([(cx + dx * r, cy - r * 0.62), (cx + dx * r, cy + r * 0.62)], r * 0.42, WHITE,
                              edge=2.0)
    return items


def icon_gear(svg, cx, cy, r):
    """A cog with eight square teeth and a hole."""
    teeth, outer, inner = 8, r * 1.0, r * 0.72
    points = []
    for i in range(teeth * 4):
        a = math.radians(i * 360 / (teeth * 4) - 90 + 360 / (teeth * 8))
        rr = outer if (i // 2) % 2 == 0 else inner
        points.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return [P(rounded_d(points, r * 0.06), fill=WHITE, stroke=INK, sw=2.4),
            C(cx, cy, r * 0.32, fill="#2577E0", stroke=INK, sw=2.2)]


def icon_minus(svg, cx, cy, r):
    return stroke_twice([(cx - r * 0.7, cy), (cx + r * 0.7, cy)], r * 0.4, WHITE, edge=2.0)


def icon_plus(svg, cx, cy, r):
    return (stroke_twice([(cx - r * 0.7, cy), (cx + r * 0.7, cy)], r * 0.4, WHITE, edge=2.0) +
            stroke_twice([(cx, cy - r * 0.7), (cx, cy + r * 0.7)], r * 0.4, WHITE, edge=2.0) +
            [L([(cx - r * 0.55, cy), (cx + r * 0.55, cy)], stroke=WHITE, sw=r * 0.4)])


def icon_back(svg, cx, cy, r):
    return icon_arrow(svg, cx, cy, r, 180)


def slider_pip(svg, w, h, lit):
    """One step of a volume bar: a lit or a dark rounded bar."""
    light, mid, dark = GREEN if lit else GREY
    bw, bh = w - 6, h - 8
    items = [R(3, 6, bw, bh, 6, fill=dark, stroke=INK, sw=2.5),
             R(3, 3, bw, bh, 6, fill=svg.lin([(0, light), (1, mid)]), stroke=INK, sw=2.5)]
    if lit:
        items.append(R(7, 6, bw - 8, bh * 0.35, 3, fill=WHITE, op=0.4))
    return items


def toggle_switch(svg, w, h, on):
    """A pill switch: green with its knob right and ON, or grey with it left and OFF."""
    light, mid, dark = GREEN if on else GREY
    items = button_base(svg, w, h, (light, mid, dark), rx=(h - 10) / 2)
    r = (h - 10) / 2 - 3
    kx = w - 3 - 3 - r - 2 if on else 3 + 3 + r + 2
    ky = 3 + (h - 10) / 2
    items += [C(kx, ky + 2, r, fill="#3B3552", op=0.35), C(kx, ky, r, fill=svg.lin([(0, WHITE), (1, "#D5DBE8")]),
                                                             stroke=INK, sw=2.4)]
    word = "ON" if on else "OFF"
    word_x = (3 + kx - r) / 2 + 2 if on else (kx + r + w - 3) / 2 - 2
    letters, _ = lettering(svg, word, word_x, ky, fit_height(word, w - 2 * r - 12, h - 10, fill_h=0.5, pad=0.04))
    return items + letters


def choice_button(svg, w, h, chosen):
    """One of two choices: the chosen one bright and ringed in gold, the other dim."""
    if chosen:
        rx = min(h, w) * 0.3
        return button_base(svg, w, h, BLUE) + [R(4.5, 4.5, w - 9, h - 13, rx - 1, stroke="#FFD23F", sw=3)]
    return button_base(svg, w, h, GREY)


def editor_grid(svg, w, h):
    """Lines every four grid steps over the course being edited, and the rows of tools at the
    top and the bottom on shaded bands of their own, so the course between them shows as it
    will be ridden."""
    top, bottom = 96 * h / 480, 374 * h / 480
    d = "".join("M%s,%s V%s " % (f(x), f(top), f(bottom)) for x in range(0, int(w) + 1, 40))
    d += "".join("M0,%s H%s " % (f(y), f(w)) for y in range(120, int(bottom), 40))
    return [P(d, stroke=WHITE, sw=1, op=0.4),
            R(0, 0, w, top, fill=INK, op=0.55), R(0, bottom, w, h - bottom, fill=INK, op=0.55)]


def pause_card(svg, w, h):
    return [R(4, 10, w - 8, h - 14, 26, fill="#1A4FA8", stroke=INK, sw=4),
            R(4, 4, w - 8, h - 14, 26, fill=svg.lin([(0, "#FFFDF2"), (1, "#FFE9B8")]), stroke=INK, sw=4),
            R(14, 14, w - 28, h - 34, 18, stroke="#FFB84A", sw=3, op=0.8)]


def crash_ribbon(svg, w, h):
    """A red banner with folded tails, CRASHED across it, and a crack of lightning."""
    t = h * 0.45
    items = [P(poly_d([(3, h * 0.3), (t + 4, h * 0.3), (t + 4, h - 3), (3, h - 3), (t * 0.5, (h * 0.3 + h) / 2)]),
               fill="#7A1414", stroke=INK, sw=3),
             P(poly_d([(w - 3, h * 0.3), (w - t - 4, h * 0.3), (w - t - 4, h - 3), (w - 3, h - 3),
                       (w - t * 0.5, (h * 0.3 + h) / 2)]), fill="#7A1414", stroke=INK, sw=3),
             R(t, 3, w - 2 * t, h - 12, 6, fill=svg.lin([(0, "#FF6A4D"), (0.6, "#E8342E"), (1, "#B3211C")]),
               stroke=INK, sw=3),
             R(t + 6, 7, w - 2 * t - 12, (h - 12) * 0.3, 4, fill=WHITE, op=0.25)]
    word, _ = lettering(svg, "CRASHED", w / 2, 3 + (h - 12) / 2, fit_height("CRASHED", w - 2 * t, h - 12, fill_h=0.6,
                                                                                  pad=0.06))
    return items + word


def retry_ring(svg, w, h):
    """A glowing ring around a level button, with a RETRY tag at its foot."""
    items = [R(5, 5, w - 10, h - 10, w * 0.24, stroke="#FFD23F", sw=9, op=0.55),
             R(5, 5, w - 10, h - 10, w * 0.24, stroke=INK, sw=3.5, dash="9,6")]
    tag_w, tag_h = w * 0.72, h * 0.22
    items += [R((w - tag_w) / 2, h - tag_h - 1, tag_w, tag_h, tag_h / 2, fill="#E8342E", stroke=INK, sw=2.5)]
    word, _ = lettering(svg, "RETRY", w / 2, h - tag_h / 2 - 1, tag_h * 0.62)
    return items + word


def new_best(svg, w, h):
    """A gold starburst saying NEW BEST."""
    cx, cy = w / 2, h / 2
    burst = star_points(cx, cy, min(w, h) * 0.5 - 2, min(w, h) * 0.38, n=12)
    items = [P(rounded_d(burst, 1.5), fill=svg.rad([(0, "#FFF7B0"), (0.6, "#FFD23F"), (1, "#FF9F1C")]), stroke=INK,
               sw=2.5)]
    for word, y in (("NEW", cy - h * 0.12), ("BEST", cy + h * 0.14)):
        letters, _ = lettering(svg, word, cx, y, h * 0.2, fill="#E8342E")
        items += letters
    return items


def progress_start(svg, w, h):
    """The progress line's start: a green rounded cap."""
    return [R(0.5, 0.5, w + 2, h - 1, (h - 1) / 2, fill="#4FBF3F", stroke=INK, sw=1)]


def progress_line(svg, w, h):
    """A stretch of the progress line: a dark groove with a light rim, open at both ends so
    stretches laid side by side run on as one."""
    return [R(-1, 0.5, w + 2, h - 1, fill=INK, fo=0.75), P("M0,0.8 L%s,0.8" % f(w), stroke=WHITE, sw=1, op=0.8),
            P("M0,%s L%s,%s" % (f(h - 0.8), f(w), f(h - 0.8)), stroke=WHITE, sw=1, op=0.8)]


def progress_flag(svg, w, h):
    """The finish at the progress line's end: a small chequered flag."""
    cell = h / 3
    # White, then the dark squares as one path: a small file.
    dark = "".join("M%s %sh%sv%sh-%sz" % (f(i * cell), f(j * cell), f(cell), f(cell), f(cell))
                   for i in range(int(round(w / cell))) for j in range(3) if (i + j) % 2)
    return [R(0, 0, w, h, fill=WHITE), P(dark, fill=INK), R(0.5, 0.5, w - 1, h - 1, stroke=INK, sw=1)]


def marker(svg, w, h, light, dark, op=None):
    """A round marker on the progress line."""
    r = min(w, h) / 2 - 1
    return [C(w / 2, h / 2, r, fill=svg.rad([(0, light), (1, dark)], 0.4, 0.35, 0.8), stroke=INK, sw=1.2, op=op)]


def hint_plate(svg, w, h):
    """A soft dark plate a first-ride hint is written on."""
    return [R(2, 4, w - 4, h - 6, (h - 6) / 2, fill="#140F24", fo=0.35),
            R(2, 2, w - 4, h - 6, (h - 6) / 2, fill=svg.lin([(0, "#3A3160"), (1, "#221A3C")]), fo=0.82,
              stroke="#FFD23F", sw=2, so=0.9)]


def shade_art(svg, w, h):
    return [R(0, 0, w, h, fill="#140F24", op=0.55)]


def control_sizes():
    data = read_json(LAYOUTS)
    sizes = {}

    def walk(controls):
        for c in controls:
            art = c.get("art")
            if art and not art.startswith("MyWorld"):
                sizes.setdefault(art, []).append((c["w"], c["h"]))
            walk(c.get("children", []))

    for controls in data["screens"].values():
        walk(controls)
    return sizes


def control_art(outlines, art, write):
    sizes = control_sizes()
    drawers = {
        "playbuttong": lambda s, w, h: label_button(s, w, h, GREEN, "PLAY", icon_play),
        "moregamesblue": lambda s, w, h: label_button(s, w, h, BLUE, "MORE GAMES"),
        "nextlevelblue": lambda s, w, h: label_button(s, w, h, GREEN, "NEXT LEVEL"),
        "selectlevelblue": lambda s, w, h: label_button(s, w, h, BLUE, "SELECT LEVEL"),
        "tryagainbutton": lambda s, w, h: label_button(s, w, h, ORANGE, "TRY AGAIN"),
        "butm": lambda s, w, h: label_button(s, w, h, PURPLE, "ARCADE", icon_joystick),
        "moregamessmall": lambda s, w, h: button_base(s, w, h, BLUE) + icon_grid(s, w / 2, (h - 4) / 2, h * 0.3),
        "menubuttonsamall": lambda s, w, h: button_base(s, w, h, ORANGE) + icon_menu(s, w / 2, (h - 4) / 2, h * 0.33),
        "replaybuttonsmall": lambda s, w, h: button_base(s, w, h, GREEN) + icon_replay(s, w / 2, (h - 4) / 2,
                                                                                      h * 0.27),
        "mutebutton": lambda s, w, h: round_button(s, w, h, BLUE, icon_speaker),
        "red_bar": lambda s, w, h: stroke_twice([(w * 0.2, h * 0.2), (w * 0.8, h * 0.78)], w * 0.13, "#FF3B30",
                                                edge=2.5),
        "upbutton": lambda s, w, h: drive_pad(s, w, h, GREEN, -90),
        "downbutton": lambda s, w, h: drive_pad(s, w, h, RED, 90),
        "leftbutton": lambda s, w, h: drive_pad(s, w, h, BLUE, 180),
        "rightbutton": lambda s, w, h: drive_pad(s, w, h, BLUE, 0),
        "buttton1unlock": lambda s, w, h: digits_button(s, w, h, 1, ORANGE),
        "stars1": lambda s, w, h: stars_art(s, w, h, 1),
        "stars2": lambda s, w, h: stars_art(s, w, h, 2),
        "stars3": lambda s, w, h: stars_art(s, w, h, 3),
        "winpanel": win_panel,
        "label": lambda s, w, h: panel(s, w, h, s.lin([(0, "#FFB347"), (1, "#F07A1A")]), 0.95, stroke=INK),
        "value": lambda s, w, h: panel(s, w, h, "#1A4FA8", 0.8, stroke=INK),
        "hudlabel": lambda s, w, h: panel(s, w, h, "#FF8A1F", 0.9, stroke=INK),
        "hudvalue": lambda s, w, h: panel(s, w, h, INK, 0.55, stroke=WHITE),
        "title": ribbon,
        "pausetitle": ribbon,
        "settingstitle": ribbon,
        "rowlabel": lambda s, w, h: panel(s, w, h, s.lin([(0, "#FFB347"), (1, "#F07A1A")]), 0.95, stroke=INK),
        "rowvalue": lambda s, w, h: panel(s, w, h, "#1A4FA8", 0.8, stroke=INK),
        "causeplate": lambda s, w, h: panel(s, w, h, INK, 0.8, stroke=WHITE),
        "bikeoptionbtnm": lambda s, w, h: vehicle_card(s, outlines, w, h, "bike", "BIKE", ORANGE),
        "truckoptionbtn": lambda s, w, h: vehicle_card(s, outlines, w, h, "truck", "TRUCK", BLUE),
        "log1": lambda s, w, h: logo_art(s, outlines, w, h, "log1"),
        "titlelogo": lambda s, w, h: logo_art(s, outlines, w, h, "titlelogo"),
        "splashlogo": lambda s, w, h: logo_art(s, outlines, w, h, "splashlogo"),
        "pausebutton": lambda s, w, h: button_base(s, w, h, PURPLE) + icon_pause(s, w / 2, (h - 4) / 2, h * 0.3),
        "gearbutton": lambda s, w, h: round_button(s, w, h, GREY, icon_gear),
        "levelsbutton": lambda s, w, h: label_button(s, w, h, BLUE, "LEVELS", icon_grid),
        "resumebutton": lambda s, w, h: label_button(s, w, h, GREEN, "RESUME", icon_play),
        "restartbutton": lambda s, w, h: label_button(s, w, h, ORANGE, "RESTART", icon_replay),
        "pausemenubutton": lambda s, w, h: label_button(s, w, h, BLUE, "MENU", icon_menu),
        "pausecard": pause_card,
        "shade": shade_art,
        "crashribbon": crash_ribbon,
        "retryring": retry_ring,
        "newbest": new_best,
        "progressstart": progress_start,
        "progressline": progress_line,
        "progressflag": progress_flag,
        "ridermarker": lambda s, w, h: marker(s, w, h, "#FFE27A", "#F07A1A"),
        "ghostmarker": lambda s, w, h: marker(s, w, h, WHITE, "#9FB4D8", op=0.75),
        "hintplate": hint_plate,
        "noteplate": lambda s, w, h: panel(s, w, h, INK, 0.7, stroke=WHITE, sw=1.2),
        "bestplate": lambda s, w, h: panel(s, w, h, INK, 0.7, stroke=WHITE, sw=1.2),
        "minusbutton": lambda s, w, h: button_base(s, w, h, ORANGE) + icon_minus(s, w / 2, (h - 4) / 2, h * 0.3),
        "plusbutton": lambda s, w, h: button_base(s, w, h, GREEN) + icon_plus(s, w / 2, (h - 4) / 2, h * 0.3),
        "pipon": lambda s, w, h: slider_pip(s, w, h, True),
        "pipoff": lambda s, w, h: slider_pip(s, w, h, False),
        "toggleon": lambda s, w, h: toggle_switch(s, w, h, True),
        "toggleoff": lambda s, w, h: toggle_switch(s, w, h, False),
        "choiceon": lambda s, w, h: choice_button(s, w, h, True),
        "choiceoff": lambda s, w, h: choice_button(s, w, h, False),
        "resetbutton": lambda s, w, h: button_base(s, w, h, RED),
        "resetarmed": lambda s, w, h: button_base(s, w, h, ORANGE),
        "backbutton": lambda s, w, h: label_button(s, w, h, ORANGE, "BACK", icon_back),
        "toolbutton": lambda s, w, h: button_base(s, w, h, GREY),
        "toolon": lambda s, w, h: choice_button(s, w, h, True),
        "edlabel": lambda s, w, h: panel(s, w, h, s.lin([(0, "#FFB347"), (1, "#F07A1A")]), 0.95, stroke=INK),
        "edmessage": lambda s, w, h: panel(s, w, h, INK, 0.7, stroke=WHITE),
        "edgrid": editor_grid,
        # one bar of the picked piece's outline, stretched to each side in turn
        "edpick": lambda s, w, h: R(0, 0, w, h, fill="#FFD23F"),
        "courserow": lambda s, w, h: button_base(s, w, h, BLUE),
    }
    for n in range(2, 11):
        drawers["button%dopen" % n] = lambda s, w, h, n=n: digits_button(s, w, h, n, ORANGE)
        drawers["button%dlock" % n] = lambda s, w, h, n=n: lock_button(s, w, h, n)
    # art whose picture carries its own words or number, so the layout's text need not be drawn on it
    worded = {"playbuttong", "moregamesblue", "nextlevelblue", "selectlevelblue", "tryagainbutton", "butm",
              "buttton1unlock", "bikeoptionbtnm", "truckoptionbtn", "levelsbutton", "resumebutton",
              "restartbutton", "pausemenubutton", "crashribbon", "retryring", "newbest", "toggleon", "toggleoff",
              "backbutton"} | {"button%dopen" % n for n in range(2, 11)}
    # art the game swaps in at run time, drawn at the size of the art it stands in for
    for swapped, placed in (("pipoff", "pipon"), ("toggleoff", "toggleon"), ("resetarmed", "resetbutton"),
                            ("toolbutton", "toolon")):
        sizes.setdefault(swapped, list(sizes.get(placed, [])))
    for name, rects in sorted(sizes.items()):
        if name in art:
            continue  # clips such as the turbo overlay are drawn with the effects
        if name not in drawers:
            sys.exit("make_art: no drawing for control art %s" % name)
        # art placed at several sizes is drawn at a size between them
        # art the game sizes at run time (placed at no size) is drawn small
        distinct = sorted(set(r for r in rects if r[0] > 0 and r[1] > 0)) or [(8, 8)]
        w = round(math.exp(sum(math.log(r[0]) for r in distinct) / len(distinct)))
        h = round(math.exp(sum(math.log(r[1]) for r in distinct) / len(distinct)))
        svg = Svg(w, h)
        svg.add(drawers[name](svg, w, h))
        write(name + ".svg", svg)
        art[name] = {"file": name + ".svg"}
        if name in worded:
            art[name]["worded"] = True


EXTRA_ART.append(control_art)


# ---------------------------------------------------------------- background

TILE_W = 1600  # every layer repeats after this many pixels


def periodic_ridge(base, waves, step=20):
    """Points of a ridge line that joins up with itself after TILE_W."""
    out = []
    for i in range(TILE_W // step + 1):
        x = i * step
        y = base + sum(a * math.sin(2 * math.pi * k * x / TILE_W + ph) for k, a, ph in waves)
        out.append((x, y))
    return out


def smooth_d(points):
    """A smooth path through points (midpoint quadratic curves)."""
    d = "M%s,%s" % (f(points[0][0]), f(points[0][1]))
    for i in range(1, len(points) - 1):
        mx = (points[i][0] + points[i + 1][0]) / 2
        my = (points[i][1] + points[i + 1][1]) / 2
        d += " Q%s,%s %s,%s" % (f(points[i][0]), f(points[i][1]), f(mx), f(my))
    d += " L%s,%s" % (f(points[-1][0]), f(points[-1][1]))
    return d


def sky_svg():
    svg = Svg(800, 480)
    svg.add(R(0, 0, 800, 480, fill=svg.lin([(0, "#2F8FE8"), (0.55, "#7CCBFF"), (1, "#DDF5FF")])))
    svg.add(C(560, 62, 110, fill=svg.rad([(0, "#FFFBE0", 0.9), (0.35, "#FFF3B0", 0.45), (1, "#FFF3B0", 0)])))
    svg.add(C(560, 62, 34, fill=svg.rad([(0, "#FFFDF0"), (1, "#FFE27A")]), stroke="#FFD23F", sw=3))
    return svg


def clouds_svg(h=160):
    svg = Svg(TILE_W, h)
    rnd = random.Random(77)
    for i in range(7):
        cx = i * TILE_W / 7 + rnd.uniform(-60, 60)
        cy = rnd.uniform(40, h - 50)
        size = rnd.uniform(0.7, 1.25)
        puffs = [(-50, 10, 26), (-22, -6, 34), (12, -14, 38), (46, -2, 30), (70, 12, 22)]
        for dx in (-TILE_W, 0, TILE_W):
            if cx + dx + 110 * size < 0 or cx + dx - 110 * size > TILE_W:
                continue
            base = cx + dx
            svg.add(R(base - 72 * size, cy + 4 * size, 164 * size, 28 * size, 14 * size, fill="#CFE6F7"))
            for px, py, r in puffs:
                svg.add(C(base + px * size, cy + py * size + 4, r * size, fill="#CFE6F7"))
            for px, py, r in puffs:
                svg.add(C(base + px * size, cy + py * size, r * size, fill=WHITE))
            svg.add(R(base - 72 * size, cy + 2 * size, 164 * size, 24 * size, 12 * size, fill=WHITE))
            svg.add(E(base - 10 * size, cy - 26 * size, 16 * size, 7 * size, fill=WHITE, op=0.9))
    return svg


def mountains_svg(h=260):
    svg = Svg(TILE_W, h)
    back = periodic_ridge(80, [(1, 18, 0.4), (3, 26, 1.3), (5, 14, 2.1), (8, 7, 0.2)])
    front = periodic_ridge(112, [(2, 22, 2.4), (4, 20, 0.7), (7, 10, 1.7), (11, 5, 0.9)])
    for ridge, light, dark in ((back, "#B9C3F5", "#8E9CE3"), (front, "#9AA8EC", "#7384D6")):
        d = smooth_d(ridge) + " L%s,%s L0,%s Z" % (f(TILE_W), f(h), f(h))
        svg.add(P(d, fill=svg.lin([(0, light), (1, dark)])))
        svg.add(P(smooth_d(ridge), stroke="#6A78C8", sw=2))  # the ridge only: the tile's sides stay unstroked
        # snow on the highest peaks
        for i in range(1, len(ridge) - 1):
            x, y = ridge[i]
            if y < ridge[i - 1][1] and y <= ridge[i + 1][1] and y < (60 if ridge is back else 92):
                cap = [(x - 26, y + 16), (x - 12, y + 7), (x, y + 1.5), (x + 12, y + 7), (x + 26, y + 16),
                       (x + 14, y + 13), (x + 4, y + 18), (x - 8, y + 12)]
                svg.add(P(rounded_d(cap, 3), fill=WHITE, op=0.9))
    return svg


def hills_svg(h=260):
    svg = Svg(TILE_W, h)
    ridge = periodic_ridge(62, [(3, 14, 0.3), (5, 10, 1.9), (9, 5, 0.6)])
    d = smooth_d(ridge) + " L%s,%s L0,%s Z" % (f(TILE_W), f(h), f(h))
    # paler and bluer than the ground in front, so the riding surface stands out
    svg.add(P(d, fill=svg.lin([(0, "#A6E39A"), (0.5, "#7CCB8A"), (1, "#6BB98C")])))
    svg.add(P(smooth_d(ridge), stroke="#4E9A6A", sw=2.5))
    svg.add(P(smooth_d([(x, y + 5) for x, y in ridge]), stroke="#D6F7C8", sw=2.5, op=0.7))
    rnd = random.Random(5)
    for i in range(14):
        x = (i + 0.5) * TILE_W / 14 + rnd.uniform(-30, 30)
        x = min(max(x, 24), TILE_W - 24)  # keep trees off the seam
        j = min(int(x / 20), len(ridge) - 2)
        y = ridge[j][1] + (ridge[j + 1][1] - ridge[j][1]) * (x / 20 - j) + 8
        tall = rnd.uniform(0.8, 1.2)
        svg.add(R(x - 3, y - 18 * tall, 6, 20 * tall, 2, fill="#9A6A48", stroke="#4E7A5A", sw=1.5))
        svg.add(C(x, y - 26 * tall, 14 * tall, fill=svg.rad([(0, "#9BE39A"), (1, "#4FA86E")], 0.4, 0.35, 0.7),
                  stroke="#3F7F5A", sw=2))
        svg.add(C(x - 4 * tall, y - 31 * tall, 4 * tall, fill=WHITE, op=0.35))
    return svg


def background_art(outlines, art, write):
    write("sky.svg", sky_svg())
    write("clouds.svg", clouds_svg())
    write("mountains_far.svg", mountains_svg())
    write("hills_near.svg", hills_svg())
    BACKGROUND["background"] = {
        "sky": "sky.svg",
        "layers": [
            {"file": "clouds.svg", "parallax": 0.05, "y": 10, "h": 160, "w": TILE_W},
            {"file": "mountains_far.svg", "parallax": 0.12, "y": 120, "h": 260, "w": TILE_W},
            {"file": "hills_near.svg", "parallax": 0.3, "y": 232, "h": 260, "w": TILE_W},
        ],
        # the hills' own foot colour, for a screen taller than the design area
        "below": "#6BB98C",
    }
    BACKGROUND["terrain"] = {"fill": "#D9954F", "edge": "#7A4A22", "grass": "#4FBF3F"}


EXTRA_ART.append(background_art)

# ---------------------------------------------------------------- the icon

ICON_DIR = ROOT / "assets" / "icons"
ICON_SIZE = 256


def icon_svg(outlines):
    """The game's icon: the bike leaping off a stunt ramp on a rounded sky tile.
    Square, and bold enough to read at 48 pixels; the build renders its PNG sizes."""
    n = ICON_SIZE
    svg = Svg(n, n)
    edge, rx = 6.0, 46.0
    inner = n - 2 * edge
    svg.add(R(edge, edge + 4, inner, inner, rx, fill="#1A4FA8", stroke=INK, sw=5))
    svg.add(R(edge, edge, inner, inner, rx, fill=svg.lin([(0, "#2F8FE8"), (0.6, "#7CCBFF"), (1, "#DDF5FF")]),
              stroke=INK, sw=5))
    svg.add(C(56, 58, 22, fill=svg.rad([(0, "#FFFDF0"), (1, "#FFE27A")]), stroke="#FFD23F", sw=3))
    for cx_, cy_, r_ in ((176, 46, 11), (192, 40, 15), (210, 48, 10)):
        svg.add(C(cx_, cy_, r_, fill=WHITE, op=0.9))
    # Grass along the bottom, its corners following the tile's.
    ground = 196.0
    bottom = edge + inner
    grass = "M%s,%s L%s,%s L%s,%s Q%s,%s %s,%s L%s,%s Q%s,%s %s,%s Z" % (
        f(edge), f(ground), f(edge + inner), f(ground - 14), f(edge + inner), f(bottom - rx),
        f(edge + inner), f(bottom), f(edge + inner - rx), f(bottom), f(edge + rx), f(bottom),
        f(edge), f(bottom), f(edge), f(bottom - rx))
    svg.add(P(grass, fill=shade(svg, *GRASS), stroke=INK, sw=4))
    # The ramp the bike has just left, as on the title logo.
    ramp = "M%s,%s Q%s,%s %s,%s" % (f(edge + 8), f(ground + 2), f(120), f(ground - 2), f(170), f(ground - 56))
    svg.add(P(ramp, stroke=INK, sw=17), P(ramp, stroke="#E8342E", sw=10), P(ramp, stroke=WHITE, sw=3, op=0.5))
    svg.add(compose_vehicle(svg, outlines, "bike", 134, 122, 0.9, angle=-22))
    # A gloss over the top of the tile.
    svg.add(R(edge + 14, edge + 8, inner - 28, 30, 15, fill=WHITE, op=0.18))
    return svg


def piece_svg(cls, o, overlay=False):
    bx, by, bw, bh = piece_box(o)
    svg = Svg(bw, bh, bx, by)
    svg.add(PIECE_ART[cls](svg, o))
    if overlay:
        if o["radius"]:
            svg.add(C(0, 0, o["radius"], stroke="#FF00FF", sw=0.8))
        for poly in o["polygons"]:
            svg.add(P(poly_d(poly), stroke="#FF00FF", sw=0.8))
    return svg


def placed_classes():
    """Every piece class the level files and vehicle templates place (terrain aside)."""
    classes = set()
    for path in sorted(LEVELS.glob("*.json")):
        data = read_json(path)
        for item in data.get("items", []):
            if "class" in item:
                classes.add(item["class"])
        for vehicle in data.get("vehicles", {}).values():
            for piece in vehicle.get("pieces", []):
                classes.add(piece["class"])
    return sorted(c for c in classes if not c.startswith("terrain"))


def vehicle_pieces(name):
    data = read_json(LEVELS / "vehicles.json")
    return data["vehicles"][name]["pieces"]


def main(argv):
    debug = None
    if len(argv) > 1 and argv[1] == "--debug":
        debug = pathlib.Path(argv[2])
        debug.mkdir(parents=True, exist_ok=True)
    outlines = read_outlines()
    OUT.mkdir(parents=True, exist_ok=True)
    art = {}
    written = set()

    def write(name, svg):
        (OUT / name).write_text(svg.text())
        written.add(name)

    for cls in placed_classes() + ["obstacle1g", "obstacle1h", "obstacle1k"]:
        if cls not in outlines:
            sys.exit("make_art: class %s is placed but has no outline" % cls)
        if cls not in PIECE_ART:
            sys.exit("make_art: no drawing for class %s" % cls)
        o = outlines[cls]
        write(cls + ".svg", piece_svg(cls, o))
        art[cls] = {"file": cls + ".svg", "box": [round(v, 2) for v in piece_box(o)]}
        if debug:
            (debug / (cls + ".svg")).write_text(piece_svg(cls, o, overlay=True).text())

    for extra in EXTRA_ART:
        extra(outlines, art, write)

    ICON_DIR.mkdir(parents=True, exist_ok=True)
    (ICON_DIR / "stuntline.svg").write_text(icon_svg(outlines).text())

    manifest = {"version": 1, "art": dict(sorted(art.items()))}
    manifest.update(BACKGROUND)
    # One art entry a line, each without spaces: read by the game, small on the disk.
    compact = {"separators": (",", ":")}
    lines = ["{", ' "version":%s,' % json.dumps(manifest["version"]), ' "art":{']
    entries = list(manifest["art"].items())
    for i, (name, entry) in enumerate(entries):
        lines.append("  %s:%s%s" % (json.dumps(name), json.dumps(entry, **compact),
                                   "," if i + 1 < len(entries) else ""))
    rest = [(k, v) for k, v in manifest.items() if k not in ("version", "art")]
    lines.append(" }" + ("," if rest else ""))
    for i, (key, value) in enumerate(rest):
        lines.append(" %s:%s%s" % (json.dumps(key), json.dumps(value, **compact),
                                   "," if i + 1 < len(rest) else ""))
    lines.append("}")
    (OUT / "manifest.json").write_text("\n".join(lines) + "\n")
    stale = [p.name for p in OUT.glob("*.svg") if p.name not in written]
    for name in stale:
        (OUT / name).unlink()
    print("make_art: %d art entries, %d files in %s" % (len(art), len(written), OUT))


if __name__ == "__main__":
    main(sys.argv)
