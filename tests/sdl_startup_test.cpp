// Starting the windowed game again and again, as a player or a script does,
// reaches the first frame every time in a generous time: no start may stall,
// whether the start before it was killed halfway or the session message bus
// takes connections and never answers (the bus library would wait 25 s for
// each of SDL's calls). Under Xvfb when it is installed, else offscreen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace stuntline::testing {
namespace {

using Clock = std::chrono::steady_clock;

/// A child process whose standard output and error are read together.
class Game {
 public:
  Game(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 1);
      ::dup2(fds[1], 2);
      ::close(fds[0]);
      ::close(fds[1]);
      for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv;
      std::string binary = STUNTLINE_GAME_BINARY;
      argv.push_back(binary.data());
      std::vector<std::string> copy = args;
      for (auto& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(binary.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
    ::fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~Game() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  /// Reads until `text` shows or `limit` passes; true when it showed.
  bool waitFor(const std::string& text, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (output.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n == 0) return output.find(text) != std::string::npos;  // it ended
      if (n > 0) output.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  /// Killed at once, as a crash or a kill -9 would end it.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }
  std::string output;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

/// A virtual X display for the test's games, when Xvfb is installed.
class Display {
 public:
  Display() {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
    for (int n = 200 + ::getpid() % 500, tries = 0; tries < 20; ++n, ++tries) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (std::filesystem::exists(socket) ||
          std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
        continue;
      // Appended, not "literal" + string: GCC 12 warns falsely (-Wrestrict) on that.
      std::string display = ":";
      display += std::to_string(n);
      pid_ = ::fork();
      if (pid_ == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x800x24",
                "-nolisten", "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) ::usleep(50000);
      if (std::filesystem::exists(socket)) {
        name_ = display;
        return;
      }
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  ~Display() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  /// The environment a game on this display runs with.
  std::vector<std::string> env() const {
    if (name_.empty()) return {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
    return {"DISPLAY=" + name_, "SDL_AUDIODRIVER=dummy"};
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(STUNTLINE_GAME_BINARY).empty())
      GTEST_SKIP() << "the windowed game is not built";
    dir_ = std::filesystem::temp_directory_path() /
           ("stuntline-startup-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::vector<std::string> args() const {
    return {"--timings", "--data-dir", (dir_ / "data").string()};
  }
  std::vector<std::string> env(const Display& display) const {
    auto e = display.env();
    e.push_back("XDG_CACHE_HOME=" + (dir_ / "cache").string());
    return e;
  }
  std::filesystem::path dir_;
};

// Far beyond any healthy start, far below a stall.
constexpr std::chrono::seconds kLimit{20};

TEST_F(Startup, EveryStartPresentsItsFirstFrameThoughTheOneBeforeWasKilled) {
  const Display display;
  for (int start = 1; start <= 6; ++start) {
    Game game(args(), env(display));
    ASSERT_TRUE(game.waitFor("first frame presented", kLimit)) << "start " << start << " stalled:\n"
                                                               << game.output;
    // The next start follows a game killed outright, mid-run.
    game.kill();
  }
}

TEST_F(Startup, ASessionBusThatNeverAnswersDoesNotHoldTheStart) {
  // A bus socket that takes connections and never says a word, as a stopped
  // or wedged bus daemon does.
  const std::string path = (dir_ / "bus").string();
  const int bus = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(bus, 0);
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof where.sun_path);
  std::memcpy(where.sun_path, path.c_str(), path.size());
  ASSERT_EQ(::bind(bus, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
  ASSERT_EQ(::listen(bus, 16), 0);
  const Display display;
  auto e = env(display);
  e.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + path);
  for (int start = 1; start <= 2; ++start) {
    Game game(args(), e);
    EXPECT_TRUE(game.waitFor("first frame presented", kLimit)) << "start " << start << " stalled:\n"
                                                               << game.output;
    EXPECT_NE(game.output.find("session message bus"), std::string::npos) << game.output;
  }
  ::close(bus);
}

std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first frame needs SDL alone: the sound library opens after it, and the
// font and the pictures' rasteriser when something on screen needs them (the
// opening screen has no text; its pictures are kept from the start before).
// The sound and the font still come up right after.
TEST_F(Startup, TheFirstFrameWaitsOnlyForWhatItDrawsAndTheSoundComesUpAfterIt) {
#ifndef STUNTLINE_FIRST_FRAME_PROBE
  GTEST_SKIP() << "the window side is linked into the game here";
#else
  const Display display;
  struct Start {
    const char* what;
    std::vector<std::string> notYet;
  } starts[] = {
      {"the first start", {"libSDL2_mixer", "libSDL2_ttf"}},
      {"a start with the pictures kept", {"libSDL2_mixer", "libSDL2_ttf", "libSDL2_image"}},
  };
  const std::filesystem::path probe = dir_ / "libraries";
  for (const Start& start : starts) {
    SCOPED_TRACE(start.what);
    std::filesystem::remove(probe);
    auto e = env(display);
    e.push_back(std::string("LD_PRELOAD=") + STUNTLINE_FIRST_FRAME_PROBE);
    e.push_back("STUNTLINE_PROBE_FILE=" + probe.string());
    // A sanitized game would refuse a library preloaded before its runtime.
    const char* asan = std::getenv("ASAN_OPTIONS");
    e.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                ":verify_asan_link_order=0");
    Game game(args(), e);
    ASSERT_TRUE(game.waitFor("first frame presented", kLimit)) << game.output;
    const std::string atFirst = fileText(probe);
    ASSERT_NE(atFirst.find("libSDL2-2.0"), std::string::npos)
        << "the probe saw no SDL at the first frame:\n"
        << atFirst << game.output;
    for (const std::string& library : start.notYet)
      EXPECT_EQ(atFirst.find(library), std::string::npos)
          << library << " was loaded for the first frame:\n"
          << atFirst;
    // Then the title's music and text.
    const std::filesystem::path maps = "/proc/" + std::to_string(game.pid()) + "/maps";
    const auto end = Clock::now() + kLimit;
    std::string now;
    do {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      now = fileText(maps);
    } while ((now.find("libSDL2_mixer") == std::string::npos ||
              now.find("libSDL2_ttf") == std::string::npos) &&
             Clock::now() < end);
    EXPECT_NE(now.find("libSDL2_mixer"), std::string::npos) << "the sound never came up";
    EXPECT_NE(now.find("libSDL2_ttf"), std::string::npos) << "the font never came up";
    game.kill();
  }
#endif
}

}  // namespace
}  // namespace stuntline::testing
