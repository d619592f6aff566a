// Runs the real windowed game on SDL's offscreen video driver, so it needs no
// display: screenshots, flag errors and the data directory fallback.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace stuntline::testing {
namespace {

// Each test starts the built game as a child process and judges it by its exit code, its combined
// output and the files it leaves. A run that ends by itself goes through runGame, while a window
// that has to be closed from outside goes through runAndClose. Both hand back a GameRun, and
// pngSize then checks pictures on disk. The WindowedGame fixture gives each test a scratch
// directory and skips it when no binary was built. The parameterised suites derive from that
// fixture and pair one test body with a table of named cases.
struct GameRun {
  // Stays -1 when the pipe or process could not be opened, and is -1 again when the child did not
  // exit normally, so no test can mistake either for a real exit code.
  int code = -1;
  std::string out;  // standard output and error together
};

// Wraps a word in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and reopens it, so it's becomes 'it'\''s'. An empty string becomes '', which still counts
// as an argument; the EmptyDataDir and EmptyConfigDir cases depend on that.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

/// Runs the game binary with `args`, its environment changed by `env`
/// (arguments to env(1)); standard output and error are collected together.
GameRun runGame(const std::vector<std::string>& args,
                const std::string& env = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy") {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
  std::string cmd = "env ";
  // Left unquoted on purpose of splitting: the shell must break it into separate words for env,
  // such as two assignments or a row of -u options. Values placed in it must therefore hold no
  // spaces or shell characters, and that includes the scratch paths some tests add.
  cmd += env;
  cmd += ' ';
  cmd += quote(STUNTLINE_GAME_BINARY);
  for (const auto& a : args) {
    cmd += ' ';
    cmd += quote(a);
  }
  // popen reads only standard output, so the error stream is joined to it here; the flag errors
  // and warnings the tests look for would otherwise be lost to them if printed there.
  cmd += " 2>&1";
  GameRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  // Reads to the end of the pipe before pclose waits, since a child that fills an unread pipe
  // blocks. The length goes to append because the buffer has no terminating zero.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

/// Runs the windowed game (offscreen, with --timings) until its first frame
/// is presented, then closes it as a desktop does when asked to quit: SDL
/// turns the SIGTERM into the same quit event as the window's close button.
GameRun runAndClose(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  GameRun r;
  int fds[2];
  if (::pipe(fds) != 0) return r;
  // These words go straight to exec with no shell between, so they need no quoting. env replaces
  // itself with the game, which keeps the same process id, and so the signal sent later reaches
  // the game itself.
  std::vector<std::string> words{"env", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
  words.insert(words.end(), env.begin(), env.end());
  words.push_back(STUNTLINE_GAME_BINARY);
  words.push_back("--timings");
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings held in words, so words must not grow or change between here
  // and the exec. The null added after them marks the end of the list for execvp.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  // The child sends both output streams into the pipe and becomes env. If exec fails it leaves
  // through _exit with 127, so it never runs on as a second copy of the test program. The parent
  // closes its own write end afterwards; otherwise the read below would never see the end of the
  // output.
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execvp("env", argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  bool closed = false;
  // A game that never presents a frame gets the signal after 60 seconds anyway. The deadline only
  // triggers the signal: the loop still goes on until the pipe closes, and the caller finds out
  // from the missing message.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    // The whole output so far is searched, not just the latest piece, because the message may
    // arrive split over two reads. The closed flag keeps the signal to one.
    if (!closed && (r.out.find("first frame presented") != std::string::npos ||
                    std::chrono::steady_clock::now() > until)) {
      ::kill(pid, SIGTERM);
      closed = true;
    }
    pollfd p{fds[0], POLLIN, 0};
    // Waking every 100 ms lets the deadline be checked while the game prints nothing. A timeout or
    // an interrupted wait just goes round again.
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    // Zero means every write end is closed, which happens when the game has ended. Only then is
    // the process waited for, so its last lines are in the output too.
    if (n <= 0) break;
    r.out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

struct PngSize {
  // False for a file that is missing, shorter than 24 bytes or not a PNG; the sizes are then 0.
  bool valid = false;
  unsigned width = 0, height = 0;
};

/// Reads the size from a PNG's header chunk, checking the signature first.
PngSize pngSize(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // The 24 bytes are the 8 of the signature, 4 of chunk length, 4 of chunk type, then width at 16
  // and height at 20.
  unsigned char h[24] = {};
  if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return {};
  const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(signature, signature + 8, h) || std::string(h + 12, h + 16) != "IHDR") return {};
  // PNG stores numbers with the highest byte first: 00 00 05 00 gives 5 << 8, or 1280. Each byte
  // is made unsigned before the shift, so a high first byte cannot run into the sign bit of an
  // int.
  auto be = [&](int at) {
    return (unsigned{h[at]} << 24) | (unsigned{h[at + 1]} << 16) | (unsigned{h[at + 2]} << 8) |
           unsigned{h[at + 3]};
  };
  return {true, be(16), be(20)};
}

class WindowedGame : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here returns before dir_ is set and the test body does not run, but TearDown still
    // does.
    if (std::string(STUNTLINE_GAME_BINARY).empty())
      GTEST_SKIP() << "the windowed game is not built";
    // The process id keeps test programs running side by side apart, and the test name separates
    // tests within one. For a parameterised test the name holds a slash, as in
    // WriteTheWindowAsAPngAndQuit/MainMenu, so the path is nested and needs create_directories.
    dir_ = std::filesystem::temp_directory_path() /
           ("stuntline-window-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // The empty path left by a skipped test is passed over. The error_code form does not throw
    // when something cannot be removed, so clean-up cannot fail a test that passed.
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
};

struct CaptureCase {
  std::string name;
  std::vector<std::string> args;
  unsigned width, height;
  std::string screen;
  // The game time to capture at, in milliseconds; it is also the earliest time the game may
  // report.
  int atMs;
};

// GoogleTest finds this by its name and argument type and prints the case's name in failures,
// instead of a dump of the struct's bytes. The other case types do the same.
void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }

class Captures : public WindowedGame, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(Captures, WriteTheWindowAsAPngAndQuit) {
  const CaptureCase& c = GetParam();
  const auto png = dir_ / "shot.png";
  // The data directory lies inside the scratch directory, so a run neither reads nor changes the
  // saved progress of whoever runs the tests.
  std::vector<std::string> args = {"--data-dir", (dir_ / "data").string(), "--capture",
                                   png.string(), "--capture-at",           std::to_string(c.atMs)};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const GameRun r = runGame(args);
  ASSERT_EQ(r.code, 0) << r.out;

  const PngSize size = pngSize(png);
  ASSERT_TRUE(size.valid) << png << " is not a PNG";
  EXPECT_EQ(size.width, c.width);
  EXPECT_EQ(size.height, c.height);

  // The game reports what it captured: time, colours counted in the read-back
  // pixels, and the screen shown.
  std::smatch m;
  // The groups are width, height, time, colours and screen. The last one stops at a comma or white
  // space, so further text on the line does not become part of the screen's name. A search is
  // enough here, since the game may print other lines around it.
  const std::regex line(
      "captured .* (\\d+)x(\\d+) at (\\d+) ms, (\\d+) colours, screen ([^,\\s]+)");
  ASSERT_TRUE(std::regex_search(r.out, m, line)) << r.out;
  EXPECT_EQ(std::stoul(m[1]), c.width);
  EXPECT_EQ(std::stoul(m[2]), c.height);
  EXPECT_GE(std::stoi(m[3]), c.atMs);
  // 400 ms is four ticks at the slowest rate in the table, 10 a second. The case asking for 600 ms
  // may thus report anything from 600 to 1000.
  EXPECT_LE(std::stoi(m[3]), c.atMs + 400);  // at most one frame of four ticks late
  // Background, box fills, edges and anti-aliased labels: never a blank frame.
  EXPECT_GE(std::stoi(m[4]), 8) << r.out;
  EXPECT_EQ(m[5].str(), c.screen);
}

// The function at the end names each test after its case, so names must be unique and made of
// letters, digits or underscores. At 30 ticks a second the 7200 ms of MainMenu are 216 ticks.
INSTANTIATE_TEST_SUITE_P(
    WindowedGame, Captures,
    ::testing::Values(
        // The main menu once its play button has appeared, in the default window.
        CaptureCase{"MainMenu", {"--fps", "30"}, 1280, 768, "play", 7200},
        // A window of other proportions: the picture has the window's size.
        CaptureCase{"OpeningScreenInAWideWindow", {"--window", "1000x300"}, 1000, 300, "-", 0},
        CaptureCase{"StartUpScreenAtTenTicksASecond",
                    {"--fps", "10", "--window", "800x480"},
                    800,
                    480,
                    "play1",
                    600}),
    [](const ::testing::TestParamInfo<CaptureCase>& info) { return info.param.name; });

struct BadFlag {
  std::string name;
  std::vector<std::string> args;
  std::string named;  // what the message must name
};

void PrintTo(const BadFlag& c, std::ostream* os) { *os << c.name; }

class BadFlags : public WindowedGame, public ::testing::WithParamInterface<BadFlag> {};

TEST_P(BadFlags, ExitTwoNamingTheFlag) {
  const GameRun r = runGame(GetParam().args);
  // Exit code 2 stands for a refused command line. Failures while running, such as an unwritable
  // picture or no display, are expected to give 1 in the tests further down.
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find(GetParam().named), std::string::npos) << r.out;
}

// The text looked for is often not the flag that was passed. When one of a pair is missing, the
// message has to name the absent partner: --capture alone must lead to --capture-at, and --drive
// alone to --screenshot. Where the text is in quotes, such as 'fast', the message must repeat the
// bad value itself.
INSTANTIATE_TEST_SUITE_P(
    WindowedGame, BadFlags,
    ::testing::Values(
        BadFlag{"Unknown", {"--fast"}, "'--fast'"}, BadFlag{"FpsZero", {"--fps", "0"}, "--fps"},
        BadFlag{"FpsNotANumber", {"--fps", "fast"}, "'fast'"},
        BadFlag{"SeedMissingItsValue", {"--seed"}, "--seed"},
        BadFlag{"WindowWithoutHeight", {"--window", "800"}, "--window"},
        BadFlag{"CaptureWithoutTime", {"--capture", "x.png"}, "--capture-at"},
        BadFlag{"CaptureTimeWithoutFile", {"--capture-at", "10"}, "--capture"},
        BadFlag{"EmptyDataDir", {"--data-dir", ""}, "--data-dir"},
        BadFlag{"ScreenshotWithoutScreen", {"--screenshot", "x.png"}, "--screen"},
        BadFlag{"ScreenWithoutScreenshot", {"--screen", "play"}, "--screenshot"},
        BadFlag{"UnknownVehicle",
                {"--screenshot", "x.png", "--screen", "level1", "--vehicle", "car"},
                "--vehicle"},
        BadFlag{"LevelOutOfRange",
                {"--screenshot", "x.png", "--screen", "selectl", "--level", "11"},
                "--level"},
        BadFlag{"FramesNotANumber",
                {"--screenshot", "x.png", "--screen", "play", "--frames", "many"},
                "'many'"},
        // Refused by the game once it knows its screens.
        BadFlag{"UnknownScreen",
                {"--screenshot", "x.png", "--screen", "level0"},
                "--screen: no screen 'level0'"},
        BadFlag{
            "RelayScreen", {"--screenshot", "x.png", "--screen", "failed2"}, "--screen: 'failed2'"},
        BadFlag{"LevelAgainstTheLabel",
                {"--screenshot", "x.png", "--screen", "test4", "--level", "5"},
                "--level"},
        BadFlag{"DriveWithoutScreenshot", {"--drive"}, "--screenshot"},
        BadFlag{"ScreenshotWithDemoAdverts",
                {"--screenshot", "x.png", "--screen", "play", "--demo-ads"},
                "--demo-ads"},
        BadFlag{
            "DriveOffALevel", {"--screenshot", "x.png", "--screen", "play", "--drive"}, "--drive"},
        BadFlag{"TooManyFramesForTheOpening",
                {"--screenshot", "x.png", "--screen", "-", "--frames", "20"},
                "--frames"},
        BadFlag{"UnknownPictureFit", {"--picture", "wide"}, "--picture"},
        BadFlag{"EmptyConfigDir", {"--config-dir", ""}, "--config-dir"},
        BadFlag{"PausedWithoutScreenshot", {"--paused"}, "--screenshot"},
        BadFlag{"PausedOffALevel",
                {"--screenshot", "x.png", "--screen", "settings", "--paused"},
                "--paused"}),
    [](const ::testing::TestParamInfo<BadFlag>& info) { return info.param.name; });

struct ShotCase {
  std::string name;
  std::vector<std::string> args;
  unsigned width, height;
  // Looked for right after the word "screen", so it may be just the start of the text, like
  // "play", or also fix the vehicle, the pause and the frame count.
  std::string says;  // in the one line printed
};

void PrintTo(const ShotCase& c, std::ostream* os) { *os << c.name; }

class Screenshots : public WindowedGame, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(Screenshots, DrawTheAskedScreenOffscreenToAPng) {
  const ShotCase& c = GetParam();
  const auto png = dir_ / "shot.png";
  std::vector<std::string> args = {"--screenshot", png.string()};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // No display at all: the screenshot picks its own offscreen driver.
  const GameRun r = runGame(args, "-u DISPLAY -u WAYLAND_DISPLAY");
  ASSERT_EQ(r.code, 0) << r.out;
  const PngSize size = pngSize(png);
  ASSERT_TRUE(size.valid) << png << " is not a PNG";
  EXPECT_EQ(size.width, c.width);
  EXPECT_EQ(size.height, c.height);
  std::smatch m;
  const std::regex line(
      "^stuntline: wrote (.*) \\((\\d+)x(\\d+)\\): screen (.*) after (\\d+) frames, (\\d+) "
      "colours\n$");
  // regex_match covers the entire output, so the run may print this one line and nothing else; a
  // single extra warning fails the test. The fourth group takes everything up to " after", for
  // example "level2 with the bike (paused)".
  ASSERT_TRUE(std::regex_match(r.out, m, line)) << r.out;
  EXPECT_EQ(m[1].str(), png.string());
  EXPECT_NE(r.out.find("screen " + c.says), std::string::npos) << r.out;
  EXPECT_GE(std::stoi(m[6]), 16) << "a blank picture";
}

// Some cases also fix what happens when a flag is left out: SettingsScreen passes no --frames and
// expects 45 of them, and the levels without --vehicle expect the bike.
INSTANTIATE_TEST_SUITE_P(
    WindowedGame, Screenshots,
    ::testing::Values(
        ShotCase{"MainMenuInTheDefaultWindow", {"--screen", "play"}, 1280, 768, "play"},
        ShotCase{"OpeningScreen", {"--screen", "-"}, 1280, 768, "-"},
        ShotCase{"LevelSelectWithFourOpen",
                 {"--screen", "selectl", "--level", "4", "--window", "800x480"},
                 800,
                 480,
                 "selectl"},
        ShotCase{
            "LevelWithTheTruck",
            {"--screen", "level3", "--vehicle", "truck", "--frames", "5", "--window", "1000x500"},
            1000,
            500,
            "level3 with the truck"},
        ShotCase{"LevelDrivenByTheBuiltInDriver",
                 {"--screen", "level1", "--drive", "--frames", "60", "--window", "800x480"},
                 800,
                 480,
                 "level1 with the bike after 60 frames"},
        ShotCase{"WinScreenAfterAFinish",
                 {"--screen", "test1", "--window", "640x384"},
                 640,
                 384,
                 "test1 with the bike"},
        ShotCase{"PausedLevelKeptInProportion",
                 {"--screen", "level2", "--frames", "5", "--paused", "--picture", "keep",
                  "--window", "780x360"},
                 780,
                 360,
                 "level2 with the bike (paused) after 5 frames"},
        ShotCase{"SettingsScreen",
                 {"--screen", "settings", "--window", "800x480"},
                 800,
                 480,
                 "settings after 45 frames"}),
    [](const ::testing::TestParamInfo<ShotCase>& info) { return info.param.name; });

TEST_F(WindowedGame, AScreenshotLeavesTheNamedStoreAsTheGameWouldLeaveIt) {
  // The level select with five levels open writes the mark a win screen writes.
  const auto png = dir_ / "shot.png";
  const GameRun r = runGame({"--screenshot", png.string(), "--screen", "selectl", "--level", "5",
                             "--data-dir", dir_.string()});
  ASSERT_EQ(r.code, 0) << r.out;
  std::ifstream in(dir_ / "userdata5.json");
  // The extra parentheses keep this from being read as the declaration of a function. If the file
  // was never written the text is empty and the check below fails.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("lscoreT5"), std::string::npos) << text;
}

TEST_F(WindowedGame, AnUnwritableScreenshotFailsNamingTheFile) {
  // The directory "missing" is never created, so the picture has nowhere to go although its path
  // is well formed.
  const std::string png = (dir_ / "missing" / "shot.png").string();
  const GameRun r = runGame({"--data-dir", dir_.string(), "--capture", png, "--capture-at", "0"});
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find(png), std::string::npos) << r.out;
}

TEST_F(WindowedGame, AnUnusableDataDirectoryIsReportedAndTheGameRunsOn) {
  const auto png = dir_ / "shot.png";
  // /dev/null is not a directory, so nothing can be created beneath it whatever rights the user
  // running the tests has.
  const GameRun r = runGame(
      {"--data-dir", "/dev/null/stuntline", "--capture", png.string(), "--capture-at", "0"});
  EXPECT_EQ(r.code, 0) << r.out;
  // Said once, however many records the game opens.
  const auto first = r.out.find("cannot write to /dev/null/stuntline");
  ASSERT_NE(first, std::string::npos) << r.out;
  // The second search starts just past the first hit and leaves out the path, so a repeated
  // complaint about any directory counts.
  EXPECT_EQ(r.out.find("cannot write to", first + 1), std::string::npos) << r.out;
  EXPECT_TRUE(pngSize(png).valid);
}

TEST_F(WindowedGame, StillScreensAreDrawnOnceAndTheirTimersStillFireOnTime) {
  // The opening screen, the start-up screen and the main menu with its play
  // button coming up 1500 ms after entry: nothing moves on them, so each
  // change is drawn once while the loop sleeps until the next timer, and
  // every one of the 216 ticks of 7.2 s still runs.
  const auto png = dir_ / "shot.png";
  const GameRun r = runGame({"--timings", "--data-dir", (dir_ / "data").string(), "--capture",
                             png.string(), "--capture-at", "7200"});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("captured " + png.string() + " 1280x768 at 7200 ms"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(", screen play,"), std::string::npos) << r.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("first frame presented (\\d+) ms"))) << r.out;
  ASSERT_TRUE(std::regex_search(
      r.out, m, std::regex("(\\d+) frames presented and (\\d+) ticks run in (\\d+) ms")))
      << r.out;
  // No --fps is given, so this also fixes the usual rate: 216 ticks in 7.2 s is 30 a second. The
  // count is exact, because a tick skipped while the loop sleeps would shift every later timer.
  EXPECT_EQ(std::stoi(m[2]), 216) << r.out;
  // A loop drawing every tick would present about as many frames as ticks.
  EXPECT_GE(std::stoi(m[1]), 3) << r.out;
  // Three screens need at least three frames. The upper limit leaves room for a few extra redraws
  // yet stays far below the 216 of a loop that draws on every tick.
  EXPECT_LE(std::stoi(m[1]), 12) << r.out;
}

