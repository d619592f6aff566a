/*
 * Plays the game through short scripts, with no window, and checks which screen follows which,
 * after what delay, and what each move leaves in the trace. A test builds a fresh HeadlessGame,
 * runs commands on it, then compares the lines from take() or screens(), or asks for the shown
 * label and the visible controls. Trace lines start with the time in ms, and taps take no time, so
 * a whole run of taps carries one stamp. take() empties the trace, so calling it marks where the
 * checked part begins.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game_harness.hpp"
#include "play/level_params.hpp"

namespace stuntline::testing {
namespace {

using Lines = std::vector<std::string>;

// Matches the whole line, time stamp included, so an event one millisecond off counts as missing.
// It tells nothing of order or repeats.
bool contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The opening screen, traced as "-", lasts 500 ms and play1 another 5000 ms. Waiting on to 7000
// also shows that the menu does not move on by itself while its button is still hidden.
TEST(StartUp, MenuAt5500AndPlayButtonAfter1500MoreMs) {
  HeadlessGame g;
  g.run("wait 7000");
  EXPECT_EQ(g.screens(), (Lines{"0 -", "500 play1", "5500 play"}));
}

TEST(StartUp, OpeningRequestsInterstitialAndStartupStartsMusic) {
  HeadlessGame g;
  // 600 ms passes the change at 500 and stops well short of the menu at 5500. The full trace is
  // compared, so an extra line or another order fails too.
  g.run("wait 600");
  EXPECT_EQ(g.take(), (Lines{"0 screen -", "0 ad init interstitial-placeholder",
                             "0 ad load_interstitial interstitial-placeholder show",
                             "500 screen play1", "500 sound play mymusic1 0 9999"}));
}

TEST(MainMenu, PlayButtonHiddenFor1500MsOnEveryEntry) {
  HeadlessGame g;
  g.run("wait 5500");
  // The entries fall at 5500, 7000 and 8500 ms, since a pass takes just 1499 + 1 ms and its taps
  // none. The delay has to start anew each time: a button left visible from the last entry would
  // let the early tap through.
  for (int entry = 0; entry < 3; ++entry) {
    const long long entered = g.rt().scheduler().nowMs();
    g.take();
    g.run("wait 1499\ntap play_btng");
    Lines early = g.take();
    EXPECT_TRUE(contains(early, std::to_string(entered + 1499) + " press play_btng ignored"));
    EXPECT_FALSE(g.visible("play_btng"));
    EXPECT_FALSE(g.visible("more1"));
    g.run("wait 1");
    EXPECT_TRUE(g.visible("play_btng"));
    EXPECT_TRUE(g.visible("more1"));
    // Leave for a level and come back through its menu relay.
    g.run("tap play_btng\ntap benb\ntap play1bt");
    EXPECT_EQ(g.label(), "play");
  }
}

TEST(MainMenu, BannerOnEveryEntryAndLinksStay) {
  HeadlessGame g;
  // Both logob and more1 open the same page, hence two url lines. The detour through level 1 also
  // happens at 7000, so the single banner line with that stamp belongs to the second entry and the
  // one at 5500 to the first.
  g.run("wait 7000\ntap logob\ntap more1\ntap play_btng\ntap benb\ntap play1bt");
  Lines t = g.take();
  EXPECT_EQ(std::count(t.begin(), t.end(), "7000 ad show_banner right top"), 1);
  EXPECT_TRUE(contains(t, "5500 ad show_banner right top"));
  EXPECT_EQ(std::count(t.begin(), t.end(), "7000 url https://example.com/more-games"), 2);
  EXPECT_EQ(g.label(), "play");
}

/// A game whose main menu is shown with its play button pressable.
HeadlessGame* atMenu(HeadlessGame& g) {
  // 5500 ms to reach the menu plus the 1500 ms its button stays hidden. Tests that start here see
  // the clock at 7000, which is where the "7000 " in their expected lines comes from.
  g.run("wait 7000");
  g.take();
  return &g;
}

TEST(VehicleScreen, EitherChoiceStartsLevelOneWithThatVehicle) {
  struct Case {
    const char* button;
    bool truck;
  };
  for (const Case& c : {Case{"benb", false}, Case{"gwenb", true}}) {
    HeadlessGame g;
    g.run("record userdata10 lscoreT10 10");  // every level open: level 1 all the same
    atMenu(g)->run("tap play_btng\ntap " + std::string(c.button));
    EXPECT_EQ(g.screens(), (Lines{"7000 test", "7000 level1"})) << c.button;
    EXPECT_EQ(g.game().truckChosen(), c.truck);
  }
}

TEST(LevelScreen, ReplayReentersThroughItsRelayAndMenuReturnsHome) {
  for (const auto& lp : play::kLevels) {
    HeadlessGame g;
    atMenu(g);
    const std::string level(lp.levelScreen);
    // goTo enters the level directly, so no unlock record is needed even for the high levels.
    g.game().goTo(level);
    g.take();
    g.run("tap " + std::string(lp.replay));
    Lines t = g.take();
    // The relay is entered and left inside the one press: never shown between events.
    EXPECT_EQ(g.label(), level);
    EXPECT_TRUE(contains(t, "7000 screen " + std::string(lp.replayRelay)));
    EXPECT_TRUE(contains(t, "7000 screen " + level));
    EXPECT_TRUE(contains(t, "7000 text " + std::string(lp.scoreText) + " \"0\""));
    g.run("tap " + std::string(lp.moreGames));
    EXPECT_EQ(g.label(), level);
    EXPECT_TRUE(contains(g.take(), "7000 url https://example.com/more-games"));
    g.run("tap " + std::string(lp.menu));
    EXPECT_EQ(g.screens(), (Lines{"7000 " + std::string(lp.menuRelay), "7000 play"}));
  }
}

TEST(WinScreen, NextGoesThroughTheInterludeToTheNextLevel) {
  for (const auto& lp : play::kLevels) {
    // Level 10 has no following level, and levelParams(lp.number + 1) below would ask for an
    // eleventh. Its win screen has a test of its own.
    if (lp.number == 10) continue;
    HeadlessGame g;
    atMenu(g);
    g.game().goTo(std::string(lp.winScreen));
    g.take();
    g.run("tap " + std::string(lp.winMoreGames));
    EXPECT_EQ(g.label(), lp.winScreen);
    // The interlude is entered at 7000 and lasts 5000 ms: at 11999 it is still shown, at 12000 the
    // next level is.
    g.run("tap " + std::string(lp.next) + "\nwait 4999");
    EXPECT_EQ(g.label(), lp.advertInterlude);
    g.run("wait 1");
    EXPECT_EQ(g.label(), play::levelParams(lp.number + 1).levelScreen);
    Lines t = g.take();
    // Mark 2 is stored under the bare names, the others under names ending in their number: 2
    // gives "userdata lscoreT 2", 5 gives "userdata5 lscoreT5 5".
    const std::string record = lp.unlockMark == 2 ? "userdata" : "userdata" + std::to_string(lp.unlockMark);
    const std::string key = lp.unlockMark == 2 ? "lscoreT" : "lscoreT" + std::to_string(lp.unlockMark);
    const Lines expected{
        "7000 url https://example.com/more-games",
        "7000 press " + std::string(lp.next),
        "7000 store write " + record + " " + key + " " + std::to_string(lp.unlockMark),
        "7000 store flush " + record,
        "7000 screen " + std::string(lp.advertInterlude),
        "7000 ad init interstitial-placeholder",
        "7000 ad load_interstitial interstitial-placeholder show",
    };
    for (const auto& line : expected) EXPECT_TRUE(contains(t, line)) << lp.number << ": " << line;
    // Nothing is stored before the next button: the more-games press came first.
    auto url = std::find(t.begin(), t.end(), expected[0]);
    // The comparison below relies on the loop above having found both lines. A missing write would
    // yield t.end(), which lies after the url line and would pass.
    auto write = std::find(t.begin(), t.end(), expected[2]);
    EXPECT_LT(url, write);
    EXPECT_TRUE(contains(t, "12000 screen " + std::string(play::levelParams(lp.number + 1).levelScreen)));
  }
}

TEST(WinScreen, SelectLevelStoresTheSameMarkAndOpensTheLevelSelect) {
  HeadlessGame g;
  atMenu(g);
  g.game().goTo("test4");
  g.take();
  g.run("tap select_level4\nframes 1");
  Lines t = g.take();
  EXPECT_TRUE(contains(t, "7000 store write userdata5 lscoreT5 5"));
  EXPECT_TRUE(contains(t, "7000 screen selectl"));
  // Winning level 4 stores mark 5, so levels 1 to 5 are open and 6 to 10 are not. The frame run
  // above is needed because the level select opens its levels only on the first frame after entry.
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(g.visible("lopen" + std::to_string(k)), k <= 5) << k;
}

TEST(WinScreen, LastLevelStoresNothingAndPlayLeadsHome) {
  for (const char* button : {"playbtf", "select_level11"}) {
    HeadlessGame g;
    atMenu(g);
    g.game().goTo("test10");
    g.take();
    g.run(std::string("tap ") + button);
    Lines t = g.take();
    // The spaces around the word keep the search to the trace's store events, whether a write or a
    // flush.
    EXPECT_TRUE(std::none_of(t.begin(), t.end(),
                             [](const std::string& l) { return l.find(" store ") != std::string::npos; }))
        << button;
    // The two buttons leave by different ways: playbtf passes the relay playbt12 to reach the main
    // menu, select_level11 goes to the level select.
    if (std::string(button) == "playbtf")
      EXPECT_TRUE(contains(t, "7000 screen playbt12") && contains(t, "7000 screen play"));
    else
      EXPECT_EQ(g.label(), "selectl");
  }
}

TEST(WinScreen, ShownScoreIsTheRunScorePlusABonusOfOneTo500) {
  HeadlessGame g;
  atMenu(g);
  // No ride came before, so the run score is 0 and the number shown is the bonus alone. Repeating
  // the entry 200 times gives a value outside 1 to 500 a fair chance to show up.
  for (int i = 0; i < 200; ++i) {
    g.game().goTo("test1");
    const std::uint32_t shown = g.game().shownScore(1);
    EXPECT_GE(shown, 1u);
    EXPECT_LE(shown, 500u);
  }
}

TEST(GwwinScreen, SelectLevelLeavesAndMoreGamesStays) {
  HeadlessGame g;
  atMenu(g);
  g.game().goTo("gwwin");
  g.take();
  g.run("tap more4W");
  EXPECT_EQ(g.label(), "gwwin");
  EXPECT_TRUE(contains(g.take(), "7000 url https://example.com/more-games"));
  g.run("tap select_levelW");
  EXPECT_EQ(g.label(), "selectl");
}

TEST(LevelSelect, OpensLevelsUpToTheHighestCountingMarkOnTheNextFrame) {
  struct Case {
    std::vector<std::string> records;  // "record key value"
    int open;
  };
  // A mark counts only as a number equal to the one its key stands for: 3 under lscoreT4 or the
  // text "3" under lscoreT3 opens nothing. The highest counting mark decides alone, so 10 opens
  // all ten levels with no marks between, and a bad mark 4 does not spoil a good 6.
  const std::vector<Case> cases{
      {{}, 1},
      {{"userdata lscoreT 2"}, 2},
      {{"userdata5 lscoreT5 5"}, 5},
      {{"userdata10 lscoreT10 10", "userdata lscoreT 7"}, 10},
      {{"userdata4 lscoreT4 3"}, 1},
      {{"userdata6 lscoreT6 6", "userdata4 lscoreT4 3"}, 6},
      {{"userdata3 lscoreT3 \"3\""}, 1},
  };
  for (const Case& c : cases) {
    HeadlessGame g;
    for (const auto& r : c.records) g.run("record " + r);
    atMenu(g);
    g.game().goTo("selectl");
    // Until the first frame after entry every level but the first shows locked.
    for (int k = 2; k <= 10; ++k) {
      EXPECT_FALSE(g.visible("lopen" + std::to_string(k)));
      EXPECT_TRUE(g.visible("lclose" + std::to_string(k)));
    }
    g.run("frames 1");
    for (int k = 1; k <= 10; ++k) {
      EXPECT_EQ(g.visible("lopen" + std::to_string(k)), k <= c.open) << c.open << " level " << k;
      // Only levels 2 to 10 are checked for a lock, as level 1 is open from the start.
      if (k > 1) {
        EXPECT_EQ(g.visible("lclose" + std::to_string(k)), k > c.open);
      }
    }
  }
}

TEST(LevelSelect, StartingLevelKKeepsTheVehicleAndPressingALockedLevelDoesNothing) {
  HeadlessGame g;
  g.run("record userdata5 lscoreT5 5");
  atMenu(g)->run("tap play_btng\ntap gwenb");
  g.game().goTo("selectl");
  g.run("frames 1");
  g.take();
  // With mark 5 stored, level 6 shows lclose6 and hides lopen6, and neither takes the tap. The one
  // frame run before moved the clock from 7000 to 7033, the stamp expected below.
  g.run("tap lclose6\ntap lopen6\ntap lopen4");
  Lines t = g.take();
  EXPECT_TRUE(contains(t, "7033 press lclose6 ignored"));
  EXPECT_TRUE(contains(t, "7033 press lopen6 ignored"));
  EXPECT_TRUE(contains(t, "7033 screen level4"));
  EXPECT_TRUE(g.game().truckChosen());
}

TEST(AdvertInterlude, MovesOnAfter5000MsWithOrWithoutAdverts) {
  for (auto mode : {runtime::headless::AdsMode::Supported, runtime::headless::AdsMode::Unsupported,
                    runtime::headless::AdsMode::Failing}) {
    runtime::headless::Options o;
    o.ads = mode;
    HeadlessGame g(o);
    // Nothing is taken from the trace before the end, so the counts below include the adverts of
    // the opening screen and the main menu as well as the interlude's.
    g.run("wait 5500");
    g.game().goTo("adlevel3");
    g.run("wait 4999");
    EXPECT_EQ(g.label(), "adlevel3");
    g.run("wait 1");
    EXPECT_EQ(g.label(), "level4");
    Lines t = g.take();
    const auto ads = std::count_if(t.begin(), t.end(),
                                   [](const std::string& l) { return l.find(" ad ") != std::string::npos; });
    const auto failed = std::count_if(t.begin(), t.end(), [](const std::string& l) {
      // The size check comes first because l.size() - 7 is unsigned and would wrap around on a
      // line shorter than " failed".
      return l.size() > 7 && l.compare(l.size() - 7, 7, " failed") == 0;
    });
    switch (mode) {
      // Four of the six lines are the init and load_interstitial pairs of the opening screen and
      // the interlude. The menu's banner is among the others.
      case runtime::headless::AdsMode::Supported: EXPECT_EQ(ads, 6); EXPECT_EQ(failed, 0); break;
      case runtime::headless::AdsMode::Unsupported: EXPECT_EQ(ads, 0); break;
      // A failing initialise is followed by the interstitial request all the same.
      case runtime::headless::AdsMode::Failing: EXPECT_EQ(ads, 6); EXPECT_EQ(failed, 6); break;
    }
    EXPECT_TRUE(contains(t, "500 screen play1") && contains(t, "5500 screen play"));
  }
}

}  // namespace
}  // namespace stuntline::testing
