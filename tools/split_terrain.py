#!/usr/bin/env python3
"""Writes src/world/shapes/terrain_outlines.hpp: the ten terrain outlines and a
convex split of each, made only from the outline's own points.

The split is an ear-clipping triangulation followed by a greedy merge of
neighbouring pieces while the union stays convex and has at most 8 vertices
(the physics engine's polygon limit). terrain1 keeps its authored split.
Run from the repository root: python3 tools/split_terrain.py
"""
import pathlib
import sys

# Closed chains, clockwise on screen (positive signed area with y down):
# top points left to right, then bottom right, bottom left and an optional left-edge point.
CHAINS = {
    1: [(-2498.85, -242.95), (-1704.9, -242.95), (-831.95, -243.95), (5, -242.95), (833.95, -242.95),
        (1378.9, -241.95), (2167.85, -244.95), (2497.85, -242.95), (2496.85, 244), (-2497.85, 245),
        (-2497.95, 1.05)],
    2: [(-2498.85, -244), (-1716.9, -242), (-835.95, -243), (-14, -245), (831.95, -244), (1621.9, -244),
        (2344.85, -245), (2497.85, -244), (2497.85, 244), (-2496.85, 244)],
    3: [(-2498.85, -244), (-1687.9, -245), (-833.95, -243), (14, -245), (834.95, -243), (1736.9, -244),
        (2498.85, -244), (2497.85, 246), (-2496.85, 245)],
    4: [(-2499.85, -243.95), (-1718.9, -243.95), (-903.95, -242.95), (-70, -242.95), (802.95, -243.95),
        (1631.9, -242.95), (2498.85, -243.95), (2496.85, 247), (-2500.85, 245)],
    5: [(-2499.85, -242.95), (-1691.9, -243.95), (-993.95, -242.95), (-241, -240.95), (591.95, -242.95),
        (1338.9, -243.95), (2049.85, -242.95), (2494.85, -242.95), (2497.85, 244), (-2498.85, 244),
        (-2498.95, 0.15)],
    6: [(-2499.85, -243.95), (-1667.9, -243.95), (-1157.95, -242.95), (-521, -242.95), (248, -244.95),
        (865.95, -243.95), (1636.9, -243.95), (2114.85, -242.95), (2497.85, -244.95), (2497.85, 247),
        (-2497.85, 245)],
    7: [(-2499.85, -244), (-1698.9, -243), (-834.95, -243), (-319, -242), (415.95, -243), (1151.95, -243),
        (1832.9, -244), (2497.85, -244), (2497.85, 244), (-2497.85, 246)],
    8: [(-2499.85, -243.95), (-1721.9, -242.95), (-1032.95, -244.95), (-236, -243.95), (473.95, -243.95),
        (1188.95, -244.95), (1827.9, -243.95), (2497.85, -243.95), (2496.85, 245), (-2498.85, 244)],
    9: [(-2497.85, -245), (-1669.9, -244), (-832.95, -245), (-1, -244), (833.95, -244), (1671.9, -243),
        (2498.85, -246), (2498.85, 244), (-2498.85, 244), (-2497.95, -0.85)],
    10: [(-2498.85, -244.95), (-1624.9, -243.95), (-832.95, -243.95), (-83, -245.95), (702.95, -243.95),
         (1503.9, -243.95), (2185.85, -244.95), (2497.85, -243.95), (2496.85, 243), (-2496.85, 243)],
}

TERRAIN1_SPLIT = [
    [(2167.85, -244.95), (2497.85, -242.95), (2496.85, 244), (-2497.85, 245), (-2497.95, 1.05), (1378.9, -241.95)],
    [(833.95, -242.95), (1378.9, -241.95), (5, -242.95)],
    [(-831.95, -243.95), (5, -242.95), (-1704.9, -242.95)],
    [(5, -242.95), (1378.9, -241.95), (-1704.9, -242.95)],
    [(-1704.9, -242.95), (1378.9, -241.95), (-2497.95, 1.05), (-2498.85, -242.95)],
]

MAX_VERTICES = 8


def cross(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])


def area(poly):
    return sum(poly[i][0] * poly[(i + 1) % len(poly)][1] - poly[(i + 1) % len(poly)][0] * poly[i][1]
               for i in range(len(poly))) / 2


def convex(poly):
    n = len(poly)
    return all(cross(poly[i], poly[(i + 1) % n], poly[(i + 2) % n]) > 1e-6 for i in range(n))


