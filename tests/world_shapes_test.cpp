// Outline tables: the authored polygons vertex for vertex, and the convex
// splits of the terrain outlines made from each outline's own points.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "world/polygon_check.hpp"
#include "world/shapes/obstacle_outlines.hpp"
#include "world/shapes/outlines.hpp"
#include "world/shapes/terrain_outlines.hpp"

namespace stuntline::world {
namespace {

using shapes::Point;

// Class, polygon number, vertices in order, as authored.
constexpr const char* kPolygonRows = R"(
bzbike 1 (-85, -16) (-13, -11) (-37, -4) (-85, -8)
bzbike 2 (-13, -11) (34, -22) (26, -12) (-7, -1) (-46, 8) (-37, -4)
bzbike 3 (-24, 23) (-46, 8) (-7, -1)
bzbike 4 (26, -12) (34, -22) (47, -18) (65, -5) (39, 5)
bzbike 5 (34, -22) (25, -42) (34, -46) (47, -18)
bzbike1 1 (86, -41) (90, -12) (71, -13) (-90, -37)
bzbike1 2 (-93, -21) (-90, -37) (-77, -11)
bzbike1 3 (-77, 15) (-77, -11) (-45, 14)
bzbike1 4 (-77, -11) (-90, -37) (-46, -9) (-45, 14)
bzbike1 5 (-46, -9) (-90, -37) (39, -12)
bzbike1 6 (41, 13) (39, -12) (71, -13) (71, 12)
bzbike1 7 (39, -12) (-90, -37) (71, -13)
bztruckbody3 1 (0, -39.65) (16, -39) (33, -26) (27, -19) (-5, -31)
bztruckbody3 2 (-61, -29) (-5, -31) (-29, -23) (-49, -20)
bztruckbody3 3 (-46, 35) (-49, -20) (-29, -23) (-29, 38)
bztruckbody3 4 (-29, -23) (-5, -31) (27, -19)
bztruckbody3 5 (34, 41) (27, -19) (48, -21) (47, 40)
bztruckbody3 6 (64, -13) (48, -21) (55, -27)
bztruckbody3 7 (48, -21) (27, -19) (33, -26) (55, -27)
bzbodyex 1 (7, -43) (-5, -1) (-10, 16) (-39, 33) (-30, -39)
bzbodyex 2 (-7, 33) (-39, 33) (-10, 16)
bzbodyex 3 (-5, -1) (38, -1) (38, 15) (-10, 16)
bzbody 1 (-36, -26) (-10, -34) (9, -3) (-6, 4)
bzbikesok2 1 (-26, -25) (-17.1, -29.5) (6, 32)
bzbikesok2 2 (-17.1, -29.5) (-9, -34) (23, 26) (6, 32)
bzbikeshok1 1 (17, -23) (29, -8) (-14, 22) (-30, 9)
bzextraleg1 1 (-8.7, 24) (-8.7, -24) (8.65, -24) (8.65, 24)
bzlegleg 1 (-8.7, 24) (-8.7, -24) (8.65, -24) (8.65, 24)
fire10 1 (28, 6) (6, 9) (-0.05, -0.05) (27, -2)
obstacle1a 1 (-168.95, 96) (-82.95, 81) (166, 91)
obstacle1a 2 (-82.95, 81) (24, 36) (166, 91)
obstacle1a 3 (24, 36) (122, -36) (166, 91)
obstacle1a 4 (166, 91) (122, -36) (169, -89)
obstacle1b 1 (-217, 202) (-117, 170) (215.95, 197)
obstacle1b 2 (-117, 170) (38.95, 68) (215.95, 197)
obstacle1b 3 (38.95, 68) (154.95, -71) (215.95, 197)
obstacle1b 4 (215.95, 197) (154.95, -71) (217.95, -188)
obstacle1c 1 (-225.95, -87) (-103, -51) (-221.95, 88)
obstacle1c 2 (-103, -51) (54, -45) (-221.95, 88)
obstacle1c 3 (54, -45) (183, -64) (223, 90) (-221.95, 88)
obstacle1c 4 (223, 90) (183, -64) (225, -88)
obstacle1d 1 (-271.95, -87) (-145, -58) (-270.95, 88)
obstacle1d 2 (-145, -58) (47, -42) (-270.95, 88)
obstacle1d 3 (47, -42) (270, -67) (269, 88) (-270.95, 88)
obstacle1e 1 (-71, -26) (80, -27) (81, 24) (-83, 26) (-82, 8)
obstacle1g 1 (-308.95, -95) (-147, -55) (-308.95, 100)
obstacle1g 2 (-147, -55) (106, -51) (-308.95, 100)
obstacle1g 3 (106, -51) (251, -72) (307, 99) (-308.95, 100)
obstacle1g 4 (307, 99) (251, -72) (308, -97)
terrain1 1 (2167.85, -244.95) (2497.85, -242.95) (2496.85, 244) (-2497.85, 245) (-2497.95, 1.05) (1378.9, -241.95)
terrain1 2 (833.95, -242.95) (1378.9, -241.95) (5, -242.95)
terrain1 3 (-831.95, -243.95) (5, -242.95) (-1704.9, -242.95)
terrain1 4 (5, -242.95) (1378.9, -241.95) (-1704.9, -242.95)
terrain1 5 (-1704.9, -242.95) (1378.9, -241.95) (-2497.95, 1.05) (-2498.85, -242.95)
)";

// Terrain level, then its closed outline chain, clockwise on screen.
constexpr const char* kTerrainRows = R"(
1 (-2498.85, -242.95) (-1704.9, -242.95) (-831.95, -243.95) (5, -242.95) (833.95, -242.95) (1378.9, -241.95) (2167.85, -244.95) (2497.85, -242.95) (2496.85, 244) (-2497.85, 245) (-2497.95, 1.05)
2 (-2498.85, -244) (-1716.9, -242) (-835.95, -243) (-14, -245) (831.95, -244) (1621.9, -244) (2344.85, -245) (2497.85, -244) (2497.85, 244) (-2496.85, 244)
3 (-2498.85, -244) (-1687.9, -245) (-833.95, -243) (14, -245) (834.95, -243) (1736.9, -244) (2498.85, -244) (2497.85, 246) (-2496.85, 245)
4 (-2499.85, -243.95) (-1718.9, -243.95) (-903.95, -242.95) (-70, -242.95) (802.95, -243.95) (1631.9, -242.95) (2498.85, -243.95) (2496.85, 247) (-2500.85, 245)
5 (-2499.85, -242.95) (-1691.9, -243.95) (-993.95, -242.95) (-241, -240.95) (591.95, -242.95) (1338.9, -243.95) (2049.85, -242.95) (2494.85, -242.95) (2497.85, 244) (-2498.85, 244) (-2498.95, 0.15)
6 (-2499.85, -243.95) (-1667.9, -243.95) (-1157.95, -242.95) (-521, -242.95) (248, -244.95) (865.95, -243.95) (1636.9, -243.95) (2114.85, -242.95) (2497.85, -244.95) (2497.85, 247) (-2497.85, 245)
7 (-2499.85, -244) (-1698.9, -243) (-834.95, -243) (-319, -242) (415.95, -243) (1151.95, -243) (1832.9, -244) (2497.85, -244) (2497.85, 244) (-2497.85, 246)
8 (-2499.85, -243.95) (-1721.9, -242.95) (-1032.95, -244.95) (-236, -243.95) (473.95, -243.95) (1188.95, -244.95) (1827.9, -243.95) (2497.85, -243.95) (2496.85, 245) (-2498.85, 244)
9 (-2497.85, -245) (-1669.9, -244) (-832.95, -245) (-1, -244) (833.95, -244) (1671.9, -243) (2498.85, -246) (2498.85, 244) (-2498.85, 244) (-2497.95, -0.85)
10 (-2498.85, -244.95) (-1624.9, -243.95) (-832.95, -243.95) (-83, -245.95) (702.95, -243.95) (1503.9, -243.95) (2185.85, -244.95) (2497.85, -243.95) (2496.85, 243) (-2496.85, 243)
)";

