#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game_harness.hpp"
#include "progress_test_support.hpp"
#include "runtime/file_store.hpp"

namespace stuntline::testing {
namespace {

namespace fs = std::filesystem;
using runtime::FileStore;

/// Plays level 1 to its finish, takes the win screen's way to the level
/// select (which writes the unlock of level 2) and shows the state there.
const char* const kWinThenSelect =
    "wait 7000\ntap play_btng\ntap benb\nautoplay\nwait 200\ntap select_level\nwait 100\ndump\n";

struct Played {
  bool finished = false;  // false: still running after the time allowed, and killed
  int code = -1;
  std::string out, err;
};

/// Runs the headless game on `dataDir` in a child process, so a game that
/// hangs on what it finds there is killed after `seconds` instead of
/// hanging the suite.
Played playWithin(int seconds, const fs::path& dataDir, const std::string& script) {
  TempDir io;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const DriverRun r = runDriver({"--data-dir", dataDir.string(), "--seed", "1"}, script);
    writeFile(io / "out", r.out);
    writeFile(io / "err", r.err);
    ::_exit(r.code);
  }
  Played p;
  if (pid < 0) return p;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return p;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  p.finished = true;
  p.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  p.out = readFile(io / "out");
  p.err = readFile(io / "err");
  return p;
}

/// The last dump of a trace.
nlohmann::json lastDump(const std::string& trace) {
  const auto brace = trace.rfind(" {");
  if (brace == std::string::npos) return {};
  return nlohmann::json::parse(trace.substr(brace + 1, trace.find('\n', brace) - brace - 1),
                               nullptr, false);
}

bool shows(const nlohmann::json& dump, const std::string& control) {
  if (!dump.is_object() || !dump.contains("visible")) return false;
  for (const auto& name : dump["visible"])
    if (name == control) return true;
  return false;
}

/// The unlock of level 2 as a fresh store on `dir` reads it.
std::optional<nlohmann::json> savedUnlock(const fs::path& dir) {
  FileStore store(dir);
  return store.open("userdata").get("lscoreT");
}

/// What is at `path` (without following a link), to tell whether anything touched it.
std::string describe(const fs::path& path) {
  const auto st = fs::symlink_status(path);
  if (fs::is_symlink(st)) return "symlink to " + fs::read_symlink(path).string();
  if (fs::is_fifo(st)) return "fifo";
  if (fs::is_character_file(st)) return "character device";
  if (fs::is_directory(st)) return "directory";
  if (!fs::exists(st)) return "nothing";
  return "file of " + std::to_string(fs::file_size(path)) +
         " bytes: " + (fs::file_size(path) < 256 ? readFile(path) : std::string("..."));
}

/// A data directory the game can't use, or can use only in part. The game
/// must run on as usual: unlocks hold for the run, are saved where the
/// directory allows it, and nothing there is read in a way that can hang.
struct Hostile {
  const char* name;
  /// Makes the hostile thing in `base` and returns the data directory to use.
  std::function<fs::path(const fs::path& base)> make;
  bool saves;  // the unlock reaches the disk
};

const std::vector<Hostile>& hostileDirs() {
  static const std::vector<Hostile> cases{
      {"the directory is a file",
       [](const fs::path& b) {
         writeFile(b / "saves", "not a directory");
         return b / "saves";
       },
       false},
      {"the directory is a FIFO",
       [](const fs::path& b) {
         EXPECT_EQ(::mkfifo((b / "saves").c_str(), 0644), 0);
         return b / "saves";
       },
       false},
      {"the directory is a device", [](const fs::path&) { return fs::path("/dev/null"); }, false},
      {"the directory is under a file",
       [](const fs::path& b) {
         writeFile(b / "plain", "x");
         return b / "plain" / "saves";
       },
       false},
      {"the directory is a dangling link",
       [](const fs::path& b) {
         fs::create_symlink(b / "gone" / "saves", b / "saves");
         return b / "saves";
       },
       false},
      {"every record is a FIFO",
       [](const fs::path& b) {
         for (const auto& mark : progress::ProgressStore::kMarks)
           EXPECT_EQ(::mkfifo((b / (std::string(mark.record) + ".json")).c_str(), 0644), 0);
         return b;
       },
       true},
      {"a record is a huge sparse file",
       [](const fs::path& b) {
         writeFile(b / "userdata.json", "{\"lscoreT\": 2}");
         std::error_code ec;
         // Far more than the machine's memory, and no disk: the file is all hole.
         for (std::uintmax_t size : {1ull << 40, 64ull << 30, 4ull << 30}) {
           fs::resize_file(b / "userdata.json", size, ec);
           if (!ec) break;
         }
         EXPECT_FALSE(ec) << ec.message();
         return b;
       },
       true},
      {"a record is a directory",
       [](const fs::path& b) {
         fs::create_directory(b / "userdata.json");
         return b;
       },
       false},
  };
  return cases;
}

TEST(ProgressHostileDir, TheGamePlaysOnAndKeepsItsUnlocksWhereverItCan) {
  for (const Hostile& c : hostileDirs()) {
    SCOPED_TRACE(c.name);
    TempDir base;
    const fs::path dir = c.make(base.path());
    const std::string before = describe(dir);
    const Played p = playWithin(120, dir, kWinThenSelect);
    ASSERT_TRUE(p.finished) << "the game hung";
    EXPECT_EQ(p.code, 0) << p.err;
    const nlohmann::json dump = lastDump(p.out);
    EXPECT_EQ(dump.value("screen", ""), "selectl") << p.out;
    EXPECT_TRUE(shows(dump, "lopen2")) << "the unlock does not hold for the run: " << dump.dump();
    if (c.saves) {
      EXPECT_EQ(savedUnlock(dir), nlohmann::json(2));
    } else {
      EXPECT_EQ(describe(dir), before) << "the game changed what it could not use";
      if (dir != "/dev/null") {
        EXPECT_FALSE(savedUnlock(dir).has_value());
      }
    }
  }
}

/// What a flush may find where it writes: its own temporary file's name or
/// the damaged copy's name taken by something else.
struct InTheWay {
  const char* name;
  std::function<void(const fs::path& dir, const fs::path& record)> make;
  bool saves;
};

fs::path ownTemporary(const fs::path& record) {
  fs::path tmp = record;
  tmp += ".";
  tmp += std::to_string(::getpid());
  tmp += ".tmp";
  return tmp;
}

TEST(ProgressHostileDir, AFlushGetsPastWhatSitsWhereItWritesAndTouchesNothingElse) {
  const std::vector<InTheWay> cases{
      {"a FIFO at the temporary's name",
       [](const fs::path&, const fs::path& r) {
         ASSERT_EQ(::mkfifo(ownTemporary(r).c_str(), 0644), 0);
       },
       true},
      {"a link to another file at the temporary's name",
       [](const fs::path& d, const fs::path& r) {
         writeFile(d / "other.txt", "someone else's");
         fs::create_symlink(d / "other.txt", ownTemporary(r));
       },
       true},
      {"a directory at the temporary's name",
       [](const fs::path&, const fs::path& r) {
         fs::create_directory(ownTemporary(r));
         writeFile(ownTemporary(r) / "inside", "x");
       },
       false},
      {"a FIFO at the damaged copy's name over a damaged record",
       [](const fs::path&, const fs::path& r) {
         writeFile(r, "{broken");
         fs::path copy = r;
         copy += ".damaged";
         ASSERT_EQ(::mkfifo(copy.c_str(), 0644), 0);
       },
       true},
  };
  for (const InTheWay& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / "userdata3.json", "{\"lscoreT3\": 3}");
    const fs::path record = dir / "userdata.json";
    c.make(dir.path(), record);
    std::vector<std::string> said;
    {
      FileStore store(dir.path(), [&](const std::string& m) { said.push_back(m); });
      auto& r = store.open("userdata");
      r.set("lscoreT", 2);
      EXPECT_EQ(r.flush(), c.saves);
      EXPECT_EQ(store.open("userdata").get("lscoreT"), nlohmann::json(2));
    }
    FileStore again(dir.path());
    EXPECT_EQ(again.open("userdata").get("lscoreT").has_value(), c.saves);
    EXPECT_EQ(again.open("userdata3").get("lscoreT3"), nlohmann::json(3));
    if (fs::exists(dir / "other.txt")) {
      EXPECT_EQ(readFile(dir / "other.txt"), "someone else's");
    }
    if (!c.saves) {
      const auto saves = std::count_if(said.begin(), said.end(), [&](const std::string& m) {
        return m.find("cannot create " + ownTemporary(record).string()) != std::string::npos;
      });
      EXPECT_EQ(saves, 1) << ::testing::PrintToString(said);
    }
  }
}

