#!/usr/bin/env python3
"""Writes the vehicle templates and the ten level files into src/world/levels/.

Each course is one function below: it lays the level's three terrain slabs
(tilted, stepped, split by slots and pits) and then its obstacles, targets and
finish blocks left to right on the surface they make. The tool checks every
level's class counts against the level's contents before writing. Run from
the repository root (with level numbers to write only those):
    python3 tools/make_levels.py [LEVEL ...]
tools/course_view.py draws the result.

    python3 tools/make_levels.py --repeat N LEVEL
writes a course N times as long instead, for benchmarks and tests only: the
level's course laid N times end to end, each copy starting where the ground
of the one before ends, with one start (vehicles and block1) and one finish
(the last copy's blocks). It goes to tests/data/levelLEVEL_xN.json, never
among the ten levels; the game does not read it, the benchmarks and tests
load it by path.
"""
import json
import math
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from split_terrain import CHAINS  # noqa: E402
import course_view  # noqa: E402

OUT = pathlib.Path(__file__).resolve().parent.parent / "src/world/levels"

# Collision categories: the world, each vehicle, and the targets. The bike and
# the truck never touch each other, so the parked, hidden one cannot stop the
# driven one; of the third vehicle only its front wheel can be touched by
# them, and only where a level parks it within their reach (the secret). Its
# chassis touches nothing at all.
WORLD, BIKE, TRUCK, THIRD, TARGET = 0x1, 0x2, 0x4, 0x8, 0x10
VEHICLE_MASK = WORLD | TARGET | THIRD


def vehicle_piece(cls, name, x, y, group, category, **extra):
    p = {"class": cls, "name": name, "x": x, "y": y, "group": group, "category": category,
         "mask": VEHICLE_MASK}
    p.update(extra)
    return p


def flame(name, x, y):
    # Flames are never shown; they stay put and touch nothing.
    return {"class": "fire10", "name": name, "x": x, "y": y, "rotation": 180, "type": "static",
            "sensor": True, "category": 0, "mask": 0, "visible": False}


def wheel_joint(name, cls, a, b, x, y, freq=4.5, ratio=0.7):
    return {"name": name, "class": cls, "kind": "wheel", "a": a, "b": b, "x": x, "y": y,
            "axis": [0, 1], "frequency": freq, "dampingRatio": ratio, "limit": True,
            "lower": -10, "upper": 8}


def weld(name, cls, a, b, x, y):
    return {"name": name, "class": cls, "kind": "weld", "a": a, "b": b, "x": x, "y": y}


def pivot(name, cls, a, b, x, y, spread=6):
    return {"name": name, "class": cls, "kind": "revolute", "a": a, "b": b, "x": x, "y": y,
            "limit": True, "lower": -spread, "upper": spread}


TYRE = {"density": 2.0, "friction": 1.0, "restitution": 0.1, "angularDamping": 0.05}
RIDER = {"friction": 0.6}


def bike():
    g, c = -1, BIKE
    pieces = [
        vehicle_piece("bzbike", "carObj2", 0, 0, g, c, density=2.4, friction=0.5),
        vehicle_piece("bztyre", "fw", 56, 26, g, c, contacts=True, **TYRE),
        vehicle_piece("bztyre", "bw", -58, 26, g, c, **TYRE),
        vehicle_piece("bzbodyex", "cylin", -22, -52, g, c, density=0.9, contacts=True, **RIDER),
        vehicle_piece("bzbody", "leggy", -10, -10, g, c, density=0.5, **RIDER),
        vehicle_piece("bzbikesok2", "leggyx", 36, -2, g, c, density=0.8, **RIDER),
        vehicle_piece("bzbikeshok1", "leggyz", -34, 6, g, c, density=0.8, **RIDER),
        flame("fired", -88, -12),
    ]
    joints = [
        wheel_joint("joint1bk", "jointwbike", "carObj2", "fw", 56, 26),
        wheel_joint("joint2bk", "jointwbike", "carObj2", "bw", -58, 26),
        weld("joint3", "jointwbike", "cylin", "carObj2", -30, -18),
        weld("joint4", "jointwbike", "leggyx", "carObj2", 32, -20),
        pivot("joint5", "jointparts", "leggy", "cylin", -30, -30),
        pivot("joint6", "jointparts", "leggy", "carObj2", -5, -8),
        weld("joint7", "jointparts", "leggyz", "carObj2", -20, 0),
        weld("joint8", "jointparts", "cylin", "leggyx", 14, -44),
    ]
    return {"pieces": pieces, "joints": joints}