TEST_F(WindowedGame, SettingsAreReadFromTheUsersConfigDirectory) {
  // $XDG_CONFIG_HOME/stuntline/settings.json, or the directory --config-dir
  // names: a damaged file there is reported once, naming it, and the game runs on.
  for (const bool flag : {false, true}) {
    // The order of the two rounds matters. In the second, the damaged file of the first still lies
    // in the xdg directory and XDG_CONFIG_HOME still points there, so a game that read both
    // directories would complain twice and fail the check at the end.
    const auto config = flag ? dir_ / "named" : dir_ / "xdg" / "stuntline";
    std::filesystem::create_directories(config);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the game starts.
    std::ofstream(config / "settings.json") << "{\"musicVolume\": \"loud\"}";
    std::vector<std::string> args = {"--data-dir",   (dir_ / "data").string(),
                                     "--capture",    (dir_ / "shot.png").string(),
                                     "--capture-at", "0"};
    if (flag) args.insert(args.end(), {"--config-dir", config.string()});
    const GameRun r =
        runGame(args, "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=" +
                          (dir_ / "xdg").string());
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string file = (config / "settings.json").string();
    EXPECT_NE(r.out.find(file + ": musicVolume is not a number from 0 to 1"), std::string::npos)
        << r.out;
    // First and last hit at the same place means there is just one. Two misses would be equal as
    // well, which is why the message itself is checked before this.
    EXPECT_EQ(r.out.find("musicVolume"), r.out.rfind("musicVolume")) << "said once: " << r.out;
  }
}

