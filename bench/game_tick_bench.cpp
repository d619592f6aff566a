// One full game tick per level (the shown world's physics step, the run
// step, updateView and the held drive actions), beside the bare world step
// of the same level with the same driving, so the game logic's share shows.
// Each benchmark reports the median and p99 of single ticks as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <vector>

#include "bench_support.hpp"
#include "play/level_params.hpp"
#include "runtime/headless/driver.hpp"
#include "shell/game_main.hpp"
#include "world/level_world.hpp"

namespace {

using namespace stuntline;
using Clock = std::chrono::steady_clock;
using bench::DrivingGame;
using bench::report;

void BM_GameTick(benchmark::State& state) {
  DrivingGame g(static_cast<int>(state.range(0)));
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = Clock::now();
    g.tick();
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    state.PauseTiming();
    g.keepDriving();
    state.ResumeTiming();
  }
  report(state, us);
}

void BM_BareWorldStep(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  // The same world the game steps: the vehicles not driven stand static.
  auto load = [level] {
    auto w = world::LevelWorld::load(STUNTLINE_BENCH_ASSET_DIR, level);
    w->piece("carObj2g")->setStatic();
    w->piece("carObj2z")->setStatic();
    return w;
  };
  auto world = load();
  int frames = 0;
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = Clock::now();
    world->step();
    world::Piece* chassis = world->piece("carObj2");
    if (chassis->linearVelocity().x <= 7) chassis->applyLinearImpulseAtCenter(7, 0);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    if (++frames > 450) {
      state.PauseTiming();
      world = load();
      frames = 0;
      state.ResumeTiming();
    }
  }
  report(state, us);
}

}  // namespace

BENCHMARK(BM_GameTick)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareWorldStep)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
