// The built-in driver spread over the frames of a host's loop (a browser
// page) plays exactly as the driver that runs its frames itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_harness.hpp"

namespace stuntline::testing {
namespace {

constexpr int kLimitMs = 5 * 60 * 1000;
// Far more frames than any level takes, so a driver that never lets go fails the test.
constexpr int kMaxFrames = 20000;

struct Played {
  std::vector<std::string> trace;
  std::string state;
  long long ticks = 0;
};

/// Drives the `startAutoplay` driver one frame at a time until it lets go.
Played driveByFrames(HeadlessGame& g, int limitMs) {
  const long long start = g.rt().scheduler().ticks();
  EXPECT_TRUE(g.game().startAutoplay(limitMs));
  for (int i = 0; i < kMaxFrames && g.game().autoplaying(); ++i) g.rt().frames(1);
  EXPECT_FALSE(g.game().autoplaying()) << "the driver still holds the controls";
  return {g.take(), g.game().state().dump(), g.rt().scheduler().ticks() - start};
}

Played driveAtOnce(HeadlessGame& g, int limitMs) {
  const long long start = g.rt().scheduler().ticks();
  EXPECT_TRUE(g.game().autoplay(limitMs));
  return {g.take(), g.game().state().dump(), g.rt().scheduler().ticks() - start};
}

struct Course {
  int level;
  bool truck;
  int limitMs;
};

void PrintTo(const Course& c, std::ostream* os) {
  *os << "level" << c.level << (c.truck ? "_truck" : "_bike") << "_" << c.limitMs << "ms";
}

class FrameAutoplay : public ::testing::TestWithParam<Course> {};

TEST_P(FrameAutoplay, PlaysAsTheDriverThatRunsItsOwnFrames) {
  const Course c = GetParam();
  HeadlessGame atOnce, byFrames;
  for (HeadlessGame* g : {&atOnce, &byFrames}) {
    ASSERT_EQ(g->game().visit({"level" + std::to_string(c.level), c.level, c.truck}), std::nullopt);
    g->take();
  }
  const Played a = driveAtOnce(atOnce, c.limitMs);
  const Played b = driveByFrames(byFrames, c.limitMs);
  // Same presses and outcome at the same times, the vehicle in the same place.
  EXPECT_EQ(b.trace, a.trace);
  EXPECT_EQ(b.state, a.state);
  EXPECT_EQ(b.ticks, a.ticks);
  // Both let go of the controls: no drive button acts in the frames after.
  for (HeadlessGame* g : {&atOnce, &byFrames}) g->rt().frames(30);
  EXPECT_EQ(byFrames.game().state().dump(), atOnce.game().state().dump());
  EXPECT_EQ(byFrames.take(), atOnce.take());
}

INSTANTIATE_TEST_SUITE_P(Courses, FrameAutoplay,
                         ::testing::Values(Course{1, false, kLimitMs}, Course{4, true, kLimitMs},
                                           Course{9, false, kLimitMs},
                                           // time runs out before the finish
                                           Course{2, true, 2000}));

TEST(FrameAutoplayStops, WhenItsLevelIsLeft) {
  HeadlessGame g;
  ASSERT_EQ(g.game().visit({"level1", 1}), std::nullopt);
  ASSERT_TRUE(g.game().startAutoplay(kLimitMs));
  g.rt().frames(45);
  ASSERT_TRUE(g.game().autoplaying());
  g.game().goTo("play");
  g.rt().frames(1);
  EXPECT_FALSE(g.game().autoplaying());
  // Back on a level, nothing drives it.
  ASSERT_EQ(g.game().visit({"level1", 1}), std::nullopt);
  g.rt().frames(60);
  const auto run = nlohmann::json::parse(g.game().state().dump())["run"];
  EXPECT_LT(std::abs(run["chassis"]["vx"].get<double>()), 0.5) << run.dump();
}

TEST(FrameAutoplayStops, RefusesWhereNoLevelIsPlayed) {
  HeadlessGame g;
  EXPECT_FALSE(g.game().startAutoplay(kLimitMs));
  g.game().goTo("play");
  EXPECT_FALSE(g.game().startAutoplay(kLimitMs));
  EXPECT_FALSE(g.game().autoplaying());
}

TEST(FrameAutoplayStops, ASecondStartKeepsTheFirstDriver) {
  HeadlessGame once, twice;
  for (HeadlessGame* g : {&once, &twice}) {
    ASSERT_EQ(g->game().visit({"level3", 3}), std::nullopt);
    ASSERT_TRUE(g->game().startAutoplay(kLimitMs));
    g->rt().frames(20);
  }
  // Its time limit and its memory of the last frames stay the first call's.
  EXPECT_TRUE(twice.game().startAutoplay(100));
  for (HeadlessGame* g : {&once, &twice})
    for (int i = 0; i < kMaxFrames && g->game().autoplaying(); ++i) g->rt().frames(1);
  EXPECT_EQ(twice.game().state().dump(), once.game().state().dump());
  EXPECT_EQ(twice.take(), once.take());
}

}  // namespace
}  // namespace stuntline::testing
