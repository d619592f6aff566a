// The progress line along the top of a level (its markers at the start and
// at the finish) and the first-ride hints (on the first runs of level 1
// only, never with the setting off, never over the drive buttons).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ride_support.hpp"
#include "runtime/layouts.hpp"

namespace stuntline::testing {
namespace {

/// Where a marker's middle stands on the line, 0 at its start and 1 at its end.
float markerShare(HeadlessGame& g, const std::string& marker) {
  runtime::Screen& s = *g.rt().stage().screen();
  const runtime::Node& m = s.get(marker);
  const runtime::Node& start = s.get("progressstart");
  const runtime::Node& flag = s.get("progressflag");
  const float from = start.x() + start.width(), to = flag.x();
  return (m.x() + m.width() / 2 - from) / (to - from);
}

float lineLength(HeadlessGame& g) {
  runtime::Screen& s = *g.rt().stage().screen();
  return s.get("progressflag").x() - s.get("progressstart").x() - s.get("progressstart").width();
}

class ProgressMarkers : public ::testing::TestWithParam<std::pair<int, bool>> {};

TEST_P(ProgressMarkers, StandAtTheLinesStartWhenARunBeginsAndAtItsEndAtTheFinish) {
  const auto [level, truck] = GetParam();
  TempDir data;
  HeadlessGame g(rideOptions(data));
  g.run("wait 7000");
  g.game().startLevel(level, truck);
  const float onePixel = 1 / lineLength(g);
  EXPECT_NEAR(markerShare(g, "progressrider"), 0, onePixel);
  ASSERT_TRUE(g.game().startAutoplay(5 * 60 * 1000));
  g.rt().frames(1);
  EXPECT_NEAR(markerShare(g, "progressrider"), 0, onePixel) << "the first frame";
  EXPECT_NEAR(g.game().progressLine().vehicleShare(), 0, onePixel);
  float half = -1;
  while (g.game().autoplaying()) {
    g.rt().frames(1);
    if (half < 0 && g.game().shownWorld() != nullptr && g.game().run(level).chassis().x() > 5000)
      half = markerShare(g, "progressrider");
  }
  EXPECT_GT(half, 0.2f) << "the marker rides along";
  EXPECT_LT(half, 0.8f);
  ASSERT_EQ(g.game().run(level).outcome(), play::Outcome::Finish);
  // The front wheel touches the finish block: the marker stands at the line's end.
  EXPECT_NEAR(markerShare(g, "progressrider"), 1, onePixel);
  EXPECT_FALSE(g.visible("progressghost")) << "no ghost rode";
}

INSTANTIATE_TEST_SUITE_P(Rides, ProgressMarkers,
                         ::testing::Values(std::pair{1, false}, std::pair{5, false},
                                           std::pair{5, true}, std::pair{8, true}),
                         [](const auto& info) {
                           return "level" + std::to_string(info.param.first) +
                                  (info.param.second ? "truck" : "bike");
                         });

TEST(ProgressMarkers, TheDriverDumpsWhereTheyStand) {
  TempDir data;
  const auto r = runDriver({"--data-dir", data.path().string(), "--ride-extras"},
                           "wait 7000\ntap play_btng\ntap benb\nframes 1\ndump\n");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string line = r.out.substr(r.out.rfind("7033 {") + 5);
  const auto j = nlohmann::json::parse(line.substr(0, line.find('\n')));
  EXPECT_EQ(j["run"]["progress"]["vehicle"], 0);
  EXPECT_TRUE(j["run"]["progress"]["ghost"].is_null());
  EXPECT_TRUE(j["run"]["ghost"].is_null());
  // Without the flag the dump is the game's own.
  const auto plain = runDriver({"--data-dir", data.path().string()},
                               "wait 7000\ntap play_btng\ntap benb\nframes 1\ndump\n");
  EXPECT_EQ(plain.out.find("progress"), std::string::npos);
}

/// The hints shown in a trace, in order.
Lines hintsShown(const std::string& trace) {
  Lines out;
  std::istringstream in(trace);
  for (std::string l; std::getline(in, l);)
    if (l.find(" show hint") != std::string::npos) out.push_back(l.substr(l.find(" show ") + 6));
  return out;
}

TEST(RideHints, ComeOnTheFirstRidesOfLevelOneOnlyAndNeverWithTheSettingOff) {
  struct Case {
    const char* what;
    std::string settings;  // settings.json; empty: none
    std::string script;
    Lines shown;
  };
  const std::string toLevel1 = "wait 7000\ntap play_btng\ntap benb\n";
  const Case cases[] = {
      // Standing still at first: the drive hint; then driving, leaping, crushing, flying.
      {"a first ride",
       "",
       toLevel1 + "frames 40\npress upb\nautoplay\n",
       {"hintdrive", "hintlean", "hintflip"}},
      {"driving at once", "", toLevel1 + "autoplay\n", {"hintlean", "hintflip"}},
      // Up pressed a moment before the drive hint was due: no telling, but the
      // first target still stands ahead.
      {"driving just before the hint",
       "",
       toLevel1 + "frames 14\nautoplay\n",
       {"hinttargets", "hintlean", "hintflip"}},
      // Standing still, then a tumble onto the rider's head: the drive hint and no other.
      {"a crash ends them",
       "",
       toLevel1 + "frames 40\npress upb\nframes 20\nrelease\npress leftb\nframes 60\nrelease\n"
                  "wait 1000\ntap lopen1\nframes 30\n",
       {"hintdrive", "hintdrive"}},
      {"the setting off", R"({"hints": false})", toLevel1 + "frames 40\nautoplay\n", {}},
      {"another level",
       "",
       "record userdata lscoreT 2\nwait 7000\ntap play_btng\ntap levelsbike\n"
       "frames 1\ntap lopen2\nframes 60\nautoplay\n",
       {}},
      {"after level 1 was finished",
       "",
       "record best1truck time 21500\nrecord best1truck score 200\nrecord best1truck stars 2\n" +
           toLevel1 + "frames 60\nautoplay\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir data, config;
    if (!c.settings.empty()) writeFile(config / "settings.json", c.settings);
    const auto r = runDriver({"--data-dir", data.path().string(), "--config-dir",
                              config.path().string(), "--ride-extras"},
                             c.script);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(hintsShown(r.out), c.shown) << r.out;
  }
}

TEST(RideHints, FadeInAndOutAndTheNextWaitsForTheOneShown) {
  TempDir data;
  HeadlessGame g(rideOptions(data));
  g.run("wait 7000\ntap play_btng\ntap benb\nframes 15");
  runtime::Node& drive = g.rt().stage().screen()->get("hintdrive");
  EXPECT_FALSE(drive.visible()) << "the level settles first";
  g.run("frames 5");
  ASSERT_TRUE(drive.visible());
  const float early = drive.opacity();
  g.run("frames 12");
  EXPECT_LT(early, 1);
  EXPECT_EQ(drive.opacity(), 1) << "faded in";
  EXPECT_EQ(g.game().hints().showing(), "hintdrive");
  // Driving for a while is what it asked: it fades out and is gone.
  g.run("press upb\nframes 50");
  EXPECT_LT(drive.opacity(), 1);
  g.run("frames 15");
  EXPECT_FALSE(drive.visible());
  EXPECT_EQ(g.game().hints().showing(), "");
}

TEST(RideHints, StandClearOfTheDriveButtonsAndTheScreensOwnTexts) {
  const auto layouts = runtime::Layouts::load(assetDir() / "layouts" / "screens.json");
  for (int level = 1; level <= 10; ++level) {
    const play::LevelParams& lp = play::levelParams(level);
    const auto screen = layouts.build(std::string(lp.levelScreen));
    for (const char* hint : {"hintdrive", "hintlean", "hinttargets", "hintflip", "progressbar"}) {
      const runtime::Rect h = screen->get(hint).screenBounds();
      for (std::string_view other :
           {lp.up, lp.down, lp.left, lp.right, lp.scoreText, lp.timeText, lp.replay, lp.menu,
            lp.moreGames, std::string_view("pausebtn")})
        EXPECT_FALSE(h.overlaps(screen->get(std::string(other)).screenBounds()))
            << "level " << level << ": " << hint << " over " << other;
    }
  }
}

}  // namespace
}  // namespace stuntline::testing
