// The built-in driver playing every level with both vehicles (20 runs),
// against the physics limit: the time the physics steps of those very runs
// take, each step timed inside the run (from just before the world's step
// to just after it, on the scheduler's physics signal), summed over every
// frame: the frames times the bare step of those frames. Reported as
// counters: the wall time of the 20 runs, the limit, the share of it
// reached (pct_of_physics_limit; 100 would be the physics alone, with no
// game, runtime, level build or start-up around it) and simulated game
// seconds per wall second. The limit is the least of three rounds taken
// before timing starts; pct_paired is the median share against a round
// played right after each timed run, so that machine load, which comes and
// goes on a shared machine, hits both sides of each share alike.
// - BM_AutoplayBatch: one `--autoplay --level all --vehicle all` in this process;
// - BM_AutoplayProcesses/1: the same as one game process;
// - BM_AutoplayProcesses/20: twenty game processes, one run each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "runtime/headless/driver.hpp"
#include "shell/game_main.hpp"
#include "world/level_library.hpp"

extern char** environ;

namespace {

using namespace stuntline;
using Clock = std::chrono::steady_clock;

constexpr int kFps = 30;

const std::vector<std::string> kBatch{"--headless", "--autoplay", "--level", "all",
                                      "--vehicle",  "all",        "--seed",  "1"};

/// The 20 result lines of a batch autoplay, run in this process.
std::string batchInProcess(world::LevelLibrary& levels) {
  std::istringstream in;
  std::ostringstream out, err;
  const int code = runtime::headless::runHeadless(
      kBatch, STUNTLINE_BENCH_ASSET_DIR,
      [&levels](runtime::Platform& p) { return std::make_unique<shell::GameMain>(p, levels); }, in,
      out, err);
  return code == 0 ? out.str() : std::string();
}

struct Limit {
  double us = 0;    ///< the physics limit of the 20 runs
  long frames = 0;  ///< their frames in all
  bool valid = false;
};

/// Plays the 20 runs here once with the physics steps timed.
Limit physicsRound() {
  Limit l;
  world::LevelLibrary levels(STUNTLINE_BENCH_ASSET_DIR);
  runtime::headless::Options o;
  o.assetDir = STUNTLINE_BENCH_ASSET_DIR;
  std::ostringstream trace;
  runtime::headless::HeadlessRuntime rt(
      o, [&levels](runtime::Platform& p) { return std::make_unique<shell::GameMain>(p, levels); },
      trace);
  int runs = 0;
  for (int level = 1; level <= 10; ++level)
    for (bool truck : {false, true}) {
      if (runs == 0)
        rt.boot(false);
      else
        rt.rebuild();
      Clock::time_point t0;
      // Physics listeners run in attach order: before, the world's step, after.
      runtime::Listener<> before([&] { t0 = Clock::now(); });
      runtime::Listener<> after(
          [&] { l.us += std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); });
      before.attachTo(rt.scheduler().physics());
      rt.app().startLevel(level, truck);
      after.attachTo(rt.scheduler().physics());
      if (!rt.app().autoplay(5 * 60 * 1000)) return {};
      l.frames += rt.app().autoplayResult()["frames"].get<long>();
      trace.str("");
      ++runs;
    }
  l.valid = runs == 20;
  return l;
}

/// The least of three rounds, so that the limit is what the steps cost when
/// nothing disturbs them.
Limit physicsLimit() {
  Limit best;
  for (int round = 0; round < 3; ++round) {
    const Limit l = physicsRound();
    if (!l.valid) return {};
    if (!best.valid || l.us < best.us) best = l;
  }
  return best;
}

/// The share of the limit one timed run reached, against a round of the
/// physics steps played just after it: on a shared machine both then meet
/// the same load, as the other benchmarks here time both sides in one loop.
/// False when the round fails.
bool pairWith(double wallUs, std::vector<double>& paired) {
  const Limit l = physicsRound();
  if (l.valid) paired.push_back(100 * l.us / wallUs);
  return l.valid;
}

void report(benchmark::State& state, const Limit& limit, std::vector<double>& wallUs,
            std::vector<double>& paired) {
  if (!paired.empty()) {
    std::sort(paired.begin(), paired.end());
    state.counters["pct_paired"] = paired[paired.size() / 2];
  }
  std::sort(wallUs.begin(), wallUs.end());
  const double wall = wallUs[wallUs.size() / 2];
  state.counters["wall_ms"] = wall / 1000;
  state.counters["wall_p99_ms"] =
      wallUs[std::min(wallUs.size() - 1, wallUs.size() * 99 / 100)] / 1000;
  state.counters["physics_limit_ms"] = limit.us / 1000;
  state.counters["pct_of_physics_limit"] = 100 * limit.us / wall;
  state.counters["sim_s_per_wall_s"] = (static_cast<double>(limit.frames) / kFps) / (wall / 1e6);
}

void BM_AutoplayBatch(benchmark::State& state) {
  const Limit limit = physicsLimit();
  if (!limit.valid) return state.SkipWithError("the batch autoplay failed");
  std::vector<double> wallUs, paired;
  for (auto _ : state) {
    // A fresh library each time, as a fresh process would have.
    world::LevelLibrary fresh(STUNTLINE_BENCH_ASSET_DIR);
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(batchInProcess(fresh));
    wallUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    state.PauseTiming();
    const bool ok = pairWith(wallUs.back(), paired);
    state.ResumeTiming();
    if (!ok) return state.SkipWithError("the batch autoplay failed");
  }
  report(state, limit, wallUs, paired);
}

/// Runs the game binary with `args`, its output thrown away; false when it fails.
bool runGame(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string binary = STUNTLINE_BENCH_GAME_BINARY;
  argv.push_back(binary.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_AutoplayProcesses(benchmark::State& state) {
  if (std::string(STUNTLINE_BENCH_GAME_BINARY).empty())
    return state.SkipWithError("the game is not built");
  const Limit limit = physicsLimit();
  if (!limit.valid) return state.SkipWithError("the batch autoplay failed");
  const bool oneEach = state.range(0) == 20;
  std::vector<double> wallUs, paired;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    bool ok = true;
    if (oneEach) {
      for (int level = 1; level <= 10; ++level)
        for (const char* vehicle : {"bike", "truck"})
          ok = ok && runGame({"--headless", "--autoplay", "--level", std::to_string(level),
                              "--vehicle", vehicle, "--seed", "1"});
    } else {
      ok = runGame(kBatch);
    }
    wallUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    if (!ok) return state.SkipWithError("a game process failed");
    state.PauseTiming();
    ok = pairWith(wallUs.back(), paired);
    state.ResumeTiming();
    if (!ok) return state.SkipWithError("the batch autoplay failed");
  }
  report(state, limit, wallUs, paired);
}

}  // namespace

BENCHMARK(BM_AutoplayBatch)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_AutoplayProcesses)->Arg(1)->Arg(20)->Unit(benchmark::kMillisecond)->MinTime(2);
