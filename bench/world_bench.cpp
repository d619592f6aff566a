// Level worlds per level, each beside the bare physics engine doing the same
// work, so the wrapper's overhead shows as a ratio:
// - building and destroying the level world from already-parsed level data,
//   beside creating the same bodies, fixtures and joints with Box2D alone:
//   body and fixture settings and each polygon's vertices in metres are
//   prepared from the same data beforehand, so what is timed is the engine's
//   own work (shape set-up, bodies, fixtures, joints, destruction);
// - one world step with the bike driving (forward impulse each step, the
//   other vehicles' chassis static as in play), beside b2World::Step of the
//   same bodies with the same impulse.
// Every benchmark reports the median and p99 of single operations as counters.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bare_level.hpp"
#include "bench_support.hpp"
#include "world/level_world.hpp"
#include "world/polygon_check.hpp"
#include "world/shapes/outlines.hpp"

namespace {

using namespace stuntline;
using Clock = std::chrono::steady_clock;
using bench::BareLevel;
using bench::driveForward;
using bench::report;

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
/// Frames driven before the world is built afresh: well before any finish.
constexpr int kFramesPerRun = 450;

double microsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

/// Level N as parsed from its file; read before timing starts.
world::LevelData parsed(int level) {
  return world::loadLevelData(STUNTLINE_BENCH_ASSET_DIR, level);
}

int fixtureCount(b2World& w) {
  int n = 0;
  for (b2Body* b = w.GetBodyList(); b != nullptr; b = b->GetNext())
    for (b2Fixture* f = b->GetFixtureList(); f != nullptr; f = f->GetNext()) ++n;
  return n;
}

/// False (and the benchmark skipped) unless the bare build makes exactly the
/// bodies, fixtures and joints the level world makes, so the two compare alike.
bool sameWorld(benchmark::State& state, const world::LevelData& data, const BareLevel& bare) {
  world::LevelWorld wrapped(data);
  std::vector<b2Body*> made;
  auto w = bare.build(made);
  b2World& p = wrapped.physics();
  if (p.GetBodyCount() == w->GetBodyCount() && p.GetJointCount() == w->GetJointCount() &&
      fixtureCount(p) == fixtureCount(*w))
    return true;
  state.SkipWithError("the bare build differs from the level world");
  return false;
}

void BM_WorldBuild(benchmark::State& state) {
  const world::LevelData data = parsed(static_cast<int>(state.range(0)));
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      world::LevelWorld w(data);
      benchmark::DoNotOptimize(w.stepCount());
    }
    us.push_back(microsSince(t0));
  }
  report(state, us);
}

void BM_WorldBuildBareBox2d(benchmark::State& state) {
  const world::LevelData data = parsed(static_cast<int>(state.range(0)));
  const BareLevel bare(data);
  if (!sameWorld(state, data, bare)) return;
  std::vector<b2Body*> made;
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      auto w = bare.build(made);
      benchmark::DoNotOptimize(w->GetBodyCount());
    }
    us.push_back(microsSince(t0));
  }
  report(state, us);
}

/// Times single driven steps, building the world afresh (untimed) every
/// kFramesPerRun steps, and reports their median and p99. The wrapper and
/// the bare engine are measured by this one loop, so they compare fairly.
template <class Step, class Rebuild>
void timeDrivenSteps(benchmark::State& state, Step step, Rebuild rebuild) {
  int frames = 0;
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = Clock::now();
    step();
    us.push_back(microsSince(t0));
    if (++frames >= kFramesPerRun) {
      state.PauseTiming();
      rebuild();
      frames = 0;
      state.ResumeTiming();
    }
  }
  report(state, us);
}

void BM_WorldStep(benchmark::State& state) {
  const world::LevelData data = parsed(static_cast<int>(state.range(0)));
  auto fresh = [&data] {
    auto w = std::make_unique<world::LevelWorld>(data);
    w->piece("carObj2g")->setStatic();
    w->piece("carObj2z")->setStatic();
    return w;
  };
  auto w = fresh();
  timeDrivenSteps(
      state,
      [&] {
        w->step();
        driveForward(*w->piece("carObj2")->body());
      },
      [&] { w = fresh(); });
}

void BM_WorldStepBareBox2d(benchmark::State& state) {
  const world::LevelData data = parsed(static_cast<int>(state.range(0)));
  const BareLevel bare(data);
  if (!sameWorld(state, data, bare)) return;
  std::vector<b2Body*> made;
  b2Body* chassis = nullptr;
  auto fresh = [&] {
    auto w = bare.build(made);
    made[bare.index.at("carObj2g")]->SetType(b2_staticBody);
    made[bare.index.at("carObj2z")]->SetType(b2_staticBody);
    chassis = made[bare.index.at("carObj2")];
    return w;
  };
  auto w = fresh();
  const world::WorldSettings& s = bare.settings;
  timeDrivenSteps(
      state,
      [&] {
        w->Step(s.timeStep, s.velocityIterations, s.positionIterations);
        driveForward(*chassis);
      },
      [&] { w = fresh(); });
}

}  // namespace

BENCHMARK(BM_WorldBuild)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldBuildBareBox2d)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldStep)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldStepBareBox2d)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