// Class, polygons, vertices, x range, y range.
constexpr const char* kSizeRows = R"(
bzbike 5 22 -85 65 -46 23
bzbike1 7 24 -93 90 -41 15
bztruckbody3 7 27 -61 64 -39.65 41
bzbodyex 3 12 -39 38 -43 33
bzbody 1 4 -36 9 -34 4
bzbikesok2 2 7 -26 23 -34 32
bzbikeshok1 1 4 -30 29 -23 22
bzextraleg1 1 4 -8.7 8.65 -24 24
bzlegleg 1 4 -8.7 8.65 -24 24
fire10 1 4 -0.05 28 -2 9
obstacle1a 4 12 -168.95 169 -89 96
obstacle1b 4 12 -217 217.95 -188 202
obstacle1c 4 13 -225.95 225 -88 90
obstacle1d 3 10 -271.95 270 -87 88
obstacle1e 1 5 -83 81 -27 26
obstacle1g 4 13 -308.95 308 -97 100
)";

// Reads a point such as "(-85, -16)" as character, number, character, number, character, skipping
// whitespace. The loop ends at the first read that fails, so a damaged point cuts the list short
// without an error; the size check in expectSame is what shows it.
std::vector<Point> parsePoints(const std::string& text) {
  std::vector<Point> pts;
  std::istringstream in(text);
  char open, comma, close;
  float x, y;
  while (in >> open >> x >> comma >> y >> close) pts.push_back({x, y});
  return pts;
}

