// Win screens, the saved unlock marks and the level select, played through
// the headless runtime: star ratings per level, the grand total, restarts,
// score resets and damaged record files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game_harness.hpp"
#include "play/level_params.hpp"

namespace stuntline::testing {
namespace {

using Lines = std::vector<std::string>;

// Compares whole lines, time stamp included, so an event at another moment does not count.
bool contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool anyStoreEvent(const Lines& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& l) { return l.find(" store ") != std::string::npos; });
}

// Hands back the game it was given, now at 7000 ms, when the menu's buttons can be tapped.
HeadlessGame& atMenu(HeadlessGame& g) {
  g.run("wait 7000");
  return g;
}

/// A fresh directory for one test's records, removed afterwards.
class DataDir {
 public:
  // Process id and test name keep tests that run side by side apart. The name comes from the
  // running test, so an object can be made only inside one, and two in the same test would share a
  // directory.
  DataDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("stuntline-win-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An earlier process with the same id may have left its records here.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~DataDir() {
    // With an error code the removal reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  // Games built from these options share the directory, so a second one finds the first one's
  // records as a later start would.
  runtime::headless::Options options() const {
    runtime::headless::Options o;
    o.dataDir = path_;
    return o;
  }

 private:
  std::filesystem::path path_;
};

TEST(WinStars, RatingFollowsTheLevelsTableOnTheFirstFrameAfterEntry) {
  struct Case {
    int level;
    std::uint32_t score;
    int stars;
  };
  // The picture number does not climb with the score. Level 1 shows picture 2 at 200 and picture 3
  // at 220, but 210 between them shows picture 1, as do 190, 120 and 0. Levels 6 and 8 have the
  // same pattern around their own numbers.
  const Case cases[] = {
      {1, 200, 2}, {1, 210, 1}, {1, 190, 1}, {1, 220, 3}, {1, 0, 1}, {1, 120, 1},
      {6, 190, 2}, {6, 200, 1}, {6, 210, 1}, {6, 220, 1}, {6, 230, 3},
      {8, 160, 2}, {8, 170, 1}, {8, 180, 3},
  };
  for (const Case& c : cases) {
    const play::LevelParams& lp = play::levelParams(c.level);
    HeadlessGame g;
    atMenu(g);
    // The score is set before the win screen is entered, in place of playing the level to its end.
    g.game().run(c.level).setScore(c.score);
    g.game().goTo(std::string(lp.winScreen));
    const std::string stars[] = {std::string(lp.star1), std::string(lp.star2),
                                 std::string(lp.star3)};
    for (const auto& s : stars) EXPECT_FALSE(g.visible(s)) << "before the first frame: " << s;
    g.run("frames 1");
    for (int k = 1; k <= 3; ++k)
      EXPECT_EQ(g.visible(stars[k - 1]), k == c.stars)
          << "level " << c.level << " score " << c.score << " star picture " << k;
    // The bonus goes into the shown score only, never into the rating.
    const std::uint32_t shown = g.game().shownScore(c.level);
    // The bonus lies from 1 to 500, so a score of 200 is shown as something from 201 to 700.
    EXPECT_GE(shown, c.score + 1);
    EXPECT_LE(shown, c.score + 500);
    // Thirty more frames must not change the choice: one picture stays visible and the other two
    // stay hidden.
    g.run("frames 30");
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(g.visible(stars[k - 1]), k == c.stars);
  }
}

TEST(WinStars, GrandTotalAddsTheShownScoresAndWrapsAt32Bits) {
  // Entering a screen through goTo takes no game time, so the line still bears the 7000 of the
  // wait in atMenu.
  const auto totalLine = [](std::uint32_t total) {
    return "7000 text " + std::string(play::kGrandTotalText) + " \"" + std::to_string(total) + "\"";
  };
  HeadlessGame g;
  atMenu(g);
  // Only level 10 finished since the start: the total is its own shown score.
  g.game().run(10).setScore(300);
  g.take();
  g.game().goTo("test10");
  EXPECT_TRUE(contains(g.take(), totalLine(g.game().shownScore(10))));

  // Shown scores near the top of the range wrap round when added up.
  g.game().run(1).setScore(4294967000u);
  g.game().goTo("test1");
  g.game().run(2).setScore(4294967000u);
  g.game().goTo("test2");
  // Drops the lines from the first visit to test10, whose total must not be taken for the new one.
  g.take();
  g.game().goTo("test10");
  // The same sum is kept twice, in 32 bits and in 64. Two shown scores of 4294967001 make
  // 8589934002 in the wide one and 4294966706 in the narrow one, which is what the screen must
  // show. Level 10's own shown score is part of it, so the adding waits until its win screen is
  // entered.
  std::uint32_t wrapped = 0;
  std::uint64_t wide = 0;
  for (int k = 1; k <= 10; ++k) {
    wrapped += g.game().shownScore(k);
    wide += g.game().shownScore(k);
  }
  ASSERT_GT(wide, std::uint64_t{0xFFFFFFFFu}) << "the case must actually wrap";
  EXPECT_TRUE(contains(g.take(), totalLine(wrapped)));
}

TEST(SavedProgress, FinishingLevelOneAndPressingNextOpensLevelTwoAfterARestart) {
  DataDir dir;
  HeadlessGame g(dir.options());
  g.run("wait 7000\ntap play_btng\ntap benb\nautoplay\nwait 3000");
  ASSERT_EQ(g.label(), "test1") << "the autopilot should finish level 1";
  // The win screen shows the run's last time text.
  EXPECT_EQ(g.rt().stage().screen()->find("timerc1c")->text(), g.game().run(1).showtime());
  // Rules out a clock that did not run, which would satisfy the comparison above with an untouched
  // text.
  EXPECT_NE(g.game().run(1).showtime(), "00.00.0");
  g.take();
  g.run("tap nxt_btn");
  Lines t = g.take();
  // The record holds the number of the level it opens, so finishing level 1 writes 2.
  auto write = std::find_if(t.begin(), t.end(), [](const std::string& l) {
    return l.find("store write userdata lscoreT 2") != std::string::npos;
  });
  auto flush = std::find_if(t.begin(), t.end(), [](const std::string& l) {
    return l.find("store flush userdata") != std::string::npos;
  });
  auto interlude = std::find_if(t.begin(), t.end(), [](const std::string& l) {
    return l.find(" screen adlevel1") != std::string::npos;
  });
  // A missing event would be the end iterator, which lies behind the found ones and could satisfy
  // the order checks; hence these come first and stop the test.
  ASSERT_NE(write, t.end());
  ASSERT_NE(flush, t.end());
  ASSERT_NE(interlude, t.end());
  // Positions in one log give the order: the mark is written, then flushed, and only then does the
  // interlude begin, so closing the game there can't lose it.
  EXPECT_LT(write, flush);
  EXPECT_LT(flush, interlude);

  // The restart drops what the game holds in memory, so level 2 can be open only through the file.
  g.run("restart\nwait 7000");
  g.game().goTo("selectl");
  g.run("frames 1");
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(g.visible("lopen" + std::to_string(k)), k <= 2) << k;
}

TEST(SavedProgress, LeavingAWinScreenWithoutNextOrSelectStoresNothing) {
  DataDir dir;
  HeadlessGame g(dir.options());
  atMenu(g);
  g.game().goTo("test3");
  g.take();
  // Leaves by a button other than next or select. The log then spans the restart too, so a write
  // delayed until shutdown would show up.
  g.run("tap more4\nwait 2000\nrestart\nwait 7000");
  EXPECT_FALSE(anyStoreEvent(g.take()));
  g.game().goTo("selectl");
  g.run("frames 1");
  EXPECT_FALSE(g.visible("lopen2"));
}

TEST(SavedProgress, DamagedRecordFilesOpenNothingAndAreLeftAsTheyAre) {
  DataDir dir;
  // Good marks first, as an earlier run left them, then damage some records.
  {
    // The inner block ends this game before the files are damaged, so it can't write to them
    // afterwards.
    HeadlessGame seed(dir.options());
    seed.run("record userdata lscoreT 2\nrecord userdata3 lscoreT3 3");
  }
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path());
  ASSERT_FALSE(files.empty()) << "the store keeps files in its directory";
  // The extension is learned from a file the store wrote, so the damaged files get names the store
  // will look for.
  const std::string ext = files.front().extension().string();
  const auto record = [&](const std::string& name) { return dir.path() / (name + ext); };

