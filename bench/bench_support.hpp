// What the benchmarks share: the median and p99 counters, and a headless
// game driving a level.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "play/level_params.hpp"
#include "runtime/headless/driver.hpp"
#include "shell/game_main.hpp"

namespace stuntline::bench {

/// Sets the median and p99 counters, in microseconds, from single timings.
inline void report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

/// A headless game on level N with the bike, up held. `warmUp` ticks run
/// after every (re)start; after `framesPerRun` frames, or when the run has
/// left its level, the level starts again, so every tick is one of driving.
struct DrivingGame {
  explicit DrivingGame(int level, int warmUp = 0, int framesPerRun = 450)
      : level(level), warmUp(warmUp), framesPerRun(framesPerRun) {
    runtime::headless::Options o;
    o.assetDir = STUNTLINE_BENCH_ASSET_DIR;
    rt = std::make_unique<runtime::headless::HeadlessRuntime>(
        o, [](runtime::Platform& p) { return std::make_unique<shell::GameMain>(p); }, sink);
    rt->boot(false);
    restart();
  }
  shell::GameMain& game() { return static_cast<shell::GameMain&>(rt->app()); }
  const world::LevelWorld& world() { return *game().shownWorld(); }
  void restart() {
    game().startLevel(level, false);
    rt->stage().pressNamed(std::string(play::levelParams(level).up));
    for (int i = 0; i < warmUp; ++i) rt->scheduler().tick();
    frames = 0;
  }
  void tick() { rt->scheduler().tick(); }
  /// Starts again when due (call between timed ticks).
  void keepDriving() {
    if (++frames > framesPerRun || game().shownWorld() == nullptr) {
      rt->stage().release();
      restart();
    }
    sink.str("");
  }

  int level, warmUp, framesPerRun;
  int frames = 0;
  std::ostringstream sink;
  std::unique_ptr<runtime::headless::HeadlessRuntime> rt;
};

}  // namespace stuntline::bench
