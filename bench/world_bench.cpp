// Level worlds per level, each beside the bare physics engine doing the same
// work, so the wrapper's overhead shows as a ratio:
// - building and destroying the level world from already-parsed level data,
//   beside creating the same bodies, fixtures and joints with Box2D alone
//   (bare_level.hpp: the bare side maps, converts and checks every vertex
//   inside its timed part too, as any wrapper must);
// - the whole level load, from the file to a ready world, beside the same
//   bare build: on entry (a kept parse), parsed afresh with the templates
//   already parsed, and as a process's first (with what reading the two
//   files and the JSON reader alone take of the first);
// - one world step with the bike driving (forward impulse each step, the
//   other vehicles' chassis static as in play), beside b2World::Step of the
//   same bodies with the same impulse;
// - the course made ten times as long by the level tool beside the shipped
//   one: build per piece and step.
// The *VsBare and course benchmarks time both sides in one loop, one after
// the other, so machine load hits both alike, and report their medians, p99s
// and the ratio of the medians. Every benchmark reports the median and p99 of
// single operations as counters. The build and load benchmarks hold the heap
// steady while they run (SteadyHeap).
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bare_level.hpp"
#include "bench_support.hpp"
#include "world/level_json.hpp"
#include "world/level_library.hpp"
#include "world/level_world.hpp"
#include "world/polygon_check.hpp"
#include "world/shapes/outlines.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

using namespace stuntline;
using Clock = std::chrono::steady_clock;
using bench::BareLevel;
using bench::driveForward;
using bench::report;

/// Frames driven before the world is built afresh: well before any finish.
constexpr int kFramesPerRun = 450;

double microsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

