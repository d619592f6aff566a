// What the player is told of a ride beyond the game's own screens: the crash
// banner and why, the retry mark on the level select, vibration; and the
// vehicle screen's way to the level select.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game_harness.hpp"
#include "play_fixture.hpp"

namespace stuntline::testing {
namespace {

using Lines = std::vector<std::string>;
using world::VehicleKind;

// Level 1 with the bike, tipped over backwards onto the rider's head: the
// crash comes within the last frames, less than a second before they end.
const char* const kTumble =
    "wait 7000\ntap play_btng\ntap benb\npress upb\nframes 20\nrelease\npress leftb\nframes 60\n"
    "release\n";

runtime::headless::Options withExtras(bool haptics = false) {
  runtime::headless::Options o;
  o.extras = true;
  o.haptics = haptics;
  return o;
}

long long timeOf(const Lines& lines, const std::string& event) {
  for (const std::string& l : lines)
    if (l.substr(l.find(' ') + 1) == event) return std::stoll(l);
  return -1;
}

TEST(CrashBanner, SaysWhyForTheSecondBeforeTheLevelSelect) {
  HeadlessGame g(withExtras());
  g.run(kTumble);
  const Lines t = g.take();
  const long long crash = timeOf(t, "crash");
  ASSERT_GT(crash, 0);
  EXPECT_EQ(timeOf(t, "text crashcause \"HEAD STRIKE\""), crash);
  EXPECT_EQ(timeOf(t, "show crashbanner"), crash);
  EXPECT_EQ(timeOf(t, "screen selectl"), -1) << "the frames above end within the second";
  // Shown until the level select replaces the level screen, exactly 1000 ms on.
  g.run("wait " + std::to_string(crash + 999 - g.rt().scheduler().nowMs()));
  EXPECT_TRUE(g.visible("crashbanner"));
  g.run("wait 1");
  EXPECT_EQ(g.label(), "selectl");
  EXPECT_EQ(timeOf(g.take(), "screen selectl"), crash + 1000);
}

TEST(CrashBanner, LeavesTheTraceAsItWasUnlessAskedFor) {
  // The same ride traced without the extensions' controls is the ride's
  // trace with every line about them left out.
  const auto plain = runDriver({"--seed", "4"}, std::string(kTumble) + "wait 1500\ndump\n");
  const auto extras =
      runDriver({"--seed", "4", "--extras"}, std::string(kTumble) + "wait 1500\ndump\n");
  ASSERT_EQ(plain.code, 0);
  ASSERT_EQ(extras.code, 0);
  std::string filtered;
  std::istringstream in(extras.out);
  for (std::string l; std::getline(in, l);) {
    bool extra = false;
    for (const char* name : {"crashbanner", "crashcause", "pausebtn", "lretry"})
      extra = extra || l.find(std::string(" ") + name) != std::string::npos;
    if (l.find("{\"screen\"") != std::string::npos) {
      auto j = nlohmann::ordered_json::parse(l.substr(l.find(' ') + 1));
      nlohmann::ordered_json visible = nlohmann::ordered_json::array();
      for (const auto& n : j["visible"])
        if (n != "lretry" && n != "pausebtn") visible.push_back(n);
      j["visible"] = visible;
      l = l.substr(0, l.find(' ') + 1) + j.dump();
    }
    if (!extra) filtered += l + "\n";
  }
  EXPECT_EQ(filtered, plain.out);
  EXPECT_NE(extras.out.find("\"lretry\""), std::string::npos) << "the mark is listed on request";
}

TEST(CrashBanner, NamesEachCause) {
  struct Case {
    const char* name;
    std::function<void(PlayFixture&)> crash;
    const char* says;
  };
  const std::vector<Case> cases{
      {"spikes",
       [](PlayFixture& f) {
         world::Piece* wrecker = f.firstOf("obstacle1l");
         f.loosen(VehicleKind::Bike);
         f.park(VehicleKind::Bike);
         auto [x, y] = f.centre(*wrecker);
         f.place("fw", x, y);
       },
       "SPIKES"},
      {"head",
       [](PlayFixture& f) {
         world::Piece* ground = f.firstOf(std::string(play::levelParams(1).terrainClasses[0]));
         auto [x, y] = f.centre(*ground);
         f.loosen(VehicleKind::Bike);
         f.place("cylin", x, y);
       },
       "HEAD STRIKE"},
      {"fallen off", [](PlayFixture& f) { f.shift(VehicleKind::Bike, 0, 5000); }, "OFF THE COURSE"},
  };
  for (const Case& c : cases) {
    PlayFixture f(1, false, withExtras());
    f.g().run("frames 2");
    c.crash(f);
    f.g().run("frames 3");
    ASSERT_TRUE(f.run().crashed()) << c.name;
    EXPECT_TRUE(f.g().visible("crashbanner")) << c.name;
    EXPECT_EQ(f.g().rt().stage().screen()->get("crashcause").text(), c.says) << c.name;
  }
}

TEST(RetryMark, MarksTheLevelACrashEndedAndOnlyThen) {
  HeadlessGame g(withExtras());
  g.run(std::string(kTumble) + "wait 1000");
  ASSERT_EQ(g.label(), "selectl");
  ASSERT_TRUE(g.visible("lretry"));
  const runtime::Rect mark = g.rt().stage().screen()->get("lretry").screenBounds();
  const runtime::Rect button = g.rt().stage().screen()->get("lopen1").screenBounds();
  EXPECT_FLOAT_EQ(mark.x + mark.w / 2, button.x + button.w / 2);
  EXPECT_FLOAT_EQ(mark.y + mark.h / 2, button.y + button.h / 2);
  // The mark takes no press: the tap under it retries the level.
  g.run("tap lopen1");
  EXPECT_EQ(g.label(), "level1");
  // A level select reached any other way has no mark.
  g.run("autoplay\nwait 500\ntap select_level\nframes 2");
  ASSERT_EQ(g.label(), "selectl");
  EXPECT_FALSE(g.visible("lretry"));
}

TEST(RetryMark, FollowsTheLevelThatCrashed) {
  HeadlessGame g(withExtras());
  g.run(
      "record userdata10 lscoreT10 10\nwait 7000\ntap play_btng\ntap levelstruck\nframes 1\n"
      "tap lopen8\npress upb8\nframes 400\nwait 1000\nframes 1");
  ASSERT_EQ(g.label(), "selectl");
  const runtime::Rect mark = g.rt().stage().screen()->get("lretry").screenBounds();
  const runtime::Rect button = g.rt().stage().screen()->get("lopen8").screenBounds();
  EXPECT_TRUE(g.visible("lretry"));
  EXPECT_TRUE(mark.contains(button.x + button.w / 2, button.y + button.h / 2));
}

TEST(VehicleScreen, LevelsButtonsChooseTheVehicleAndGoToTheLevelSelect) {
  struct Case {
    const char* button;
    bool truck;
  };
  for (const Case& c : {Case{"levelsbike", false}, Case{"levelstruck", true}}) {
    HeadlessGame g;
    // The other vehicle chosen last, and scores left by earlier runs.
    g.run(std::string("record userdata5 lscoreT5 5\nwait 7000\ntap play_btng\ntap ") +
          (c.truck ? "benb" : "gwenb"));
    for (int level = 1; level <= 10; ++level) g.game().run(level).setScore(100 + level);
    g.game().goTo("test");
    g.take();
    g.run(std::string("tap ") + c.button + "\nframes 1");
    EXPECT_EQ(g.screens(), (Lines{"7000 selectl"})) << c.button;
    EXPECT_EQ(g.game().truckChosen(), c.truck);
    for (int level = 1; level <= 10; ++level)
      EXPECT_EQ(g.game().score(level), 100u + level) << "no score is reset before a level starts";
    // The level select starts any open level with that vehicle, resetting as it always does.
    g.run("tap lopen4");
    EXPECT_EQ(g.label(), "level4");
    EXPECT_EQ(g.game().run(4).truck(), c.truck);
    for (int level = 1; level <= 10; ++level)
      EXPECT_EQ(g.game().score(level), level < 4 ? 100u + level : 0u) << level;
  }
}

TEST(Vibration, PulsesAtCrashesCrushesAndHardLandingsWhereADeviceIs) {
  struct Case {
    bool device;
    bool setting;
  };
  for (const Case& c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(std::string("device ") + (c.device ? "yes" : "no") + ", setting " +
                 (c.setting ? "on" : "off"));
    HeadlessGame g(withExtras(c.device));
    if (!c.setting) g.run("wait 7000\ntap settingsb\ntap vibration_toggle\ntap settings_back");
    g.run(
        "record userdata5 lscoreT5 5\nwait 7000\ntap play_btng\ntap levelsbike\nframes 1\n"
        "tap lopen5\nautoplay");
    ASSERT_EQ(g.game().run(5).outcome(), play::Outcome::Finish);
    const Lines t = g.take();
    int crushes = 0, landings = 0;
    for (const std::string& l : t) {
      if (l.find(" haptic ") == std::string::npos) continue;
      const std::string pulse = l.substr(l.find(" haptic ") + 8);
      if (pulse == "0.35 35")
        ++crushes;
      else if (pulse.size() > 3 && pulse.compare(pulse.size() - 3, 3, " 70") == 0)
        ++landings;
      else
        ADD_FAILURE() << "an unknown pulse: " << l;
    }
    const bool on = c.device && c.setting;
    EXPECT_EQ(crushes, on ? g.game().run(5).crushed() : 0);
    if (on)
      EXPECT_GE(landings, 1) << "level 5's jumps land hard";
    else
      EXPECT_EQ(landings, 0);
  }
  // A crash: one long full pulse at the moment of the crash.
  HeadlessGame g(withExtras(true));
  g.run(kTumble);
  const Lines t = g.take();
  EXPECT_EQ(timeOf(t, "haptic 1 220"), timeOf(t, "crash"));
}

}  // namespace
}  // namespace stuntline::testing
