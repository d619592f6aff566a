// Drawing one level frame (sky, layers, ground, every shown piece with its
// art, the effects) with SDL's software renderer into a surface, at the
// design size and at full HD, while the bike drives level 1. The game ticks
// between timed frames outside the timing. Reports the median and p99 of
// single frames. Cold: the first frame after every picture was dropped (as
// after a window resize), which makes what is in view; all_pictures adds the
// rest of the level's pictures, which play spreads over the next frames.
// The long course: the same frames on level 1 laid ten times end to end.
// The pause panel: the frame a pause press shows first, which makes the
// panel's pictures (from the raster cache on disk, as the game has them
// after its first start, or from the art itself).
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bare_level.hpp"
#include "bench_support.hpp"
#include "play/level_params.hpp"
#include "render/art_library.hpp"
#include "render/canvas.hpp"
#include "render/screen_renderer.hpp"
#include "render/world_renderer.hpp"
#include "runtime/headless/driver.hpp"
#include "shell/game_main.hpp"
#include "world/level_data.hpp"
#include "world/level_world.hpp"

namespace {

using namespace stuntline;
using Clock = std::chrono::steady_clock;
using bench::report;

/// A software renderer drawing into a surface of the given size.
struct Target {
  Target(int w, int h)
      : surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)),
        renderer(SDL_CreateSoftwareRenderer(surface)) {}
  ~Target() {
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  SDL_Surface* surface;
  SDL_Renderer* renderer;
};

void BM_LevelFrame(benchmark::State& state, bool cold) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // Started again well before the finish; a few ticks in, so the camera has moved.
  bench::DrivingGame game(1, 5, 400);
  Target target(w, h);
  if (target.renderer == nullptr) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  render::ArtLibrary art(target.renderer, std::filesystem::path(STUNTLINE_BENCH_ASSET_DIR) / "art");
  render::Canvas canvas(target.renderer, target.surface);
  render::WorldRenderer world(canvas, art);
  const runtime::Rect area{0, 0, runtime::kDesignWidth, runtime::kDesignHeight};
  auto frame = [&](float alpha) {
    canvas.beginFrame();
    world.draw(game.world(), area, alpha);
    SDL_RenderPresent(target.renderer);
  };
  canvas.beginFrame();
  world.prepare(game.world());  // every picture rasterised once before timing
  frame(0);
  std::vector<double> us, allUs;
  float alpha = 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      art.dropTextures();
      state.ResumeTiming();
    }
    const auto t0 = Clock::now();
    frame(alpha);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    if (cold) {
      world.prepare(game.world());
      allUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    state.PauseTiming();
    game.tick();
    game.keepDriving();
    alpha = alpha > 0.6f ? 0 : alpha + 0.3f;
    state.ResumeTiming();
  }
  state.counters["textures"] = static_cast<double>(art.cachedTextures());
  // What the level's pictures hold in memory at this size.
  state.counters["picture_mb"] = static_cast<double>(art.cachedBytes()) / (1024.0 * 1024.0);
  report(state, us);
  if (!allUs.empty()) {
    std::sort(allUs.begin(), allUs.end());
    state.counters["all_pictures_median_us"] = allUs[allUs.size() / 2];
  }
}

