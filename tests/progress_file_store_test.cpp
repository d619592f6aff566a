/*
 * Exercises a FileStore that keeps named JSON records in a directory. A record's set changes the
 * value in memory and its flush writes the file, so many tests let one store go out of scope and
 * open a second on the same directory to learn what reached the disk. Directory listings and
 * describe() show what else was touched, and Reported collects the messages a store gives. One
 * table of unusable files drives two tests: the first reads past them, the second saves over them.
 * The rest cover failed saves, unusable or read-only directories, links, leftover temporaries and
 * names that are no plain file name.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "progress_test_support.hpp"
#include "runtime/file_store.hpp"

namespace stuntline::testing {
namespace {

namespace fs = std::filesystem;
using runtime::FileStore;

/// A store on `dir` whose reports are collected.
struct Reported {
  // The callback holds this object's address, so a Reported must stay where it was built for as
  // long as its store can report.
  explicit Reported(const fs::path& dir)
      : store(dir, [this](const std::string& m) { said.push_back(m); }) {}
  // Must stay declared before the store: members are built in order of declaration, and a store
  // can report from its constructor, as it does for an unusable directory. The other way round,
  // that message would go into a vector not yet built.
  std::vector<std::string> said;
  FileStore store;
};

// Sorted because a directory is walked in no fixed order, and the tests compare whole lists. It
// does not descend: a subdirectory or a link counts as one name.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ProgressFileStore, FlushedValuesSurviveANewStoreAndLeaveOnlyTheRecordFile) {
  TempDir dir;
  {
    FileStore store(dir.path());
    ASSERT_TRUE(store.usable());
    auto& r = store.open("userdata");
    r.set("lscoreT", 2);
    r.set("note", "kept");
    EXPECT_TRUE(r.flush());
    // Memory now holds 7 while the file still holds 2, so the second store below must read 2.
    r.set("lscoreT", 7);  // set but never flushed: seen in this run only
    // Opening the same name again must lead to the same values in memory, not to a fresh read of
    // the file, which would give 2.
    EXPECT_EQ(store.open("userdata").get("lscoreT"), nlohmann::json(7));
  }
  FileStore again(dir.path());
  EXPECT_EQ(again.open("userdata").get("lscoreT"), nlohmann::json(2));
  EXPECT_EQ(again.open("userdata").get("note"), nlohmann::json("kept"));
  EXPECT_FALSE(again.open("userdata").get("missing").has_value());
  EXPECT_TRUE(again.problems().empty());
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"userdata.json"}));
  EXPECT_EQ(nlohmann::json::parse(readFile(dir / "userdata.json")), (nlohmann::json{{"lscoreT", 2}, {"note", "kept"}}));
}

TEST(ProgressFileStore, AScratchStoreSavesReplacesAndRemovesAsTheDefaultOneDoes) {
  // Only the syncs to the device are left out: what is on disk is the same.
  for (const bool scratch : {false, true}) {
    TempDir dir;
    {
      FileStore store(dir.path());
      store.setScratch(scratch);
      EXPECT_EQ(store.scratch(), scratch);
      auto& r = store.open("userdata");
      r.set("lscoreT", 2);
      EXPECT_TRUE(r.flush());
      // The second flush finds a file already in place, so this covers replacing as well as
      // creating. The new store below must read 3, not 2.
      r.set("lscoreT", 3);
      EXPECT_TRUE(r.flush());
      const std::vector<std::uint8_t> bytes{1, 2, 3};
      EXPECT_TRUE(store.writeBlob("ghost1bike", bytes));
      EXPECT_TRUE(store.writeBlob("ghost2bike", bytes));
      EXPECT_TRUE(store.removeBlob("ghost2bike"));
      // The record is opened anew for each step, so the flush works only if the value set here
      // stays with the name rather than with one returned reference.
      store.open("gone").set("x", 1);
      EXPECT_TRUE(store.open("gone").flush());
      EXPECT_TRUE(store.remove("gone"));
      EXPECT_TRUE(store.problems().empty()) << scratch;
    }
    FileStore again(dir.path());
    EXPECT_EQ(again.open("userdata").get("lscoreT"), nlohmann::json(3)) << scratch;
    EXPECT_EQ(again.readBlob("ghost1bike", 16).bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"ghost1bike.bin", "userdata.json"}))
        << scratch;
  }
}

/// Something other than a record that the game could have written, in place of "userdata.json".
struct Foreign {
  const char* name;
  // Gets the full path of the record's file. The directory around it exists and nothing sits at
  // the path yet.
  std::function<void(const fs::path&)> make;
  const char* problem;  // part of the report
  bool replaceable;     // a new value can be saved over it
};

const std::vector<Foreign>& foreignFiles() {
  static const std::vector<Foreign> cases{
      {"empty", [](const fs::path& f) { writeFile(f, ""); }, "is empty", true},
      {"garbage", [](const fs::path& f) { writeFile(f, std::string("\x00\xff\x13garbage{", 12)); },
       "is not valid JSON", true},
      {"cut short", [](const fs::path& f) { writeFile(f, "{\"lscoreT\": 2"); }, "is not valid JSON", true},
      {"bad text encoding", [](const fs::path& f) { writeFile(f, "{\"lscoreT\": \"\xff\xfe\"}"); },
       "is not valid JSON", true},
      {"array", [](const fs::path& f) { writeFile(f, "[2]"); }, "holds a JSON array", true},
      {"bare number", [](const fs::path& f) { writeFile(f, "2"); }, "holds a JSON number", true},
      {"huge", [](const fs::path& f) {
         writeFile(f, "{}");
         // Grows the two bytes to 512 * 2^20 = 536870912, the rest being a hole. The start still
         // reads as "{}", so the size is what makes this file foreign.
         fs::resize_file(f, 512ull << 20);  // sparse: costs no disk
       }, "bytes", true},
      {"directory", [](const fs::path& f) {
         fs::create_directory(f);
         // Something inside lets describe() tell the directory left alone ("directory holding 1")
         // from one emptied or made anew ("directory holding 0").
         writeFile(f / "inside", "x");
       }, "is a directory", false},
      {"fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }, "is not a regular file", true},
      {"link to a device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
       "is not a regular file", true},
      {"link to a record elsewhere", [](const fs::path& f) {
         fs::create_directory(f.parent_path() / "elsewhere");
         // The target is a sound record with the very key the tests ask for. If the link were
         // followed, lscoreT would read as 2 instead of missing.
         writeFile(f.parent_path() / "elsewhere" / "userdata.json", "{\"lscoreT\": 2}");
         fs::create_symlink(f.parent_path() / "elsewhere" / "userdata.json", f);
       }, "symbolic link", true},
      {"number out of range", [](const fs::path& f) { writeFile(f, "{\"lscoreT\":1e400}"); },
       "is not valid JSON", true},
      {"nested far too deep", [](const fs::path& f) {
         // The brackets balance, so this is well-formed JSON and the report has to be about its
         // depth, not its syntax.
         writeFile(f, "{\"lscoreT\":" + std::string(5000, '[') + std::string(5000, ']') + "}");
       }, "nests deeper", true},
      {"NUL inside", [](const fs::path& f) {
         const char text[] = "{\"lscoreT\": 2}\0{\"x\":1}";
         // The length is given because a string built from the pointer alone would end at the
         // inner NUL, leaving the 14 bytes of a sound record. sizeof is 23 here, and taking 1 off
         // drops the literal's own terminator, so 22 bytes are written.
         writeFile(f, std::string(text, sizeof text - 1));
       }, "NUL", true},
  };
  return cases;
}

/// What is at `file`, enough to tell whether anything touched it.
std::string describe(const fs::path& file) {
  // The status is that of the link itself, and the kinds are told apart before any size or content
  // is asked for. Reading a FIFO with no writer would block, and following the link to /dev/zero
  // would never reach an end. Something must exist at the path, or file_size throws.
  const auto st = fs::symlink_status(file);
  if (fs::is_symlink(st)) return "symlink to " + fs::read_symlink(file).string();
  if (fs::is_directory(st)) return "directory holding " + std::to_string(entries(file).size());
  if (fs::is_fifo(st)) return "fifo";
  // Larger files are told by size alone, which keeps the 512 MiB one out of memory. A change that
  // kept the size would not show for these.
  if (fs::file_size(file) > 1024) return "file of " + std::to_string(fs::file_size(file)) + " bytes";
  return "file: " + readFile(file);
}

TEST(ProgressFileStore, AForeignFileReadsAsMissingIsReportedOnceAndIsLeftAlone) {
  for (const Foreign& c : foreignFiles()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir / "userdata.json";
    c.make(file);
    const std::string before = describe(file);
    Reported r(dir.path());
    EXPECT_FALSE(r.store.open("userdata").get("lscoreT").has_value());
    // Asked twice on purpose: the second open and read must not add a second report.
    EXPECT_FALSE(r.store.open("userdata").get("lscoreT").has_value());
    ASSERT_EQ(r.said.size(), 1u);
    EXPECT_EQ(r.said, r.store.problems());
    EXPECT_NE(r.said[0].find(file.string()), std::string::npos) << r.said[0];
    EXPECT_NE(r.said[0].find(c.problem), std::string::npos) << r.said[0];
    // Saving other records touches nothing of it.
    auto& other = r.store.open("userdata5");
    other.set("lscoreT5", 5);
    EXPECT_TRUE(other.flush());
    EXPECT_EQ(describe(file), before);
    EXPECT_EQ(r.said.size(), 1u);
  }
}

TEST(ProgressFileStore, ANewValueReplacesAForeignFileAndKeepsItBesideTheRecord) {
  for (const Foreign& c : foreignFiles()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir / "userdata.json";
    c.make(file);
    const std::string before = describe(file);
    {
      Reported r(dir.path());
      auto& rec = r.store.open("userdata");
      rec.set("lscoreT", 2);
      // For a replaceable case the flush has to move the foreign thing aside and put the record in
      // its place. For the directory it must fail and leave the directory where it is.
      EXPECT_EQ(rec.flush(), c.replaceable);
      // Within the run the value holds either way.
      EXPECT_EQ(r.store.open("userdata").get("lscoreT"), nlohmann::json(2));
      if (!c.replaceable) {
        // The first message is about the damaged record, the second about the failed save.
        ASSERT_EQ(r.said.size(), 2u);
        EXPECT_NE(r.said[1].find("cannot save " + file.string()), std::string::npos) << r.said[1];
      } else {
        EXPECT_EQ(r.said.size(), 1u);
      }
    }
    Reported next(dir.path());
    if (c.replaceable) {
      EXPECT_EQ(next.store.open("userdata").get("lscoreT"), nlohmann::json(2));
      // The file moved aside no longer counts as a problem: a later run finds a sound record and
      // says nothing.
      EXPECT_TRUE(next.said.empty());
      // The name is the record's file name with ".damaged" added. Comparing descriptions shows
      // that the thing itself was moved: a link is still a link to the same target, a FIFO still a
      // FIFO.
      EXPECT_EQ(describe(dir / "userdata.json.damaged"), before);
    } else {
      EXPECT_EQ(describe(file), before);
      EXPECT_FALSE(next.store.open("userdata").get("lscoreT").has_value());
    }
    // No temporary file is left behind whatever happened.
    for (const auto& name : entries(dir.path()))
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

TEST(ProgressFileStore, TheSavedHookHearsOfEveryFileWrittenOrRemovedAndOfNothingElse) {
  TempDir dir;
  fs::create_directory(dir / "userdata4.json");  // a flush over it fails
  FileStore store(dir.path());
  std::vector<std::string> saved;
  store.setSavedHook([&](const fs::path& file) {
    // Told once the file is in place, so a copy made from here is whole.
    saved.push_back(file.filename().string() + (fs::exists(file) ? " written" : " removed"));
  });
  auto& rec = store.open("userdata");
  rec.set("lscoreT", 2);
  EXPECT_TRUE(rec.flush());
  // Nothing changed since the last flush, yet the file is written and told of again, hence
  // "userdata.json written" twice in the expected list.
  EXPECT_TRUE(rec.flush());
  auto& bad = store.open("userdata4");
  bad.set("k", 1);
  EXPECT_FALSE(bad.flush());
  EXPECT_TRUE(store.remove("userdata"));
  // Removing what is not there succeeds but must not call the hook. The same holds for the second
  // removeBlob below.
  EXPECT_TRUE(store.remove("userdata2"));  // never saved: no file to remove
  // Byte files (a ride's recording) are told of as records are.
  const std::string blob = fs::path(store.blobLocation("ghost")).filename().string();
  const std::uint8_t bytes[] = {1, 2, 3};
  EXPECT_TRUE(store.writeBlob("ghost", bytes));
  EXPECT_TRUE(store.removeBlob("ghost"));
  EXPECT_TRUE(store.removeBlob("ghost"));  // already gone
  EXPECT_EQ(saved, (std::vector<std::string>{"userdata.json written", "userdata.json written",
                                             "userdata.json removed", blob + " written",
                                             blob + " removed"}));
}

TEST(ProgressFileStore, OnlyTheFirstFailedFlushIsReported) {
  TempDir dir;
  fs::create_directory(dir / "userdata3.json");
  fs::create_directory(dir / "userdata4.json");
  Reported r(dir.path());
  // Two rounds over two records make four failed flushes. The limit of one report therefore holds
  // for the whole store, not for each record or each round.
  for (int round = 0; round < 2; ++round)
    for (const char* name : {"userdata3", "userdata4"}) {
      auto& rec = r.store.open(name);
      rec.set("k", round);
      EXPECT_FALSE(rec.flush());
    }
  const auto saves = std::count_if(r.said.begin(), r.said.end(), [](const std::string& m) {
    return m.find("cannot save") != std::string::npos;
  });
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(r.said.size(), 3u);  // two damaged records, one failed flush
}

TEST(ProgressFileStore, AnUnusableDirectoryIsReportedOnceAndRecordsLiveInMemory) {
  TempDir dir;
  writeFile(dir / "plain", "not a directory");
  struct Case {
    const char* name;
    fs::path path;
    // Messages expected by the end of construction, and still the same number after a failed
    // flush. An empty path gives 0: such a store is unusable, with a reason to ask for, but does
    // not complain.
    std::size_t reports;
  };
  for (const Case& c : {Case{"under a file", dir / "plain" / "saves", 1}, Case{"a file itself", dir / "plain", 1},
                        Case{"no directory at all", fs::path(), 0}}) {
    SCOPED_TRACE(c.name);
    Reported r(c.path);
    EXPECT_FALSE(r.store.usable());
    EXPECT_FALSE(r.store.unusableReason().empty());
    ASSERT_EQ(r.said.size(), c.reports);
    if (c.reports == 1) {
      EXPECT_NE(r.said[0].find("cannot write to " + c.path.string()), std::string::npos) << r.said[0];
    }
    auto& rec = r.store.open("userdata");
    EXPECT_FALSE(rec.get("lscoreT").has_value());
    rec.set("lscoreT", 2);
    EXPECT_FALSE(rec.flush());
    EXPECT_EQ(r.store.open("userdata").get("lscoreT"), nlohmann::json(2));
    EXPECT_EQ(r.said.size(), c.reports);
  }
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"plain"}));
  EXPECT_EQ(readFile(dir / "plain"), "not a directory");
}

TEST(ProgressFileStore, ALinkedRecordIsNeverFollowedNorItsTargetsKeysCopied) {
  TempDir dir;
  fs::create_directory(dir / "saves");
  const std::string theirs = "{\"lscoreT\": 2, \"token\": \"not the game's\"}";
  writeFile(dir / "other.json", theirs);
  fs::create_symlink(dir / "other.json", dir / "saves" / "userdata.json");
  {
    Reported r(dir / "saves");
    auto& rec = r.store.open("userdata");
    EXPECT_FALSE(rec.get("token").has_value());
    // A key the target lacks, so the file written below must hold lscoreT5 alone. Finding lscoreT
    // or token there would mean the target had been read and merged in.
    rec.set("lscoreT5", 5);
    EXPECT_TRUE(rec.flush());
  }
  EXPECT_EQ(readFile(dir / "other.json"), theirs) << "the link's target was written";
  EXPECT_FALSE(fs::is_symlink(dir / "saves" / "userdata.json"));
  EXPECT_EQ(nlohmann::json::parse(readFile(dir / "saves" / "userdata.json")),
            (nlohmann::json{{"lscoreT5", 5}}));
  EXPECT_TRUE(fs::is_symlink(dir / "saves" / "userdata.json.damaged")) << "the link is kept aside";
}

/// Makes `dir` unwritable for this process: a read-only tmpfs mounted over it
/// when allowed (root writes anywhere else), else its permission bits.
class ReadOnlyDir {
 public:
  // The order matters: a fresh tmpfs hides what the directory held, so `fill` runs after the
  // mount, and it must run before the directory turns read-only or its own writes would fail.
  explicit ReadOnlyDir(const fs::path& dir, const std::function<void(const fs::path&)>& fill)
      : dir_(dir) {
    if (::mount("stuntline-test", dir.c_str(), "tmpfs", 0, "size=1m") == 0) {
      mounted_ = true;
      fill(dir);
      // Changes the flags of the mount made above. If this is refused the directory stays
      // writable, so ok() tells the test to skip.
      ok_ = ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
      return;
    }
    fill(dir);
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    // Asks whether the bits really bind this process, since root may write in spite of them.
    ok_ = ::access(dir.c_str(), W_OK) != 0;
  }
  // Undoes whichever way was taken, so that the directory can be written and deleted again.
  // Declare the object after the TempDir it covers, so that it is destroyed first.
  ~ReadOnlyDir() {
    if (mounted_) ::umount(dir_.c_str());
    else fs::permissions(dir_, fs::perms::owner_all);
  }
  bool ok() const { return ok_; }

 private:
  fs::path dir_;
  bool mounted_ = false;
  bool ok_ = false;
};

TEST(ProgressFileStore, AReadOnlyDirectoryStillShowsTheSavedProgressAndWarnsOnce) {
  TempDir dir;
  ReadOnlyDir ro(dir.path(), [](const fs::path& d) {
    writeFile(d / "userdata.json", "{\"lscoreT\": 2}");
    writeFile(d / "userdata3.json", "{\"lscoreT3\": 3}");
  });
  if (!ro.ok()) GTEST_SKIP() << "no way to make a directory read-only for this process";
  Reported r(dir.path());
  // Unusable here means not writable: the records already there are still read, as the next lines
  // show.
  EXPECT_FALSE(r.store.usable());
  EXPECT_EQ(r.store.open("userdata").get("lscoreT"), nlohmann::json(2));
  EXPECT_EQ(r.store.open("userdata3").get("lscoreT3"), nlohmann::json(3));
  ASSERT_EQ(r.said.size(), 1u);
  EXPECT_NE(r.said[0].find("progress will not be saved"), std::string::npos) << r.said[0];
  auto& rec = r.store.open("userdata4");
  rec.set("lscoreT4", 4);
  EXPECT_FALSE(rec.flush());
  EXPECT_EQ(rec.get("lscoreT4"), nlohmann::json(4)) << "the value holds for the rest of the run";
  EXPECT_EQ(r.said.size(), 1u) << "said once, not again at every save";
}

TEST(ProgressFileStore, LeftoverTemporariesOfDeadProcessesAreRemoved) {
  TempDir dir;
  const std::string mine = std::to_string(::getpid());
  // These stay because their middle part is no process number or names a process still running:
  // number 1 always runs, and the test's own may be in the middle of a write.
  const std::vector<std::string> kept{
      "notes.txt", "userdata.json.abc.tmp", "userdata.json.1.tmp" /* a live process */,
      "userdata.json." + mine + ".tmp", "../x.json.999999999.tmp" /* not a record's name */};
  for (const auto& name : kept)
    if (name.find('/') == std::string::npos) writeFile(dir / name, "x");
  // The number lies far above the highest process number Linux gives out, so its writer cannot be
  // alive. The text is cut short, as by a write that was stopped, and the whole record beside it
  // must be the one read.
  writeFile(dir / "userdata3.json.999999999.tmp", "{\"lscoreT3\": ");
  writeFile(dir / "userdata3.json", "{\"lscoreT3\": 3}");
  FileStore store(dir.path());
  EXPECT_EQ(store.open("userdata3").get("lscoreT3"), nlohmann::json(3));
  std::vector<std::string> expected{"userdata3.json"};
  for (const auto& name : kept)
    if (name.find('/') == std::string::npos) expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(dir.path()), expected);
}

TEST(ProgressFileStore, ANameThatCouldLeaveTheDirectoryStaysInMemory) {
  TempDir dir;
  // The store sits one level down, so that a file written for "../escape" would land in the
  // temporary directory, where the listing at the end would show it.
  fs::create_directory(dir / "saves");
  FileStore store(dir / "saves");
  for (const char* name : {"../escape", "a/b", "", "dot.name"}) {
    auto& rec = store.open(name);
    rec.set("k", 1);
    // The name is refused when saving, not when opening: open still gives a record that keeps its
    // value under that exact name, even the empty one.
    EXPECT_FALSE(rec.flush()) << name;
    EXPECT_EQ(store.open(name).get("k"), nlohmann::json(1)) << name;
  }
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"saves"}));
  EXPECT_TRUE(entries(dir / "saves").empty());
}

}  // namespace
}  // namespace stuntline::testing