def truck():
    g, c = -2, TRUCK
    tyre = dict(TYRE, density=2.6)
    pieces = [
        vehicle_piece("bzbike1", "carObj2g", 0, 0, g, c, density=2.2, friction=0.5,
                      angularDamping=1.5),
        vehicle_piece("bztyre1", "fwg", 58, 24, g, c, contacts=True, **tyre),
        vehicle_piece("bztyre1", "bwg", -60, 24, g, c, **tyre),
        vehicle_piece("bzbody1", "cyling", 6, -70, g, c, density=1.0, contacts=True, **RIDER),
        vehicle_piece("bzextraleg1", "leggyg", -4, -12, g, c, density=0.8, **RIDER),
        vehicle_piece("bzlegleg", "leggyg1", 16, -12, g, c, density=0.8, **RIDER),
        flame("fired1", -96, -20),
    ]
    joints = [
        wheel_joint("joint1tr", "jointwtruck", "carObj2g", "fwg", 58, 24, freq=3.2, ratio=0.9),
        wheel_joint("joint2tr", "jointwtruck", "carObj2g", "bwg", -60, 24, freq=3.2, ratio=0.9),
        weld("joint3tr", "jointparts", "cyling", "carObj2g", 6, -44),
        weld("joint4tr", "jointparts", "leggyg", "carObj2g", -4, -20),
        weld("joint5tr", "jointparts", "leggyg1", "carObj2g", 16, -20),
        pivot("joint6tr", "jointparts", "cyling", "leggyg", 0, -36),
    ]
    return {"pieces": pieces, "joints": joints}


def third():
    g, c = -3, THIRD
    third_mask = WORLD  # parked out of everyone's way
    pieces = [
        vehicle_piece("bztruckbody3", "carObj2z", 0, 0, g, c, density=2.0, mask=0,
                      visible=False),
        vehicle_piece("bztyre3", "fwz", 40, 52, g, c, contacts=True, mask=third_mask | BIKE | TRUCK,
                      visible=False, **TYRE),
        vehicle_piece("bztyre3", "bwz", -37, 52, g, c, mask=third_mask, visible=False, **TYRE),
    ]
    joints = [
        wheel_joint("joint1z", "jointnm", "carObj2z", "fwz", 40, 52),
        wheel_joint("joint2z", "jointnm", "carObj2z", "bwz", -37, 52),
    ]
    return {"pieces": pieces, "joints": joints}


# ---- courses ----
#
# A course is built left to right on three terrain slabs, each placed by its
# top-left corner with its own tilt and length, so the ground itself climbs,
# falls, steps and opens into gaps. Obstacles sit on the surface below them,
# turned to its slope; targets stand on the surface the wheels roll over.

START_Y = 457  # height of the ground at the start (y down)


def rotate(x, y, degrees):
    a = math.radians(degrees)
    return x * math.cos(a) - y * math.sin(a), x * math.sin(a) + y * math.cos(a)


def fixed(cls, x, y, **extra):
    p = {"class": cls, "x": round(x, 2), "y": round(y, 2), "type": "static", "friction": 0.8}
    p.update({k: round(v, 4) if isinstance(v, float) else v for k, v in extra.items()})
    return p


class CourseError(Exception):
    pass


def top_at(polygons, x):
    """The smallest y at which a vertical line at x meets an edge of `polygons`, or None."""
    best = None
    for poly in polygons:
        n = len(poly)
        for i in range(n):
            (ax, ay), (bx, by) = poly[i], poly[(i + 1) % n]
            if ax != bx and min(ax, bx) <= x <= max(ax, bx):
                y = ay + (by - ay) * (x - ax) / (bx - ax)
                best = y if best is None else min(best, y)
    return best