def inside_triangle(p, a, b, c):
    return cross(a, b, p) >= 0 and cross(b, c, p) >= 0 and cross(c, a, p) >= 0


def triangulate(chain):
    idx = list(range(len(chain)))
    tris = []
    while len(idx) > 3:
        best = None
        for k in range(len(idx)):
            i, j, l = idx[k - 1], idx[k], idx[(k + 1) % len(idx)]
            a, b, c = chain[i], chain[j], chain[l]
            if cross(a, b, c) <= 1e-6:
                continue
            if any(inside_triangle(chain[m], a, b, c) for m in idx if m not in (i, j, l)):
                continue
            # Prefer the fattest ear so slivers along the nearly flat top stay rare.
            score = cross(a, b, c) / max(1e-9, max(dist2(a, b), dist2(b, c), dist2(c, a)))
            if best is None or score > best[0]:
                best = (score, k, (i, j, l))
        if best is None:
            sys.exit("no ear found")
        tris.append(list(best[2]))
        del idx[best[1]]
    tris.append(idx)
    return tris


def dist2(a, b):
    return (a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2


def merge(polys, chain):
    """Greedy Hertel-Mehlhorn: join two pieces across a shared diagonal when the result is convex."""
    changed = True
    while changed:
        changed = False
        best = None
        for a in range(len(polys)):
            for b in range(a + 1, len(polys)):
                joined = join(polys[a], polys[b])
                if joined and len(joined) <= MAX_VERTICES and convex([chain[i] for i in joined]):
                    size = len(joined)
                    if best is None or size > best[0]:
                        best = (size, a, b, joined)
        if best:
            _, a, b, joined = best
            polys = [p for k, p in enumerate(polys) if k not in (a, b)] + [joined]
            changed = True
    return polys


def join(p, q):
    for i in range(len(p)):
        u, v = p[i], p[(i + 1) % len(p)]
        for j in range(len(q)):
            if q[j] == v and q[(j + 1) % len(q)] == u:
                # Walk p from v round to u, then q from u round to v.
                out = [p[(i + 1 + k) % len(p)] for k in range(len(p))]
                rest = [q[(j + 2 + k) % len(q)] for k in range(len(q) - 2)]
                return out + rest
    return None


def fmt(v):
    return repr(float(v)) + "f"


def main():
    out = []
    out.append("#pragma once\n")
    out.append("// Generated by tools/split_terrain.py; edit the tool, not this file.\n")
    out.append("#include <array>\n#include <span>\n\n#include \"world/shapes/point.hpp\"\n")
    out.append("namespace stuntline::world::shapes::terrain {\n")
    for level, chain in CHAINS.items():
        assert area(chain) > 0, level
        if level == 1:
            split = TERRAIN1_SPLIT
        else:
            split = [[chain[i] for i in p] for p in merge(triangulate(chain), chain)]
        total = sum(area(p) for p in split)
        assert abs(total - area(chain)) < 1e-3 * area(chain), (level, total, area(chain))
        for p in split:
            assert convex(p) and len(p) <= MAX_VERTICES, (level, p)
        pts = " ".join("{%s, %s}," % (fmt(x), fmt(y)) for x, y in chain)
        out.append(f"inline constexpr std::array<Point, {len(chain)}> kChain{level}{{{{{pts}}}}};\n")
        names = []
        for k, p in enumerate(split, 1):
            pts = " ".join("{%s, %s}," % (fmt(x), fmt(y)) for x, y in p)
            name = f"kSplit{level}_{k}"
            names.append(name)
            out.append(f"inline constexpr std::array<Point, {len(p)}> {name}{{{{{pts}}}}};\n")
        out.append(f"inline constexpr std::array<std::span<const Point>, {len(split)}> kSplit{level}{{"
                   + ", ".join(names) + "};\n\n")
    out.append("/// The closed outline chain of level N's terrain classes, at index N - 1.\n")
    out.append("inline constexpr std::array<std::span<const Point>, 10> kChains{"
               + ", ".join(f"kChain{i}" for i in CHAINS) + "};\n")
    out.append("/// The convex split of level N's terrain outline, at index N - 1.\n")
    out.append("inline constexpr std::array<std::span<const std::span<const Point>>, 10> kSplits{"
               + ", ".join(f"kSplit{i}" for i in CHAINS) + "};\n\n")
    out.append("}  // namespace stuntline::world::shapes::terrain\n")
    target = pathlib.Path(__file__).resolve().parent.parent / "src/world/shapes/terrain_outlines.hpp"
    target.write_text("".join(out))


if __name__ == "__main__":
    main()
