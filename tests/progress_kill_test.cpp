#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "progress/progress_store.hpp"
#include "progress_test_support.hpp"
#include "runtime/file_store.hpp"

namespace stuntline::testing {
namespace {

using progress::ProgressStore;
constexpr std::size_t kRecords = ProgressStore::kMarks.size();

/// What the writing child tells the parent, in memory they share: per
/// record, the generation whose flush has returned and the one being flushed.
struct Shared {
  std::array<std::atomic<long>, kRecords> done;
  std::array<std::atomic<long>, kRecords> inFlight;
  std::atomic<long> flushes;
};

/// The content of generation `gen` of a record: its mark plus padding whose
/// length depends on the generation, so a torn or mixed write can't pass.
nlohmann::json generation(const ProgressStore::Mark&, long gen) {
  return {{"gen", gen}, {"pad", std::string(static_cast<std::size_t>(512 + (gen % 7) * 1500), 'a' + gen % 26)}};
}

bool wellFormed(const nlohmann::json& value, const ProgressStore::Mark& mark, long gen) {
  return value == generation(mark, gen);
}

/// Runs in the child: flushes new generations of every record, round and
/// round, until killed (or a few seconds pass, so nothing outlives the test).
[[noreturn]] void writeForever(const std::filesystem::path& dir, Shared& shared) {
  runtime::FileStore store(dir);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (std::size_t i = 0;; i = (i + 1) % kRecords) {
    if (std::chrono::steady_clock::now() > until) ::_exit(0);
    const auto& mark = ProgressStore::kMarks[i];
    auto& record = store.open(std::string(mark.record));
    const long next = shared.done[i].load() + 1;
    record.set("lscore", generation(mark, next));
    // The mark itself goes from absent to its level number once, as the game writes it.
    record.set(std::string(mark.key), mark.level);
    shared.inFlight[i].store(next);
    record.flush();
    shared.done[i].store(next);
    shared.flushes.fetch_add(1);
  }
}

TEST(ProgressKill, EveryRecordHoldsItsOldOrItsNewValueAfterAKillAtAnyMoment) {
  TempDir dir;
  void* mem = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto* shared = new (mem) Shared{};
  std::mt19937 rng(12345);
  std::uniform_int_distribution<long> pause(0, 2000);  // microseconds
  constexpr int kKills = 220;
  int midFlush = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    const long before = shared->flushes.load();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) writeForever(dir.path(), *shared);
    // Let the child get going, then kill it at a random moment.
    while (shared->flushes.load() == before) ::usleep(50);
    const timespec wait{0, pause(rng) * 1000};
    ::nanosleep(&wait, nullptr);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: raise its time limit";

    runtime::FileStore store(dir.path());
    ProgressStore progress(store);
    for (std::size_t i = 0; i < kRecords; ++i) {
      const auto& mark = ProgressStore::kMarks[i];
      const long done = shared->done[i].load();
      const long inFlight = shared->inFlight[i].load();
      midFlush += inFlight != done;
      const auto value = store.open(std::string(mark.record)).get("lscore");
      if (done == 0 && !value) continue;  // never flushed yet: still absent, the old value
      ASSERT_TRUE(value.has_value()) << mark.record << " after kill " << kill;
      const long gen = value->value("gen", -1L);
      EXPECT_TRUE(gen == done || gen == inFlight) << mark.record << " holds " << gen << ", expected " << done
                                                   << " or " << inFlight << " after kill " << kill;
      EXPECT_TRUE(wellFormed(*value, mark, gen)) << mark.record << " after kill " << kill;
      // The record whose flush was cut short reads as the old or the new
      // generation; the child starts the next round from what it last finished.
      shared->done[i].store(gen);
      shared->inFlight[i].store(gen);
    }
    ASSERT_TRUE(store.problems().empty()) << store.problems().front();
    const auto marks = progress.readMarks();
    for (std::size_t i = 0; i < kRecords; ++i) {
      if (shared->done[i].load() > 0) {
        EXPECT_EQ(marks[i], ProgressStore::kMarks[i].level);
      }
    }
  }
  // Kills that cut a flush short are the point of the test.
  EXPECT_GT(midFlush, 0);
  // Every leftover temporary file belonged to a dead writer and is gone.
  runtime::FileStore last(dir.path());
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().extension(), ".json") << e.path();
  shared->~Shared();
  ::munmap(mem, sizeof(Shared));
}

}  // namespace
}  // namespace stuntline::testing
