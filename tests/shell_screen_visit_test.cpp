// Entering a screen as play would have reached it (the windowed game's
// screenshots go through this) and the keyboard standing in for the drive buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "game_harness.hpp"
#include "play/level_params.hpp"
#include "play/race_clock.hpp"
#include "play_fixture.hpp"
#include "runtime/drive_keys.hpp"

namespace stuntline::testing {
namespace {

using runtime::DriveKey;

// One visit and what should be seen after it. Level 0 stands for no level given; on the level
// select a number is how many levels are open, and on a level screen it may only repeat the
// label's own.
struct VisitCase {
  std::string name;
  std::string label;
  int level;
  bool truck;
  std::string shown;                 // the screen shown afterwards
  std::vector<std::string> visible;  // after 60 frames
  std::vector<std::string> hidden;
  int frames = 60;
};

// GoogleTest finds this by the parameter's type and prints the case name in place of the raw
// bytes, so it has to stay in the namespace of VisitCase.
void PrintTo(const VisitCase& c, std::ostream* os) { *os << c.name; }

// Its cases run under the suite name Shell/Visits. The plain TEST(Visits, ...) tests form a
// separate suite, so the two kinds of fixture do not clash.
class Visits : public ::testing::TestWithParam<VisitCase> {};

TEST_P(Visits, EnterTheScreenThroughItsOwnSetUp) {
  const VisitCase& c = GetParam();
  HeadlessGame g;
  EXPECT_EQ(g.game().visit({c.label, c.level, c.truck}), std::nullopt);
  EXPECT_EQ(g.label(), c.shown);
  EXPECT_EQ(g.game().truckChosen(), c.truck);
  // The visit is made at time 0 with the opening screen still up, which would move on at 500 ms.
  // Sixty frames take about two seconds, so a timer left over from that screen would show itself
  // here by changing the label.
  g.run("frames " + std::to_string(c.frames));
  EXPECT_EQ(g.label(), c.shown) << "the screen moved on by itself";
  for (const auto& name : c.visible) EXPECT_TRUE(g.visible(name)) << name;
  for (const auto& name : c.hidden) EXPECT_FALSE(g.visible(name)) << name;
}

TEST(Visits, TheOpeningScreenEnteredAgainAfterItMovedOn) {
  HeadlessGame g;
  g.run("wait 600");
  ASSERT_EQ(g.label(), "play1");
  // The opening screen is asked for as "-" but its label reads back empty. Entered again at 600 ms
  // it lasts its full 500 ms: still there at 1099, gone at 1100.
  EXPECT_EQ(g.game().visit({"-"}), std::nullopt);
  EXPECT_EQ(g.label(), "");
  g.run("wait 499");
  EXPECT_EQ(g.label(), "");
  g.run("wait 1");
  EXPECT_EQ(g.label(), "play1");
}

// The suffix function names each test after its case, and GoogleTest requires those names to be
// unique and made of letters, digits and underscores. The interlude moves on after 5 s, so the
// default 60 frames still find it in place.
INSTANTIATE_TEST_SUITE_P(
    Shell, Visits,
    ::testing::Values(
        // The opening screen moves on after half a second, so it is looked at sooner.
        VisitCase{"OpeningScreen", "-", 0, false, "", {"splash"}, {}, 10},
        // The menu's buttons appear 1.5 s after entry, within the 60 frames.
        VisitCase{
            "MainMenu", "play", 0, false, "play", {"logob", "play_btng", "more1"}, {"red_bar"}},
        VisitCase{"LevelSelectAsFirstSeen",
                  "selectl",
                  0,
                  false,
                  "selectl",
                  {"lopen1", "lclose2"},
                  {"lopen2"}},
        VisitCase{"LevelSelectWithFourOpen",
                  "selectl",
                  4,
                  false,
                  "selectl",
                  {"lopen1", "lopen4", "lclose5"},
                  {"lclose4", "lopen5"}},
        VisitCase{"LevelWithTheTruck", "level3", 0, true, "level3", {"upb3", "leftb3"}, {"trb2"}},
        VisitCase{"LevelWithItsLevelRepeated", "level7", 7, false, "level7", {"rightb7"}, {}},
        VisitCase{"Interlude", "adlevel4", 0, false, "adlevel4", {"label_next4"}, {}},
        VisitCase{"SecretScreen", "gwwin", 0, false, "gwwin", {"select_levelW", "more4W"}, {}}),
    [](const ::testing::TestParamInfo<VisitCase>& info) { return info.param.name; });

TEST(Visits, AWinScreenFollowsARealFinishOfItsLevel) {
  for (bool truck : {false, true}) {
    HeadlessGame g;
    ASSERT_EQ(g.game().visit({"test1", 0, truck}), std::nullopt);
    EXPECT_EQ(g.label(), "test1");
    const play::LevelParams& lp = play::levelParams(1);
    const std::uint32_t score = g.game().score(1);
    // A score above 0 can only come from a ride, since a win screen entered directly has a run
    // score of 0.
    EXPECT_GT(score, 0u) << "no target was crushed on the way";
    g.run("frames 1");
    auto* screen = g.rt().stage().screen();
    const std::string shown = screen->get(std::string(lp.shownScoreText)).text();
    // The number includes the random bonus, so the text and shownScore() agree only if both use
    // the same draw.
    EXPECT_EQ(std::to_string(g.game().shownScore(1)), shown);
    const std::string time = screen->get(std::string(lp.winTimeText)).text();
    // Text other than the clock's starting text shows that the race clock ran during the ride.
    EXPECT_NE(time, std::string(play::kClockStartText));
    EXPECT_NE(time, "");
    int stars = 0;
    for (auto s : {lp.star1, lp.star2, lp.star3}) stars += g.visible(std::string(s)) ? 1 : 0;
    // The three star controls are alternatives: a better rating shows a different one, not more of
    // them.
    EXPECT_EQ(stars, 1);
  }
}

TEST(Visits, DrivingForAWhileEndsWhenItsTimeIsUp) {
  // A level in play for a picture: the driver plays the asked time and the
  // clock stops there, no end step being due.
  HeadlessGame g;
  ASSERT_EQ(g.game().visit({"level1"}), std::nullopt);
  // Timed from after the visit, so whatever time entering the level took is not counted.
  const auto start = g.rt().scheduler().nowMs();
  ASSERT_TRUE(g.game().autoplay(2000));
  const auto spent = g.rt().scheduler().nowMs() - start;
  EXPECT_GE(spent, 2000);
  // The driver works in whole frames of about 33 ms, so it may pass the asked 2000 ms by part of
  // one frame but not by a further one.
  EXPECT_LT(spent, 2034) << "the game ran on after the driver's time was up";
  EXPECT_EQ(g.label(), "level1");
  EXPECT_TRUE(g.game().run(1).running());
}

// A visit that has to be refused, with the argument the error should blame: "screen" for the label
// or "level" for the number.
struct BadVisit {
  std::string name;
  std::string label;
  int level;
  std::string field;
};

void PrintTo(const BadVisit& c, std::ostream* os) { *os << c.name; }

class BadVisits : public ::testing::TestWithParam<BadVisit> {};

TEST_P(BadVisits, AreRefusedNamingTheField) {
  HeadlessGame g;
  const auto error = g.game().visit({GetParam().label, GetParam().level});
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->field, GetParam().field) << error->message;
  EXPECT_FALSE(error->message.empty());
  // A new game is on the opening screen, whose label is empty, so any other label means the visit
  // acted before it was refused.
  EXPECT_EQ(g.label(), "") << "a refused visit must leave the game where it was";
}

// The first four cases fail on the label, and relays count as unknown there although play passes
// through them. The last four have a good label but a number that contradicts it, has no place on
// that screen or exceeds the ten levels.
INSTANTIATE_TEST_SUITE_P(
    Shell, BadVisits,
    ::testing::Values(BadVisit{"UnknownLabel", "level11", 0, "screen"},
                      BadVisit{"EmptyLabelIsNotTheOpening", "nowhere", 0, "screen"},
                      BadVisit{"ReplayRelay", "failed3", 0, "screen"},
                      BadVisit{"MenuRelay", "playbt12", 0, "screen"},
                      BadVisit{"LevelDisagreesWithTheLabel", "level3", 4, "level"},
                      BadVisit{"WinScreenLevelDisagrees", "test3", 2, "level"},
                      BadVisit{"LevelOnAScreenWithoutOne", "play", 2, "level"},
                      BadVisit{"LevelOutOfRange", "selectl", 11, "level"}),
    [](const ::testing::TestParamInfo<BadVisit>& info) { return info.param.name; });

TEST(DriveKeys, NameTheShownLevelsOwnButtons) {
  // Odd levels start with the bike and even ones with the truck, so the names are shown to depend
  // on the level and not on the vehicle.
  for (int level : {1, 2, 6, 10}) {
    HeadlessGame g;
    g.game().startLevel(level, level % 2 == 0);
    const play::LevelParams& lp = play::levelParams(level);
    EXPECT_EQ(g.game().driveControl(DriveKey::Up), lp.up);
    EXPECT_EQ(g.game().driveControl(DriveKey::Down), lp.down);
    EXPECT_EQ(g.game().driveControl(DriveKey::Left), lp.left);
    EXPECT_EQ(g.game().driveControl(DriveKey::Right), lp.right);
    g.game().goTo("selectl");
    EXPECT_EQ(g.game().driveControl(DriveKey::Up), "") << "off a level screen no key drives";
  }
}

class KeyDriving : public ::testing::Test {
 protected:
  // The callback looks up the button through the game each time it is called, so the keys follow
  // whichever screen is shown at that moment.
  KeyDriving()
      : keys_(f_.g().rt().stage(), [this](DriveKey k) { return f_.g().game().driveControl(k); }) {}
  // High in the air nothing but the drive actions moves the truck.
  void liftAndRun(int frames) {
    // y grows downwards, so a negative shift lifts. It is repeated before every stretch of frames
    // to keep the wheels off the ground, where contact would change speed and spin.
    f_.shift(world::VehicleKind::Truck, 0, -3000);
    f_.g().run("frames " + std::to_string(frames));
  }
  // Both readings come from the truck's chassis. Pushing with Up gives a positive speed, and the
  // spin is positive for Right and negative for Left.
  float vx() { return f_.piece("carObj2g").linearVelocity().x; }
  float spin() { return f_.piece("carObj2g").angularVelocity(); }