/// Keeps the C library from handing the heap's top back to the system while
/// it lives. A world freed at the top of the heap otherwise makes it shrink,
/// and the next build takes page faults to grow it again: that times the
/// kernel rather than the build, and whether it happens turns on how the
/// heap happens to be laid out, which a change anywhere can tip, for one
/// side of a comparison and not the other. The default comes back after.
class SteadyHeap {
 public:
#ifdef __GLIBC__
  SteadyHeap() { mallopt(M_TRIM_THRESHOLD, 1 << 30); }
  ~SteadyHeap() { mallopt(M_TRIM_THRESHOLD, 128 * 1024); }  // glibc's default
#else
  SteadyHeap() = default;
#endif
  SteadyHeap(const SteadyHeap&) = delete;
  SteadyHeap& operator=(const SteadyHeap&) = delete;
};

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
  const SteadyHeap steady;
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
  const SteadyHeap steady;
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

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double p99(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

/// Counters NAME_median_us and NAME_p99_us of single timings.
void reportAs(benchmark::State& state, const std::string& name, const std::vector<double>& us) {
  state.counters[name + "_median_us"] = median(us);
  state.counters[name + "_p99_us"] = p99(us);
}

/// Times `op` once; returns microseconds.
template <class Op>
double timed(Op op) {
  const auto t0 = Clock::now();
  op();
  return microsSince(t0);
}

void BM_WorldBuildVsBare(benchmark::State& state) {
  const SteadyHeap steady;
  const int level = static_cast<int>(state.range(0));
  const world::LevelData data = parsed(level);
  const BareLevel bare(data);
  if (!sameWorld(state, data, bare)) return;
  std::vector<b2Body*> made;
  std::vector<double> wrapped, engine;
  for (auto _ : state) {
    wrapped.push_back(timed([&] {
      world::LevelWorld w(data);
      benchmark::DoNotOptimize(w.stepCount());
    }));
    engine.push_back(timed([&] {
      auto w = bare.build(made);
      benchmark::DoNotOptimize(w->GetBodyCount());
    }));
  }
  reportAs(state, "world", wrapped);
  reportAs(state, "bare", engine);
  state.counters["ratio"] = median(wrapped) / median(engine);
}

void BM_LevelLoadVsBare(benchmark::State& state) {
  const SteadyHeap steady;
  const int level = static_cast<int>(state.range(0));
  const world::LevelData data = parsed(level);
  const BareLevel bare(data);
  if (!sameWorld(state, data, bare)) return;
  // The game's way: one library for the process, the file read on every
  // entry and parsed again only when its bytes change.
  world::LevelLibrary library(STUNTLINE_BENCH_ASSET_DIR);
  library.build(level);
  // The level's whole load as the process's later levels see it: the
  // vehicle templates parsed once for the process, the level file read,
  // parsed, checked and built afresh every time (no kept parse).
  world::LevelLibrary parsing(STUNTLINE_BENCH_ASSET_DIR);
  parsing.templates();
  std::vector<b2Body*> made;
  // Where a first load's time goes beside the build: reading the two files,
  // and the JSON reader alone on their texts (the checks make up the rest).
  const auto vehiclesPath = world::vehicleTemplatePath(STUNTLINE_BENCH_ASSET_DIR);
  const auto levelPath = world::levelPath(STUNTLINE_BENCH_ASSET_DIR, level);
  std::string vehiclesText, levelText;
  world::readLevelFile(vehiclesPath, vehiclesText);
  world::readLevelFile(levelPath, levelText);
  std::vector<double> entry, parse, first, engine, reads, json;
  for (auto _ : state) {
    entry.push_back(timed([&] { benchmark::DoNotOptimize(library.build(level)); }));
    parse.push_back(timed([&] {
      benchmark::DoNotOptimize(std::make_unique<world::LevelWorld>(parsing.reload(level)));
    }));
    // A process's first entry: templates and level parsed from their files.
    // It runs warm here (code, caches and allocator as the loop left them),
    // so a real process's first load is slower still, never faster.
    first.push_back(timed([&] {
      world::LevelLibrary fresh(STUNTLINE_BENCH_ASSET_DIR);
      benchmark::DoNotOptimize(fresh.build(level));
    }));
    engine.push_back(timed([&] {
      auto w = bare.build(made);
      benchmark::DoNotOptimize(w->GetBodyCount());
    }));
    reads.push_back(timed([&] {
      std::string v, l;  // fresh buffers, as a fresh library has
      world::readLevelFile(vehiclesPath, v);
      world::readLevelFile(levelPath, l);
      benchmark::DoNotOptimize(v.size() + l.size());
    }));
    json.push_back(timed([&] {
      benchmark::DoNotOptimize(world::readLevelJson(vehiclesText).value.IsObject());
      benchmark::DoNotOptimize(world::readLevelJson(levelText).value.IsObject());
    }));
  }
  reportAs(state, "load", entry);
  reportAs(state, "parse_load", parse);
  reportAs(state, "first_load", first);
  reportAs(state, "bare", engine);
  reportAs(state, "first_reads", reads);
  reportAs(state, "first_json", json);
  state.counters["ratio"] = median(entry) / median(engine);
  state.counters["parse_ratio"] = median(parse) / median(engine);
  state.counters["first_ratio"] = median(first) / median(engine);
}

/// Level 1 as shipped, and the same course laid ten times end to end.
struct Courses {
  world::LevelData shortCourse = parsed(1);
  world::LevelData longCourse =
      world::loadLevelFile(STUNTLINE_BENCH_ASSET_DIR, STUNTLINE_BENCH_LONG_COURSE);
};

void BM_LongCourseBuild(benchmark::State& state) {
  const SteadyHeap steady;
  const Courses c;
  std::vector<double> shortUs, longUs;
  for (auto _ : state) {
    shortUs.push_back(timed([&] {
      world::LevelWorld w(c.shortCourse);
      benchmark::DoNotOptimize(w.stepCount());
    }));
    longUs.push_back(timed([&] {
      world::LevelWorld w(c.longCourse);
      benchmark::DoNotOptimize(w.stepCount());
    }));
  }
  reportAs(state, "short", shortUs);
  reportAs(state, "long", longUs);
  const double pieces = static_cast<double>(c.longCourse.pieces.size()) /
                        static_cast<double>(c.shortCourse.pieces.size());
  state.counters["pieces_ratio"] = pieces;
  state.counters["ratio"] = median(longUs) / median(shortUs);
  // 1 or less: building grows no faster than the number of pieces.
  state.counters["per_piece_ratio"] = median(longUs) / median(shortUs) / pieces;
}

void BM_LongCourseStep(benchmark::State& state) {
  const Courses c;
  auto fresh = [](const world::LevelData& data) {
    auto w = std::make_unique<world::LevelWorld>(data);
    w->piece("carObj2g")->setStatic();
    w->piece("carObj2z")->setStatic();
    return w;
  };
  auto shortWorld = fresh(c.shortCourse);
  auto longWorld = fresh(c.longCourse);
  int frames = 0;
  std::vector<double> shortUs, longUs;
  for (auto _ : state) {
    // The same drive on both: the long course starts as the short one does.
    shortUs.push_back(timed([&] {
      shortWorld->step();
      driveForward(*shortWorld->piece("carObj2")->body());
    }));
    longUs.push_back(timed([&] {
      longWorld->step();
      driveForward(*longWorld->piece("carObj2")->body());
    }));
    if (++frames >= kFramesPerRun) {
      state.PauseTiming();
      shortWorld = fresh(c.shortCourse);
      longWorld = fresh(c.longCourse);
      frames = 0;
      state.ResumeTiming();
    }
  }
  reportAs(state, "short", shortUs);
  reportAs(state, "long", longUs);
  state.counters["ratio"] = median(longUs) / median(shortUs);
}

}  // namespace

BENCHMARK(BM_WorldBuildVsBare)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelLoadVsBare)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongCourseBuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongCourseStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldBuild)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldBuildBareBox2d)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldStep)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldStepBareBox2d)->DenseRange(1, 10)->Unit(benchmark::kMicrosecond);