// The raw strings begin with a line break, so their first line is empty; dropping empty lines
// keeps it from counting as a row.
std::vector<std::string> lines(const char* text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(line);
  return out;
}

// Compares without tolerance: both sides are decimals turned into floats, so an unchanged table
// entry matches exactly. Vertex numbers in the messages count from 1.
void expectSame(std::span<const Point> actual, const std::vector<Point>& expected,
                const std::string& what) {
  // A size mismatch has to stop here, since the loop indexes actual by the expected size. ASSERT
  // leaves only this helper, so the calling test goes on with its next row.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].x, expected[i].x) << what << " vertex " << i + 1;
    EXPECT_EQ(actual[i].y, expected[i].y) << what << " vertex " << i + 1;
  }
}

TEST(OutlineTables, EveryAuthoredPolygonIsStoredVertexForVertex) {
  const auto rows = lines(kPolygonRows);
  // Guards the text itself: a row lost from it would otherwise just mean fewer comparisons.
  ASSERT_EQ(rows.size(), 54u);
  for (const std::string& row : rows) {
    std::istringstream in(row);
    std::string cls;
    std::size_t polygon = 0;
    in >> cls >> polygon;
    std::string rest;
    std::getline(in, rest);
    const shapes::ClassOutline* outline = shapes::findOutline(cls);
    ASSERT_NE(outline, nullptr) << cls;
    // Polygon numbers in the rows start at 1, so "bzbike 4" is read from index 3. The bound has to
    // be checked before that index is used.
    ASSERT_LE(polygon, outline->polygons.size()) << cls;
    expectSame(outline->polygons[polygon - 1], parsePoints(rest),
               cls + " polygon " + std::to_string(polygon));
  }
}

// The vertex test looks only at the listed polygons and would not notice an extra one. Here bzbike
// must have exactly five, with 4 + 6 + 3 + 5 + 4 = 22 vertices; a corner shared by several
// polygons counts once in each.
TEST(OutlineTables, PolygonCountsVertexCountsAndRangesMatch) {
  for (const std::string& row : lines(kSizeRows)) {
    std::istringstream in(row);
    std::string cls;
    std::size_t polygons = 0, vertices = 0;
    float x0, x1, y0, y1;
    in >> cls >> polygons >> vertices >> x0 >> x1 >> y0 >> y1;
    const shapes::ClassOutline* outline = shapes::findOutline(cls);
    ASSERT_NE(outline, nullptr) << cls;
    EXPECT_EQ(outline->polygons.size(), polygons) << cls;
    std::size_t n = 0;
    // The start values lie far outside the listed ranges, so the first point replaces all four.
    // Min and max pick stored values without arithmetic, which is why the comparisons below can be
    // exact.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const auto& poly : outline->polygons)
      for (const Point& p : poly) {
        ++n;
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
      }
    EXPECT_EQ(n, vertices) << cls;
    EXPECT_EQ(minX, x0) << cls;
    EXPECT_EQ(maxX, x1) << cls;
    EXPECT_EQ(minY, y0) << cls;
    EXPECT_EQ(maxY, y1) << cls;
  }
}

TEST(OutlineTables, TwinLegsShareOneRectangleAndTheFlameKeepsItsOddVertex) {
  const auto* leg = shapes::findOutline("bzextraleg1");
  const auto* other = shapes::findOutline("bzlegleg");
  ASSERT_EQ(leg->polygons.size(), 1u);
  expectSame(other->polygons[0], {leg->polygons[0].begin(), leg->polygons[0].end()}, "bzlegleg");
  // The width is 8.7 + 8.65 = 17.35 and the height 24 + 24 = 48, an area of 832.8. The absolute
  // value keeps the winding out of this check.
  EXPECT_NEAR(std::abs(shapes::signedArea(leg->polygons[0])), 17.35 * 48, 1e-3);
  // Index 2 is the corner just off the origin; rounding it to (0, 0) would change the authored
  // shape.
  const Point third = shapes::findOutline("fire10")->polygons[0][2];
  EXPECT_EQ(third.x, -0.05f);
  EXPECT_EQ(third.y, -0.05f);
  EXPECT_EQ(shapes::findOutline("obstacle1e")->polygons[0].size(), 5u);
}