TEST_F(WindowedGame, OnlyAWindowLoadsSdlAndItsImageFontAndSoundLibraries) {
  // LD_DEBUG=files makes the dynamic loader name every library it loads,
  // those loaded later with dlopen included.
  const std::filesystem::path script = dir_ / "walk.txt";
  std::ofstream(script) << "wait 7000\ntap play_btng\ntap benb\nframes 60\ndump\n";
  const std::string png = (dir_ / "menu.png").string();
  struct Case {
    std::vector<std::string> args;
    // Whether the run should load the SDL libraries; the check below works in both directions.
    bool window;
  };
  const std::vector<Case> cases{
      {{"--headless", "--autoplay", "--level", "1", "--vehicle", "bike"}, false},
      {{"--headless", "--autoplay", "--level", "all", "--vehicle", "all"}, false},
      {{"--headless", "--script", script.string()}, false},
      {{"--help"}, false},
      {{"--frames", "3"}, false},  // a flag error, answered before any window
      {{"--screenshot", png, "--screen", "play", "--frames", "2"}, true},
  };
  for (const Case& c : cases) {
    const GameRun r = runGame(c.args, "LD_DEBUG=files SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy");
    const std::string what = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    // --frames without --screenshot is the flag error, hence 2. The output is cut to 2000
    // characters because the loader's report is very long.
    EXPECT_EQ(r.code, c.args[0] == "--frames" ? 2 : 0) << what << "\n" << r.out.substr(0, 2000);
    // This guards the checks that follow. They expect libraries to be absent, and would pass for
    // nothing if the loader's report never reached the output; Box2D is expected in every run, so
    // its name proves the report is there.
    ASSERT_NE(r.out.find("libbox2d"), std::string::npos) << what << ": the loader said nothing";
    // The loader writes "file=" before the name of a library it is asked for, so mentions
    // elsewhere do not count. The name "libSDL2-2" keeps the core library apart from the others,
    // which go on with an underscore.
    for (const char* lib : {"libSDL2-2", "libSDL2_image", "libSDL2_ttf", "libSDL2_mixer"})
      EXPECT_EQ(r.out.find(std::string("file=") + lib) != std::string::npos, c.window)
          << what << ": " << lib;
  }
}