  { std::ofstream(record("userdata4"), std::ios::binary); }  // empty
  {
    std::ofstream out(record("userdata5"), std::ios::binary);
    // An array of single characters has no closing zero, so exactly these seven bytes are written,
    // the leading zero byte among them.
    const char garbage[] = {'\x00', '\xff', '{', '"', '\x7f', '\n', '\x01'};
    out.write(garbage, sizeof garbage);
  }
  std::filesystem::create_directories(record("userdata6"));  // a directory
  {
    std::ofstream out(record("userdata7"), std::ios::binary);
    // 8 << 20 is 8388608 spaces, 8 MiB after a number that looks good, and the closing brace never
    // comes.
    out << "{\"lscoreT7\": 7" << std::string(8 << 20, ' ');  // huge and unterminated
  }
  { std::ofstream(record("userdata8"), std::ios::binary) << "[8]"; }  // foreign JSON
  const auto sizeOf = [](const std::filesystem::path& p) { return std::filesystem::file_size(p); };
  const auto garbageSize = sizeOf(record("userdata5"));

  HeadlessGame g(dir.options());
  atMenu(g);
  g.game().goTo("selectl");
  g.run("frames 1");
  // The good marks 2 and 3 open levels up to 3; the five damaged records from userdata4 to
  // userdata8 add nothing.
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(g.visible("lopen" + std::to_string(k)), k <= 3) << k;
  // Reading never rewrites a record.
  EXPECT_EQ(sizeOf(record("userdata5")), garbageSize);
  EXPECT_TRUE(std::filesystem::is_directory(record("userdata6")));
  EXPECT_EQ(sizeOf(record("userdata4")), 0u);