TEST(OutlineTables, TerrainChainsAreTheAuthoredOutlines) {
  const auto rows = lines(kTerrainRows);
  ASSERT_EQ(rows.size(), 10u);
  for (const std::string& row : rows) {
    std::istringstream in(row);
    int level = 0;
    in >> level;
    std::string rest;
    std::getline(in, rest);
    expectSame(shapes::terrain::kChains[level - 1], parsePoints(rest),
               "terrain" + std::to_string(level));
  }
  // terrain5 dips two pixels below its neighbours at x = -241.
  const auto chain5 = shapes::terrain::kChains[4];
  EXPECT_EQ(chain5[3].x, -241.0f);
  EXPECT_EQ(chain5[3].y, -240.95f);
}

// Compares exactly, so a split passes only if it reuses points of its outline; a new point
// computed somewhere along an edge would not be found.
bool contains(std::span<const Point> chain, Point p) {
  for (const Point& q : chain)
    if (q.x == p.x && q.y == p.y) return true;
  return false;
}

// Takes each corner a, b, c, wrapping round at the end, and demands a positive cross product of
// its two edges. With y growing downwards that is a clockwise turn, so a counter-clockwise polygon
// fails just like a reflex or straight corner. For (0, 0), (1, 0), (1, 1) the product is 1 * 1 - 0
// * 0 = 1.
bool strictlyConvex(std::span<const Point> poly) {
  const std::size_t n = poly.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point a = poly[i], b = poly[(i + 1) % n], c = poly[(i + 2) % n];
    // The products are formed in double because terrain edges run for hundreds or thousands of
    // pixels while rising by only one or two, and rounding could hide so slight a turn.
    const double cross = double(b.x - a.x) * (c.y - b.y) - double(b.y - a.y) * (c.x - b.x);
    if (cross <= 0) return false;
  }
  return true;
}

TEST(OutlineTables, TerrainSplitsAreConvexPiecesOfTheirOwnOutline) {
  for (int level = 1; level <= 10; ++level) {
    SCOPED_TRACE("terrain" + std::to_string(level));
    const auto chain = shapes::terrain::kChains[level - 1];
    const auto split = shapes::terrain::kSplits[level - 1];
    // A terrain covers about 5000 x 488 = 2.4 million square pixels, yet the sum may be off by
    // only 1. Even the smallest terrain1 piece, a triangle with a base of 828.95 and a height of
    // 1, has an area of about 414, so leaving it out would show.
    double area = 0;
    for (const auto& poly : split) {
      // An empty polygon has no corner for strictlyConvex to reject, so the size needs its own
      // check.
      EXPECT_GE(poly.size(), 3u);
      // Eight is Box2D's default limit for the vertices of one polygon.
      EXPECT_LE(poly.size(), 8u);
      EXPECT_TRUE(strictlyConvex(poly));
      for (const Point& p : poly) EXPECT_TRUE(contains(chain, p)) << p.x << "," << p.y;
      area += shapes::signedArea(poly);
    }
    // Convex pieces inside the outline that add up to its area tile it.
    EXPECT_NEAR(area, shapes::signedArea(chain), 1.0);
  }
  EXPECT_EQ(shapes::terrain::kSplits[0].size(), 5u);
}

// The chains are stored apart from the class outlines, so a change to one without the other shows
// up here. An unsplit class such as obstacle1e must match its chain's area with its single
// polygon.
TEST(OutlineTables, ObstacleSplitsTileTheirOutlines) {
  namespace o = shapes::obstacle;
  const std::vector<std::pair<const char*, std::span<const Point>>> chains{
      {"obstacle1a", o::kChain1a}, {"obstacle1b", o::kChain1b}, {"obstacle1c", o::kChain1c},
      {"obstacle1d", o::kChain1d}, {"obstacle1e", o::kChain1e}, {"obstacle1g", o::kChain1g}};
  for (const auto& [cls, chain] : chains) {
    double area = 0;
    for (const auto& poly : shapes::findOutline(cls)->polygons) {
      for (const Point& p : poly) EXPECT_TRUE(contains(chain, p)) << cls;
      area += shapes::signedArea(poly);
    }
    EXPECT_NEAR(area, shapes::signedArea(chain), 0.5) << cls;
  }
}

