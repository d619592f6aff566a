// Drawing one level frame (sky, layers, ground, every shown piece with its
// art, the effects) with SDL's software renderer into a surface, at the
// design size and at full HD, while the bike drives level 1. The game ticks
// between timed frames outside the timing. Reports the median and p99 of
// single frames. Cold: the first frame after every picture was dropped (as
// after a window resize), which makes what is in view; all_pictures adds the
// rest of the level's pictures, which play spreads over the next frames.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "play/level_params.hpp"
#include "render/art_library.hpp"
#include "render/canvas.hpp"
#include "render/world_renderer.hpp"
#include "runtime/headless/driver.hpp"
#include "shell/game_main.hpp"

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
  render::Canvas canvas(target.renderer);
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
  report(state, us);
  if (!allUs.empty()) {
    std::sort(allUs.begin(), allUs.end());
    state.counters["all_pictures_median_us"] = allUs[allUs.size() / 2];
  }
}

void BM_LevelFrameWarm(benchmark::State& state) { BM_LevelFrame(state, false); }
void BM_LevelFrameCold(benchmark::State& state) { BM_LevelFrame(state, true); }

}  // namespace

BENCHMARK(BM_LevelFrameWarm)->Args({800, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelFrameCold)
    ->Args({800, 480})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(30);
