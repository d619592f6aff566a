#!/usr/bin/env python3
"""Writes the vehicle templates and the ten level files into src/world/levels/.

Each course is laid out left to right from a list of features (jumps, dips,
bumps, humps, spike pits); the tool checks every level's class counts against
the level's contents before writing. Run from the repository root:
    python3 tools/make_levels.py
"""
import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from split_terrain import CHAINS  # noqa: E402

OUT = pathlib.Path(__file__).resolve().parent.parent / "src/world/levels"

# Collision categories: the world, each vehicle, and the targets. Vehicles never
# touch each other, so the parked, hidden ones cannot stop the driven one.
WORLD, BIKE, TRUCK, THIRD, TARGET = 0x1, 0x2, 0x4, 0x8, 0x10
VEHICLE_MASK = WORLD | TARGET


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
        vehicle_piece("bztruckbody3", "carObj2z", 0, 0, g, c, density=2.0, mask=third_mask,
                      visible=False),
        vehicle_piece("bztyre3", "fwz", 40, 52, g, c, contacts=True, mask=third_mask,
                      visible=False, **TYRE),
        vehicle_piece("bztyre3", "bwz", -37, 52, g, c, mask=third_mask, visible=False, **TYRE),
    ]
    joints = [
        wheel_joint("joint1z", "jointnm", "carObj2z", "fwz", 40, 52),
        wheel_joint("joint2z", "jointnm", "carObj2z", "bwz", -37, 52),
    ]
    return {"pieces": pieces, "joints": joints}


# ---- courses ----

SLAB_Y = 700  # slab origin; its top runs near y = 457
SLAB_X = [2500, 7495, 12490]  # three slabs, edges overlapping by a few pixels


def ground(level, x):
    """Height of the terrain top at world x (pixels, y down)."""
    top = sorted({p for p in CHAINS[level] if p[1] < -230 and abs(p[0]) > -1}, key=lambda p: p[0])
    best = None
    for cx in SLAB_X:
        lx = x - cx
        if top[0][0] <= lx <= top[-1][0]:
            for a, b in zip(top, top[1:]):
                if a[0] <= lx <= b[0]:
                    y = a[1] + (b[1] - a[1]) * (lx - a[0]) / (b[0] - a[0]) + SLAB_Y
                    best = y if best is None else min(best, y)
    return best


def fixed(cls, x, y, **extra):
    p = {"class": cls, "x": round(x, 2), "y": round(y, 2), "type": "static", "friction": 0.8}
    p.update(extra)
    return p


class Course:
    def __init__(self, level):
        self.level = level
        self.letter = "abcdefghij"[level - 1]
        self.items = []
        self.targets = 0
        self.x = 900

    def g(self, x):
        return ground(self.level, x)

    def gap(self, d):
        self.x += d

    def target(self, dx=0):
        self.targets += 1
        x = self.x + dx
        self.items.append({"class": "pointnm", "name": f"bomb{self.targets}{self.letter}",
                           "x": round(x, 2), "y": round(self.g(x), 2), "type": "static",
                           "sensor": True, "category": TARGET, "mask": BIKE | TRUCK | THIRD})

    def targets_run(self, n, spacing=130):
        for _ in range(n):
            self.target()
            self.x += spacing

    # Low block bump: obstacle1e flattened, sunk so only a lip shows.
    def bump(self, height=None, flip=False):
        # A mirrored block shows its square face first, so it stands lower.
        height = height or (9 if flip else 12)
        sy = 0.5
        x = self.x + 85
        top = self.g(x) - height
        self.items.append(fixed("obstacle1e", x, top + 26.5 * sy, scaleX=-1 if flip else 1,
                                scaleY=sy))
        self.x += 250

    # Jump: obstacle1a flattened into a kicker with a drop behind it.
    def jump(self, sy=0.38, sx=0.9, spikes=False, run_out=520):
        x = self.x + 170 * sx
        base = self.g(x)
        self.items.append(fixed("obstacle1a", x, base - 94 * sy))
        self.items[-1].update(scaleX=sx, scaleY=sy)
        self.x = x + 169 * sx
        if spikes:
            self.spikes(self.x + 40)
        self.x += run_out

    def big_jump(self, sy=0.26, sx=0.7, spikes=False, run_out=700):
        x = self.x + 218 * sx
        base = self.g(x)
        self.items.append(fixed("obstacle1b", x, base - 198 * sy, scaleX=sx, scaleY=sy))
        self.x = x + 218 * sx
        for k in range(int(spikes)):
            self.spikes(self.x + 50 + 80 * k)
        self.x += run_out

    def spikes(self, x):
        self.items.append(fixed("obstacle1l", x, self.g(x) - 12))

    # Dip: obstacle1c sunk so its rims sit at ground height.
    def dip(self):
        x = self.x + 226
        self.items.append(fixed("obstacle1c", x, self.g(x) + 86))
        self.x += 480

    # Lopsided dip, tilted until both rims are level.
    def tilted_dip(self):
        x = self.x + 272
        self.items.append(fixed("obstacle1d", x, self.g(x) + 77, rotation=-2.1))
        self.x += 580

    def kicker(self, scale=0.6, spikes=False):
        x = self.x + 80 * scale * 1.6
        self.items.append(fixed("obstacle1f", x, self.g(x) - 20 * scale + 3, scaleX=scale * 1.6,
                                scaleY=scale))
        self.x = x + 80 * scale * 1.6
        if spikes:
            self.spikes(self.x + 30)
        self.x += 420

    def hump(self, scale=1.0):
        x = self.x + 150 * scale
        self.items.append(fixed("obstacle1i", x, self.g(x) - 25 + 4, scaleX=scale))
        self.x += 300 * scale + 120

    def plateau(self, width=1.5):
        x = self.x + 200 * width
        self.items.append(fixed("obstacle1j", x, self.g(x) - 30 * 0.6 + 2, scaleX=width,
                                scaleY=0.6))
        self.x += 400 * width + 150

    # A raised deck: a ramp up, a row of low blocks at its height, and a drop.
    def deck(self, blocks=3, sy=0.3):
        ramp_x = self.x + 170
        base = self.g(ramp_x)
        self.items.append(fixed("obstacle1a", ramp_x, base - 94 * sy, scaleY=sy))
        top = base - 94 * sy - 89 * sy
        x = ramp_x + 169 + 80
        block_sy = (self.g(x) - top) / 53
        for _ in range(blocks):
            self.items.append(fixed("obstacle1e", x, top + 26.5 * block_sy, scaleY=round(block_sy, 4),
                                    scaleX=1.0))
            x += 160
        self.x = x + 450

    def finish(self):
        x = max(self.x + 300, 14100)
        self.items.append(fixed("block", x, self.g(x) - 25 + 2))
        self.items.append(fixed("block", x + 110, self.g(x + 110) - 75 + 2, scaleY=2))
        self.x = x