TEST(OutlineTables, EveryClassPolygonIsClockwiseConvexAndBuildable) {
  // The terrain entries cover the plain name and both suffixes, a and aa, on different levels. The
  // wheels have a loop of their own below because they are circles.
  const char* classes[] = {"bzbike", "bzbike1", "bztruckbody3", "bzbodyex", "bzbody", "bzbikesok2",
                           "bzbikeshok1", "bzextraleg1", "bzlegleg", "fire10", "bzbody1",
                           "obstacle1a", "obstacle1b", "obstacle1c", "obstacle1d", "obstacle1e",
                           "obstacle1f", "obstacle1g", "obstacle1h", "obstacle1i", "obstacle1j",
                           "obstacle1k", "obstacle1l", "block", "block1", "pointnm",
                           "terrain1", "terrain4a", "terrain7aa", "terrain10"};
  for (const char* cls : classes) {
    const shapes::ClassOutline* outline = shapes::findOutline(cls);
    ASSERT_NE(outline, nullptr) << cls;
    ASSERT_FALSE(outline->polygons.empty()) << cls;
    for (const auto& poly : outline->polygons) {
      EXPECT_GT(shapes::signedArea(poly), 0) << cls;
      EXPECT_TRUE(strictlyConvex(poly)) << cls;
      // The check runs in metres, 60 pixels to each, because that is the size at which Box2D sees
      // the points: corners that are distinct in pixels can be close enough to merge there.
      std::vector<b2Vec2> metres;
      for (const Point& p : poly) metres.emplace_back(p.x / 60, p.y / 60);
      EXPECT_TRUE(physicsReadyPolygon(metres)) << cls;
    }
  }
  for (const char* wheel : {"bztyre", "bztyre1", "bztyre3"}) {
    ASSERT_NE(shapes::findOutline(wheel), nullptr);
    EXPECT_TRUE(shapes::findOutline(wheel)->isCircle()) << wheel;
  }
}

TEST(OutlineTables, TerrainClassNamesMapToTheirLevel) {
  // A valid name is exactly "terrain", a level from 1 to 10 without a leading zero, and at most
  // two letters a. The other forms here give 0, which therefore means that the name is no terrain
  // class.
  const std::vector<std::pair<const char*, int>> cases{
      {"terrain1", 1},   {"terrain1a", 1}, {"terrain1aa", 1}, {"terrain10aa", 10},
      {"terrain1aaa", 0}, {"terrain11", 0}, {"terrain0", 0},   {"terrain01", 0},
      {"terrain", 0},    {"terrain3b", 0}, {"xterrain3", 0},  {"terrain-1", 0}};
  for (const auto& [cls, level] : cases) EXPECT_EQ(shapes::terrainLevel(cls), level) << cls;
  // The three classes of one level share one outline.
  EXPECT_EQ(shapes::findOutline("terrain6")->polygons.data(),
            shapes::findOutline("terrain6aa")->polygons.data());
  EXPECT_EQ(shapes::findOutline("nosuchclass"), nullptr);
}

TEST(PolygonCheck, DegenerateInputMakesNoPolygon) {
  // Each case fails for its own reason. The points at 1 and 1.0001 are so close that they count as
  // one, leaving two. The sliver is 100 long but only a millionth high. Nine vertices exceed
  // Box2D's limit of eight. The reflex corner lies inside the convex hull that Box2D builds, so it
  // would be dropped and the shape changed.
  const std::vector<std::pair<const char*, std::vector<b2Vec2>>> cases{
      {"collinear", {{0, 0}, {1, 0}, {2, 0}}},
      {"two distinct points", {{0, 0}, {1, 1}, {1.0001f, 1}}},
      {"hair-thin sliver", {{0, 0}, {100, 0}, {50, 1e-6f}}},
      {"nine vertices", {{1, 0}, {0.77f, 0.64f}, {0.17f, 0.98f}, {-0.5f, 0.87f}, {-0.94f, 0.34f},
                         {-0.94f, -0.34f}, {-0.5f, -0.87f}, {0.17f, -0.98f}, {0.77f, -0.64f}}},
      {"reflex corner", {{0, 0}, {2, 0}, {1, 0.2f}, {2, 2}, {0, 2}}},
  };
  for (auto [what, pts] : cases) EXPECT_FALSE(physicsReadyPolygon(pts)) << what;
  // This square is wound the opposite way to the tables and is still accepted, because Box2D
  // builds its own hull whatever the order. The shape made from it then has to keep all four
  // corners.
  std::vector<b2Vec2> ccw{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  EXPECT_TRUE(physicsReadyPolygon(ccw));
  b2PolygonShape shape;
  shape.Set(ccw.data(), static_cast<int32>(ccw.size()));
  EXPECT_EQ(shape.m_count, 4);
}

}  // namespace
}  // namespace stuntline::world