class Course:
    def __init__(self, level):
        self.level = level
        self.letter = "abcdefghij"[level - 1]
        self.items = []
        self.solid = []  # world polygons of everything a wheel can roll on
        self.terrain = []  # world polygons of the slabs
        self.targets = 0
        self.slabs = 0
        self.end = -math.inf  # right end of the ground
        self.x = 900
        self.outlines = course_view.read_tables()
        self.secret = None  # where the hidden wheel of the secret finish hangs, if it does

    # -- the ground --

    def slab(self, x0, y0, angle=0.0, length=1.0, depth=1.0):
        """Places the next terrain slab with its top-left corner at (x0, y0),
        `length` times as long and `depth` times as deep as drawn, turned by
        `angle` degrees (negative: rising to the right). Returns its top-right corner."""
        chain = CHAINS[self.level]
        top = [p for p in chain if p[1] < -230]
        (lx, ly), (rx, ry) = top[0], top[-1]
        ox, oy = rotate(length * lx, depth * ly, angle)
        cx, cy = x0 - ox, y0 - oy
        suffix = ["", "a", "aa"][self.slabs]
        self.slabs += 1
        extra = {}
        if angle:
            extra["rotation"] = angle
        if length != 1:
            extra["scaleX"] = length
        if depth != 1:
            extra["scaleY"] = depth
        self.add(fixed(f"terrain{self.level}{suffix}", cx, cy, **extra))
        self.terrain += course_view.placed_polygons(self.outlines, self.items[-1])
        ex, ey = rotate(length * rx, depth * ry, angle)
        self.end = max(self.end, cx + ex)
        return cx + ex, cy + ey

    def add(self, piece):
        self.items.append(piece)
        if piece["class"] != "pointnm":
            self.solid += course_view.placed_polygons(self.outlines, piece)
        return piece

    def g(self, x):
        """Height of the highest solid surface at world x (y down), or None over a gap."""
        return top_at(self.solid, x)

    def ground(self, x):
        """Height of the terrain alone at world x."""
        return top_at(self.terrain, x)

    def slope(self, x, span=20):
        """Slope of the terrain at world x, in degrees (negative: rising)."""
        return math.degrees(math.atan2(self.ground(x + span) - self.ground(x - span), 2 * span))

    def overlaps(self):
        """Pairs of obstacles that share ground by mistake (not stacked on purpose)."""
        spans = []
        for it in self.items:
            if it.get("class", "").startswith("obstacle") or it.get("class") in ("block", "block1"):
                xs = [x for poly in course_view.placed_polygons(self.outlines, it) for x, _ in poly]
                spans.append((min(xs), max(xs), it["class"]))
        spans.sort()
        return [(a, b) for a, b in zip(spans, spans[1:]) if b[0] < a[1] - 8]

    def put(self, cls, x, base, sx=1.0, sy=1.0, lift=0.0, angle=None, **extra):
        """Places `cls` centred over world x with the local height `base` of its
        underside on the surface (raised by `lift` pixels), turned to the slope."""
        angle = self.slope(x) if angle is None else angle
        dx, dy = rotate(0, sy * base + lift, angle)
        px, py = x - dx, self.g(x) - dy
        piece = fixed(cls, px, py, **extra)
        if round(angle, 2):
            piece["rotation"] = round(angle, 2)
        if sx != 1:
            piece["scaleX"] = sx
        if sy != 1:
            piece["scaleY"] = sy
        return self.add(piece)

    # -- features; each moves self.x past itself --

    def gap(self, d):
        self.x += d

    def target(self, dx=0):
        self.targets += 1
        x = self.x + dx
        self.items.append({"class": "pointnm", "name": f"bomb{self.targets}{self.letter}",
                           "x": round(x, 2), "y": round(self.g(x), 2), "type": "static",
                           "sensor": True, "category": TARGET, "mask": BIKE | TRUCK | THIRD})

    def run(self, n, spacing=130):
        for _ in range(n):
            self.target()
            self.x += spacing

    def bump(self, height=12, flip=False, after=250):
        """A low block sunk until only a lip of `height` pixels shows."""
        sy = 0.5
        self.put("obstacle1e", self.x + 85, 26, sy=sy, lift=height - 53 * sy,
                 scaleX=-1 if flip else 1)
        self.x += after

    def kicker(self, cls="obstacle1a", sx=0.9, sy=0.38, after=520):
        """A ramp rising to the right with a drop behind it."""
        half = {"obstacle1a": 169, "obstacle1b": 218}[cls]
        base = {"obstacle1a": 93, "obstacle1b": 199}[cls]
        x = self.x + half * sx
        self.put(cls, x, base, sx=sx, sy=sy)
        self.x = x + half * sx + after

    def kicker_f(self, scale=0.6, after=420):
        """The short kicker, stretched to 1.6 times its height in length."""
        x = self.x + 80 * scale * 1.6
        self.put("obstacle1f", x, 20, sx=scale * 1.6, sy=scale)
        self.x = x + 80 * scale * 1.6 + after

    def spikes(self, dx=0):
        """A strip of spikes on the surface at self.x + dx; the front wheel must fly over it."""
        self.put("obstacle1l", self.x + dx, 14, lift=-2)

    def hump(self, scale=1.0, height=1.0, after=120):
        """A rounded hump, `scale` times as long and `height` times as high as drawn."""
        x = self.x + 150 * scale
        self.put("obstacle1i", x, 25, sx=scale, sy=height, lift=-3)
        self.x += 300 * scale + after

    def plateau(self, width=1.5, height=0.6, after=150):
        """A flat-topped rise with a slope up and a slope down."""
        x = self.x + 200 * width
        self.put("obstacle1j", x, 30, sx=width, sy=height, lift=-2)
        self.x += 400 * width + after

    def dip(self, cls, x, y, angle=0.0, sx=1.0, sy=1.0):
        """A dip piece hung in a gap with its rims at the height y."""
        rim = {"obstacle1c": -87.5, "obstacle1d": -87}[cls]
        extra = {}
        if sx != 1:
            extra["scaleX"] = sx
        if sy != 1:
            extra["scaleY"] = sy
        if angle:
            extra["rotation"] = angle
        self.add(fixed(cls, x, y - rim * sy, **extra))

    def deck(self, x, blocks, sy=0.3):
        """A raised deck: a ramp up, a row of low blocks at its height, a drop."""
        self.x = x
        self.kicker("obstacle1a", sx=1.0, sy=sy, after=0)
        top = self.g(self.x - 3)
        x = self.x + 80
        for _ in range(blocks):
            height = self.g(x) - top
            self.put("obstacle1e", x, 25, sy=height / 53, angle=0)
            x += 160
        self.x = x + 450

    def stairs(self, up, down):
        """Low blocks standing side by side, each a step higher (or lower)."""
        for h in up + down:
            self.put("obstacle1e", self.x + 82, 25, sy=h / 53)
            self.x += 164
        self.x += 350

    def seesaw(self, flip=False, tilt=7.0, after=260):
        """A low block tipped like a see-saw plank, one end on the ground."""
        a = -tilt if not flip else tilt
        x = self.x + 82
        self.put("obstacle1e", x, 25, sy=0.45, lift=82 * math.sin(math.radians(tilt)) - 10,
                 angle=self.slope(x) + a)
        self.x += after

    def slot_floor(self, left, width, y):
        """A low block wedged in a slot between two slabs, its top at height y,
        so a wheel that drops in rolls out again."""
        sx = (width + 6) / 164
        self.add(fixed("obstacle1e", left + width / 2, y + 26.5, scaleX=sx))

    def finish(self, ahead=300):
        x = self.x + ahead
        if x + 200 > self.end:
            raise CourseError(f"level {self.level}: the finish at x={x:.0f} lies past the "
                              f"ground's end at {self.end:.0f}")
        self.put("block", x, 25, lift=-2)
        if self.secret is None:
            self.put("block", x + 110, 25, sy=2, lift=-2)
        else:
            # The second block hangs just over the secret's hidden wheel.
            wx, wy = self.secret
            self.add(fixed("block", wx, wy - THIRD_WHEEL_RADIUS - SECRET_WHEEL_GAP - 25))
        self.x = x


