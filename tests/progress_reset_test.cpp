// Removing saved records (the settings screen's reset of the progress), and
// the driver's words for the extensions: their flags and commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game_harness.hpp"
#include "progress/progress_store.hpp"
#include "progress_test_support.hpp"
#include "runtime/file_store.hpp"

namespace stuntline::testing {
namespace {

namespace fs = std::filesystem;
using runtime::FileStore;

// Two stores report into the one list of messages, so the count after the block covers both. The
// list is declared outside the block because the stores' callbacks hold a reference to it.
TEST(RemovedRecords, AreGoneFromTheDeviceAndFromMemory) {
  TempDir dir;
  std::vector<std::string> said;
  {
    FileStore store(dir.path(), [&](const std::string& m) { said.push_back(m); });
    auto& r = store.open("userdata");
    r.set("lscoreT", 2);
    ASSERT_TRUE(r.flush());
    // From here on the reference `r` is left alone and the record is opened by name again.
    EXPECT_TRUE(store.remove("userdata"));
    EXPECT_FALSE(fs::exists(dir / "userdata.json"));
    // With the file gone, a value found here could only come from what the store still held in
    // memory.
    EXPECT_FALSE(store.open("userdata").get("lscoreT").has_value());
    // The result tells whether the record is absent afterwards, not whether something was deleted.
    EXPECT_TRUE(store.remove("userdata3")) << "a record never saved is removed already";
    // A damaged record file goes as well; the copy kept of an earlier one stays.
    writeFile(dir / "userdata4.json", "garbage");
    writeFile(dir / "userdata4.json.damaged", "older garbage");
    // A second store on the same directory has opened nothing yet, so it meets the planted bytes
    // as a new start would.
    FileStore again(dir.path(), [&](const std::string& m) { said.push_back(m); });
    EXPECT_TRUE(again.remove("userdata4"));
    EXPECT_FALSE(fs::exists(dir / "userdata4.json"));
    EXPECT_TRUE(fs::exists(dir / "userdata4.json.damaged"));
    // Saved again after the removal, the record starts empty.
    auto& fresh = again.open("userdata4");
    fresh.set("lscoreT4", 4);
    ASSERT_TRUE(fresh.flush());
    // Comparing the whole document, not one key, also catches anything carried over from the
    // removed record.
    EXPECT_EQ(nlohmann::json::parse(readFile(dir / "userdata4.json")),
              (nlohmann::json{{"lscoreT4", 4}}));
  }
  // Removing a good record and removing an absent one were both silent, or the count would be
  // higher.
  EXPECT_EQ(said.size(), 1u) << "only the damaged file is worth a word";
  // What is not the store's to delete is left, and said once.
  fs::create_directory(dir / "userdata5.json");
  // The list still holds the earlier message, so only its last entry is looked at below.
  FileStore store(dir.path(), [&](const std::string& m) { said.push_back(m); });
  EXPECT_FALSE(store.remove("userdata5"));
  EXPECT_TRUE(fs::is_directory(dir / "userdata5.json"));
  EXPECT_NE(said.back().find("cannot remove " + (dir / "userdata5.json").string()),
            std::string::npos)
      << said.back();
  // Nothing can exist beneath a device file, so this directory can't be used. That must give
  // false, unlike an absent record in a usable directory.
  FileStore nowhere("/dev/null/stuntline");
  EXPECT_FALSE(nowhere.remove("userdata"));
}

// Progress and settings share one directory here, so the reset has to pick out its own records.
TEST(RemovedRecords, ResetProgressLeavesOnlyLevelOneOpen) {
  TempDir dir;
  FileStore store(dir.path());
  progress::ProgressStore progress(store);
  for (int level : {2, 5, 10}) ASSERT_TRUE(progress.writeMark(level));
  store.open("settings").set("musicVolume", 0.5);
  // The flush puts the settings file on disk; without it the last check would have nothing to
  // find.
  ASSERT_TRUE(store.open("settings").flush());
  EXPECT_TRUE(progress.removeAll());
  // The same question is put three times, each with less kept in memory: the same object, a new
  // progress object on the same store, then a new store that has only the files.
  EXPECT_EQ(progress::ProgressStore::highestOpen(progress.readMarks()), 1);
  EXPECT_EQ(progress::ProgressStore::highestOpen(progress::ProgressStore(store).readMarks()), 1);
  FileStore reopened(dir.path());
  EXPECT_EQ(progress::ProgressStore::highestOpen(progress::ProgressStore(reopened).readMarks()), 1);
  EXPECT_TRUE(fs::exists(dir / "settings.json")) << "a record of another kind is left alone";
}

// Each case must end with code 2 and name the culprit on the error stream, either the flag or the
// script line.
TEST(DriverWords, NewFlagsAndCommandsAreCheckedLikeTheOthers) {
  struct Case {
    std::vector<std::string> args;
    std::string script;
    std::string named;
  };
  const std::vector<Case> cases{
      {{"--config-dir"}, "", "--config-dir"},
      {{"--config-dir", ""}, "", "--config-dir"},
      {{}, "key left\n", "'pause'"},
      {{}, "pause now\n", "<stdin>:1"},
      {{}, "wait 10\nresume 5\n", "<stdin>:2"},
      {{}, "background please\n", "<stdin>:1"},
      {{}, "settings all\n", "<stdin>:1"},
  };
  for (const Case& c : cases) {
    const auto r = runDriver(c.args, c.script);
    EXPECT_EQ(r.code, 2) << c.script;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
  // The settings line is the player's settings as kept; a fresh directory holds the defaults.
  TempDir config;
  const auto r =
      runDriver({"--config-dir", config.path().string(), "--extras", "--haptics"}, "settings\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("0 settings {\"version\":1,\"musicVolume\":1.0,\"effectsVolume\":1.0,"
                       "\"vibration\":true,\"pauseInBackground\":true,\"picture\":\"fill\","
                       "\"hints\":true}\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(config / "settings.json")) << "reading the settings writes nothing";
}

}  // namespace
}  // namespace stuntline::testing
