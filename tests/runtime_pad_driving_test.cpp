// A gamepad drives as the keyboard does: each pad a finger of its own on the
// level's drive buttons, fed by the headless driver's pad commands.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game_harness.hpp"
#include "play/level_params.hpp"
#include "play_fixture.hpp"
#include "runtime/pad_driving.hpp"

namespace stuntline::testing {
namespace {

using runtime::DriveKey;

/// The drive directions whose buttons the shown level holds down.
std::set<std::string> heldDirections(HeadlessGame& g) {
  // The button names come from level 1, so the result means something only while level 1 is shown.
  const play::LevelParams& lp = play::levelParams(1);
  std::set<std::string> out;
  const std::vector<std::pair<std::string, std::string_view>> buttons{
      {"up", lp.up}, {"down", lp.down}, {"left", lp.left}, {"right", lp.right}};
  for (const auto& [direction, name] : buttons) {
    // A button missing from the screen counts as not held.
    const runtime::Node* n = g.rt().stage().screen()->find(std::string(name));
    if (n != nullptr && g.rt().stage().held(*n)) out.insert(direction);
  }
  return out;
}

TEST(PadDriving, ButtonsTriggersStickAndDpadHoldTheDriveButtons) {
  struct Case {
    const char* what;
    std::string script;
    std::set<std::string> held;
  };
  // The trigger cases together require two thresholds: 0.6 presses, 0.4 keeps a press but does not
  // start one, and 0.2 lets go. A value hovering around a single limit would otherwise flicker
  // between held and released.
  const std::vector<Case> cases{
      {"A is up", "pad a down\n", {"up"}},
      {"B is down", "pad b down\n", {"down"}},
      {"A comes up", "pad a down\npad a up\n", {}},
      {"the right trigger is up", "pad axis righttrigger 0.6\n", {"up"}},
      {"the left trigger is down", "pad axis lefttrigger 1\n", {"down"}},
      {"a trigger let go a little still holds",
       "pad axis righttrigger 0.6\npad axis righttrigger 0.4\n",
       {"up"}},
      {"a trigger let go holds no more",
       "pad axis righttrigger 0.6\npad axis righttrigger 0.2\n",
       {}},
      {"a trigger pressed a little holds nothing yet", "pad axis righttrigger 0.4\n", {}},
      {"the stick leans left", "pad axis leftx -0.7\n", {"left"}},
      {"the stick leans right", "pad axis leftx 0.7\n", {"right"}},
      {"the stick from left to right", "pad axis leftx -1\npad axis leftx 1\n", {"right"}},
      {"the stick back to the middle", "pad axis leftx -1\npad axis leftx 0.1\n", {}},
      {"the d-pad leans", "pad dpleft down\npad dpright down\n", {"left", "right"}},
      {"the d-pad's up and down", "pad dpup down\npad dpdown down\n", {"up", "down"}},
      {"the stick's up and down, the right stick and X drive nothing",
       "pad axis lefty -1\npad axis righty 1\npad axis rightx 1\npad x down\npad y down\n",
       {}},
      {"one input let go, another of the pad still holds",
       "pad dpleft down\npad axis leftx -0.9\npad dpleft up\n",
       {"left"}},
      {"letting go of one direction leaves the others driving",
       "pad a down\npad dpright down\npad a up\n",
       {"right"}},
      {"a mouse release anywhere: what the pad holds drives on", "pad a down\nrelease\n", {"up"}},
      {"the pad pulled out lets go of all it held",
       "pad a down\npad dpleft down\npad unplug\n",
       {}},
      {"and plugged in again drives again", "pad a down\npad unplug\npad b down\n", {"down"}},
      {"the game going to the background lets go", "pad a down\ndeactivate\nactivate\n", {}},
      {"held through it and let go later presses nothing",
       "pad a down\ndeactivate\nactivate\npad a up\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new game for each case, so nothing held by one script carries over into the next.
    HeadlessGame g;
    g.game().startLevel(1, false);
    g.run(c.script);
    EXPECT_EQ(heldDirections(g), c.held);
  }
}

TEST(PadDriving, OffALevelThePadDrivesNothing) {
  HeadlessGame g;
  // On the play screen there are no drive buttons to hold, so the inputs must pass without
  // changing the screen.
  g.run("wait 7000\npad a down\npad axis leftx -1\nframes 3\n");
  EXPECT_EQ(g.label(), "play");
}

TEST(PadDriving, APadPushesTheVehicleLikeTheUpButton) {
  PlayFixture f(1, true);
  f.shift(world::VehicleKind::Truck, 0, -3000);
  f.g().run("pad a down\nframes 2\n");
  EXPECT_GT(f.piece("carObj2g").linearVelocity().x, 0.5f);
}

TEST(PadDriving, EachPadAndTheKeyboardAreFingersOfTheirOwn) {
  HeadlessGame g;
  g.game().startLevel(1, false);
  runtime::DriveKeys keys(g.rt().stage(), [&](DriveKey k) { return g.game().driveControl(k); });
  // The pads go through the same DriveKeys as the keyboard, so all holds meet in one place and
  // anyHeld() speaks for both.
  runtime::PadDriving pads(keys);
  const runtime::Node& up = *g.rt().stage().screen()->find(std::string(play::levelParams(1).up));
  keys.press(DriveKey::Up);
  pads.button(7, runtime::PadButton::A, true);
  pads.button(9, runtime::PadButton::A, true);
  // Three holds are on the up button: the key, pad 7 and pad 9. This takes away the first, the
  // key's release the second, and only the removal of pad 9 frees the button.
  pads.button(7, runtime::PadButton::A, false);
  EXPECT_TRUE(g.rt().stage().held(up)) << "the other pad and the key still hold it";
  keys.release(DriveKey::Up);
  EXPECT_TRUE(g.rt().stage().held(up)) << "the second pad still holds it";
  pads.removed(9);
  EXPECT_FALSE(g.rt().stage().held(up));
  EXPECT_FALSE(keys.anyHeld());
  // A pad whose number comes back is a new pad, holding nothing.
  pads.button(9, runtime::PadButton::A, false);
  // Pad 9 was removed while A was down, so this release has no press to match and must leave
  // nothing held.
  EXPECT_FALSE(keys.anyHeld());
}

TEST(PadDriving, StartPausesALevelAndIsBackElsewhereAndBackIsEscape) {
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> events;  // trace lines after the script's own time stamp
  };
  const std::vector<Case> cases{
      {"start on a level pauses and resumes",
       "pad start down\npad start up\npad start down\n",
       {"pad start down", "pause", "pad start up", "pad start down", "resume"}},
      {"back on a level is the back key, then pauses",
       "pad back down\n",
       {"pad back down", "sound stop", "pause"}},
  };
  // The back key acts where the game keeps the mobile rules.
  runtime::headless::Options arm;
  arm.arch = "ARM";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessGame g(arm);
    g.run("wait 7000\ntap play_btng\ntap benb\n");
    // Drops the trace lines of getting to the level, so only what the script causes is compared.
    g.take();
    g.run(c.script);
    std::vector<std::string> events;
    for (const std::string& line : g.take()) {
      // Cuts off the time stamp: "7000 pad start down" becomes "pad start down".
      const std::string event = line.substr(line.find(' ') + 1);
      for (const std::string& wanted : c.events)
        if (event.rfind(wanted, 0) == 0) {
          // The wanted text is stored, not the line, so any detail after the prefix does not
          // matter, and lines matching nothing are passed over. Leaving the loop at the first
          // match is needed because "pad start down" is listed twice in the first case and one
          // line would otherwise be recorded twice.
          events.push_back(wanted);
          break;
        }
    }
    EXPECT_EQ(events, c.events);
  }
  // Off a level start is the back key: the music stops, nothing pauses.
  HeadlessGame g(arm);
  g.run("wait 7000\n");
  g.take();
  g.run("pad start down\n");
  const std::vector<std::string> trace = g.take();
  // Exactly two lines, which also proves that no pause was traced.
  ASSERT_EQ(trace.size(), 2u) << ::testing::PrintToString(trace);
  EXPECT_EQ(trace[0], "7000 pad start down");
  EXPECT_EQ(trace[1].rfind("7000 sound stop", 0), 0u) << trace[1];
}

TEST(PadDriving, TheDriverTracesPadInputAndRefusesBadPadLines) {
  // The trace writes values in their shortest form: -0.80 becomes -0.8, 1.000 becomes 1 and -0
  // becomes 0. No line of the script lets time pass, so each stamp is 0.
  const DriverRun r = runDriver(
      {},
      "pad a down\npad axis leftx -0.80\npad axis lefttrigger 1.000\npad axis righty 0.25\n"
      "pad axis leftx -0\npad a up\npad unplug\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("0 pad a down\n0 pad axis leftx -0.8\n0 pad axis lefttrigger 1\n"
                       "0 pad axis righty 0.25\n0 pad axis leftx 0\n0 pad a up\n0 pad unplug\n"),
            std::string::npos)
      << r.out;
  // Besides unknown names and missing or extra words, these are numbers out of range (2 and 1.5
  // for a stick, -0.5 for a trigger) and badly written ones: digits are needed on both sides of
  // the point, and four decimals are too many where 1.000 is accepted.
  for (const std::string line :
       {"pad z down", "pad a", "pad a sideways", "pad a down now", "pad axis leftx 2",
        "pad axis leftx 1.5", "pad axis leftx .5", "pad axis leftx 0.", "pad axis leftx 0.1234",
        "pad axis leftx --1", "pad axis lefttrigger -0.5", "pad axis nope 0", "pad axis leftx",
        "pad unplug now", "pad"}) {
    const DriverRun bad = runDriver({}, "wait 10\n" + line + "\n");
    EXPECT_EQ(bad.code, 2) << line;
    EXPECT_NE(bad.err.find("<stdin>:2"), std::string::npos) << line << ": " << bad.err;
    EXPECT_TRUE(bad.out.empty()) << line;
  }
}

}  // namespace
}  // namespace stuntline::testing