  // A new mark replaces a damaged record and counts from then on.
  g.game().goTo("test4");
  g.run("tap select_level4\nframes 1");
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(g.visible("lopen" + std::to_string(k)), k <= 5) << k;
  // After a restart the new mark must come from the disk.
  g.run("restart\nwait 7000");
  g.game().goTo("selectl");
  g.run("frames 1");
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(g.visible("lopen" + std::to_string(k)), k <= 5) << k;
}

TEST(SavedProgress, RecordsTheReaderCannotHoldAreDamagedNotFatal) {
  DataDir dir;
  // The extension is fixed here because no earlier game has left a file to learn it from.
  const auto record = [&](const std::string& name) { return dir.path() / (name + ".json"); };
  { std::ofstream(record("userdata"), std::ios::binary) << "{\"lscoreT\":1e400}"; }
  {
    // Brackets nested 5000 deep are well formed but would exhaust a reader that recurses without a
    // limit. The number 1e400 in the other record is likewise correct JSON, yet beyond the range
    // of a double.
    std::ofstream(record("userdata3"), std::ios::binary)
        << "{\"lscoreT3\":" << std::string(5000, '[') << std::string(5000, ']') << "}";
  }
  HeadlessGame g(dir.options());
  atMenu(g);
  g.game().goTo("selectl");
  g.run("frames 1");
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(g.visible("lopen" + std::to_string(k)), k == 1) << k;
  // The win screen reads the records too, and its mark replaces the damaged one.
  g.game().goTo("test1");
  // Choosing level select on the win screen of level 1 stores the mark that opens level 2, over
  // the record with 1e400.
  g.run("tap select_level\nframes 1");
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(g.visible("lopen" + std::to_string(k)), k <= 2) << k;
  // The unreadable content is kept beside the new record, with the suffix added after the
  // extension.
  EXPECT_TRUE(std::filesystem::exists(record("userdata").string() + ".damaged"));
  g.run("restart\nwait 7000");
  g.game().goTo("selectl");
  g.run("frames 1");
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(g.visible("lopen" + std::to_string(k)), k <= 2) << k;
}

TEST(LevelSelectScores, StartingALevelResetsItsScoreAndTheLaterOnesOnly) {
  struct Case {
    std::string button;
    int firstReset;
  };
  const Case cases[] = {{"lopen1", 1}, {"lopen4", 4}, {"lopen10", 10}, {"benb", 1}, {"gwenb", 1}};
  for (const Case& c : cases) {
    HeadlessGame g;
    // This one mark opens the lower levels too, so lopen1 and lopen4 can be tapped without records
    // of their own.
    g.run("record userdata10 lscoreT10 10");
    atMenu(g);
    // Scores of 10, 20 up to 100 differ from each other and from 0, so a survivor can be told from
    // a reset one.
    for (int k = 1; k <= 10; ++k) g.game().run(k).setScore(static_cast<std::uint32_t>(k * 10));
    // The buttons whose names begin with an l are on the level select, the other two on the screen
    // called test.
    g.game().goTo(c.button[0] == 'l' ? "selectl" : "test");
    g.run("frames 1\ntap " + c.button);
    // For lopen4, levels 1 to 3 keep 10, 20 and 30 while 4 to 10 read 0; for benb and gwenb
    // nothing survives.
    for (int k = 1; k <= 10; ++k)
      EXPECT_EQ(g.game().score(k), k < c.firstReset ? static_cast<std::uint32_t>(k * 10) : 0u)
          << c.button << " level " << k;
  }
}

}  // namespace
}  // namespace stuntline::testing
