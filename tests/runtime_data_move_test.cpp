// Saved data of earlier versions moves from $XDG_DATA_HOME/stuntline/stuntline
// up to $XDG_DATA_HOME/stuntline once, losing nothing, even when killed midway.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>

#include "progress/progress_store.hpp"
#include "progress_test_support.hpp"
#include "runtime/data_move.hpp"
#include "runtime/file_store.hpp"

namespace stuntline::testing {
namespace {

using Files = std::map<std::string, std::string>;  // name -> bytes

// The directory is created even when `files` is empty, so a case with no old records still starts
// with an old directory that exists. Its parents are created too, so laying the nested old
// directory also creates the new one around it.
void lay(const std::filesystem::path& dir, const Files& files) {
  std::filesystem::create_directories(dir);
  for (const auto& [name, bytes] : files) writeFile(dir / name, bytes);
}

/// The regular files of `dir` and their bytes; empty when there is no `dir`.
Files contents(const std::filesystem::path& dir) {
  Files out;
  std::error_code ec;
  // The error_code overloads make a missing directory end the loop at once instead of throwing.
  // Subdirectories are skipped, so the old directory, which sits inside the new one, does not show
  // up among the new one's files.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) out[it->path().filename().string()] = readFile(it->path());
  return out;
}

TEST(DataMove, RecordsMoveUpWhereTheNewDirectoryHasNoneOfThatNameAndTheNewOnesWin) {
  struct Case {
    const char* what;
    Files old, fresh;
    Files after;      // the new directory afterwards
    Files left;       // what stays in the old one (its note aside)
    bool oldRemoved;  // the old directory is gone
  };
  const std::string a = R"({"lscoreT":2})"
                        "\n",
                    b = R"({"lscoreT":3})"
                        "\n",
                    newer = R"({"lscoreT":7})"
                            "\n";
  const std::vector<Case> cases{
      {"old records, none new",
       {{"userdata.json", a}, {"userdata2.json", b}},
       {},
       {{"userdata.json", a}, {"userdata2.json", b}},
       {},
       true},
      {"both have one: the new wins, the old is left",
       {{"userdata.json", a}, {"userdata2.json", b}},
       {{"userdata.json", newer}},
       {{"userdata.json", newer}, {"userdata2.json", b}},
       {{"userdata.json", a}},
       false},
      {"a damaged record moves as it is",
       {{"userdata3.json", "{\"lscoreT\": [1,"}},
       {},
       {{"userdata3.json", "{\"lscoreT\": [1,"}},
       {},
       true},
      {"anything else saved there moves too",
       {{"best.json", "{}"}, {"userdata.json.damaged", "xx"}},
       {},
       {{"best.json", "{}"}, {"userdata.json.damaged", "xx"}},
       {},
       true},
      {"a temporary file of a cut-short save stays",
       {{"userdata.json.123.tmp", "{"}},
       {},
       {},
       {{"userdata.json.123.tmp", "{"}},
       false},
      {"an empty old directory goes",
       {},
       {{"userdata.json", newer}},
       {{"userdata.json", newer}},
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir home;
    const auto fresh = home / "stuntline";
    const auto old = fresh / "stuntline";
    // Here the old path lies inside the new one, so moved files go up a level and the old
    // directory must not count as a record of the new one.
    lay(old, c.old);
    lay(fresh, c.fresh);
    const runtime::DataMove move = runtime::moveSavedData(old, fresh);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(move.problems.empty()) << move.problems.front();
    EXPECT_EQ(contents(fresh), c.after);
    EXPECT_EQ(std::filesystem::exists(old), !c.oldRemoved);
    // When the old directory is gone this is an empty map, so the same comparison serves both
    // outcomes. The note is taken out because the table lists records only.
    Files left = contents(old);
    left.erase(runtime::kMovedNote);
    EXPECT_EQ(left, c.left);
    // A move that leaves something behind says so, once, in the old directory.
    EXPECT_EQ(std::filesystem::exists(old / runtime::kMovedNote), !c.oldRemoved);
  }
}

TEST(DataMove, HappensOnceSoAResetIsNotUndoneByTheLeftOldCopy) {
  TempDir home;
  const auto fresh = home / "stuntline";
  const auto old = fresh / "stuntline";
  lay(old, {{"userdata.json", "{\"lscoreT\":2}"}});
  lay(fresh, {{"userdata.json", "{\"lscoreT\":5}"}});
  // With the same name on both sides nothing is overwritten; the old file stays and its name is
  // reported in `kept`.
  EXPECT_EQ(runtime::moveSavedData(old, fresh).kept, std::vector<std::string>{"userdata.json"});
  ASSERT_TRUE(std::filesystem::exists(old / runtime::kMovedNote));
  // The player resets the progress: the record goes from the new directory.
  std::filesystem::remove(fresh / "userdata.json");
  // After the reset nothing in the new directory blocks userdata.json any more, so a second real
  // move would bring the score of 2 back. The call must leave both directories as they are.
  const runtime::DataMove again = runtime::moveSavedData(old, fresh);
  EXPECT_FALSE(again.done());
  EXPECT_FALSE(std::filesystem::exists(fresh / "userdata.json"));
  EXPECT_EQ(readFile(old / "userdata.json"), "{\"lscoreT\":2}");
  // No old directory at all: nothing to do.
  EXPECT_FALSE(runtime::moveSavedData(home / "none", fresh).done());
}

TEST(DataMove, AMovedDamagedRecordStaysDamagedAndReadsAsEmpty) {
  TempDir home;
  const auto fresh = home / "stuntline";
  const auto old = fresh / "stuntline";
  // Two control bytes followed by text: the second escape ends at 'n', which is no hex digit. The
  // bytes cannot parse as JSON, so the store has to report them.
  const std::string garbage = "\x01\x02not json";
  lay(old, {{"userdata4.json", garbage}, {"userdata.json", "{\"lscoreT\":2}"}});
  ASSERT_TRUE(runtime::moveSavedData(old, fresh).problems.empty());
  runtime::FileStore store(fresh);
  progress::ProgressStore progress(store);
  const auto marks = progress.readMarks();
  EXPECT_EQ(marks[0], 2) << "the whole record reads as it was saved";
  // Exactly one problem: the whole userdata.json raises none, and the damaged file is named by its
  // path in the new directory, where it now lies.
  ASSERT_EQ(store.problems().size(), 1u);
  EXPECT_NE(store.problems()[0].find((fresh / "userdata4.json").string()), std::string::npos)
      << store.problems()[0];
  EXPECT_EQ(readFile(fresh / "userdata4.json"), garbage) << "reading it did not touch it";
}

/// What the moving child tells the parent.
struct Shared {
  // Set to 1 by the child just before it moves, so the parent's random wait is counted from the
  // move and not from the fork.
  std::atomic<int> started;
};

TEST(DataMove, AKillAtAnyMomentLeavesEveryRecordWholeInOneDirectoryOrTheOther) {
  // Enough records that a move takes a while; each of its own bytes.
  Files records;
  // Both length and letter vary, so a cut or mixed-up file cannot pass for another: record 0 is
  // padded with 100 times 'a', record 27 with 127 times 'b'.
  for (int i = 0; i < 80; ++i)
    records["rec" + std::to_string(i) + ".json"] = "{\"lscoreT\":" + std::to_string(i) +
                                                   ",\"pad\":\"" +
                                                   std::string(100 + i, 'a' + i % 26) + "\"}\n";
  // How long one move takes here, to kill the next ones inside it.
  long moveUs = 0;
  {
    TempDir home;
    lay(home / "stuntline" / "stuntline", records);
    const auto t0 = std::chrono::steady_clock::now();
    runtime::moveSavedData(home / "stuntline" / "stuntline", home / "stuntline");
    moveUs = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
            .count());
  }
  // The mapping must be shared: with a private one the child would write to its own copy and the
  // parent would wait for `started` forever.
  void* mem =
      ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto* shared = new (mem) Shared{};
  std::mt19937 rng(2024);
  // The waits reach half a move beyond the measured time, so kills fall early, late and after the
  // end. A move of 2000 us gives waits from 0 to 3000 us.
  std::uniform_int_distribution<long> pause(0, moveUs + moveUs / 2);
  int midway = 0;
  for (int kill = 0; kill < 40; ++kill) {
    TempDir home;
    const auto fresh = home / "stuntline";
    const auto old = fresh / "stuntline";
    lay(old, records);
    // Reset before the fork; otherwise the 1 left by the previous round would let the parent go on
    // before this child has begun.
    shared->started.store(0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it runs no destructors or exit handlers and does not go
    // on into the rest of the test as a second copy.
    if (child == 0) {
      shared->started.store(1);
      runtime::moveSavedData(old, fresh);
      ::_exit(0);
    }
    while (shared->started.load() == 0) ::usleep(10);
    const timespec wait{0, pause(rng) * 1000};
    ::nanosleep(&wait, nullptr);
    ::kill(child, SIGKILL);
    // Waiting makes sure the child is dead before the directories are read. It also works when the
    // child finished before the kill, since an unreaped child keeps its pid.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);

    Files inOld = contents(old), inNew = contents(fresh);
    inOld.erase(runtime::kMovedNote);
    // Counts the rounds where records lie on both sides, which shows that the kill really split a
    // move.
    midway += !inOld.empty() && !inNew.empty();
    for (const auto& [name, bytes] : records) {
      // A record may be in both directories, but at least one copy must have all its bytes. The
      // count checks come first because operator[] would add an empty entry for a missing name.
      const bool there = (inNew.count(name) != 0 && inNew[name] == bytes) ||
                         (inOld.count(name) != 0 && inOld[name] == bytes);
      ASSERT_TRUE(there) << name << " is whole in neither directory after kill " << kill;
    }
    for (const auto& entry : inNew)
      ASSERT_EQ(records.count(entry.first), 1u)
          << "stray " << entry.first << " after kill " << kill;
    // The next start finishes the move.
    const runtime::DataMove rest = runtime::moveSavedData(old, fresh);
    EXPECT_TRUE(rest.problems.empty()) << rest.problems.front();
    EXPECT_EQ(contents(fresh), records) << "after kill " << kill;
    EXPECT_FALSE(std::filesystem::exists(old)) << "after kill " << kill;
  }
  // Without this the test could pass with each kill landing before the first record moved or after
  // the last.
  EXPECT_GT(midway, 0) << "no kill landed inside a move of " << moveUs << " us";
  shared->~Shared();
  ::munmap(mem, sizeof(Shared));
}

}  // namespace
}  // namespace stuntline::testing
