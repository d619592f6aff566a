/*
 * Checks the headless driver's contract: what it prints, how it keeps time and how it exits. Most
 * tests hand flags and script text to runDriver, then read the exit code, the output and the error
 * text it returns. A good run exits 0 with lines stamped in game milliseconds, while bad flags or
 * scripts exit 2 with a message. Where a test needs state that is easier to ask for directly, it
 * builds a HeadlessGame and queries it. The last test runs the built binary as a child process and
 * compares its output with the in-process run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game_harness.hpp"
#include "progress_test_support.hpp"

namespace stuntline::testing {
namespace {

// Two tests share this script, and its timing is checked: 7000 ms of waiting, 3 frames worth 100
// ms at the default rate, then 1500 ms more put the second ride's start at 8600. Changing a wait
// or the frame count moves that stamp.
const char* const kWalk = R"(# a walk through the menus
wait 7000
tap play_btng
tap gwenb
press upb
frames 3
release
tap rep1
tap play1bt
wait 1500
tap play_btng
tap benb
dump
)";

TEST(Driver, SameSeedAndScriptGiveTheSameTraceByteForByte) {
  auto a = runDriver({"--seed", "7"}, kWalk);
  auto b = runDriver({"--seed", "7"}, kWalk);
  ASSERT_EQ(a.code, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  // Equal outputs alone could both be cut short; finding the second ride's screen line shows that
  // the walk got that far.
  EXPECT_NE(a.out.find("8600 screen level1"), std::string::npos);
}

TEST(Driver, ShownScoreFollowsTheSeed) {
  std::vector<std::uint32_t> seen;
  for (std::uint64_t seed : {1, 2, 3, 4}) {
    runtime::headless::Options o;
    o.seed = seed;
    HeadlessGame game(o);
    game.game().goTo("test1");
    seen.push_back(game.game().shownScore(1));
    // A second game with the same seed must show the same score, so a difference between seeds
    // can't come from chance.
    HeadlessGame again(o);
    again.game().goTo("test1");
    EXPECT_EQ(again.game().shownScore(1), seen.back());
  }
  // After sorting, the ends differ exactly when at least two seeds gave different scores, so some
  // of the four may still coincide.
  std::sort(seen.begin(), seen.end());
  EXPECT_NE(seen.front(), seen.back());
}

TEST(Driver, BadScriptLinesExitTwoNamingTheLine) {
  struct Case {
    std::string script;
    std::string where;
  };
  const std::vector<Case> cases{
      {"wait 100\nfly away\n", "<stdin>:2"},
      {"wait\n", "<stdin>:1"},
      {"wait -5\n", "<stdin>:1"},
      {"# comment\n\nframes ten\n", "<stdin>:3"},
      {"key home\n", "<stdin>:1"},
      {"tap\n", "<stdin>:1"},
      {"record userdata lscoreT {broken\n", "<stdin>:1"},
      {"release now\n", "<stdin>:1"},
      {"wait 10\nwait 5" + std::string(1, '\0') + "0\n", "<stdin>:2"},
      {"record userdata lscoreT " + std::string(200000, '[') + std::string(200000, ']') + "\n",
       "<stdin>:1"},
      {"record userdata lscoreT 1e400\n", "<stdin>:1"},
      {"touch 1\n", "<stdin>:1"},
      {"touch one upb\n", "<stdin>:1"},
      {"touch 100 upb\n", "<stdin>:1"},
      {"wait 5\nlift\n", "<stdin>:2"},
      {"lift -1\n", "<stdin>:1"},
  };
  for (const Case& c : cases) {
    auto r = runDriver({}, c.script);
    EXPECT_EQ(r.code, 2) << c.script;
    EXPECT_NE(r.err.find(c.where), std::string::npos) << r.err;
    // Some cases start with a valid line, such as "wait 100", so empty output means the whole
    // script is checked before its first command runs.
    EXPECT_TRUE(r.out.empty()) << "a bad script runs nothing: " << r.out;
  }
}

TEST(Driver, AnyBlankSeparatesTheWordsOfALine) {
  // Tabs, vertical tabs and form feeds split words the same for every
  // command, the record's value included.
  auto r = runDriver({}, "record\vuserdata\flscoreT\t{\"a\":\v[1, 2]}\v\nwait\f100\vrestart\n");
  EXPECT_EQ(r.code, 2) << "'wait 100 restart' has a word too many";
  // Trailing blanks must not count as an extra word, or the record and both later commands would
  // be refused.
  r = runDriver({}, "record\vuserdata\flscoreT\t2\v\nwait\f7000\v\ntap\tplay_btng\f\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("7000 press play_btng"), std::string::npos) << r.out;
}

TEST(Driver, AScriptThatCannotBeReadExitsTwo) {
  auto dir = std::filesystem::temp_directory_path();
  // On Linux both paths exist, but reading from them fails: one is a directory, the other has
  // nothing mapped at offset 0. The failure must not pass for an empty script.
  for (const std::string& script : {dir.string(), std::string("/proc/self/mem")}) {
    auto r = runDriver({"--script", script}, "");
    EXPECT_EQ(r.code, 2) << script;
    EXPECT_NE(r.err.find(script), std::string::npos) << r.err;
  }
}

TEST(Driver, BadFlagsExitTwo) {
  // Besides malformed values, this covers flags that depend on each other: --level without
  // --autoplay, and --autoplay without a level.
  const std::vector<std::vector<std::string>> cases{
      {"--seed"},         {"--seed", "x"},       {"--fps", "0"},         {"--ads", "sometimes"},
      {"--bogus"},        {"--level", "3"},      {"--autoplay"},         {"--autoplay", "--level", "11", "--vehicle", "bike"},
      {"--autoplay", "--level", "2", "--vehicle", "car"}, {"--script", "/nonexistent/script.txt"},
  };
  for (const auto& args : cases) {
    auto r = runDriver(args, "");
    EXPECT_EQ(r.code, 2) << args[0];
    EXPECT_FALSE(r.err.empty());
  }
}

TEST(Driver, AutoplayOfSeveralLevelsPrintsTheLinesOfTheirSingleRunsInOrder) {
  // Gives the one result line of a single ride, newline included, so that lines can be joined into
  // an expected output. It uses EXPECT because ASSERT needs a function returning void.
  auto single = [](int level, const std::string& vehicle) {
    auto r = runDriver({"--autoplay", "--level", std::to_string(level), "--vehicle", vehicle,
                        "--seed", "4"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    return r.out;
  };
  std::string everyRun;
  // This nesting sets the order expected of "all": levels outermost, and bike before truck within
  // each.
  for (int level = 1; level <= 10; ++level)
    for (const char* vehicle : {"bike", "truck"}) everyRun += single(level, vehicle);
  struct Case {
    std::vector<std::string> levels, vehicles;
    std::string expected;
  };
  // Lists keep the order they were given in, and repeats are kept: "2,all" rides level 2 first and
  // again in its turn, making 11 lines.
  const std::vector<Case> cases{
      {{"all"}, {"all"}, everyRun},
      {{"3,1"}, {"truck,bike"},
       single(3, "truck") + single(3, "bike") + single(1, "truck") + single(1, "bike")},
      {{"10"}, {"all"}, single(10, "bike") + single(10, "truck")},
      {{"2,all"}, {"truck"}, [&] {
         std::string out = single(2, "truck");
         for (int level = 1; level <= 10; ++level) out += single(level, "truck");
         return out;
       }()},
  };
  for (const Case& c : cases) {
    auto r = runDriver({"--autoplay", "--level", c.levels[0], "--vehicle", c.vehicles[0], "--seed", "4"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.expected) << c.levels[0] << " " << c.vehicles[0];
  }
  // The lines are JSON in the documented form, level by level.
  std::istringstream lines(everyRun);
  int n = 0;
  for (std::string line; std::getline(lines, line); ++n) {
    auto j = nlohmann::json::parse(line);
    // Two lines per level: n = 5 gives 5 / 2 + 1 = 3 and an odd remainder, so level 3 with the
    // truck.
    EXPECT_EQ(j["level"], n / 2 + 1);
    EXPECT_EQ(j["vehicle"], n % 2 == 0 ? "bike" : "truck");
  }
  EXPECT_EQ(n, 20);
}

TEST(Driver, BadLevelAndVehicleListsExitTwo) {
  // An empty item anywhere in a list spoils all of it, as does one bad entry beside a good one.
  // Levels run from 1 to 10, so both 0 and 11 are refused.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"1,,3", "bike"}, {"1,", "bike"}, {",1", "bike"}, {"1,11", "bike"}, {"0,1", "bike"},
      {"al", "bike"},   {"1", "bike,"}, {"1", "car"},   {"1", "bike,car"}, {"1", ""},
  };
  for (const auto& [levels, vehicles] : cases) {
    auto r = runDriver({"--autoplay", "--level", levels, "--vehicle", vehicles});
    EXPECT_EQ(r.code, 2) << levels << " / " << vehicles;
    EXPECT_TRUE(r.out.empty()) << levels << " / " << vehicles << ": " << r.out;
    EXPECT_FALSE(r.err.empty());
  }
}

TEST(Driver, PressOnUnknownOrHiddenControlIsIgnored) {
  // Taps take no game time, so the first four are all stamped 5500. The same play_btng ignored
  // then works at 7000, once it is showing. The last name is not valid UTF-8 and must not make the
  // run fail.
  auto r = runDriver({}, "wait 5500\ntap nosuchbutton\ntap play_btng\ntap red_bar\ntap \xff\xfe\nwait 1500\ntap play_btng\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("5500 press nosuchbutton ignored"), std::string::npos);
  EXPECT_NE(r.out.find("5500 press play_btng ignored"), std::string::npos);
  EXPECT_NE(r.out.find("5500 press red_bar ignored"), std::string::npos);
  EXPECT_NE(r.out.find("7000 screen test"), std::string::npos);
}

TEST(Driver, DumpCarriesTheGameState) {
  auto r = runDriver({}, "wait 7000\ntap mute_btn\ntap play_btng\ntap gwenb\ndump\n");
  ASSERT_EQ(r.code, 0) << r.err;
  // Skips the five characters of "7000 " to leave the JSON. The dump has to be the script's last
  // command, since the parser refuses anything but whitespace after the object.
  auto line = r.out.substr(r.out.rfind("7000 {") + 5);
  auto j = nlohmann::json::parse(line);
  EXPECT_EQ(j["screen"], "level1");
  EXPECT_EQ(j["vehicle"], "truck");
  EXPECT_EQ(j["scores"].size(), 10u);
  EXPECT_EQ(j["shown"].size(), 10u);
  EXPECT_EQ(j["mute"], true);
  EXPECT_EQ(j["volume"], 0);
  EXPECT_NE(std::find(j["visible"].begin(), j["visible"].end(), "upb"), j["visible"].end());
  // Keys in the documented order.
  std::vector<std::string> keys;
  // The plain json type sorts its keys, so only ordered_json can show the order in which they were
  // printed.
  auto ordered = nlohmann::ordered_json::parse(line);
  for (auto it = ordered.begin(); it != ordered.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"screen", "vehicle", "scores", "shown", "mute", "volume",
                                            "visible", "run"}));
}

TEST(Driver, RestartStartsAgainOnTheSameStore) {
  // The process id keeps concurrent runs apart, and clearing the directory first stops an earlier
  // run's saves from counting.
  auto dir = std::filesystem::temp_directory_path() / ("stuntline-driver-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  auto r = runDriver({"--data-dir", dir.string()},
                     "wait 7000\nrecord userdata3 lscoreT3 3\nrestart\nwait 600\ndump\n");
  ASSERT_EQ(r.code, 0) << r.err;
  // Time starts again at 0 after the restart.
  EXPECT_NE(r.out.find("\n0 screen -\n"), std::string::npos);
  EXPECT_NE(r.out.find("600 {\"screen\":\"play1\""), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir / "userdata3.json"));
  // A new game on the same directory shows that the record outlived the driver's run: with level 3
  // recorded, lopen3 is visible.
  HeadlessGame g([&] {
    runtime::headless::Options o;
    o.dataDir = dir;
    return o;
  }());
  g.game().goTo("selectl");
  g.run("frames 1");
  EXPECT_TRUE(g.visible("lopen3"));
  std::filesystem::remove_all(dir);
}

TEST(Driver, OnlyTheDirectoriesItMadeItselfAreScratchStores) {
  // Its own temporary directories go when the run ends, so their saves need
  // not reach the device; directories it is given keep every save synced.
  TempDir data, config;
  struct Case {
    bool givenData, givenConfig;
  };
  // All four combinations are tried so that giving one directory can't change how the other is
  // treated.
  for (const Case c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    runtime::headless::Options o;
    if (c.givenData) o.dataDir = data.path();
    if (c.givenConfig) o.configDir = config.path();
    HeadlessGame g(o);
    EXPECT_EQ(g.rt().files().scratch(), !c.givenData) << c.givenData << c.givenConfig;
    EXPECT_EQ(g.rt().configFiles().scratch(), !c.givenConfig) << c.givenData << c.givenConfig;
  }
}

TEST(Driver, FpsChangesTheFrameTimes) {
  // At 10 frames a second each frame lasts 100 ms, so the dump after three is stamped 300.
  auto r = runDriver({"--fps", "10"}, "frames 3\ndump\n");
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("300 {"), std::string::npos);
}

TEST(Driver, TheRealBinaryKeepsTheContract) {
  const std::string binary = STUNTLINE_GAME_BINARY;
  if (binary.empty()) GTEST_SKIP() << "the windowed game is not built";
  auto script = std::filesystem::temp_directory_path() / ("stuntline-script-" + std::to_string(::getpid()));
  // The unnamed stream is closed at the end of this statement, so the script is fully written
  // before the binary opens it.
  std::ofstream(script) << kWalk;
  auto capture = [&](const std::string& args) {
    std::string out;
    // popen reads standard output only, so 2>&1 is what brings in the --ads message. It also means
    // that stray error text in the good run would break the comparison.
    FILE* p = ::popen((binary + " --headless " + args + " 2>&1").c_str(), "r");
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    int status = ::pclose(p);
    // pclose returns a wait status, from which the exit code has to be extracted.
    return std::make_pair(WEXITSTATUS(status), out);
  };
  auto [code, out] = capture("--seed 3 --script " + script.string());
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out, runDriver({"--seed", "3"}, kWalk).out);
  auto [badCode, badOut] = capture("--ads never");
  EXPECT_EQ(badCode, 2);
  EXPECT_NE(badOut.find("--ads"), std::string::npos);
  std::filesystem::remove(script);
}

}  // namespace
}  // namespace stuntline::testing
