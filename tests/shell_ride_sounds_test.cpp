// The sounds that answer the ride: each at its event, all of them effects,
// none in the trace unless the driver asks for the ride's extensions (so a
// script that does not traces exactly as before).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "play_fixture.hpp"
#include "ride_support.hpp"
#include "shell/ghost_rider.hpp"
#include "shell/ride_sounds.hpp"

namespace stuntline::testing {
namespace {

/// Whether a trace line is about the ride's extensions: its sounds, its
/// controls' show, hide and text, its records, its part of a dump.
bool rideLine(const std::string& line) {
  const auto endsWith = [&](const std::string& end) {
    return line.size() >= end.size() &&
           line.compare(line.size() - end.size(), end.size(), end) == 0;
  };
  for (const std::string& cls : shell::RideSounds::classes())
    if (line.find(" sound play " + cls + " ") != std::string::npos ||
        line.find(" sound pitch " + cls + " ") != std::string::npos ||
        endsWith(" sound stop " + cls))
      return true;
  for (const char* control :
       {"hint", "progress", "scorebreakdown", "bestrun", "beststars", "lbest", "newbest"})
    for (const char* what : {" show ", " hide ", " text "})
      if (line.find(std::string(what) + control) != std::string::npos) return true;
  return line.find(" store write best") != std::string::npos ||
         line.find(" store flush best") != std::string::npos;
}

/// A dump line without what the ride's extensions add to it.
std::string withoutRideState(const std::string& line) {
  const auto brace = line.find(" {\"screen\"");
  if (brace == std::string::npos) return line;
  auto j = nlohmann::ordered_json::parse(line.substr(brace + 1));
  nlohmann::ordered_json visible = nlohmann::ordered_json::array();
  for (const auto& n : j["visible"]) {
    const std::string name = n;
    bool ride = false;
    for (const char* control :
         {"hint", "progress", "scorebreakdown", "bestrun", "beststars", "lbest", "newbest"})
      ride = ride || name.rfind(control, 0) == 0;
    if (!ride) visible.push_back(n);
  }
  j["visible"] = visible;
  if (j["run"].is_object())
    for (const char* key : {"progress", "ghost", "hint"}) j["run"].erase(key);
  return line.substr(0, brace + 1) + j.dump();
}

TEST(RideSounds, StayOutOfTheTraceUnlessTheRideIsAskedFor) {
  // A first ride that finishes level 1, the win screen, the level select and a retry that crashes.
  const std::string script =
      "wait 7000\ntap play_btng\ntap benb\nframes 30\nautoplay\nwait 300\ndump\n"
      "tap select_level\nframes 2\ndump\ntap lopen1\npress upb\nframes 20\nrelease\n"
      "press leftb\nframes 60\nrelease\nwait 1500\ndump\n";
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{}, std::vector<std::string>{"--extras"}}) {
    TempDir plainData, rideData;
    std::vector<std::string> plainArgs = flags, rideArgs = flags;
    plainArgs.insert(plainArgs.end(), {"--seed", "3", "--data-dir", plainData.path().string()});
    rideArgs.insert(rideArgs.end(),
                    {"--seed", "3", "--data-dir", rideData.path().string(), "--ride-extras"});
    const auto plain = runDriver(plainArgs, script);
    const auto ride = runDriver(rideArgs, script);
    ASSERT_EQ(plain.code, 0);
    ASSERT_EQ(ride.code, 0);
    std::string filtered;
    int rideLines = 0;
    std::istringstream in(ride.out);
    for (std::string l; std::getline(in, l);) {
      if (rideLine(l)) {
        ++rideLines;
        continue;
      }
      filtered += withoutRideState(l) + "\n";
    }
    EXPECT_EQ(filtered, plain.out);
    EXPECT_GT(rideLines, 20) << "the ride's own lines are traced on request";
  }
}

/// The game times of the lines with `part`, in order.
std::vector<long long> timesOf(const Lines& lines, const std::string& part) {
  std::vector<long long> out;
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) out.push_back(std::stoll(l.substr(0, l.find(' '))));
  return out;
}

TEST(RideSounds, TheEngineRunsWhileUpIsHeldAndRisesWithTheWheelsSpeed) {
  TempDir data;
  HeadlessGame g(rideOptions(data));
  g.run("wait 7000\ntap play_btng\ntap benb\nframes 10");
  g.take();
  g.run(
      "press upb\nframes 45\nrelease\nframes 10\npress downb\nframes 10\nrelease\npress "
      "upb\nframes 5");
  const Lines t = g.take();
  const auto pressed = timesOf(t, " press upb");
  const auto started = timesOf(t, " sound play engine 0 9999");
  const auto stopped = timesOf(t, " sound stop engine");
  ASSERT_EQ(pressed.size(), 2u);
  ASSERT_EQ(started.size(), 2u);
  ASSERT_EQ(stopped.size(), 1u) << "down held plays no engine";
  // It starts on the frame after each press and stops on the frame of the release.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(started[i] - pressed[i], 33);
  EXPECT_EQ(stopped[0], timesOf(t, " release")[0] + 33);
  // Its pitch climbs in steps as the bike gathers speed, never past the top step.
  double last = 1;
  int steps = 0;
  for (const auto& l : t) {
    const auto at = l.find(" sound pitch engine ");
    if (at == std::string::npos || std::stoll(l.substr(0, l.find(' '))) > stopped[0]) continue;
    const double pitch = std::stod(l.substr(at + 20));
    EXPECT_GT(pitch, last) << l << ": the bike only speeds up here";
    EXPECT_LE(pitch, 1 + shell::RideSounds::kPitchPerStep * shell::RideSounds::kPitchSteps + 1e-9);
    last = pitch;
    ++steps;
  }
  EXPECT_GE(steps, 3);
  EXPECT_LE(steps, shell::RideSounds::kPitchSteps) << "one line a step, not one a frame";
  EXPECT_EQ(g.rt().audio().groupOf("engine"), runtime::SoundGroup::Effects);
}

