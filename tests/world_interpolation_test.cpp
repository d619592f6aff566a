// The transforms kept for drawing between two world steps.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "world/level_world.hpp"

namespace stuntline::world {
namespace {

struct LerpCase {
  std::string name;
  Transform from, to;
  float alpha;
  Transform expected;
};

// GoogleTest finds this by argument lookup and prints the case's name on failure; without it the
// struct would come out as raw bytes.
void PrintTo(const LerpCase& c, std::ostream* os) { *os << c.name; }

class TransformInterpolation : public ::testing::TestWithParam<LerpCase> {};

TEST_P(TransformInterpolation, GoesTheShortWayRound) {
  const LerpCase& c = GetParam();
  const Transform t = interpolate(c.from, c.to, c.alpha);
  EXPECT_NEAR(t.x, c.expected.x, 1e-3);
  EXPECT_NEAR(t.y, c.expected.y, 1e-3);
  // 180 and -180 are the same turn; the drawn range is (-180, 180].
  EXPECT_NEAR(std::remainder(t.rotation - c.expected.rotation, 360.0f), 0, 1e-3) << t.rotation;
  // The remainder above accepts a rotation that is whole turns off, such as 535 for 175, so the
  // range needs its own checks. -180 itself is refused, 180 is allowed.
  EXPECT_GT(t.rotation, -180.0f);
  EXPECT_LE(t.rotation, 180.0f);
}

// In AcrossTheFlipNegative, from -175 to 165, the plain difference is 340 and the short way -20,
// so halfway is -185, drawn as 175. Going the long way would give -5.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransformInterpolation,
    ::testing::Values(
        LerpCase{"Start", {0, 0, 10}, {100, -50, 30}, 0, {0, 0, 10}},
        LerpCase{"Halfway", {0, 0, 10}, {100, -50, 30}, 0.5f, {50, -25, 20}},
        LerpCase{"NearlyThere", {10, 20, -30}, {20, 40, -50}, 0.9f, {19, 38, -48}},
        LerpCase{"AcrossTheFlipPositive", {0, 0, 170}, {0, 0, -170}, 0.5f, {0, 0, 180}},
        LerpCase{"AcrossTheFlipQuarter", {0, 0, 170}, {0, 0, -170}, 0.25f, {0, 0, 175}},
        LerpCase{"AcrossTheFlipNegative", {0, 0, -175}, {0, 0, 165}, 0.5f, {0, 0, 175}},
        LerpCase{"ThroughZero", {0, 0, -10}, {0, 0, 10}, 0.5f, {0, 0, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(WorldStep, KeepsThePreviousTransformsAndOffsetForDrawing) {
  auto world = LevelWorld::load(STUNTLINE_TEST_ASSET_DIR, 1);
  Piece* chassis = world->piece("carObj2");
  ASSERT_NE(chassis, nullptr);
  const Transform placed = chassis->transform();
  const Transform before = chassis->previousTransform();
  EXPECT_FLOAT_EQ(before.x, placed.x) << "a world not yet stepped has nothing to interpolate from";
  EXPECT_FLOAT_EQ(before.y, placed.y);

  world->step();
  world->setOffset(-100, 5);
  EXPECT_FLOAT_EQ(world->previousOffset().x, -100) << "the camera's first placement is no move";
  EXPECT_FLOAT_EQ(world->previousOffset().y, 5);
  // step() takes over the current offset as the previous one, so a camera move made after it is
  // measured from the offset that step saw.
  world->step();
  EXPECT_FLOAT_EQ(world->previousOffset().x, -100);
  EXPECT_FLOAT_EQ(world->previousOffset().y, 5);
  world->setOffset(-120, 8);
  EXPECT_FLOAT_EQ(world->previousOffset().x, -100)
      << "the camera moving after the step keeps the old offset";

  for (int i = 0; i < 5; ++i) {
    // Taken before the step, since step() must save exactly this state before it moves anything.
    const Transform last = chassis->transform();
    world->step();
    const Transform prev = chassis->previousTransform();
    EXPECT_FLOAT_EQ(prev.x, last.x);
    EXPECT_FLOAT_EQ(prev.y, last.y);
    EXPECT_FLOAT_EQ(prev.rotation, last.rotation);
  }
  // A chassis that never moved would pass the loop above; this shows there was a change to keep.
  EXPECT_NE(chassis->transform().y, chassis->previousTransform().y)
      << "the chassis falls onto its wheels";

  for (const Piece* p : world->pieces())
    if (p->isStatic()) {
      // Exact equality is meant: drawing a static piece between its two transforms must give no
      // drift.
      EXPECT_EQ(p->previousTransform().x, p->x()) << p->className();
      EXPECT_EQ(p->previousTransform().y, p->y()) << p->className();
    }
}

}  // namespace
}  // namespace stuntline::world
