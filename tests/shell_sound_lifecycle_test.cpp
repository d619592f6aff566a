/*
 * Drives the headless game by script through pauses, mutes and a link, then compares its event
 * log, audio state and visible pictures with what is expected. Each test builds its own game.
 * Taking the log empties it, so the tests that compare later events discard the start-up lines
 * first. How the game answers the back key and activation depends on the architecture chosen when
 * it is built. One test also reaches into the physics world and forces a crash, to follow a mute
 * from the menu into a level.
 */
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game_harness.hpp"
#include "play/level_params.hpp"
#include "world/level_world.hpp"

namespace stuntline::testing {
namespace {

using Lines = std::vector<std::string>;

HeadlessGame armGame(const std::string& arch = "ARM") {
  runtime::headless::Options o;
  o.arch = arch;
  return HeadlessGame(o);
}

// Takes the whole log and keeps the lines on sound, volume and keepawake; the others are gone
// afterwards, so a caller can't look for them later.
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
  // The back key stops the loop at 1000. At 1100 activate starts it and deactivate stops it within
  // the same millisecond, and at 1200 it starts once more.
  EXPECT_EQ(soundEvents(g), (Lines{"1000 sound stop mymusic1", "1100 sound play mymusic1 0 9999",
                                   "1100 keepawake", "1100 sound stop mymusic1",
                                   "1200 sound play mymusic1 0 9999", "1200 keepawake"}));
  // The count of playing copies must be exactly 1: 0 would be silence, 2 the loop laid over
  // itself.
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
  // The loop begun at start-up plays on, untouched by the back key and the deactivation.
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
  // No further tap on mute_btn was made; going through play1bt alone lifts the mute.
  EXPECT_FALSE(g.game().muted());
  EXPECT_FALSE(g.visible("red_bar"));
  EXPECT_EQ(g.rt().audio().volume(), 1);
}

TEST(Mute, AMuteMadeInTheMenuSilencesTheCrashSoundInALevel) {
  HeadlessGame g;
  g.run("wait 7000\ntap mute_btn\ntap play_btng\ntap benb\nframes 2");
  ASSERT_EQ(g.label(), "level1");
  // Drop the rider's head, free of its joints, into the first ground slab.
  world::LevelWorld& w = *g.game().shownWorld();
  world::Piece& head = *w.piece("cylin");
  for (const world::Joint* j : w.joints())
    if (j->pieceA == &head || j->pieceB == &head) w.removeJoint(j->name);
  world::Piece* ground = nullptr;
  for (world::Piece* p : w.pieces())
    if (ground == nullptr && p->className() == play::levelParams(1).terrainClasses[0]) ground = p;
  ASSERT_NE(ground, nullptr);
  const auto r = ground->screenBounds();
  // Box2D positions are screen positions less the world's offset, divided by 60: a slab centre at
  // 660 under an offset of 60 lies at 10. The head is put right at the centre, so the next frames
  // find it touching the ground.
  head.body()->SetTransform(
      {(r.x + r.w / 2 - w.offset().x) / 60, (r.y + r.h / 2 - w.offset().y) / 60}, 0);
  g.run("frames 2");
  ASSERT_TRUE(g.game().run(1).crashed());

  // The crash sound is played with the master volume still at the menu's 0.
  std::string volume = "1", volumeAtCrash = "no crash sound";
  // Replays the log from the start, carrying along the last volume set, to learn which one was in
  // force when the crash sound began. If that sound is missing, the placeholder text stays and the
  // comparison fails.
  for (const auto& l : g.take()) {
    if (l.find(" volume ") != std::string::npos) volume = l.substr(l.find(" volume ") + 8);
    if (l.find(" sound play CrashCar 0 0") != std::string::npos) volumeAtCrash = volume;
  }
  EXPECT_EQ(volumeAtCrash, "0");
  EXPECT_EQ(g.rt().audio().volume(), 0);
}

TEST(Links, StartupArcadeButtonOpensThePageAndStays) {
  HeadlessGame g;
  g.run("wait 600\ntap arcade3");
  Lines t = g.take();
  EXPECT_NE(std::find(t.begin(), t.end(), "600 url https://example.com/more-games"), t.end());
  EXPECT_EQ(g.label(), "play1");
  // 600 and 4900 ms make 5500, the time at which the menu follows the start-up screen, so the
  // opened page has not delayed it.
  g.run("wait 4900");
  EXPECT_EQ(g.label(), "play");
}

}  // namespace
}  // namespace stuntline::testing