# The secret finish. In level 5 the second finish block hangs in the sky past
# the last jump's spikes, out of reach of the jump ridden straight, and the
# third vehicle is parked (hidden, its chassis touching nothing) with its
# front wheel just under the block. Leaning back in that jump lifts the front
# of the bike into the hidden wheel and presses it up against the block: the
# secret finish. Everywhere else it stays behind the start wall.
SECRET_WHEEL_AHEAD = 321  # pixels past the last ramp's lip to the hidden wheel's centre
SECRET_WHEEL_HIGH = 327   # pixels above the ground at the lip
SECRET_WHEEL_GAP = 4      # pixels from the wheel's top up to the block's underside
THIRD_WHEEL = (40, 52)    # the third vehicle's front wheel on its chassis
THIRD_WHEEL_RADIUS = 22


def third_vehicle(c):
    if c.secret is None:
        return {"vehicle": "third", "x": 110, "y": round(c.g(110) - 74 - 4, 2)}
    wx, wy = c.secret
    return {"vehicle": "third", "x": round(wx - THIRD_WHEEL[0], 2), "y": round(wy - THIRD_WHEEL[1], 2)}


def start(c):
    """The start on the first slab: the wall, the parked third vehicle behind
    it (or, in a few levels, over the finish), and the bike and truck side by side."""
    c.put("block1", 260, 80, lift=-6)
    c.items.append(third_vehicle(c))
    c.items.append({"vehicle": "bike", "x": 520, "y": round(c.g(520) - 51 - 4, 2)})
    c.items.append({"vehicle": "truck", "x": 520, "y": round(c.g(520) - 52 - 4, 2)})


# -- the ten courses --
# Each function lays out one level from its start to its finish blocks.