/// Level 1 as shipped and the same course laid ten times end to end, both
/// driven the same way with the camera on the chassis as play puts it, and
/// drawn frame for frame: the frame's cost should follow what is in view,
/// not the length of the course.
void BM_LongCourseFrame(benchmark::State& state) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const world::LevelData shortData = world::loadLevelData(STUNTLINE_BENCH_ASSET_DIR, 1);
  const world::LevelData longData =
      world::loadLevelFile(STUNTLINE_BENCH_ASSET_DIR, STUNTLINE_BENCH_LONG_COURSE);
  struct Course {
    std::unique_ptr<world::LevelWorld> world;
    std::unique_ptr<Target> target;
    std::unique_ptr<render::ArtLibrary> art;
    std::unique_ptr<render::Canvas> canvas;
    std::unique_ptr<render::WorldRenderer> renderer;
  };
  auto make = [&](const world::LevelData& data) {
    Course c;
    c.world = std::make_unique<world::LevelWorld>(data);
    c.world->piece("carObj2g")->setStatic();
    c.world->piece("carObj2z")->setStatic();
    c.target = std::make_unique<Target>(w, h);
    c.art = std::make_unique<render::ArtLibrary>(
        c.target->renderer, std::filesystem::path(STUNTLINE_BENCH_ASSET_DIR) / "art");
    c.canvas = std::make_unique<render::Canvas>(c.target->renderer, c.target->surface);
    c.renderer = std::make_unique<render::WorldRenderer>(*c.canvas, *c.art);
    c.canvas->beginFrame();
    c.renderer->prepare(*c.world);
    c.renderer->draw(*c.world, runtime::Rect{0, 0, runtime::kDesignWidth, runtime::kDesignHeight},
                     0);  // the sky and layers are made on the first frame
    return c;
  };
  Course courses[2] = {make(shortData), make(longData)};
  const runtime::Rect area{0, 0, runtime::kDesignWidth, runtime::kDesignHeight};
  auto step = [](world::LevelWorld& world) {
    world.step();
    bench::driveForward(*world.piece("carObj2")->body());
    const world::Piece& chassis = *world.piece("carObj2");
    world.setOffset(150 - chassis.x(), 250 - chassis.y());
  };
  std::vector<double> us[2];
  int frames = 0;
  float alpha = 0;
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      Course& c = courses[i];
      const auto t0 = Clock::now();
      c.canvas->beginFrame();
      c.renderer->draw(*c.world, area, alpha);
      SDL_RenderPresent(c.target->renderer);
      us[i].push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    state.PauseTiming();
    for (Course& c : courses) step(*c.world);
    alpha = alpha > 0.6f ? 0 : alpha + 0.3f;
    // The same stretch of both courses, again and again.
    if (++frames == 300) {
      frames = 0;
      for (Course& c : courses) {
        c.world = std::make_unique<world::LevelWorld>(&c == &courses[0] ? shortData : longData);
        c.world->piece("carObj2g")->setStatic();
        c.world->piece("carObj2z")->setStatic();
      }
    }
    state.ResumeTiming();
  }
  std::sort(us[0].begin(), us[0].end());
  std::sort(us[1].begin(), us[1].end());
  const auto median = [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  const auto p99 = [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, v.size() * 99 / 100)];
  };
  state.counters["short_median_us"] = median(us[0]);
  state.counters["long_median_us"] = median(us[1]);
  state.counters["short_p99_us"] = p99(us[0]);
  state.counters["long_p99_us"] = p99(us[1]);
  // 1.1 or less: drawing grows by at most a tenth on a course ten times as long.
  state.counters["ratio"] = median(us[0]) > 0 ? median(us[1]) / median(us[0]) : 0;
}

/// What a benchmark of whole screens needs: the font library, a headless
/// game booted on its opening screen, and a picture cache directory of its
/// own, emptied before and after.
struct ScreenBench {
  ScreenBench(const std::string& name, int w, int h)
      : fonts(TTF_Init() == 0),
        cacheDir(std::filesystem::temp_directory_path() /
                 ("stuntline-bench-" + name + "-" + std::to_string(w) + "x" + std::to_string(h))) {
    if (!fonts) return;
    runtime::headless::Options options;
    options.assetDir = STUNTLINE_BENCH_ASSET_DIR;
    game = std::make_unique<runtime::headless::HeadlessRuntime>(
        options, [](runtime::Platform& p) { return std::make_unique<shell::GameMain>(p); }, out);
    game->boot();
    std::error_code ec;
    std::filesystem::remove_all(cacheDir, ec);
  }
  ~ScreenBench() {
    std::error_code ec;
    std::filesystem::remove_all(cacheDir, ec);
    if (fonts) TTF_Quit();
  }
  ScreenBench(const ScreenBench&) = delete;
  ScreenBench& operator=(const ScreenBench&) = delete;
  /// False, with the benchmark skipped, when the fonts could not start.
  bool ready(benchmark::State& state) const {
    if (!fonts) state.SkipWithError(TTF_GetError());
    return fonts;
  }

