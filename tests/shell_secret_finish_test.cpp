// The secret finish: level 5 parks the hidden third vehicle with its front
// wheel under a finish block hung in the sky past the last jump. A ride
// straight through never reaches it; leaning back through that jump does,
// and ends the run on the secret screen.
#include <gtest/gtest.h>

#include "play/autopilot.hpp"
#include "ride_support.hpp"

namespace stuntline::testing {
namespace {

/// Rides level 5 as the built-in driver does, but from chassis x `leanFrom`
/// on holds up and leans back (left) until the chassis stands `tilt` degrees
/// nose up; returns the run's outcome and prints nothing.
play::Outcome rideLeaningBack(HeadlessGame& g, float leanFrom, float tilt, Lines* trace = nullptr) {
  g.game().startLevel(5, false);
  play::LevelRun& run = g.game().run(5);
  play::Autopilot pilot;
  play::Autopilot::Buttons held{};
  for (int frame = 0; frame < 5 * 60 * 30 && run.outcome() == play::Outcome::None; ++frame) {
    play::Autopilot::Buttons want = pilot.decide(run);
    if (run.chassis().x() > leanFrom) {
      want = {};
      want[static_cast<int>(play::Drive::Up)] = true;
      want[static_cast<int>(play::Drive::Left)] = run.chassis().rotation() > -tilt;
    }
    if (want != held) {
      if (held != play::Autopilot::Buttons{}) g.run("release");
      for (int d = 0; d < 4; ++d)
        if (want[d]) g.run("press " + std::string(run.button(static_cast<play::Drive>(d))));
      held = want;
    }
    g.run("frames 1");
  }
  g.run("release\nwait 200");
  if (trace != nullptr) *trace = g.take();
  return run.outcome();
}

TEST(SecretFinish, LeaningBackThroughLevelFivesLastJumpPressesTheHiddenWheelOnTheSkyBlock) {
  TempDir data;
  HeadlessGame g(rideOptions(data));
  g.run("wait 7000");
  g.take();
  Lines t;
  EXPECT_EQ(rideLeaningBack(g, 8300, 60, &t), play::Outcome::ThirdFinish);
  const auto event = [&](const std::string& e) {
    return std::count_if(t.begin(), t.end(),
                         [&](const std::string& l) { return l.substr(l.find(' ') + 1) == e; });
  };
  EXPECT_EQ(event("gwwin"), 1);
  EXPECT_EQ(event("finish"), 0);
  EXPECT_EQ(event("crash"), 0);
  EXPECT_EQ(event("screen gwwin"), 1);
  EXPECT_EQ(g.label(), "gwwin");
  EXPECT_EQ(countOf(t, " sound play winjingle 0 0"), 1);
  // It is no best run of the level: nothing is recorded.
  EXPECT_EQ(countOf(t, " store "), 0);
}

TEST(SecretFinish, RiddenStraightTheLevelEndsAsItAlwaysDid) {
  for (bool truck : {false, true}) {
    TempDir data;
    HeadlessGame g(rideOptions(data));
    g.run("wait 7000");
    ASSERT_TRUE(finishLevel(g, 5, truck)) << (truck ? "truck" : "bike");
    // The finish is the block on the ground, not the one in the sky.
    EXPECT_EQ(g.game().autoplayResult()["outcome"], "finish");
    EXPECT_EQ(g.game().autoplayResult()["frames"], truck ? 433 : 401);
  }
  // The hidden vehicle hangs where it was parked, out of sight, its chassis still.
  TempDir data;
  HeadlessGame g(rideOptions(data));
  g.game().startLevel(5, false);
  g.run("frames 30");
  world::LevelWorld& w = *g.game().shownWorld();
  const world::Piece& chassis = *w.piece("carObj2z");
  EXPECT_TRUE(chassis.isStatic());
  EXPECT_FALSE(chassis.visible());
  EXPECT_FALSE(w.piece("fwz")->visible());
  EXPECT_GT(chassis.x(), 8000);
}

}  // namespace
}  // namespace stuntline::testing