def jump_with_spikes(c, sx=0.7, sy=0.26, spikes=1, after=700):
    """The big ramp with spikes behind its lip, cleared in the air."""
    x = c.x + 218 * sx
    c.put("obstacle1b", x, 199, sx=sx, sy=sy)
    c.x = x + 218 * sx
    for k in range(spikes):
        c.spikes(50 + 80 * k)
    c.x += after


def course1(c):
    """Gentle rollers: the ground swells and sinks a little, with shallow
    dips where the slabs meet and low humps to learn the controls on."""
    x, y = c.slab(-60, START_Y, length=1.0)
    dip1 = x
    c.dip("obstacle1c", x + 222, y)
    x, y = c.slab(x + 444, y, angle=-2.0, length=0.9)
    dip2 = x
    c.dip("obstacle1c", x + 222, y)
    c.slab(x + 444, y, angle=2.2, length=1.1)
    c.x = 900
    c.run(3); c.bump(); c.gap(200)
    c.run(2); c.hump(1.2, 0.8); c.run(2); c.bump(flip=True)
    # A third, shallow dip sunk into the ground: two soft rims.
    c.dip("obstacle1c", c.x + 230, c.g(c.x + 230) + 86 * 0.2 - 4, sy=0.2, sx=0.8)
    c.gap(600)
    c.run(2); c.bump()
    c.x = dip1 + 800  # over the first slab dip
    c.run(2); c.plateau(1.6, 0.5); c.run(2)
    c.kicker("obstacle1a", sx=1.0, sy=0.22, after=600)
    c.run(2); c.bump(); c.gap(200)
    jump_with_spikes(c)
    c.x = dip2 + 700  # over the second
    c.run(2); c.bump(); c.gap(300)
    jump_with_spikes(c)
    c.run(3); c.bump(flip=True); c.gap(300); c.bump(); c.bump(flip=True)
    c.finish(500)


def course2(c):
    """First ramp and a small jump: a kicker over a slot between the slabs, a
    ramp up onto a higher shelf, and the first spikes to fly over."""
    x, y = c.slab(-60, START_Y, length=1.0)
    slot = x
    x, y = c.slab(x + 100, y + 30, length=0.8)  # a slot with a floor, landing lower
    c.slot_floor(slot, 100, y + 12)
    shelf = x
    c.slab(x - 4, y - 50, length=1.3)  # a shelf 50 pixels up
    c.x = 900
    c.run(3); c.bump(); c.bump(flip=True)
    c.run(2); c.kicker_f(0.75, after=0); c.spikes(40); c.x += 420
    c.run(2); c.bump(); c.gap(200)
    c.run(2); c.hump(1.0, 0.8); c.bump(flip=True)
    c.x = slot - 560
    c.kicker("obstacle1a", sx=0.8, sy=0.3, after=0)  # the jump over the slot
    c.x = slot + 500
    c.run(2); c.bump(); c.bump(flip=True)
    c.run(2); c.kicker_f(0.75, after=0); c.spikes(40); c.x += 420
    c.run(2); c.bump(); c.hump(1.2, 0.8)
    c.x = shelf - 340
    c.put("obstacle1a", shelf - 170 * 1.0, 93, sx=1.0, sy=50 / 182, angle=0)  # ramp up onto the shelf
    c.x = shelf + 300
    c.run(2); c.bump(); c.bump(flip=True); c.gap(250)
    jump_with_spikes(c, spikes=2)
    c.run(2); c.bump(); c.bump(); c.gap(100)
    c.run(3); c.bump(flip=True); c.bump()
    c.finish(400)


def course3(c):
    """Dips and valleys: the ground falls into two long valleys, with decks of
    low blocks on the valley floors."""
    x, y = c.slab(-60, START_Y, length=0.55)
    x, y = c.slab(x - 3, y, angle=6.0, length=0.6)  # down into the first valley
    v1 = x
    x, y = c.slab(x - 3, y + 1, angle=-4.5, length=1.5)  # and up out of it
    c.x = 900
    c.run(3); c.bump(); c.gap(150)
    c.run(2); c.hump(1.2, 0.8)
    c.run(2)  # down the slope
    c.gap(300)
    c.x = v1 - 900
    c.run(2)
    c.deck(c.x, 4)
    c.run(2)
    c.run(2); c.deck(c.x, 5)
    c.run(2); c.bump(); c.bump(flip=True)
    jump_with_spikes(c)
    c.run(2); c.bump(after=400); c.bump(flip=True, after=400); c.bump(after=400)
    c.finish(400)