  const bool fonts;
  const std::filesystem::path cacheDir;
  std::ostringstream out;
  std::unique_ptr<runtime::headless::HeadlessRuntime> game;
};

void BM_PausePanelFirstFrame(benchmark::State& state) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const bool fromDisk = state.range(2) != 0;
  ScreenBench bench("pause", w, h);
  if (!bench.ready(state)) return;
  runtime::headless::HeadlessRuntime& game = *bench.game;
  if (static_cast<shell::GameMain&>(game.app()).visit({"level1"})) {
    state.SkipWithError("level 1 could not be visited");
    return;
  }
  const std::filesystem::path& cacheDir = bench.cacheDir;
  Target target(w, h);
  if (target.renderer == nullptr) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  auto screens = std::make_unique<render::ScreenRenderer>(
      target.renderer, STUNTLINE_BENCH_ASSET_DIR,
      fromDisk ? render::ArtCache(cacheDir) : render::ArtCache(), target.surface);
  runtime::Stage& stage = game.stage();
  runtime::Node& panel = stage.screen()->get("pausepanel");
  // The level's own pictures are made a few a frame; the panel's once, so
  // the disk cache holds them before timing.
  for (int i = 0; i < 300; ++i) screens->draw(stage, 1.0f);
  panel.setVisible(true);
  screens->draw(stage, 1.0f);
  panel.setVisible(false);
  screens->draw(stage, 1.0f);
  std::vector<double> us;
  for (auto _ : state) {
    panel.setVisible(true);
    const auto t0 = Clock::now();
    screens->draw(stage, 1.0f);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    state.PauseTiming();
    panel.setVisible(false);
    screens->draw(stage, 1.0f);  // the panel's pictures are freed here
    state.ResumeTiming();
  }
  report(state, us);
}

// The opening screen's first frame at window size from a warm disk cache: a
// fresh renderer reads its pictures from the cache and draws them, as a
// start does before its first present.
void BM_OpeningScreenFromCache(benchmark::State& state) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  ScreenBench bench("opening", w, h);
  if (!bench.ready(state)) return;
  const std::filesystem::path& cacheDir = bench.cacheDir;
  Target target(w, h);
  if (target.renderer == nullptr) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  const runtime::Stage& stage = bench.game->stage();
  auto fresh = [&] {
    return std::make_unique<render::ScreenRenderer>(target.renderer, STUNTLINE_BENCH_ASSET_DIR,
                                                    render::ArtCache(cacheDir), target.surface);
  };
  fresh()->draw(stage, 1.0f);  // fills the cache
  std::vector<double> us;
  for (auto _ : state) {
    state.PauseTiming();
    auto screens = fresh();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    screens->draw(stage, 1.0f);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    state.PauseTiming();
    screens.reset();
    state.ResumeTiming();
  }
  report(state, us);
}

void BM_LevelFrameWarm(benchmark::State& state) { BM_LevelFrame(state, false); }
void BM_LevelFrameCold(benchmark::State& state) { BM_LevelFrame(state, true); }

}  // namespace

BENCHMARK(BM_LevelFrameWarm)->Args({800, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PausePanelFirstFrame)
    ->ArgNames({"w", "h", "disk_cache"})
    ->Args({1280, 768, 1})
    ->Args({1280, 768, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20);
BENCHMARK(BM_OpeningScreenFromCache)
    ->ArgNames({"w", "h"})
    ->Args({1280, 768})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(30);
BENCHMARK(BM_LongCourseFrame)->Args({800, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelFrameCold)
    ->Args({800, 480})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(30);