  // Has to be declared before keys_: members are built in this order, and the constructor of keys_
  // already uses the stage of f_.
  PlayFixture f_{1, true};
  runtime::DriveKeys keys_;
};

TEST_F(KeyDriving, KeysPressTheButtonsAndEachReleaseLeavesTheOthersHeld) {
  keys_.press(DriveKey::Up);
  keys_.press(DriveKey::Right);
  liftAndRun(2);
  EXPECT_GT(vx(), 0.5f);
  EXPECT_GT(spin(), 0.2f);
  keys_.release(DriveKey::Up);
  // The torque of the last frame before the release still acts in the next step.
  liftAndRun(1);
  liftAndRun(2);
  // The bound is on the speed itself, which has to drop from above 0.5 to below 0.05 within three
  // frames of the release, while the key still held keeps the spin going.
  EXPECT_LT(std::abs(vx()), 0.05f) << "the push ran on after its key came up";
  EXPECT_GT(spin(), 0.1f) << "letting go of up stopped the turn";
  keys_.release(DriveKey::Right);
  liftAndRun(1);
  liftAndRun(2);
  EXPECT_LT(std::abs(spin()), 0.05f);
}

TEST_F(KeyDriving, APointerReleaseStopsTheKeysUntilTheyArePressedAgain) {
  keys_.press(DriveKey::Left);
  liftAndRun(2);
  EXPECT_LT(spin(), -0.1f);
  f_.g().run("release");
  liftAndRun(1);
  liftAndRun(2);
  EXPECT_LT(std::abs(spin()), 0.05f) << "a release anywhere stops every drive action";
  // The Left key never came up, so keys_ still counts it as held and can press its button again
  // without a new key press.
  keys_.pressHeldAgain();
  liftAndRun(2);
  EXPECT_LT(spin(), -0.1f);
}

TEST_F(KeyDriving, FocusLossReleasesEveryKey) {
  keys_.press(DriveKey::Up);
  keys_.press(DriveKey::Left);
  liftAndRun(2);
  keys_.releaseAll();
  EXPECT_FALSE(keys_.anyHeld());
  liftAndRun(1);
  liftAndRun(2);
  EXPECT_LT(std::abs(vx()), 0.05f);
  EXPECT_LT(std::abs(spin()), 0.05f);
  // A key held over the loss comes up later without pressing anything again.
  keys_.release(DriveKey::Up);
  liftAndRun(2);
  EXPECT_LT(std::abs(vx()), 0.05f);
}

TEST_F(KeyDriving, KeysOffALevelScreenReachNothing) {
  f_.g().game().goTo("play");
  f_.g().take();
  // driveControl gives an empty name on the menu, so both the press and the release have to cope
  // with there being no button.
  keys_.press(DriveKey::Up);
  keys_.release(DriveKey::Up);
  f_.g().run("frames 2");
  EXPECT_EQ(f_.g().label(), "play");
}

}  // namespace
}  // namespace stuntline::testing
