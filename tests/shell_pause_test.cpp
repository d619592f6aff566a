// Pausing a level: the game clock stands still for the run, whatever time
// passes, and the run goes on afterwards as if the pause had never been.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game_harness.hpp"

namespace stuntline::testing {
namespace {

using Lines = std::vector<std::string>;

const char* const kToLevelOne = "wait 7000\ntap play_btng\ntap benb\n";

/// The run object of every dump in a driver's output, in order.
std::vector<nlohmann::json> runs(const std::string& out) {
  std::vector<nlohmann::json> found;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    if (const auto at = l.find(" {\"screen\""); at != std::string::npos)
      found.push_back(nlohmann::json::parse(l.substr(at + 1))["run"]);
  return found;
}

/// The lines of `out` from the first holding `from` on.
Lines linesFrom(const std::string& out, const std::string& from) {
  Lines lines;
  std::istringstream in(out);
  bool on = false;
  for (std::string l; std::getline(in, l);) {
    on = on || l.find(from) != std::string::npos;
    if (on) lines.push_back(l);
  }
  return lines;
}

/// The time of the first trace line ending in `event`, or -1.
long long timeOf(const std::string& out, const std::string& event) {
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    if (l.size() > event.size() && l.compare(l.size() - event.size(), event.size(), event) == 0 &&
        l[l.size() - event.size() - 1] == ' ')
      return std::stoll(l);
  return -1;
}

/// Ways a player pauses and resumes, as script lines.
struct PauseWay {
  const char* name;
  const char* pause;
  const char* resume;
};
const PauseWay kWays[] = {
    {"button", "tap pausebtn", "tap resumebtn"},
    {"commands", "pause", "resume"},
    {"key", "key pause", "key pause"},
    {"background", "background", "foreground\ntap resumebtn"},
};

TEST(Pause, TheRunIsTheSameAfterTheResumeWhateverTimePassed) {
  // A ride, a pause with time and frames passing, and the ride on: the run
  // after the resume equals the run before it, and the ride after it equals
  // one that was never paused (where the pause let go of the throttle, the
  // unpaused ride lets go too).
  const std::string ride = std::string(kToLevelOne) + "press upb\nframes 40\ndump\n";
  const std::string after = "press upb\nframes 25\nrelease\npress rightb\nframes 30\ndump\n";
  const auto plain = runDriver({}, ride + "release\n" + after);
  ASSERT_EQ(plain.code, 0) << plain.err;
  const std::vector<nlohmann::json> unpaused = runs(plain.out);
  ASSERT_EQ(unpaused.size(), 2u);
  for (const PauseWay& way : kWays)
    for (const char* idle : {"wait 10000", "wait 1234\nframes 77", "frames 1"}) {
      SCOPED_TRACE(std::string(way.name) + " / " + idle);
      const auto paused = runDriver(
          {}, ride + way.pause + "\n" + idle + "\ndump\n" + way.resume + "\ndump\n" + after);
      ASSERT_EQ(paused.code, 0) << paused.err;
      // The dumps: before the pause, during it, right after it, at the end.
      const std::vector<nlohmann::json> r = runs(paused.out);
      ASSERT_EQ(r.size(), 4u) << paused.out;
      EXPECT_EQ(r[0], unpaused[0]);
      EXPECT_EQ(r[1], r[0]) << "the run moved during the pause";
      EXPECT_EQ(r[2], r[0]) << "the run moved across the pause";
      EXPECT_EQ(r[3], unpaused[1]) << "the ride after the pause went otherwise";
      // Nothing of the run is traced while it stands: no clock text, no effect.
      const Lines during = linesFrom(paused.out, " pause");
      for (const std::string& l : during) {
        if (l.find(" resume") != std::string::npos) break;
        EXPECT_EQ(l.find("text timer_txt"), std::string::npos) << l;
        EXPECT_EQ(l.find("effect"), std::string::npos) << l;
      }
    }
}

TEST(Pause, EndStepsWaitForTheResume) {
  // A crash's end step comes 1000 ms of game time after the crash, however
  // long a pause in between lasts.
  const std::string tumble =
      std::string(kToLevelOne) + "press upb\nframes 20\nrelease\npress leftb\n";  // at 7666
  auto plain = runDriver({}, tumble + "frames 150\nrelease\nwait 2000\n");
  ASSERT_EQ(plain.code, 0) << plain.err;
  const long long crashMs = timeOf(plain.out, "crash");
  ASSERT_GT(crashMs, 7666) << plain.out;
  ASSERT_EQ(timeOf(plain.out, "screen selectl"), crashMs + 1000);

  // Paused some 300 ms after the crash, for a minute and 500 frames.
  const long long frames = (crashMs + 300 - 7666) * 30 / 1000;
  auto paused = runDriver({}, tumble + "frames " + std::to_string(frames) +
                                  "\npause\nwait 60000\nframes 500\nresume\nwait 2000\n");
  ASSERT_EQ(paused.code, 0) << paused.err;
  EXPECT_EQ(timeOf(paused.out, "crash"), crashMs);
  const long long pausedAt = timeOf(paused.out, "pause"), resumedAt = timeOf(paused.out, "resume");
  const long long selectMs = timeOf(paused.out, "screen selectl");
  ASSERT_GT(pausedAt, crashMs);
  ASSERT_GT(selectMs, resumedAt) << "the level select came during the pause";
  // Game time before the pause and after it add up to the end step's 1000 ms,
  // give or take the tick the pause and the resume fell between.
  EXPECT_NEAR((pausedAt - crashMs) + (selectMs - resumedAt), 1000, 1000 / 30 + 1) << paused.out;
}

TEST(Pause, SoundsHoldAndThePanelAloneTakesPresses) {
  HeadlessGame g([] {
    runtime::headless::Options o;
    o.extras = true;
    return o;
  }());
  g.run(kToLevelOne);
  g.take();
  g.run("pause");
  Lines t = g.take();
  EXPECT_EQ(t, (Lines{"7000 pause", "7000 sound pause", "7000 show pausepanel"}));
  EXPECT_TRUE(g.game().paused());
  // The level's own controls are under the panel: they take no press.
  g.run("tap upb\ntap rep1\ntap more3\ntap pausebtn\nframes 10");
  t = g.take();
  for (const char* name : {"upb", "rep1", "more3", "pausebtn"})
    EXPECT_NE(std::find(t.begin(), t.end(), "7000 press " + std::string(name) + " ignored"),
              t.end())
        << name;
  EXPECT_EQ(g.label(), "level1");
  g.run("tap resumebtn");
  t = g.take();
  EXPECT_EQ(t, (Lines{"7333 press resumebtn", "7333 hide pausepanel", "7333 sound resume",
                      "7333 resume", "7333 release"}));
  // Resuming twice, or pausing off a level, does nothing.
  g.run("resume\ntap play1bt\npause\nkey pause");
  t = g.take();
  EXPECT_EQ(std::count_if(t.begin(), t.end(),
                          [](const std::string& l) {
                            return l.find(" pause") != std::string::npos ||
                                   l.find(" resume") != std::string::npos;
                          }),
            0)
      << "a pause off a level screen";
  EXPECT_FALSE(g.game().paused());
}

TEST(Pause, ThePanelsRestartAndMenuAreTheLevelsOwnMoves) {
  struct Case {
    const char* panelButton;
    const char* ownButton;
  };
  for (const Case& c : {Case{"restartbtn", "rep1"}, Case{"pausemenubtn", "play1bt"}}) {
    SCOPED_TRACE(c.panelButton);
    const std::string ride = std::string(kToLevelOne) + "press upb\nframes 60\nrelease\n";
    auto own = runDriver({}, ride + "tap " + c.ownButton + "\nframes 30\ndump\n");
    auto panel = runDriver({}, ride + "pause\ntap " + c.panelButton + "\nframes 30\ndump\n");
    ASSERT_EQ(own.code, 0);
    ASSERT_EQ(panel.code, 0);
    // The same screens, the same scores, the same new run; the pause ends first.
    auto tail = [](const std::string& out, const std::string& from) {
      Lines lines = linesFrom(out, from);
      lines.erase(lines.begin());  // the press itself
      for (std::string& l : lines) l = l.substr(l.find(' ') + 1);
      return lines;
    };
    Lines fromPanel = tail(panel.out, std::string("press ") + c.panelButton);
    ASSERT_GE(fromPanel.size(), 3u);
    EXPECT_EQ(Lines(fromPanel.begin(), fromPanel.begin() + 3),
              (Lines{"sound resume", "resume", fromPanel[2]}));
    fromPanel.erase(fromPanel.begin(), fromPanel.begin() + 2);
    EXPECT_EQ(fromPanel, tail(own.out, std::string("press ") + c.ownButton));
  }
}

TEST(Pause, GoingOutOfSightPausesALevelUnlessTurnedOff) {
  struct Case {
    bool setting;
    const char* where;  // script to the screen
    bool paused;
  };
  const Case cases[] = {
      {true, kToLevelOne, true},
      {false, kToLevelOne, false},
      {true, "wait 7000\ntap play_btng\n", false},  // the vehicle screen has nothing to pause
  };
  for (const Case& c : cases) {
    HeadlessGame g;
    if (!c.setting) g.run("wait 7000\ntap settingsb\ntap autopause_toggle\ntap settings_back\n");
    g.run(c.where);
    g.run("background\nframes 30");
    EXPECT_EQ(g.game().paused(), c.paused) << c.where << " setting " << c.setting;
    // Coming back leaves a pause for the player to end.
    g.run("foreground\nframes 30");
    EXPECT_EQ(g.game().paused(), c.paused);
  }
  // The lifecycle events alone stay what they always were: no pause.
  HeadlessGame g;
  g.run(std::string(kToLevelOne) + "deactivate\nframes 5\nactivate");
  EXPECT_FALSE(g.game().paused());
}

TEST(Pause, ALevelEnteredOutOfSightStartsPaused) {
  // As under an advert shown between two levels: the next level starts but
  // its clock does not run until the player is back and resumes.
  HeadlessGame g;
  g.run("wait 7000\ntap play_btng\ntap benb\nautoplay\nwait 500");
  ASSERT_EQ(g.label(), "test1");
  g.run("tap nxt_btn\nbackground\nwait 5000");
  ASSERT_EQ(g.label(), "level2");
  EXPECT_TRUE(g.game().paused());
  g.run("wait 3000\nforeground\nwait 3000");
  EXPECT_EQ(g.game().run(2).timerCount(), 0) << "the clock ran before the resume";
  g.run("resume\nwait 1000");
  EXPECT_EQ(g.game().run(2).timerCount(), 1000);
}

}  // namespace
}  // namespace stuntline::testing