TEST_F(WindowedGame, NoDisplayFailsAtOnceNamingTheWaysToPlayWithout) {
  // SDL_VIDEODRIVER is removed as well: a value inherited from the test's surroundings, such as
  // offscreen, would let the window open and hide the failure wanted here.
  const GameRun r = runGame({"--data-dir", (dir_ / "saves").string()},
                            "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("no display"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--headless"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--screenshot"), std::string::npos) << r.out;
}

struct KeptWindow {
  std::string name;
  std::string kept;  // window.json before the run; empty: none
  std::vector<std::string> args;
  nlohmann::json after;  // fields window.json must hold after it
  // Joined directly to the file's path when searched for, so it begins with the space or colon
  // that follows the path in the message.
  std::string said;      // part of the output; empty: nothing said about it
};

void PrintTo(const KeptWindow& c, std::ostream* os) { *os << c.name; }

class KeptWindows : public WindowedGame, public ::testing::WithParamInterface<KeptWindow> {};

TEST_P(KeptWindows, TheWindowOpensAsItWasLeftAndIsKeptWhenItCloses) {
  const KeptWindow& c = GetParam();
  // In $XDG_CONFIG_HOME/stuntline, or the directory --config-dir names.
  const bool named = c.name.find("Named") != std::string::npos;
  // The case's name decides which directory is used: one containing "Named" goes through
  // --config-dir, so renaming a case can change what it tests.
  const auto config = named ? dir_ / "named" : dir_ / "xdg" / "stuntline";
  std::filesystem::create_directories(config);
  // An empty text means no file at all, as on a first run, not a file with nothing in it.
  if (!c.kept.empty()) std::ofstream(config / "window.json") << c.kept;
  std::vector<std::string> args{"--data-dir", (dir_ / "data").string()};
  if (named) args.insert(args.end(), {"--config-dir", config.string()});
  args.insert(args.end(), c.args.begin(), c.args.end());
  // A picture run would not do here, as those leave window.json alone; the file is kept when a
  // window is closed, so the game has to be started and asked to quit.
  const GameRun r = runAndClose(args, {"XDG_CONFIG_HOME=" + (dir_ / "xdg").string()});
  ASSERT_EQ(r.code, 0) << r.out;
  ASSERT_NE(r.out.find("first frame presented"), std::string::npos) << r.out;
  std::ifstream in(config / "window.json");
  // With exceptions turned off, a missing or broken file gives a discarded value, which is not an
  // object, so the next line reports it instead of the parser throwing.
  const nlohmann::json kept = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(kept.is_object()) << "window.json is not kept";
  // Only the listed fields are compared, so the file may hold more. A listed field that is absent
  // reads as null and fails with its name.
  for (auto it = c.after.begin(); it != c.after.end(); ++it)
    EXPECT_EQ(kept.value(it.key(), nlohmann::json()), it.value()) << it.key() << " in " << kept;
  if (c.said.empty())
    EXPECT_EQ(r.out.find("window.json"), std::string::npos) << r.out;
  else
    EXPECT_NE(r.out.find((config / "window.json").string() + c.said), std::string::npos) << r.out;
}

// A braced list of pairs that each begin with a string becomes a JSON object. In the case with
// "big" as width the height of 500 is valid, yet 768 is expected: the size is used only as a
// whole, so one bad half brings back 1280 by 768.
INSTANTIATE_TEST_SUITE_P(
    WindowedGame, KeptWindows,
    ::testing::Values(
        KeptWindow{"FirstRunKeepsTheUsualSize",
                   "",
                   {},
                   {{"width", 1280}, {"height", 768}, {"fullScreen", false}},
                   ""},
        KeptWindow{"SizeAndPlaceReturn",
                   R"({"width":900,"height":500,"x":30,"y":40,"fullScreen":false})",
                   {},
                   {{"width", 900}, {"height", 500}, {"x", 30}, {"y", 40}, {"fullScreen", false}},
                   ""},
        KeptWindow{"NamedConfigDirectory",
                   R"({"width":700,"height":420})",
                   {},
                   {{"width", 700}, {"height", 420}},
                   ""},
        KeptWindow{"FullScreenReturnsAndKeepsTheWindowedSize",
                   R"({"width":900,"height":500,"fullScreen":true})",
                   {},
                   {{"width", 900}, {"height", 500}, {"fullScreen", true}},
                   ""},
        KeptWindow{"ASizeOnTheCommandLineIsThisRunsAndKept",
                   R"({"width":900,"height":500})",
                   {"--window", "640x384"},
                   {{"width", 640}, {"height", 384}},
                   ""},
        KeptWindow{"ADamagedFileIsReportedAndReplaced",
                   "{\"width\": 9",
                   {},
                   {{"width", 1280}, {"height", 768}},
                   " is not valid JSON"},
        KeptWindow{"AFieldOfTheWrongKindIsReportedAndLeftOut",
                   R"({"width":"big","height":500})",
                   {},
                   {{"width", 1280}, {"height", 768}},
                   ": width is not a whole number"}),
    [](const ::testing::TestParamInfo<KeptWindow>& info) { return info.param.name; });

TEST_F(WindowedGame, ProgressIsKeptOneLevelDeepInTheUsersDataDirectoryAndMovedThereOnce) {
  const auto home = dir_ / "home";
  // The process id makes it unlikely that this name already exists in the working directory, where
  // the check below wants to find nothing.
  const std::string relative = "stuntline-relative-" + std::to_string(::getpid());
  struct Case {
    std::string what;
    std::string dataHome;       // XDG_DATA_HOME's value
    std::filesystem::path dir;  // where the progress must be kept
    std::string said;           // said exactly once
  };
  // The last two cases cannot use the variable's value, so both must end up in the same fallback
  // directory under HOME. Their message is the warning; that their progress was moved as well is
  // shown by the file checks.
  const std::vector<Case> cases{
      {"absolute", (dir_ / "xdg").string(), dir_ / "xdg" / "stuntline",
       "moved the saved progress from " + (dir_ / "xdg" / "stuntline" / "stuntline").string() +
           " to " + (dir_ / "xdg" / "stuntline").string()},
      {"relative", relative, home / ".local" / "share" / "stuntline",
       "XDG_DATA_HOME is not an absolute path ('" + relative + "'), so it is ignored"},
      {"empty", "", home / ".local" / "share" / "stuntline", "XDG_DATA_HOME is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Saved by an earlier version, one level deeper.
    std::filesystem::create_directories(c.dir / "stuntline");
    std::ofstream(c.dir / "stuntline" / "userdata.json") << "{\"lscoreT\":2}\n";
    // --data-dir is left out because the choice of that directory is what is tested. HOME and the
    // cache directory point into the scratch directory instead, and an empty dataHome sets the
    // variable to nothing rather than removing it.
    const GameRun r = runGame(
        {"--config-dir", (dir_ / "config").string(), "--capture", (dir_ / "shot.png").string(),
         "--capture-at", "0"},
        "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy HOME=" + home.string() +
            " XDG_CACHE_HOME=" + (dir_ / "cache").string() + " XDG_DATA_HOME=" + c.dataHome);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(c.said), r.out.rfind(c.said)) << "said once: " << r.out;
    std::ifstream moved(c.dir / "userdata.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), "{\"lscoreT\":2}\n");
    EXPECT_FALSE(std::filesystem::exists(c.dir / "stuntline")) << "the old directory is gone";
    // The child inherits the test's working directory, so a relative path resolves here just as it
    // would have in the game.
    EXPECT_FALSE(std::filesystem::exists(relative)) << "nothing where the game was started";
    // The next case may use the same directory, as "relative" and "empty" do, and must not find a
    // file already moved there.
    std::filesystem::remove_all(c.dir);
  }
}

TEST_F(WindowedGame, APictureLeavesTheKeptWindowAlone) {
  const auto config = dir_ / "config";
  std::filesystem::create_directories(config);
  // Deliberately different from the usual 1280 by 768, so the picture's size shows whether the
  // kept window was used.
  const std::string kept = R"({"width":900,"height":500,"x":30,"y":40})";
  std::ofstream(config / "window.json") << kept;
  const auto png = dir_ / "shot.png";
  const std::vector<std::vector<std::string>> runs{
      {"--capture", png.string(), "--capture-at", "0"},
      {"--screenshot", png.string(), "--screen", "play", "--frames", "1"},
  };
  for (const auto& run : runs) {
    std::vector<std::string> args{"--data-dir", (dir_ / "data").string(), "--config-dir",
                                  config.string()};
    args.insert(args.end(), run.begin(), run.end());
    const GameRun r = runGame(args);
    ASSERT_EQ(r.code, 0) << r.out;
    const PngSize size = pngSize(png);
    EXPECT_EQ(size.width, 1280u) << run[0] << ": the picture has its usual size";
    EXPECT_EQ(size.height, 768u) << run[0];
    std::ifstream in(config / "window.json");
    // Comparing the text and not the parsed values also catches a rewrite that keeps the numbers
    // but changes the spacing or adds a field.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kept) << run[0];
  }
}

TEST_F(WindowedGame, HelpListsTheFlags) {
  const GameRun r = runGame({"--help"});
  EXPECT_EQ(r.code, 0);
  // The list is kept by hand, so a new flag is checked here only once it has been added.
  for (const char* flag : {"--fps", "--seed", "--arch", "--data-dir", "--capture", "--capture-at",
                           "--config-dir", "--picture", "--paused"})
    EXPECT_NE(r.out.find(flag), std::string::npos) << flag;
}

}  // namespace
}  // namespace stuntline::testing
