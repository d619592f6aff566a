#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game_harness.hpp"

namespace stuntline::testing {
namespace {

using Lines = std::vector<std::string>;

HeadlessGame armGame(const std::string& arch = "ARM") {
  runtime::headless::Options o;
  o.arch = arch;
  return HeadlessGame(o);
}

std::vector<std::string> soundEvents(HeadlessGame& g) {
  Lines out;
  for (const auto& l : g.take())
    if (l.find(" sound ") != std::string::npos || l.find(" keepawake") != std::string::npos ||
        l.find(" volume ") != std::string::npos)
      out.push_back(l);
  return out;
}

TEST(Lifecycle, OnArmBackKeyAndDeactivateStopAndActivateRestartsFromTheStart) {
  HeadlessGame g(armGame());
  g.run("wait 1000");
  g.take();
  g.run("key back\nwait 100\nactivate\ndeactivate\nwait 100\nactivate");
  EXPECT_EQ(soundEvents(g), (Lines{"1000 sound stop mymusic1", "1100 sound play mymusic1 0 9999",
                                   "1100 keepawake", "1100 sound stop mymusic1",
                                   "1200 sound play mymusic1 0 9999", "1200 keepawake"}));
  EXPECT_EQ(g.rt().audio().playing("mymusic1"), 1);
}

TEST(Lifecycle, ActivateWhileTheLoopPlaysNeverLeavesTwoLoops) {
  HeadlessGame g(armGame());
  g.run("wait 1000\nactivate\nactivate");
  EXPECT_EQ(g.rt().audio().playing("mymusic1"), 1);
}

TEST(Lifecycle, OtherArchitecturesRegisterNothing) {
  HeadlessGame g(armGame("x86_64"));
  g.run("wait 1000");
  g.take();
  g.run("key back\ndeactivate\nactivate");
  EXPECT_TRUE(soundEvents(g).empty());
  EXPECT_EQ(g.rt().audio().playing("mymusic1"), 1);
}

TEST(Mute, TogglesTwiceAndEveryMenuEntryUnmutes) {
  HeadlessGame g;
  g.run("wait 7000");
  g.take();
  g.run("tap mute_btn");
  EXPECT_TRUE(g.game().muted());
  EXPECT_TRUE(g.visible("red_bar"));
  EXPECT_EQ(g.rt().audio().volume(), 0);
  g.run("tap mute_btn");
  EXPECT_FALSE(g.game().muted());
  EXPECT_FALSE(g.visible("red_bar"));
  EXPECT_EQ(g.rt().audio().volume(), 1);
  g.run("tap mute_btn\ntap play_btng\ntap benb");
  EXPECT_EQ(g.rt().audio().volume(), 0) << "the mute lasts into the level";
  g.run("tap play1bt");
  EXPECT_FALSE(g.game().muted());
  EXPECT_FALSE(g.visible("red_bar"));
  EXPECT_EQ(g.rt().audio().volume(), 1);
}

TEST(Links, StartupArcadeButtonOpensThePageAndStays) {
  HeadlessGame g;
  g.run("wait 600\ntap arcade3");
  Lines t = g.take();
  EXPECT_NE(std::find(t.begin(), t.end(), "600 url https://example.com/more-games"), t.end());
  EXPECT_EQ(g.label(), "play1");
  g.run("wait 4900");
  EXPECT_EQ(g.label(), "play");
}

}  // namespace
}  // namespace stuntline::testing