def course4(c):
    """A run of low blocks: long rows of lips to ride over, between humps."""
    x, y = c.slab(-60, START_Y, length=1.0)
    x, y = c.slab(x - 3, y, angle=-1.0, length=0.6)
    c.slab(x - 3, y, angle=1.0, length=0.5)
    c.x = 900
    c.run(3); c.hump(1.0, 0.8)
    c.run(2)
    for k in range(6):  # the row of low blocks, rising and falling
        c.bump(height=[8, 12, 15, 15, 12, 8][k], flip=k % 2 == 1, after=190)
    c.gap(200)
    c.run(3); c.hump(1.3, 0.9)
    c.run(2); jump_with_spikes(c)
    c.run(2); c.hump(0.9, 1.0); c.hump(1.1, 1.0)
    c.run(3); jump_with_spikes(c, spikes=2)
    c.run(3)
    c.finish(400)


def course5(c):
    """A big jump over a gap: the ramp at the end of the first slab throws the
    vehicle across a pit onto a lower landing, then a drop and more jumps."""
    x, y = c.slab(-60, START_Y, length=0.7)
    edge = x
    # The floor of the pit, running on under the landing to the finish.
    floor_x, floor_y = edge - 10, y + 260
    c.slab(floor_x, floor_y, length=2.2)
    land = edge + 340
    x, y = c.slab(land, y + 70, length=0.5)
    drop = x
    c.x = 900
    c.run(4); c.hump(1.0, 0.8)
    c.run(3)
    c.x = edge - 230 * 0.9 * 2 - 100
    c.run(3)
    c.x = edge - 2 * 218 * 0.85 - 20
    jump_with_spikes(c, sx=0.85, sy=0.35, spikes=0, after=0)
    c.x = land + 700
    c.run(3); c.kicker("obstacle1a", sx=0.9, sy=0.3, after=500)
    c.run(2)
    c.x = drop + 500
    c.run(3); c.hump(1.4, 0.8)
    c.run(3); jump_with_spikes(c, spikes=2)
    lip = c.x - 700  # the far end of the last ramp
    c.secret = (round(lip + SECRET_WHEEL_AHEAD, 2), round(c.ground(lip) - SECRET_WHEEL_HIGH, 2))
    c.run(2)
    c.finish(300)


def course6(c):
    """Steps up and down: the ground drops in steps, and staircases of low
    blocks and ramps climb back up."""
    x, y = c.slab(-60, START_Y, length=0.75)
    c.dip("obstacle1d", x + 269, y)  # a stepped dip, its far rim lower
    x, y = c.slab(x + 538, y + 20, length=0.75)
    step = x
    x, y = c.slab(x - 3, y - 60, length=1.4)  # a step up onto the last slab
    c.x = 900
    c.run(2)
    c.stairs([14, 28, 42], down=[28, 14])
    c.run(2); c.kicker("obstacle1a", sx=0.9, sy=0.3, after=0); c.spikes(60); c.x += 500
    c.run(3)
    c.x = step - 2600
    c.stairs([14, 28, 42, 56], down=[42, 28, 14])
    c.run(3)
    c.put("obstacle1a", step - 170, 93, sy=60 / 182, angle=0)  # up the step
    c.x = step + 400
    c.run(2); c.stairs([14, 28], down=[14])
    c.run(2); c.bump(); c.bump(flip=True)
    c.run(3); c.kicker("obstacle1a", sx=0.9, sy=0.3, after=0); c.spikes(60); c.x += 600
    c.run(2)
    c.finish(400)


def course7(c):
    """See-saw bumps: tilted planks that tip the vehicle nose up and nose
    down in turn, on ground that rocks one way and back."""
    x, y = c.slab(-60, START_Y, length=0.8)
    x, y = c.slab(x - 3, y, angle=-3.0, length=0.9)
    c.slab(x - 3, y, angle=3.0, length=0.5)
    c.x = 900
    c.run(3); c.seesaw(); c.seesaw(flip=True)
    c.run(1); c.hump(1.2, 1.0)
    c.run(2); jump_with_spikes(c)
    c.run(2); c.seesaw(); c.seesaw(flip=True)
    c.run(2); jump_with_spikes(c)
    c.run(2); c.seesaw(); c.seesaw(flip=True)
    c.run(1); c.hump(1.0, 1.1)
    c.run(3); jump_with_spikes(c)
    c.run(1); c.seesaw(); c.seesaw(flip=True)
    c.run(1)
    c.finish(400)