TEST(RideSounds, APopForEveryTargetCrushedAtItsFrame) {
  TempDir data;
  HeadlessGame g(rideOptions(data));
  g.run("wait 7000\ntap play_btng\ntap benb\nautoplay");
  const Lines t = g.take();
  const auto crushed = timesOf(t, " effect crush ");
  EXPECT_EQ(crushed.size(), 20u);
  EXPECT_EQ(timesOf(t, " sound play crushpop 0 0"), crushed);
  EXPECT_EQ(g.rt().audio().groupOf("crushpop"), runtime::SoundGroup::Effects);
}

TEST(RideSounds, AChimeForEachFlipBonusStreak) {
  PlayFixture f(1, false, [] {
    runtime::headless::Options o;
    o.rideExtras = true;
    return o;
  }());
  f.loosen(world::VehicleKind::Bike);
  const float x = f.piece("carObj2").x(), y = f.piece("carObj2").y() - 300;
  // Upside down for five frames, right way up for three, upside down for four.
  for (const auto& [degrees, frames] :
       {std::pair{180.0f, 5}, std::pair{0.0f, 3}, std::pair{180.0f, 4}}) {
    f.place("carObj2", x, y, degrees);
    f.g().run("frames " + std::to_string(frames));
  }
  const Lines t = f.g().take();
  EXPECT_EQ(countOf(t, " effect bounce "), 9);
  EXPECT_EQ(countOf(t, " sound play flipchime 0 0"), 2);
  EXPECT_EQ(f.run().flipFrames(), 9);
}

TEST(RideSounds, ALandingThudGrowsWithTheImpact) {
  struct Case {
    float impact;
    const char* sound;
  };
  const Case cases[] = {{3.0f, "landsoft"}, {5.9f, "landsoft"}, {6.0f, "landfirm"},
                        {8.9f, "landfirm"}, {9.0f, "landhard"}, {14.0f, "landhard"}};
  for (const Case& c : cases)
    EXPECT_EQ(shell::RideSounds::landingSound(c.impact), c.sound) << c.impact;
  // Dropped from higher up, the bike lands harder and is heard so.
  for (const auto& [drop, sound] : {std::pair{100.0f, "landsoft"}, std::pair{500.0f, "landhard"}}) {
    PlayFixture f(1, false, [] {
      runtime::headless::Options o;
      o.rideExtras = true;
      return o;
    }());
    f.g().run("frames 20");
    f.shift(world::VehicleKind::Bike, 0, -drop);
    auto v = f.world().vehicle(world::VehicleKind::Bike);
    for (world::Piece* p : shell::GhostRider::partsOf(v)) p->body()->SetAwake(true);
    f.g().take();
    f.g().run("frames 40");
    const Lines t = f.g().take();
    EXPECT_EQ(countOf(t, " sound play land"), 1) << drop;
    EXPECT_EQ(countOf(t, std::string(" sound play ") + sound + " 0 0"), 1) << drop;
  }
}

TEST(RideSounds, AJingleForAWinAndTheSecretOneAndAClickForEveryButtonButTheDriveButtons) {
  TempDir data;
  HeadlessGame g(rideOptions(data));
  g.run("wait 7000");
  g.take();
  g.run(
      "tap play_btng\ntap benb\ntap upb\ntap leftb\ntap rep1\nframes 2\ntap pausebtn\ntap "
      "resumebtn");
  Lines t = g.take();
  EXPECT_EQ(timesOf(t, " sound play click 0 0"),
            (std::vector<long long>{7000, 7000, 7000, 7066, 7066}))
      << "play, bike, replay, pause and resume click; up and left do not";
  ASSERT_TRUE(finishLevel(g, 1, false));
  t = g.take();
  EXPECT_EQ(timesOf(t, " sound play winjingle 0 0"), timesOf(t, " screen test1"));
  g.game().goTo("gwwin");
  EXPECT_EQ(countOf(g.take(), " sound play winjingle 0 0"), 1);
  EXPECT_EQ(g.rt().audio().groupOf("winjingle"), runtime::SoundGroup::Effects);
  EXPECT_EQ(g.rt().audio().groupOf("click"), runtime::SoundGroup::Effects);
  EXPECT_EQ(g.rt().audio().groupOf("mymusic1"), runtime::SoundGroup::Music);
}

}  // namespace
}  // namespace stuntline::testing