/// A small memory file system mounted over a fresh directory, seen by this
/// process only (its own mount namespace), unmounted at the end.
class SmallDisk {
 public:
  /// `options` as for mount(8), such as "size=64k" or "nr_inodes=4".
  explicit SmallDisk(const std::string& options) {
    if (::unshare(CLONE_NEWNS) != 0) {
      why_ = std::string("a mount namespace of its own: ") + std::strerror(errno);
      return;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("stuntline-test", dir_.path().c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_ = std::string("mounting a tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const fs::path& path() const { return dir_.path(); }

  /// Fills the space left with one file of data, or the file slots left
  /// with empty files.
  void fill(bool slots) {
    if (!slots) {
      std::ofstream big(path() / "filler", std::ios::binary);
      const std::string chunk(4096, 'x');
      for (int i = 0; i < 1 << 12 && big; ++i) big << chunk << std::flush;
      return;
    }
    for (int i = 0; i < 1 << 12; ++i) {
      std::ofstream slot(path() / ("slot" + std::to_string(i)));
      if (!slot) break;
    }
  }
  void unfill() {
    for (const auto& e : fs::directory_iterator(path())) {
      const std::string name = e.path().filename().string();
      if (name == "filler" || name.rfind("slot", 0) == 0) fs::remove(e.path());
    }
  }

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

TEST(ProgressHostileDir, AFullDiskLosesNoSavedRecordAndSavesAgainOnceThereIsRoom) {
  struct Case {
    const char* name;
    const char* options;
    bool slots;  // fill the file slots instead of the space
  };
  for (const Case& c : {Case{"no space left", "size=64k", false},
                        Case{"no file slot left", "size=1m,nr_inodes=16", true}}) {
    SCOPED_TRACE(c.name);
    SmallDisk disk(c.options);
    if (!disk.mounted()) GTEST_SKIP() << "this machine does not allow " << disk.why();
    {
      FileStore store(disk.path());
      auto& r = store.open("userdata");
      r.set("lscoreT", 2);
      ASSERT_TRUE(r.flush());
    }
    const std::string saved = readFile(disk.path() / "userdata.json");
    disk.fill(c.slots);
    std::vector<std::string> said;
    {
      FileStore store(disk.path(), [&](const std::string& m) { said.push_back(m); });
      EXPECT_EQ(store.open("userdata").get("lscoreT"), nlohmann::json(2));
      for (const char* name : {"userdata", "userdata3"}) {
        auto& r = store.open(name);
        r.set(name == std::string("userdata") ? "other" : "lscoreT3", 3);
        EXPECT_FALSE(r.flush()) << name;
      }
      EXPECT_EQ(store.open("userdata3").get("lscoreT3"), nlohmann::json(3));
      ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
      EXPECT_NE(said[0].find("No space left on device"), std::string::npos) << said[0];
      EXPECT_NE(said[0].find("progress may not be saved"), std::string::npos) << said[0];
    }
    EXPECT_EQ(readFile(disk.path() / "userdata.json"), saved);
    EXPECT_FALSE(fs::exists(disk.path() / "userdata3.json"));
    for (const auto& e : fs::directory_iterator(disk.path()))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

    // The game on the full disk: the unlock holds for the run, the old one stays.
    const Played p = playWithin(120, disk.path(), kWinThenSelect);
    ASSERT_TRUE(p.finished) << "the game hung";
    EXPECT_EQ(p.code, 0) << p.err;
    EXPECT_TRUE(shows(lastDump(p.out), "lopen2")) << p.out;
    EXPECT_EQ(readFile(disk.path() / "userdata.json"), saved);

    disk.unfill();
    {
      FileStore store(disk.path());
      auto& r = store.open("userdata3");
      r.set("lscoreT3", 3);
      EXPECT_TRUE(r.flush());
    }
    FileStore after(disk.path());
    EXPECT_EQ(after.open("userdata").get("lscoreT"), nlohmann::json(2));
    EXPECT_EQ(after.open("userdata3").get("lscoreT3"), nlohmann::json(3));
  }
}

}  // namespace
}  // namespace stuntline::testing