def start(course):
    lv = course.level
    items = []
    items.append(fixed("block1", 260, ground(lv, 260) - 80 + 6))
    items.append({"vehicle": "third", "x": 110, "y": round(ground(lv, 110) - 74 - 4, 2)})
    items.append({"vehicle": "bike", "x": 520, "y": round(ground(lv, 520) - 51 - 4, 2)})
    items.append({"vehicle": "truck", "x": 520, "y": round(ground(lv, 520) - 52 - 4, 2)})
    for k, cx in enumerate(SLAB_X):
        suffix = ["", "a", "aa"][k]
        items.append(fixed(f"terrain{lv}{suffix}", cx, SLAB_Y))
    return items


# One course per level, read left to right. Tokens: T<n> targets, b / bf bump
# (bf mirrored), j / js jump (s: spikes behind it), J / Js big jump, d dip,
# D tilted dip, k / ks kicker, h<scale> hump, p<width> plateau, e<n> deck of n
# blocks, g<px> gap.
COURSES = {
    1: "T3 b g200 T2 j T2 bf d T2 b g150 Js T2 d bf T2 p b g120 T2 Js d b g100 T3 h bf g200 T2 b",
    2: "T3 b bf T2 k T2 b b T2 js T2 bf h T2 b b k T2 Jss T2 b bf T2 h1.2 b b T2 js b T1 bf b",
    3: "T3 e4 T2 b bf T3 e5 T3 h b T2 Js T2 b bf T2 b",
    4: "T3 h b T2 Js T2 h1.3 bf T2 b T2 h Jss T2 b h0.8 bf T3 b g200 T2",
    5: "T4 h T4 js T4 J T4 h1.4 T3 Js T4",
    6: "T2 b bf b T2 js T2 b b bf T2 D T2 e3 T2 b bf b T2 js T2 b bf b T3 b b",
    7: "T3 b h T2 Js T2 b bf T2 Js T2 b bf T2 h1.2 Js T3 b bf b T2",
    8: "T2 js T2 b h T2 js T2 e3 T2 Js T2 h1.2 b T2 bf b T2",
    9: "T3 p T2 b Js T3 p1.8 T2 bf j T2 b Js T3 bf T2",
    10: "T2 h h1.3 T2 Js T2 h b T2 h1.2 Js T2 h bf T1 h1.4 Js b T1",
}


COURSE_END = 13700  # the finish blocks follow


def level_course(level, pad=0.0):
    c = Course(level)
    for tok in COURSES[level].split():
        c.x += pad
        head, arg = tok[0], tok[1:]
        if head == "T":
            c.targets_run(int(arg))
        elif tok == "b":
            c.bump()
        elif tok == "bf":
            c.bump(flip=True)
        elif head == "j":
            c.jump(spikes=arg == "s")
        elif head == "J":
            c.big_jump(spikes=len(arg))
        elif tok == "d":
            c.dip()
        elif tok == "D":
            c.tilted_dip()
        elif head == "k":
            c.kicker(spikes=arg == "s")
        elif head == "h":
            c.hump(float(arg) if arg else 1.0)
        elif head == "p":
            c.plateau(float(arg) if arg else 1.5)
        elif head == "e":
            c.deck(blocks=int(arg))
        elif head == "g":
            c.gap(int(arg))
        else:
            sys.exit(f"level {level}: unknown course token {tok}")
    c.end_of_course = c.x
    c.finish()
    return c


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


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    vehicles = {"version": 1, "vehicles": {"bike": bike(), "truck": truck(), "third": third()}}
    (OUT / "vehicles.json").write_text(json.dumps(vehicles, indent=1) + "\n")
    bad = False
    for level in range(1, 11):
        tokens = len(COURSES[level].split())
        c = level_course(level)
        # Spread the features out so every course fills its three slabs.
        c = level_course(level, max(0.0, (COURSE_END - c.end_of_course) / tokens))
        items = start(c) + c.items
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
                  f"{counts.get('pointnm', 0)}/{targets}; course ends at x={c.x:.0f}")
        print(f"level {level}: course {c.end_of_course:.0f} px, finish at {c.x:.0f}")
        doc = {"version": 1, "level": level, "world": f"MyWorld{level}",
               "settings": {"scale": 60, "timeStep": 0.05, "velocityIterations": 10,
                            "positionIterations": 10, "gravity": [0, 10], "allowSleeping": True},
               "items": items}
        (OUT / f"level{level}.json").write_text(json.dumps(doc, indent=1) + "\n")
    if bad:
        sys.exit(1)


if __name__ == "__main__":
    main()
