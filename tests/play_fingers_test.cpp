// Every finger is a pointer of its own: a second finger reaches the control
// under it and a finger's lift ends what that finger's press started, while
// the mouse stays one pointer whose release anywhere stops everything held.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game_harness.hpp"
#include "play_fixture.hpp"
#include "runtime/display.hpp"
#include "runtime/drive_keys.hpp"

namespace stuntline::testing {
namespace {

using runtime::Node;
using runtime::NodeKind;

/// A stage showing buttons "a" and "b"; each press starts an action that
/// runs until the press ends, as a drive button's does.
class Buttons {
 public:
  Buttons() { show(); }

  void show() {
    auto screen = std::make_unique<runtime::Screen>("s");
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      auto node = std::make_unique<Node>(NodeKind::Button, kNames[i]);
      node->setPosition(100.0f * static_cast<float>(i), 0);
      node->setSize(50, 50);
      node->setPressHandler([this, i] {
        running_[i] = true;
        ends_[i].attachTo(stage_.pressEnd());
      });
      ends_[i].setCallback([this, i] {
        running_[i] = false;
        ends_[i].detach();
      });
      screen->root().addChild(std::move(node));
    }
    stage_.show(std::move(screen));
  }

  /// Runs steps such as "touch 0 a", "lift 0", "press b", "release", "show".
  void run(const std::string& steps) {
    std::istringstream in(steps);
    for (std::string step; std::getline(in, step, ',');) {
      std::istringstream words(step);
      std::string verb, name;
      int finger = 0;
      words >> verb;
      if (verb == "touch") {
        words >> finger >> name;
        stage_.pressNamed(name, finger);
      } else if (verb == "press") {
        words >> name;
        stage_.pressNamed(name);
      } else if (verb == "lift") {
        words >> finger;
        stage_.lift(finger);
      } else if (verb == "release") {
        stage_.release();
      } else if (verb == "show") {
        show();
      } else {
        FAIL() << "no such step: " << step;
      }
      stage_.collect();
    }
  }
  std::set<std::string> running() const {
    std::set<std::string> out;
    for (std::size_t i = 0; i < kNames.size(); ++i)
      if (running_[i]) out.insert(kNames[i]);
    return out;
  }
  std::set<std::string> held() {
    std::set<std::string> out;
    for (const char* name : kNames)
      if (stage_.held(*stage_.screen()->find(name))) out.insert(name);
    return out;
  }
  runtime::Stage& stage() { return stage_; }

 private:
  static constexpr std::array<const char*, 2> kNames{"a", "b"};
  runtime::Stage stage_;
  std::array<bool, 2> running_{};
  std::array<runtime::Listener<>, 2> ends_;
};

struct PointerCase {
  const char* name;
  const char* steps;
  std::set<std::string> running;  // actions still running afterwards (and controls drawn held)
};

class Pointers : public ::testing::TestWithParam<PointerCase> {};

TEST_P(Pointers, EachPressEndsWhenItsPointerLetsGo) {
  Buttons b;
  b.run(GetParam().steps);
  EXPECT_EQ(b.running(), GetParam().running);
  EXPECT_EQ(b.held(), GetParam().running);
}

INSTANTIATE_TEST_SUITE_P(
    Stage, Pointers,
    ::testing::Values(
        PointerCase{"AFingersLiftEndsOnlyItsOwnPress", "touch 0 a,touch 1 b,lift 1", {"a"}},
        PointerCase{"EveryFingerLifted", "touch 0 a,touch 1 b,lift 1,lift 0", {}},
        PointerCase{
            "TwoFingersOnOneButtonHoldItUntilTheLastLifts", "touch 0 a,touch 1 a,lift 0", {"a"}},
        PointerCase{"TheLastOfTwoFingersLifts", "touch 0 a,touch 1 a,lift 1,lift 0", {}},
        PointerCase{"TheMouseReleaseEndsTheFingersPressesToo", "touch 0 a,press b,release", {}},
        PointerCase{"AFingersLiftLeavesTheMousesPress", "press a,touch 1 b,lift 1", {"a"}},
        PointerCase{
            "AFingerOnTheButtonTheMouseHoldsLeavesItHeld", "press a,touch 0 a,lift 0", {"a"}},
        PointerCase{
            "TheMouseHoldsEveryButtonItPressedUntilItGoesUp", "press a,press b", {"a", "b"}},
        PointerCase{"ALiftOfAFingerThatHoldsNothing", "touch 0 a,lift 3", {"a"}},
        PointerCase{"AFingerPressesAgainAfterItsLift", "touch 0 a,lift 0,touch 0 a", {"a"}},
        PointerCase{"AReleaseWithNothingHeld", "release,lift 0", {}}),
    [](const ::testing::TestParamInfo<PointerCase>& info) { return info.param.name; });

TEST(Stage, APressOnAScreenThatWasReplacedStillEndsWithItsFingersLift) {
  Buttons b;
  b.run("touch 0 a,touch 1 b");
  // The new screen's controls are not held, but what the old presses
  // started ends only as their fingers lift.
  b.run("show");
  EXPECT_EQ(b.held(), std::set<std::string>{});
  EXPECT_FALSE(b.stage().holding(2));
  EXPECT_TRUE(b.stage().holding(0));
  b.run("lift 0");
  EXPECT_FALSE(b.stage().holding(0));
  EXPECT_TRUE(b.stage().holding(1));
  b.run("release");
  EXPECT_FALSE(b.stage().holding(1));
}

TEST(Stage, OutsideAPressItsEndIsTheReleaseAnywhere) {
  runtime::Stage stage;
  EXPECT_EQ(&stage.pressEnd(), &stage.releaseSignal());
}

/// The truck of level 1 high in the air, where only the drive actions move it.
class FingerDriving : public ::testing::Test {
 protected:
  void SetUp() override {
    // Up alone turns the truck a little too (its wheels lag behind the
    // chassis); a lean is told apart from that turn.
    f_.g().run("press upb");
    liftAndRun(2);
    upTurn_ = turn();
    f_.g().run("release");
    liftAndRun(2);
  }
  void liftAndRun(int frames) {
    f_.shift(world::VehicleKind::Truck, 0, -3000);
    f_.g().run("frames " + std::to_string(frames));
  }
  float push() { return f_.piece("carObj2g").linearVelocity().x; }
  float turn() { return f_.piece("carObj2g").angularVelocity(); }
  bool pushing() { return push() > 0.5f; }
  bool leaning() { return turn() < (pushing() ? upTurn_ : 0.0f) - 0.1f; }
  /// After `script`, the next frames with the vehicle at rest: whether the
  /// up push and the left lean still act.
  std::pair<bool, bool> actingAfter(const std::string& script) {
    f_.g().run(script);
    // The torque of the last frame before a release still acts in the next step.
    liftAndRun(1);
    liftAndRun(2);
    return {pushing(), leaning()};
  }

