// The settings screen and the player's settings: what each control sets,
// that they take effect and are kept in their own file across restarts, and
// that a damaged file costs the player nothing but one message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game_harness.hpp"
#include "progress_test_support.hpp"

namespace stuntline::testing {
namespace {

using Lines = std::vector<std::string>;

// A null `data` leaves dataDir at the default of Options, so a test that looks at nothing but the
// settings need not supply a second directory.
runtime::headless::Options inDirs(const TempDir& config, const TempDir* data = nullptr) {
  runtime::headless::Options o;
  o.configDir = config.path();
  if (data != nullptr) o.dataDir = data->path();
  return o;
}

// Parses without a fallback: text that is not JSON throws and fails the test, where a lenient
// reader would hand back an empty value and blur what went wrong.
nlohmann::json fileOf(const TempDir& config) {
  return nlohmann::json::parse(readFile(config / "settings.json"));
}

TEST(SettingsScreen, ComesFromTheGearAndGoesBackToTheMenu) {
  HeadlessGame g;
  g.run("wait 5500");
  // Empties the log, so that the start-up screens are not among those compared below.
  g.take();
  g.run("tap settingsb\ntap settings_back");
  // Both entries bear 5500 because a tap takes no game time; the clock moves only with the
  // script's waits and frames.
  EXPECT_EQ(g.screens(), (Lines{"5500 settings", "5500 play"}));
  // The menu is entered afresh: its play button comes 1500 ms later as always.
  EXPECT_FALSE(g.visible("play_btng"));
}

TEST(SettingsScreen, EachControlSetsItsSettingShowsItAndSavesIt) {
  // One row is a script of taps from the default settings, the key it must change, and the text a
  // control shows once the taps are done.
  struct Case {
    std::string taps;
    std::string key;
    nlohmann::json value;
    std::string control, shows;  // a control and its text afterwards
  };
  // The volume rows pin the step of 0.1 and both ends. From music3 two taps up go 0.3, 0.4, 0.5;
  // up from the default 1.0 stays at 1.0; from music1 two taps down go 0.1, 0.0 and stay there.
  // The rows with two taps on a toggle or a choice show that the second one leads back to the
  // default.
  const std::vector<Case> cases{
      {"tap music7", "musicVolume", 0.7, "music_value", "70%"},
      {"tap music3\ntap music_up\ntap music_up", "musicVolume", 0.5, "music_value", "50%"},
      {"tap music_up", "musicVolume", 1.0, "music_value", "100%"},
      {"tap music1\ntap music_down\ntap music_down", "musicVolume", 0.0, "music_value", "0%"},
      {"tap effects2", "effectsVolume", 0.2, "effects_value", "20%"},
      {"tap vibration_toggle", "vibration", false, "vibration_toggle", "OFF"},
      {"tap vibration_toggle\ntap vibration_toggle", "vibration", true, "vibration_toggle", "ON"},
      {"tap autopause_toggle", "pauseInBackground", false, "autopause_toggle", "OFF"},
      {"tap hints_toggle", "hints", false, "hints_toggle", "OFF"},
      {"tap picture_keep", "picture", "keep", "picture_keep", "KEEP PROPORTIONS"},
      {"tap picture_keep\ntap picture_fill", "picture", "fill", "picture_fill", "FILL THE SCREEN"},
  };
  // Each row gets its own directory and game, so no row starts from what an earlier one saved.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taps);
    TempDir config;
    HeadlessGame g(inDirs(config));
    g.run("wait 5500\ntap settingsb\n" + c.taps);
    // As plain json: Clang finds comparing the two json kinds ambiguous.
    EXPECT_EQ(nlohmann::json(g.game().preferences()[c.key]), c.value);
    EXPECT_EQ(g.rt().stage().screen()->get(c.control).text(), c.shows);
    // The file is read while the game still runs, so a save made on leaving the screen or at exit
    // would come too late. A key that was not written reads as null, which equals none of the
    // expected values.
    EXPECT_EQ(fileOf(config)[c.key], c.value) << "not saved at once";
    EXPECT_EQ(fileOf(config)["version"], 1);
  }
}

TEST(SettingsScreen, ShowsTheStepsAndChoicesAsSet) {
  HeadlessGame g;
  g.run("wait 5500\ntap settingsb\ntap music4\ntap picture_keep\ntap hints_toggle");
  const runtime::Screen& s = *g.rt().stage().screen();
  // Pip k is lit when k is at most ten times the volume: music at 0.4 lights 1 to 4, while the
  // untouched effects volume of 1.0 lights all ten.
  for (int k = 1; k <= 10; ++k) {
    EXPECT_EQ(s.root().find("music" + std::to_string(k))->art(), k <= 4 ? "pipon" : "pipoff") << k;
    EXPECT_EQ(s.root().find("effects" + std::to_string(k))->art(), "pipon") << k;
  }
  EXPECT_EQ(s.root().find("picture_keep")->art(), "choiceon");
  EXPECT_EQ(s.root().find("picture_fill")->art(), "choiceoff");
  EXPECT_EQ(s.root().find("hints_toggle")->art(), "toggleoff");
}

TEST(Settings, TakeEffectAtOnceUnderTheMuteWhichStaysAsItWas) {
  HeadlessGame g;
  g.run("wait 5500\ntap settingsb");
  g.take();
  g.run("tap music3\ntap effects6\ntap picture_keep");
  // The whole log is compared, which fixes the order inside a tap: press, new text, new mix,
  // release. The picture choice logs neither text nor mix, so its effect is read from the scale
  // mode below.
  EXPECT_EQ(g.take(), (Lines{"5500 press music3", "5500 text music_value \"30%\"",
                             "5500 mix music 0.3", "5500 release", "5500 press effects6",
                             "5500 text effects_value \"60%\"", "5500 mix effects 0.6",
                             "5500 release", "5500 press picture_keep", "5500 release"}));
  EXPECT_EQ(g.rt().system().scaleMode(), runtime::ScaleMode::KeepProportions);
  EXPECT_DOUBLE_EQ(g.rt().audio().groupVolume(runtime::SoundGroup::Music), 0.3);
  // The menu's mute still sets the master volume alone, over the groups.
  g.run("tap settings_back\ntap mute_btn");
  // Mute moves the master volume to 0 and leaves the music group at 0.3, so unmuting has no group
  // volume to restore: setting the master back to 1 is enough.
  EXPECT_DOUBLE_EQ(g.rt().audio().volume(), 0);
  EXPECT_DOUBLE_EQ(g.rt().audio().groupVolume(runtime::SoundGroup::Music), 0.3);
  g.run("tap mute_btn");
  EXPECT_DOUBLE_EQ(g.rt().audio().volume(), 1);
}

TEST(Settings, AreKeptAcrossRestartsAndAppliedFromTheStart) {
  TempDir config;
  // The script's restart begins a second run within one driver call, and the clock returns to 0
  // with it. The lines expected around the restart follow each other directly: music at 0.2 is
  // mixed before the first screen, and the effects volume, still at 1.0, logs no mix line between
  // them.
  const auto r = runDriver({"--config-dir", config.path().string()},
                           "wait 5500\ntap settingsb\ntap music2\ntap autopause_toggle\n"
                           "tap picture_keep\nrestart\nsettings\nwait 600\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  // Read at start: the volume set before the first screen, the file as written.
  EXPECT_NE(r.out.find("5500 release\n0 mix music 0.2\n0 screen -\n"), std::string::npos) << r.out;
  // Matched as text, so the order of the keys and the compact form count here, unlike in the
  // comparisons of parsed JSON elsewhere.
  EXPECT_NE(r.out.find("0 settings {\"version\":1,\"musicVolume\":0.2,\"effectsVolume\":1.0,"
                       "\"vibration\":true,\"pauseInBackground\":false,\"picture\":\"keep\","
                       "\"hints\":true}"),
            std::string::npos)
      << r.out;
  // The start-up screen sets the specified fit, then the player's over it.
  HeadlessGame g(inDirs(config));
  // A third start, now in this process, from the file the driver left behind. It runs past the
  // start-up screen, since a fit applied before that screen would be overwritten by it.
  g.run("wait 600");
  EXPECT_EQ(g.rt().system().scaleMode(), runtime::ScaleMode::KeepProportions);
}

TEST(Settings, ADamagedFileIsReportedOnceAndCostsOnlyWhatIsDamaged) {
  struct Case {
    const char* name;
    // Because empty stands for a directory, an empty file can't be a row here; the blank line is
    // the nearest to it.
    std::string bytes;    // empty: a directory in the file's place
    const char* says;     // in the one message
    nlohmann::json kept;  // settings read from it
  };
  // The expected values are compared as parsed JSON, so the order of keys in this text does not
  // matter.
  const nlohmann::json defaults = nlohmann::json::parse(
      R"({"version":1,"musicVolume":1.0,"effectsVolume":1.0,"vibration":true,)"
      R"("pauseInBackground":true,"picture":"fill","hints":true})");
  // Works on a copy of the defaults, so the rows stay independent of each other.
  auto with = [&](const char* key, nlohmann::json v) {
    nlohmann::json j = defaults;
    j[key] = std::move(v);
    return j;
  };
  // The first five rows lose the whole file and fall back to the defaults; the last three lose
  // only the bad values. With the wrong kinds, musicVolume and vibration return to 1.0 and true
  // while effectsVolume keeps its 0.4. The huge file is valid JSON, so its size alone must be what
  // gets it refused.
  const std::vector<Case> cases{
      {"garbage", "{\"musicVolume\": 0.5, oops", "not valid JSON", defaults},
      {"a list", "[0.5, true]", "not an object", defaults},
      {"a blank line", "\n", "not valid JSON", defaults},
      {"a directory", "", "directory", defaults},
      {"huge", "{\"x\": \"" + std::string(200000, 'a') + "\"}", "far more", defaults},
      {"wrong kinds", R"({"musicVolume": "loud", "vibration": 1, "effectsVolume": 0.4})",
       "musicVolume is not a number from 0 to 1; vibration is not true or false",
       with("effectsVolume", 0.4)},
      {"out of range", R"({"musicVolume": 1.5, "hints": false})", "musicVolume",
       with("hints", false)},
      {"unknown fit", R"({"picture": "wide", "musicVolume": 0.3})", "picture",
       with("musicVolume", 0.3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir config;
    if (c.bytes.empty())
      std::filesystem::create_directory(config / "settings.json");
    else
      writeFile(config / "settings.json", c.bytes);
    const auto r = runDriver({"--config-dir", config.path().string()},
                             "settings\nwait 7000\ntap play_btng\ntap benb\nframes 30\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // The text "0 settings " is 11 characters long, so the JSON starts at line + 11 and runs up to
    // the end of that line.
    const auto line = r.out.find("0 settings ");
    ASSERT_NE(line, std::string::npos) << r.out;
    EXPECT_EQ(nlohmann::json::parse(r.out.substr(line + 11, r.out.find('\n', line) - line - 11)),
              c.kept);
    EXPECT_NE(r.out.find("screen level1"), std::string::npos) << "the game did not play on";
    // One message, naming the file and what is wrong with it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find((config / "settings.json").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // The directory row ends here, having no bytes that could be compared with a kept copy.
    if (c.bytes.empty()) continue;
    // A change replaces the file with a whole one; what could not be read is kept beside it.
    const auto changed = runDriver({"--config-dir", config.path().string()},
                                   "wait 5500\ntap settingsb\ntap effects5\n");
    ASSERT_EQ(changed.code, 0);
    // The new file holds what was read plus the one change: in the row of wrong kinds
    // effectsVolume goes from 0.4 to 0.5 and the rest stays at the defaults.
    nlohmann::json expected = c.kept;
    expected["effectsVolume"] = 0.5;
    EXPECT_EQ(fileOf(config), expected);
    // Equal to the defaults picks out the files from which nothing could be used: garbage, the
    // list, the blank line and the huge one. No copy is looked for in the partly damaged rows.
    if (c.kept == defaults) {
      EXPECT_EQ(readFile(config / "settings.json.damaged"), c.bytes);
    }
  }
}

TEST(Settings, ResetProgressRemovesTheNineRecordsOnlyOnASecondTapInARow) {
  TempDir config, data;
  // Settings and records get separate directories, so the test can tell that a reset empties one
  // and spares the other.
  HeadlessGame g(inDirs(config, &data));
  g.run(
      "record userdata lscoreT 2\nrecord userdata5 lscoreT5 5\nrecord userdata10 lscoreT10 10\n"
      "wait 5500\ntap settingsb");
  g.take();
  // A first tap asks again; any other control forgets it.
  g.run("tap reset_progress\ntap music5");
  EXPECT_EQ(g.rt().stage().screen()->get("reset_progress").text(), "RESET PROGRESS");
  // The tap on music5 cancelled the first request, so this one counts as a first tap again and
  // must remove nothing.
  g.run("tap reset_progress");
  EXPECT_EQ(g.rt().stage().screen()->get("reset_progress").text(), "TAP AGAIN TO RESET");
  for (const Lines t = g.take(); const auto& l : t)
    EXPECT_EQ(l.find("store"), std::string::npos) << l;
  EXPECT_TRUE(std::filesystem::exists(data / "userdata10.json"));
  g.run("tap reset_progress");
  EXPECT_EQ(g.rt().stage().screen()->get("reset_progress").text(), "PROGRESS RESET");
  // Taken after the second tap in a row, so the count below covers this reset alone.
  const Lines t = g.take();
  int removes = 0;
  for (const auto& l : t) removes += l.find(" store remove userdata") != std::string::npos;
  // Three records were written, yet nine removals are logged: the reset goes through the names
  // without regard to which records exist.
  EXPECT_EQ(removes, 9);
  for (const char* record : {"userdata", "userdata5", "userdata10"})
    EXPECT_FALSE(std::filesystem::exists(data / (std::string(record) + ".json"))) << record;
  EXPECT_TRUE(std::filesystem::exists(config / "settings.json")) << "the settings are no progress";
  // Only level 1 is open now, in this run and the next.
  for (int restart = 0; restart < 2; ++restart) {
    // The first pass looks at the running game, whose memory must have forgotten the marks; the
    // second comes after a restart and so relies on the files.
    g.game().goTo("selectl");
    g.run("frames 1");
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(g.visible("lopen" + std::to_string(k)), k == 1) << k;
    g.run("restart");
  }
}

}  // namespace
}  // namespace stuntline::testing
