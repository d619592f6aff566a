/*
 * Exercises a run of a level from its clock and controls to its end, in a headless game. Typically
 * a case builds a PlayFixture for a level and vehicle, puts one piece onto a target, obstacle,
 * ground or block, steps a few frames and then reads the run's score and outcome, the screen label
 * and the event lines. An outcome is latched in the frame of the contact, but the screen changes
 * later: 100 ms after a finish, 1000 ms after a crash. The waits below are chosen around those two
 * delays. The last tests let the automatic driver ride whole levels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "play/race_clock.hpp"
#include "play_fixture.hpp"

namespace stuntline::testing {
namespace {

using Lines = std::vector<std::string>;
using world::VehicleKind;

// A tick is a tenth of a second and toTimeCode takes milliseconds, hence the factor 100. 6075
// ticks are 607.5 s, which is 10 min 7.5 s. Hours are dropped rather than carried into the
// minutes: 36611 ticks are 61 min 1.1 s and read "01.01.1".
TEST(RaceClock, TextFromTicks) {
  struct Case {
    std::int32_t ticks;
    const char* text;
  };
  for (const Case& c : {Case{1, "00.00.1"}, Case{10, "00.01.0"}, Case{53, "00.05.3"},
                        Case{720, "01.12.0"}, Case{6075, "10.07.5"},
                        Case{(3600 + 60) * 10 + 11, "01.01.1"}, Case{0, "00.00.0"}})
    EXPECT_EQ(play::toTimeCode(c.ticks * 100), c.text) << c.ticks;
}

TEST(RaceClock, StartsAtZeroTextAndTicksEvery100Ms) {
  PlayFixture f(1, false);
  EXPECT_EQ(f.g().rt().stage().screen()->get("timer_txt").text(), "00.00.0");
  // One millisecond short of the first tick the count must still be 0. The next wait brings the
  // total to 99 + 5201 = 5300 ms, exactly on a tick, so timerCount holds milliseconds in steps of
  // 100.
  f.g().run("wait 99");
  EXPECT_EQ(f.run().timerCount(), 0);
  f.g().run("wait 5201");
  EXPECT_EQ(f.run().timerCount(), 5300);
  EXPECT_EQ(f.g().rt().stage().screen()->get("timer_txt").text(), "00.05.3");
  EXPECT_EQ(f.run().showtime(), "00.05.3");
}

TEST(FlipBonus, PaysTwentyAndABounceEveryFrameAtOrBeyond170) {
  struct Case {
    float degrees;
    std::uint32_t points;
  };
  for (const Case& c : {Case{175, 200}, Case{169, 0}, Case{170, 200}, Case{-170, 200}, Case{-169.5f, 0}}) {
    PlayFixture f(1, false);
    f.loosen(VehicleKind::Bike);
    f.park(VehicleKind::Bike);
    // Without a fixed rotation the chassis could turn during the ten frames and cross the 170
    // degree bound, which would change the number of paying frames.
    f.piece("carObj2").body()->SetFixedRotation(true);
    f.place("carObj2", 400, -3000, c.degrees);
    // The result is dropped on purpose: this clears the events gathered during set-up, so the
    // count below covers the ten frames alone.
    f.events("");
    f.g().run("frames 10");
    EXPECT_EQ(f.run().score(), c.points) << c.degrees;
    const auto bounces = f.events("effect bounce");
    EXPECT_EQ(bounces.size(), c.points / 20) << c.degrees;
    if (!bounces.empty()) {
      // The effect appears 100 to the right of the chassis, which was placed at x 400, and at the
      // same height.
      EXPECT_EQ(bounces.front(), "effect bounce 500.0 -3000.0");
    }
  }
}

// The limit applies to forward speed and is strict: at exactly 7 the push still acts, at 7.05 it
// does not. Rolling backwards at -3 does not block it.
TEST(Controls, ForwardPushStopsOnlyStrictlyAboveSeven) {
  struct Case {
    float vx;
    bool pushed;
  };
  for (const Case& c : {Case{7.0f, true}, Case{7.05f, false}, Case{-3, true}, Case{0, true}}) {
    PlayFixture f(1, false);
    world::Piece& chassis = f.piece("carObj2");
    float before = 0, after = 0;
    // Set the speed just before the drive action runs and read it just after.
    runtime::Listener<> set([&] {
      chassis.setLinearVelocity(c.vx, 0);
      // Read back through the same getter as the later value, so a rounding in the setter can't
      // pass for a push.
      before = chassis.linearVelocity().x;
    });
    // The order of these steps matters. This listener is attached before the press starts the
    // drive action and the reading one after it, so within the frame they run on either side of
    // the push. Attached in another order, the two speeds would no longer bracket it.
    set.attachTo(f.g().rt().scheduler().frame());
    f.g().run("press upb");
    runtime::Listener<> read([&] { after = chassis.linearVelocity().x; });
    read.attachTo(f.g().rt().scheduler().frame());
    f.g().run("frames 1");
    EXPECT_EQ(after > before + 0.01f, c.pushed) << c.vx << ": " << before << " -> " << after;
  }
}

TEST(Controls, ReleaseAnywhereAndFocusLossStopTheActions) {
  for (const char* stop : {"release", "deactivate"}) {
    PlayFixture f(1, true);
    world::Piece& chassis = f.piece("carObj2g");
    // High in the air nothing but the drive actions moves the truck sideways.
    auto lift = [&] { f.shift(VehicleKind::Truck, 0, -3000); };
    f.g().run("press upb\npress rightb");
    lift();
    // A torque acts in the step after it is applied, so the turn shows a frame later.
    f.g().run("frames 2");
    // Proves that both actions were really at work; otherwise the checks after the stop would pass
    // on a truck that never moved.
    EXPECT_GT(chassis.linearVelocity().x, 0.5f);
    EXPECT_GT(chassis.angularVelocity(), 0.2f);
    f.g().run(stop);
    // Two frames follow the stop because a torque applied in the last pressed frame still acts in
    // the next step. The second lift comes after that step, so the frame that is measured shows
    // just what an action still running would add.
    lift();
    f.g().run("frames 1");
    lift();
    f.g().run("frames 1");
    EXPECT_LT(std::abs(chassis.linearVelocity().x), 0.05f) << stop << ": the push ran on";
    EXPECT_LT(std::abs(chassis.angularVelocity()), 0.05f) << stop << ": the turn ran on";
  }
}

// Each wheel sits on its own target, so one step brings two crushes of 10 points. Level 1 starts
// with 20 targets, which leaves 18 standing.
TEST(Targets, TwoCrushedInOneFrameScoreTwentyAndStopTheChassisEachTime) {
  PlayFixture f(1, false);
  f.loosen(VehicleKind::Bike);
  f.park(VehicleKind::Bike);
  world::Piece& a = f.piece("bomb1a");
  world::Piece& b = f.piece("bomb2a");
  f.place("fw", a.x(), a.y());
  f.place("bw", b.x(), b.y());
  f.piece("carObj2").setLinearVelocity(3, 0);
  f.events("");
  f.g().run("frames 1");
  EXPECT_EQ(f.run().score(), 20u);
  EXPECT_EQ(f.run().standing(), 18);
  const auto crushes = f.events("effect crush");
  ASSERT_EQ(crushes.size(), 2u);
  EXPECT_NEAR(f.piece("carObj2").linearVelocity().x, 0, 1e-4);
  // The wheels are left where the targets were, so these frames would score again if a crushed
  // target could still be hit.
  f.g().run("frames 5");
  EXPECT_EQ(f.run().score(), 20u) << "a crushed target is never counted twice";
}

TEST(Targets, ScoreTextAndTurboFollowTheScore) {
  PlayFixture f(1, false);
  runtime::Screen& s = *f.g().rt().stage().screen();
  EXPECT_EQ(s.get("score_t").text(), "0");
  EXPECT_FALSE(s.get("trb").visible());
  // One target short of the turbo: crushing bomb5a lifts the score from 40 to 50. In that frame
  // the turbo test has already run and seen 40, so the button shows one frame later.
  f.run().setScore(40);
  f.loosen(VehicleKind::Bike);
  f.park(VehicleKind::Bike);
  world::Piece& a = f.piece("bomb5a");
  f.place("cylin", a.x(), a.y());
  f.g().run("frames 1");
  EXPECT_EQ(s.get("score_t").text(), "50");
  EXPECT_FALSE(s.get("trb").visible()) << "the turbo test comes before the target test";
  f.g().run("frames 1");
  EXPECT_TRUE(s.get("trb").visible());
}

TEST(Targets, TruckCrushPiecesFollowTheLevel) {
  // In level 7 the truck's leggyg1 crushes nothing; elsewhere it does.
  for (int level : {1, 7}) {
    PlayFixture f(level, true);
    f.loosen(VehicleKind::Truck);
    f.park(VehicleKind::Truck);
    // Target names end in the level's letter, as in bomb3a for level 1, so the name is built from
    // the level's parameters.
    const std::string target = std::string("bomb3") + play::levelParams(level).letter;
    world::Piece& t = f.piece(target);
    f.place("leggyg1", t.x(), t.y());
    f.g().run("frames 1");
    EXPECT_EQ(f.run().score(), level == 7 ? 0u : 10u) << level;
  }
}

TEST(Crash, FrontWheelOnTheWreckingObstacleCrashesExceptInTheLastLevel) {
  for (int level : {1, 10}) {
    PlayFixture f(level, false);
    world::Piece* wrecker = f.firstOf("obstacle1l");
    ASSERT_NE(wrecker, nullptr);
    f.loosen(VehicleKind::Bike);
    f.park(VehicleKind::Bike);
    auto [x, y] = f.centre(*wrecker);
    f.place("fw", x, y);
    f.g().run("frames 2");
    EXPECT_EQ(f.run().crashed(), level != 10) << level;
  }
}

// Which bike pieces vanish in a crash, and whether the explosion is drawn, depends on the level.
// Level 4 hides none of those listed, level 7 hides the chassis too, and level 9 has no boom. The
// sound, the crash event and the loss of both joints are common to the cases.
TEST(Crash, PresentationFollowsTheLevel) {
  struct Case {
    int level;
    std::vector<std::string> hidden, shown;
    bool boom;
  };
  const std::vector<Case> cases{
      {1, {"cylin", "leggy", "leggyx", "leggyz"}, {"carObj2"}, true},
      {2, {"cylin", "leggy", "leggyx"}, {"leggyz"}, true},
      {4, {}, {"cylin", "leggy", "leggyx", "leggyz"}, true},
      {7, {"cylin", "leggy", "leggyx", "leggyz", "carObj2"}, {}, true},
      {9, {"cylin", "leggy", "leggyx", "leggyz"}, {"carObj2"}, false},
  };
  for (const Case& c : cases) {
    PlayFixture f(c.level, false);
    f.g().run("frames 2");
    world::Piece* ground = f.firstOf(std::string(play::levelParams(c.level).terrainClasses[0]));
    ASSERT_NE(ground, nullptr);
    auto [x, y] = f.centre(*ground);
    f.loosen(VehicleKind::Bike);
    f.place("cylin", x, y);
    f.events("");
    f.g().run("frames 2");
    ASSERT_TRUE(f.run().crashed()) << c.level;
    // Fetched once and kept, because the three searches below need the same list.
    const Lines t = f.events("");
    EXPECT_NE(std::find(t.begin(), t.end(), "sound play CrashCar 0 0"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "crash"), t.end());
    const bool boom = std::any_of(t.begin(), t.end(), [](const std::string& l) {
      return l.rfind("effect boom013 ", 0) == 0;
    });
    EXPECT_EQ(boom, c.boom) << c.level;
    for (const auto& name : c.hidden) EXPECT_FALSE(f.piece(name).visible()) << c.level << " " << name;
    for (const auto& name : c.shown) EXPECT_TRUE(f.piece(name).visible()) << c.level << " " << name;
    EXPECT_EQ(f.world().joint("joint1bk"), nullptr);
    EXPECT_EQ(f.world().joint("joint2bk"), nullptr);
    // The end step comes 1000 ms after the crash and clears the score.
    f.run().setScore(70);
    // At most two frames, about 67 ms at 30 frames a second, have passed since the crash. After
    // 900 ms more the total is still under 1000, so the level screen must stand; the last 100 ms
    // carry it past the end step.
    f.g().run("wait 900");
    EXPECT_EQ(f.g().label(), play::levelParams(c.level).levelScreen);
    f.g().run("wait 100");
    EXPECT_EQ(f.g().label(), "selectl");
    EXPECT_EQ(f.run().score(), 0u);
  }
}

TEST(Crash, BoomGoesBesideTheHeadInLevelSix) {
  PlayFixture f(6, true);
  f.g().run("frames 2");
  world::Piece* ground = f.firstOf("terrain6");
  auto [x, y] = f.centre(*ground);
  f.loosen(VehicleKind::Truck);
  // The contact comes inside the step, while the drawing still shows the last frame.
  const world::Piece& head = f.piece("cyling");
  char expected[64];
  // Formatted before the head is moved, since the boom is placed from the position last drawn, 80
  // to its right, and not from where the contact happens.
  std::snprintf(expected, sizeof expected, "effect boom013 %.1f %.1f", head.x() + 80, head.y());
  f.place("cyling", x, y);
  f.events("");
  f.g().run("frames 1");
  ASSERT_TRUE(f.run().crashed());
  // Comparing with a one-line list checks the position and also that there was a single boom.
  EXPECT_EQ(f.events("effect boom013"), Lines{expected});
  EXPECT_TRUE(f.piece("cyling").visible()) << "a truck crash hides nothing";
}

TEST(Finish, FrontWheelOnABlockWinsAfter100Ms) {
  PlayFixture f(3, false);
  world::Piece* block = f.firstOf("block");
  f.loosen(VehicleKind::Bike);
  f.park(VehicleKind::Bike);
  auto [x, y] = f.centre(*block);
  f.place("fw", x, y);
  f.events("");
  f.g().run("frames 1");
  // crashed() is true after a finish as well: it tells that the run has ended, and outcome() tells
  // how.
  EXPECT_TRUE(f.run().crashed());
  EXPECT_EQ(f.events("finish").size(), 1u);
  f.g().run("wait 100");
  EXPECT_EQ(f.g().label(), "test3");
}

TEST(Finish, OtherPiecesOnABlockAndTheWheelOnBlock1DoNothing) {
  struct Case {
    const char* piece;
    const char* cls;
  };
  for (const Case& c : {Case{"cylin", "block"}, Case{"bw", "block"}, Case{"carObj2", "block"},
                        Case{"fw", "block1"}}) {
    PlayFixture f(1, false);
    world::Piece* target = f.firstOf(c.cls);
    f.loosen(VehicleKind::Bike);
    f.park(VehicleKind::Bike);
    auto [x, y] = f.centre(*target);
    f.place(c.piece, x, y);
    f.g().run("frames 3");
    // The head may touch the ground around a block and crash, but nothing finishes.
    EXPECT_NE(f.run().outcome(), play::Outcome::Finish) << c.piece << " on " << c.cls;
    // The front wheel is the one case where a crash would be wrong too, as it may rest on block1
    // and the ground around it without ending the run.
    if (std::string(c.piece) == "fw") {
      EXPECT_FALSE(f.run().crashed());
    }
  }
}

// The wheel on a block and the head on the ground meet in the same step. The test leaves open
// which contact is reported first, and requires one outcome event and the screen that belongs to
// the latched outcome. Waiting 1000 ms covers the longer of the two delays.
TEST(Finish, FirstOutcomeOfAStepWinsTheLatch) {
  PlayFixture f(1, false);
  world::Piece* block = f.firstOf("block");
  world::Piece* ground = f.firstOf("terrain1");
  f.loosen(VehicleKind::Bike);
  f.park(VehicleKind::Bike);
  auto [bx, by] = f.centre(*block);
  auto [gx, gy] = f.centre(*ground);
  f.place("fw", bx, by);
  f.place("cylin", gx, gy);
  f.events("");
  f.g().run("frames 1");
  const auto outcomes = f.events("");
  const auto n = std::count(outcomes.begin(), outcomes.end(), "finish") +
                 std::count(outcomes.begin(), outcomes.end(), "crash");
  EXPECT_EQ(n, 1);
  f.g().run("wait 1000");
  EXPECT_EQ(f.g().label(), f.run().outcome() == play::Outcome::Finish ? "test1" : "selectl");
}

TEST(Finish, ThirdVehicleOnABlockLeadsToTheSecretScreen) {
  PlayFixture f(5, false);
  world::Piece* block = f.firstOf("block");
  f.loosen(VehicleKind::Third);
  auto [x, y] = f.centre(*block);
  // The third vehicle's chassis is held static in a normal run, so it has to be made dynamic
  // before this vehicle can take part.
  f.piece("carObj2z").body()->SetType(b2_dynamicBody);
  f.place("fwz", x, y);
  f.events("");
  f.g().run("frames 1\nwait 100");
  EXPECT_EQ(f.g().label(), "gwwin");
}

TEST(EndStep, ReplayDuringAPendingFinishStartsARunTheOldEndStepLeavesAlone) {
  PlayFixture f(1, false);
  world::Piece* block = f.firstOf("block");
  f.loosen(VehicleKind::Bike);
  f.park(VehicleKind::Bike);
  auto [x, y] = f.centre(*block);
  f.place("fw", x, y);
  // The replay is tapped while the finish's 100 ms are still running, so the old end step is
  // pending when the new run starts. The 2000 ms wait below goes well past the moment it was due.
  f.g().run("frames 1\ntap rep1");
  EXPECT_EQ(f.g().label(), "level1");
  EXPECT_FALSE(f.run().crashed()) << "the new run starts afresh";
  EXPECT_TRUE(f.run().running());
  f.g().run("wait 2000");
  EXPECT_EQ(f.g().label(), "level1") << "the finished run's win screen came over the new run";
  EXPECT_TRUE(f.run().running());
}

// Crash, then replay within the second before the level select: the new run
// plays on, and the driver can take it over safely.
TEST(EndStep, ReplayDuringAPendingCrashStartsARunTheOldEndStepLeavesAlone) {
  HeadlessGame g;
  g.run("wait 7000\ntap play_btng\ntap benb\npress upb\npress leftb\nwait 2000\nrelease");
  // Guards the premise. The crash must also fall within the last second of the 2000 ms ride, or
  // its end step would have left the level before the replay is tapped.
  ASSERT_TRUE(g.game().run(1).crashed()) << "the bike was meant to flip over and crash";
  g.run("tap rep1\nwait 3000");
  EXPECT_EQ(g.label(), "level1");
  EXPECT_TRUE(g.game().run(1).running());
  EXPECT_FALSE(g.game().run(1).crashed());
  g.take();
  // A second replay gives the driver a run from the start line, and 200 ms after it finishes the
  // 100 ms delay to the win screen is over.
  g.run("tap rep1\nautoplay\nwait 200\ndump");
  EXPECT_EQ(g.label(), "test1") << "the driver plays the replayed run to its finish";
}

TEST(EndStep, MenuDuringAPendingCrashLeavesTheMenuAlone) {
  PlayFixture f(1, false);
  f.g().run("frames 2");
  world::Piece* ground = f.firstOf("terrain1");
  auto [x, y] = f.centre(*ground);
  f.loosen(VehicleKind::Bike);
  f.place("cylin", x, y);
  f.g().run("frames 1");
  ASSERT_TRUE(f.run().crashed());
  // The menu is opened before the crash's 1000 ms are up; 1500 ms later the level select must not
  // have replaced it.
  f.g().run("tap play1bt\nwait 1500");
  EXPECT_EQ(f.g().label(), "play");
  EXPECT_TRUE(f.g().visible("play_btng"));
}

// A vehicle that leaves the world ends its run as a crash does, wherever it went.
TEST(OutOfWorld, BeyondTheCourseEndsTheRunAsACrash) {
  struct Case {
    const char* where;
    // With a screen of 800 by 480, the values 801 and 481 lie one unit beyond the reach and 470
    // lies ten units inside it. A zero dx means the middle of the course, a zero dy the chassis's
    // own height.
    float dx, dy;  // from the course's bounds: see below
    bool crashes;
  };
  for (const Case& c : {Case{"a screen height below the lowest point", 0, 481, true},
                        Case{"a screen width past the right end", 801, 0, true},
                        Case{"a screen width before the left end", -801, 0, true},
                        Case{"high above the course", 0, -6000, false},
                        Case{"just inside the reach below", 0, 470, false}}) {
    for (bool truck : {false, true}) {
      PlayFixture f(4, truck);
      const runtime::Rect course = f.world().courseBounds();
      world::Piece& chassis = f.run().chassis();
      // Aim the chassis at a point relative to the course's nearest edge.
      const float tx = c.dx > 0 ? course.x + course.w + c.dx
                       : c.dx < 0 ? course.x + c.dx
                                  : course.x + course.w / 2;
      // y grows downwards. A positive dy is added to the course's lower edge, while a negative one
      // is taken as the height itself, so -6000 is not measured from the upper edge.
      const float ty = c.dy > 0 ? course.y + course.h + c.dy : c.dy < 0 ? c.dy : chassis.y();
      const auto kind = truck ? VehicleKind::Truck : VehicleKind::Bike;
      f.shift(kind, tx - chassis.x(), ty - chassis.y());
      // Gravity is switched off so that the vehicle stays where it was aimed; a fall during the
      // two frames could carry the 470 case over the limit.
      for (world::Piece* p : f.world().pieces())
        if (p->body() != nullptr) p->body()->SetGravityScale(0);
      f.events("");
      f.g().run("frames 2");
      const auto crash = f.events("crash");
      ASSERT_EQ(crash.size(), c.crashes ? 1u : 0u) << c.where << (truck ? " (truck)" : " (bike)");
      if (!c.crashes) continue;
      EXPECT_TRUE(f.run().crashed());
      f.g().run("wait 1000");
      EXPECT_EQ(f.g().label(), "selectl") << c.where;
      EXPECT_EQ(f.run().score(), 0u);
    }
  }
}

TEST(OutOfWorld, ANonFiniteBodyEndsTheRunWithOneMessageAndNoNaNInTheDump) {
  PlayFixture f(2, false);
  f.g().run("frames 3");
  f.piece("carObj2").body()->SetLinearVelocity({std::numeric_limits<float>::quiet_NaN(), 0});
  ::testing::internal::CaptureStderr();
  // Five frames with a broken body would give five messages and crashes if the run did not end at
  // the first one.
  f.g().run("frames 5\ndump");
  const std::string err = ::testing::internal::GetCapturedStderr();
  const auto lines = f.g().take();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.ends_with(" crash"); }),
            1);
  const std::string dump = lines.back();
  ASSERT_NE(dump.find("\"run\":{"), std::string::npos) << dump;
  // The JSON library writes a non-finite number as null, so that word is searched for along with
  // the usual spellings.
  for (const char* bad : {"null", "nan", "NaN", "inf"})
    EXPECT_EQ(dump.find(bad), std::string::npos) << bad << " in " << dump;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("non-finite"), std::string::npos) << err;
  f.g().run("frames 30\nwait 1000");
  EXPECT_EQ(f.g().label(), "selectl");
}

TEST(Housekeeping, OnlyTheChosenVehicleStaysInPlay) {
  struct Case {
    bool truck;
    std::vector<std::string> hidden, frozen;
  };
  const std::vector<Case> cases{
      {true, {"carObj2", "cylin", "leggy", "leggyx", "leggyz", "fw", "bw", "carObj2z", "fwz", "bwz"},
       {"carObj2", "carObj2z"}},
      {false, {"carObj2g", "cyling", "leggyg", "leggyg1", "fwg", "bwg", "carObj2z", "fwz", "bwz"},
       {"carObj2g", "carObj2z"}},
  };
  for (const Case& c : cases) {
    PlayFixture f(2, c.truck);
    f.g().run("frames 1");
    for (const auto& n : c.hidden) EXPECT_FALSE(f.piece(n).visible()) << n;
    for (const auto& n : c.frozen) EXPECT_TRUE(f.piece(n).isStatic()) << n;
    const float x = f.piece(c.frozen[0]).x();
    f.g().run("press " + std::string(play::levelParams(2).up) + "\nframes 30\nrelease");
    // Compared exactly, because a static body is not moved by the simulation, while the chosen
    // chassis must gain speed in the same second.
    EXPECT_EQ(f.piece(c.frozen[0]).x(), x);
    EXPECT_FALSE(f.run().chassis().isStatic());
    EXPECT_GT(f.run().chassis().linearVelocity().x, 1.0f);
  }
}

// The world is shifted so that the chassis stays at (150, 250) on the screen. With the chassis at
// (950, 400) the offset is 150 - 950 = -800 and 250 - 400 = -150; the tolerance of 1 allows for
// its movement during the step.
TEST(Camera, KeepsTheChassisAtTheAnchor) {
  PlayFixture f(1, true);
  for (int i = 0; i < 30; ++i) {
    f.g().run("frames 1");
    const world::Piece& c = f.piece("carObj2g");
    EXPECT_FLOAT_EQ(f.world().offset().x, 150 - c.x());
    EXPECT_FLOAT_EQ(f.world().offset().y, 250 - c.y());
  }
  f.loosen(VehicleKind::Truck);
  f.park(VehicleKind::Truck);
  f.place("carObj2g", 950, 400);
  f.g().run("frames 1");
  EXPECT_NEAR(f.world().offset().x, -800, 1);
  EXPECT_NEAR(f.world().offset().y, -150, 1);
}

TEST(Autoplay, FinishesEveryLevelWithBothVehicles) {
  for (int level = 1; level <= 10; ++level)
    for (const char* vehicle : {"bike", "truck"}) {
      auto r = runDriver({"--autoplay", "--level", std::to_string(level), "--vehicle", vehicle});
      // Stops before the parse, so a failed driver run shows its error text and not a JSON
      // exception.
      ASSERT_EQ(r.code, 0) << r.err;
      auto j = nlohmann::json::parse(r.out);
      EXPECT_EQ(j["outcome"], "finish") << level << " " << vehicle << ": " << r.out;
      EXPECT_EQ(j["level"], level);
      EXPECT_EQ(j["vehicle"], vehicle);
      EXPECT_GE(j["stars"].get<int>(), 1);
    }
}

TEST(Autoplay, ScriptCommandPlaysTheShownLevel) {
  HeadlessGame g;
  // The trailing 200 ms outlast the finish delay, so the win screen is up when the label is read.
  g.run("wait 7000\ntap play_btng\ntap benb\nautoplay\nwait 200\ndump");
  const Lines t = g.take();
  EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const std::string& l) { return l.find(" finish") != std::string::npos; }));
  EXPECT_EQ(g.label(), "test1");
}

}  // namespace
}  // namespace stuntline::testing