def course8(c):
    """A long steep climb and descent: a short run-up, a climb up one whole
    slab and the plunge down the next."""
    x, y = c.slab(-60, START_Y, length=0.55)
    foot = x
    x, y = c.slab(x - 3, y, angle=-9.0, length=1.0)  # the climb
    top = x
    x, y = c.slab(x - 3, y, angle=8.0, length=1.1)  # the descent
    c.x = 900
    c.run(2); c.kicker("obstacle1a", sx=0.9, sy=0.3, after=500)
    c.run(2); jump_with_spikes(c)
    c.x = foot + 300
    c.run(2); c.bump(); c.bump(flip=True)
    c.run(2); c.hump(1.2, 0.8)
    c.run(1); c.bump(); c.bump(flip=True)
    c.run(1); c.kicker("obstacle1a", sx=0.9, sy=0.25, after=500)
    c.run(1); c.hump(1.0, 0.8)
    c.x = top + 300
    c.run(2); c.bump(); c.bump(flip=True)
    c.run(2); c.kicker("obstacle1a", sx=0.9, sy=0.25, after=0); c.spikes(60); c.spikes(140)
    c.x += 600
    c.run(1)
    c.bump(flip=True)
    c.finish(400)


def course9(c):
    """Mixed: a shelf reached up a ramp, two plateaus, a drop and two jumps."""
    x, y = c.slab(-60, START_Y, length=1.0)
    shelf = x
    x, y = c.slab(x - 3, y - 45, length=0.7)
    drop = x
    c.slab(x - 3, y + 110, angle=2.0, length=1.2)
    c.x = 900
    c.run(3); c.plateau(1.5, 0.6)
    c.run(2); c.bump(); jump_with_spikes(c)
    c.run(3); c.bump(flip=True)
    c.x = shelf - 340
    c.put("obstacle1a", shelf - 170, 93, sy=45 / 182, angle=0)
    c.x = shelf + 300
    c.run(2); c.plateau(1.8, 0.6)
    c.run(2); c.bump()
    c.x = drop + 500
    c.run(3); jump_with_spikes(c)
    c.run(1); c.bump(flip=True)
    c.run(1)
    c.finish(400)


def course10(c):
    """The finale: a jump over a slot onto a long rise, a drop and a
    descent packed with humps and spiked jumps."""
    x, y = c.slab(-60, START_Y, length=0.6)
    slot = x
    x, y = c.slab(x + 110, y, angle=-4.0, length=1.1)
    c.slot_floor(slot, 110, START_Y + 14)
    drop = x
    c.slab(x - 3, y + 80, angle=3.0, length=0.9)
    c.x = 900
    c.run(2); c.hump(1.0, 1.0); c.hump(1.3, 1.0)
    c.x = slot - 2 * 218 * 0.75 - 150
    jump_with_spikes(c, sx=0.75, sy=0.3, spikes=1, after=0)
    c.x = slot + 500
    c.run(2); c.hump(1.0, 1.0); c.bump(); c.gap(500)
    c.run(2); c.hump(1.2, 1.0); c.gap(400); jump_with_spikes(c)
    c.x = drop + 500
    c.run(2); c.hump(1.0, 1.0); c.bump(flip=True)
    c.run(2); c.hump(1.4, 1.0); jump_with_spikes(c)
    c.run(2)
    c.finish(400)


COURSES = {1: course1, 2: course2, 3: course3, 4: course4, 5: course5, 6: course6, 7: course7,
           8: course8, 9: course9, 10: course10}


CONTENTS = {  # level: (targets, counts) as the game checks them
    1: (20, dict(block=2, block1=1, obstacle1a=1, obstacle1b=2, obstacle1c=3, obstacle1e=8,
                 obstacle1i=1, obstacle1j=1, obstacle1l=2)),
    2: (22, dict(block=2, block1=1, obstacle1a=2, obstacle1b=1, obstacle1e=14, obstacle1f=2,
                 obstacle1i=2, obstacle1l=4)),
    3: (17, dict(block=2, block1=1, obstacle1a=2, obstacle1b=1, obstacle1e=15, obstacle1i=1,
                 obstacle1l=1)),
    4: (18, dict(block=2, block1=1, obstacle1b=2, obstacle1e=6, obstacle1i=4, obstacle1l=3)),
    5: (23, dict(block=2, block1=1, obstacle1a=1, obstacle1b=2, obstacle1i=2, obstacle1l=2)),
    6: (19, dict(block=2, block1=1, obstacle1a=3, obstacle1d=1, obstacle1e=17, obstacle1l=2)),
    7: (18, dict(block=2, block1=1, obstacle1b=3, obstacle1e=8, obstacle1i=2, obstacle1l=3)),
    8: (16, dict(block=2, block1=1, obstacle1a=3, obstacle1b=1, obstacle1e=7, obstacle1i=2,
                 obstacle1l=3)),
    9: (17, dict(block=2, block1=1, obstacle1a=1, obstacle1b=2, obstacle1e=4, obstacle1j=2,
                 obstacle1l=2)),
    10: (12, dict(block=2, block1=1, obstacle1b=3, obstacle1e=3, obstacle1i=6, obstacle1l=3)),
}


