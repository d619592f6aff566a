// The ghost of a best run: its recording as bytes (exact enough, small,
// versioned, refused when damaged), the ghost replaying its run frame for
// frame, which run it is kept from, the setting that hides it and the file
// that is dropped when it can't be read.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "play/ghost_recording.hpp"
#include "ride_support.hpp"
#include "shell/ghost_rider.hpp"

namespace stuntline::testing {
namespace {

using play::GhostRecording;

/// A recording of `frames` frames of `parts` pieces moving steadily to the
/// right and turning, as a vehicle does.
GhostRecording steady(int frames, int parts) {
  GhostRecording r(2, true, parts);
  std::vector<world::Transform> poses(static_cast<std::size_t>(parts));
  for (int f = 0; f < frames; ++f) {
    for (int p = 0; p < parts; ++p)
      poses[static_cast<std::size_t>(p)] = {500.3f + 7.7f * f + 40 * p, 400.9f - 0.21f * f,
                                            world::normalizeDegrees(-170.0f + 3.3f * f + p)};
    r.add(poses);
  }
  return r;
}

TEST(GhostRecording, ReadsBackEveryPoseWithinAThirtySecondOfAPixel) {
  const GhostRecording r = steady(700, 7);
  const std::vector<std::uint8_t> bytes = r.encode();
  auto decoded = GhostRecording::decode(bytes);
  ASSERT_TRUE(std::holds_alternative<GhostRecording>(decoded)) << std::get<std::string>(decoded);
  const GhostRecording& back = std::get<GhostRecording>(decoded);
  EXPECT_EQ(back.level(), 2);
  EXPECT_TRUE(back.truck());
  ASSERT_EQ(back.frames(), 700);
  for (int f = 0; f < 700; ++f)
    for (int p = 0; p < 7; ++p) {
      const float x = 500.3f + 7.7f * f + 40 * p, y = 400.9f - 0.21f * f;
      const float rot = world::normalizeDegrees(-170.0f + 3.3f * f + p);
      const world::Transform t = back.pose(f, p);
      ASSERT_NEAR(t.x, x, 1.0f / 32) << f << " " << p;
      ASSERT_NEAR(t.y, y, 1.0f / 32) << f << " " << p;
      // Across the turn at 180 degrees the short way round is the difference.
      ASSERT_NEAR(world::normalizeDegrees(t.rotation - rot), 0, 0.01) << f << " " << p;
    }
  // Past its last frame the ghost stays where it ended.
  EXPECT_EQ(back.pose(5000, 3).x, back.pose(699, 3).x);
  // A steady motion costs about one byte a value: a 20 s ride of 7 pieces is some 12 KB.
  EXPECT_LT(steady(600, 7).encode().size(), 600u * 7 * 3 + 200);
}

TEST(GhostRecording, RefusesBytesThatAreNotAWholeRecordingOfItsVersion) {
  const std::vector<std::uint8_t> good = steady(30, 6).encode();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* says;
  };
  auto edited = [&](std::size_t at, std::uint8_t v) {
    std::vector<std::uint8_t> b = good;
    b[at] = v;
    return b;
  };
  std::vector<std::uint8_t> truncated(good.begin(), good.end() - 9);
  std::vector<std::uint8_t> longer = good;
  longer.insert(longer.end() - 4, 0);
  const Case cases[] = {
      {"nothing", {}, "too short"},
      {"another file", std::vector<std::uint8_t>(200, 'x'), "not a ghost"},
      {"a later version", edited(4, 2), "version 2"},
      {"a bit flipped", edited(good.size() / 2, good[good.size() / 2] ^ 0x10), "checksum"},
      {"cut short", truncated, "checksum"},
      {"a byte more", longer, "checksum"},
  };
  for (const Case& c : cases) {
    auto r = GhostRecording::decode(c.bytes);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.what;
    EXPECT_NE(std::get<std::string>(r).find(c.says), std::string::npos)
        << c.what << ": " << std::get<std::string>(r);
  }
}

/// Poses of the pieces a ghost is made of, as the level shows them now.
std::vector<world::Transform> livePoses(HeadlessGame& g, bool truck) {
  auto v =
      g.game().shownWorld()->vehicle(truck ? world::VehicleKind::Truck : world::VehicleKind::Bike);
  std::vector<world::Transform> out;
  for (world::Piece* p : shell::GhostRider::partsOf(v)) out.push_back(p->transform());
  return out;
}

class GhostReplay : public ::testing::TestWithParam<std::pair<int, bool>> {};

TEST_P(GhostReplay, FollowsTheRecordedRunWithinAPixelAtEveryFrameDrivenTheSameWay) {
  const auto [level, truck] = GetParam();
  TempDir data;
  HeadlessGame g(rideOptions(data));
  g.run("wait 7000");
  // The first finish is recorded and kept.
  g.game().startLevel(level, truck);
  std::vector<std::vector<world::Transform>> recorded;
  ASSERT_TRUE(g.game().startAutoplay(5 * 60 * 1000));
  while (g.game().autoplaying()) {
    g.rt().frames(1);
    if (g.game().shownWorld() != nullptr && g.game().run(level).running())
      recorded.push_back(livePoses(g, truck));
  }
  g.run("wait 300");
  ASSERT_EQ(g.label(), play::levelParams(level).winScreen);
  EXPECT_TRUE(std::filesystem::exists(data / shell::GhostRider::fileName(level, truck) += ".bin"));

  // A restart reads it back from its file; the same drive again rides beside it.
  g.run("restart\nwait 7000");
  g.game().startLevel(level, truck);
  ASSERT_NE(g.game().ghosts().shown(), nullptr);
  ASSERT_TRUE(g.game().shownWorld()->ghost().shown());
  ASSERT_TRUE(g.game().startAutoplay(5 * 60 * 1000));
  std::size_t frame = 0;
  while (g.game().autoplaying() && frame < recorded.size()) {
    g.rt().frames(1);
    const std::vector<world::Transform> live = livePoses(g, truck);
    const auto& parts = g.game().shownWorld()->ghost().parts();
    ASSERT_EQ(parts.size(), live.size());
    for (std::size_t p = 0; p < parts.size(); ++p) {
      const world::Transform ghost = parts[p].current;
      // The ghost shows the first run's pose of this very frame, and drives alike.
      ASSERT_LE(std::hypot(ghost.x - recorded[frame][p].x, ghost.y - recorded[frame][p].y), 1.0f)
          << "frame " << frame << " part " << p;
      ASSERT_LE(std::hypot(ghost.x - live[p].x, ghost.y - live[p].y), 1.0f)
          << "frame " << frame << " part " << p;
      ASSERT_LE(std::abs(world::normalizeDegrees(ghost.rotation - live[p].rotation)), 0.5f)
          << "frame " << frame << " part " << p;
    }
    ++frame;
  }
  EXPECT_EQ(frame, recorded.size());
}

INSTANTIATE_TEST_SUITE_P(Rides, GhostReplay,
                         ::testing::Values(std::pair{1, false}, std::pair{3, true},
                                           std::pair{5, false}),
                         [](const auto& info) {
                           return "level" + std::to_string(info.param.first) +
                                  (info.param.second ? "truck" : "bike");
                         });

TEST(Ghost, IsKeptFromTheFastestFinishOnlyAndShownForItsOwnLevelAndVehicle) {
  TempDir data;
  HeadlessGame g(rideOptions(data));
  g.run("wait 7000");
  g.game().startLevel(4, false);
  EXPECT_EQ(g.game().ghosts().shown(), nullptr) << "no run to race yet";
  ASSERT_TRUE(finishLevel(g, 4, false));
  const auto file = data / "ghost4bike.bin";
  ASSERT_TRUE(std::filesystem::exists(file));
  const auto written = std::filesystem::last_write_time(file);
  const auto size = std::filesystem::file_size(file);

  // The same ride again is no faster: the ghost it races stays.
  ASSERT_TRUE(finishLevel(g, 4, false));
  EXPECT_EQ(std::filesystem::last_write_time(file), written);
  EXPECT_EQ(std::filesystem::file_size(file), size);

  // Another vehicle, another level: no ghost.
  g.game().startLevel(4, true);
  EXPECT_EQ(g.game().ghosts().shown(), nullptr);
  EXPECT_FALSE(g.visible("progressghost"));
  g.game().startLevel(5, false);
  EXPECT_EQ(g.game().ghosts().shown(), nullptr);
  // Its own: shown, with its marker on the progress line once the run moves.
  g.game().startLevel(4, false);
  ASSERT_NE(g.game().ghosts().shown(), nullptr);
  g.run("frames 1");
  EXPECT_TRUE(g.visible("progressghost"));
}

TEST(Ghost, NeverTouchesTheRide) {
  TempDir data, fresh;
  HeadlessGame g(rideOptions(data));
  g.run("wait 7000");
  ASSERT_TRUE(finishLevel(g, 2, true));
  const std::string first = g.game().autoplayResult().dump();
  // Raced against its own ghost the ride is the same ride, frame for frame and point for point.
  ASSERT_TRUE(finishLevel(g, 2, true));
  EXPECT_EQ(g.game().autoplayResult().dump(), first);
  HeadlessGame alone(rideOptions(fresh));
  alone.run("wait 7000");
  ASSERT_TRUE(finishLevel(alone, 2, true));
  EXPECT_EQ(alone.game().autoplayResult().dump(), first);
}

TEST(Ghost, TheSettingHidesIt) {
  TempDir data, config;
  writeFile(config / "settings.json", R"({"ghost": false})");
  {
    HeadlessGame g(rideOptions(data, &config));
    g.run("wait 7000");
    ASSERT_TRUE(finishLevel(g, 1, false));
    g.game().startLevel(1, false);
    g.run("frames 5");
    EXPECT_EQ(g.game().ghosts().shown(), nullptr);
    EXPECT_FALSE(g.game().shownWorld()->ghost().shown());
    EXPECT_FALSE(g.visible("progressghost"));
  }
  // The run was still recorded: with the setting on again, the ghost rides.
  writeFile(config / "settings.json", R"({"ghost": true})");
  HeadlessGame g(rideOptions(data, &config));
  g.run("wait 7000");
  g.game().startLevel(1, false);
  EXPECT_NE(g.game().ghosts().shown(), nullptr);
}

TEST(Ghost, AFileThatIsNoGhostOfItsLevelIsDroppedWithOneMessage) {
  struct Case {
    const char* what;
    std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)> bytes;
    const char* says;
    bool dropped;
  };
  // The same recording marked as a later version, its checksum made again.
  auto laterVersion = [](const std::vector<std::uint8_t>& b) {
    std::vector<std::uint8_t> v(b.begin(), b.end() - 4);
    v[4] = static_cast<std::uint8_t>(play::GhostRecording::kVersion + 1);
    std::uint32_t h = 2166136261u;
    for (std::uint8_t x : v) h = (h ^ x) * 16777619u;
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(h >> (8 * i)));
    return v;
  };
  const Case cases[] = {
      {"garbage", [](const auto&) { return std::vector<std::uint8_t>(300, 0x5a); }, "not a ghost",
       true},
      {"cut short",
       [](const auto& b) { return std::vector<std::uint8_t>(b.begin(), b.begin() + b.size() / 2); },
       "checksum", true},
      {"another level's", [](const auto&) { return steady(40, 7).encode(); }, "another level",
       true},
      // A newer game's recording is no ghost here, but it is kept for that game.
      {"a later version's", laterVersion, "version 2, not 1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir data;
    std::vector<std::uint8_t> good;
    {
      HeadlessGame g(rideOptions(data));
      g.run("wait 7000");
      ASSERT_TRUE(finishLevel(g, 2, false));
      const std::string s = readFile(data / "ghost2bike.bin");
      good.assign(s.begin(), s.end());
    }
    const std::vector<std::uint8_t> bad = c.bytes(good);
    writeFile(data / "ghost2bike.bin", std::string(bad.begin(), bad.end()));
    // Entered twice: the second time nothing more is said.
    const auto r = runDriver({"--data-dir", data.path().string()},
                             "record userdata lscoreT 2\nwait 7000\ntap play_btng\ntap levelsbike\n"
                             "frames 1\ntap lopen2\nframes 30\ntap rep2\nframes 30\n");
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find((data / "ghost2bike.bin").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::filesystem::exists(data / "ghost2bike.bin"), !c.dropped);
  }
}

}  // namespace
}  // namespace stuntline::testing