  PlayFixture f_{1, true};
  float upTurn_ = 0;
};

TEST_F(FingerDriving, OneThumbHoldsUpWhileTheOtherLeans) {
  EXPECT_EQ(actingAfter("touch 0 upb\ntouch 1 leftb"), std::make_pair(true, true))
      << "both fingers' buttons act at once";

  EXPECT_EQ(actingAfter("lift 1"), std::make_pair(true, false))
      << "lifting the second finger ends its lean and leaves the first finger's up";
  EXPECT_NEAR(turn(), upTurn_, 0.05f);

  // Up drives on over many frames: the chassis keeps gathering speed.
  f_.shift(world::VehicleKind::Truck, 0, -3000);
  f_.g().run("frames 3");
  const float early = push();
  f_.g().run("frames 6");
  EXPECT_GT(push(), early + 0.5f);

  EXPECT_EQ(actingAfter("lift 0"), std::make_pair(false, false))
      << "up drove on after its finger lifted";
}

TEST_F(FingerDriving, TheMouseKeepsItsReleaseAnywhere) {
  struct Case {
    const char* script;
    bool push, lean;
  };
  const std::vector<Case> cases{
      // A mouse release stops what a finger holds too.
      {"touch 0 upb\npress leftb\nrelease", false, false},
      // A finger's lift leaves what the mouse holds.
      {"press upb\ntouch 1 leftb\nlift 1", true, false},
      {"touch 0 upb\npress leftb\nlift 0", false, true},
      // The mouse alone, as it always was.
      {"press upb\npress leftb", true, true},
      {"press upb\npress leftb\nrelease", false, false},
  };
  for (const Case& c : cases) {
    f_.g().run("release");
    EXPECT_EQ(actingAfter(c.script), std::make_pair(c.push, c.lean)) << c.script;
  }
}

TEST_F(FingerDriving, KeysAreFingersOfTheirOwn) {
  runtime::DriveKeys keys(f_.g().rt().stage(),
                          [this](runtime::DriveKey k) { return f_.g().game().driveControl(k); });
  keys.press(runtime::DriveKey::Left);
  EXPECT_EQ(actingAfter("touch 0 upb"), std::make_pair(true, true));
  keys.release(runtime::DriveKey::Left);
  EXPECT_EQ(actingAfter(""), std::make_pair(true, false)) << "a key's release ended a finger's up";
  keys.press(runtime::DriveKey::Left);
  EXPECT_EQ(actingAfter("lift 0"), std::make_pair(false, true))
      << "a finger's lift ended a key's lean";
}

TEST(Driver, FingersAreTracedAsDeliveredAndLiftedWhenTheGameGoesToTheBackground) {
  auto r = runDriver({},
                     "wait 7000\ntap play_btng\ntap benb\ntouch 0 upb\ntouch 1 nosuch\n"
                     "touch 2 leftb\nlift 2\ndeactivate\nlift 0\n");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string tail = r.out.substr(r.out.find("7000 touch 0"));
  EXPECT_EQ(tail,
            "7000 touch 0 upb\n7000 touch 1 nosuch ignored\n7000 touch 2 leftb\n7000 lift 2\n"
            // Fingers still down count as lifted, in the order they went down.
            "7000 lift 0\n7000 lift 1\n"
            "7000 lift 0\n");
}

}  // namespace
}  // namespace stuntline::testing