def build(level):
    c = Course(level)
    COURSES[level](c)
    start(c)
    return c


REPEAT_OUT = pathlib.Path(__file__).resolve().parent.parent / "tests/data"


def repeated(level, copies):
    """The course of `level` laid `copies` times end to end, as one level document."""
    c = build(level)
    # Each copy starts where the ground of the one before ends, overlapping it a little.
    right = c.end - 0.5
    dx = right - (-60) - 3
    dy = top_at(c.terrain, right) - START_Y
    course = [it for it in c.items if "class" in it]
    items = []
    targets = 0
    for k in range(copies):
        for it in course:
            if it["class"] == "block1" and k > 0:
                continue  # one start wall
            if it["class"] == "block" and k < copies - 1:
                continue  # one finish
            piece = dict(it, x=round(it["x"] + k * dx, 2), y=round(it["y"] + k * dy, 2))
            if piece["class"] == "pointnm":
                targets += 1
                piece["name"] = f"bomb{targets}{c.letter}"
            items.append(piece)
    items += [it for it in c.items if "vehicle" in it]
    return {"version": 1, "level": level, "world": f"MyWorld{level}",
            "settings": {"scale": 60, "timeStep": 0.05, "velocityIterations": 10,
                         "positionIterations": 10, "gravity": [0, 10], "allowSleeping": True},
            "items": items}


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--repeat":
        copies, level = int(sys.argv[2]), int(sys.argv[3])
        if copies < 1 or level not in COURSES:
            sys.exit("usage: make_levels.py --repeat N LEVEL (N >= 1, LEVEL 1 to 10)")
        REPEAT_OUT.mkdir(parents=True, exist_ok=True)
        out = REPEAT_OUT / f"level{level}_x{copies}.json"
        doc = repeated(level, copies)
        out.write_text(json.dumps(doc, indent=1) + "\n")
        print(f"{out}: {len(doc['items'])} items")
        return
    if any(a.startswith("-") for a in sys.argv[1:]):
        sys.exit("usage: make_levels.py [LEVEL ...] | --repeat N LEVEL")
    OUT.mkdir(parents=True, exist_ok=True)
    vehicles = {"version": 1, "vehicles": {"bike": bike(), "truck": truck(), "third": third()}}
    (OUT / "vehicles.json").write_text(json.dumps(vehicles, indent=1) + "\n")
    bad = False
    levels = [int(a) for a in sys.argv[1:]] or list(COURSES)
    for level in levels:
        try:
            c = build(level)
        except CourseError as e:
            print(e)
            bad = True
            continue
        items = c.items
        counts = {}
        for it in items:
            if "class" in it:
                counts[it["class"]] = counts.get(it["class"], 0) + 1
        targets, want = CONTENTS[level]
        got = {k: v for k, v in counts.items()
               if k not in ("pointnm",) and not k.startswith("terrain")}
        if got != want or counts.get("pointnm", 0) != targets:
            bad = True
            diff = {k: (got.get(k, 0), want.get(k, 0)) for k in set(got) | set(want)
                    if got.get(k, 0) != want.get(k, 0)}
            print(f"level {level}: counts differ (have, want): {diff}; targets "
                  f"{counts.get('pointnm', 0)}/{targets}")
        for a, b in c.overlaps():
            print(f"level {level}: {a[2]} at {a[0]:.0f}..{a[1]:.0f} overlaps {b[2]} at {b[0]:.0f}..{b[1]:.0f}")
        print(f"level {level}: finish at x={c.x:.0f}")
        doc = {"version": 1, "level": level, "world": f"MyWorld{level}",
               "settings": {"scale": 60, "timeStep": 0.05, "velocityIterations": 10,
                            "positionIterations": 10, "gravity": [0, 10], "allowSleeping": True},
               "items": items}
        (OUT / f"level{level}.json").write_text(json.dumps(doc, indent=1) + "\n")
    if bad:
        sys.exit(1)


if __name__ == "__main__":
    main()
