#include "platform/web/browser_main.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/runtime_names.hpp"
#include "platform/sdl/window_runtime.hpp"

namespace stuntline::platform::web {

namespace {

// As long as the driver's `autoplay` command lets the built-in driver play.
constexpr int kAutoplayLimitMs = 5 * 60 * 1000;
// Frames whose cost the page keeps for `frameStats()`: the last ten seconds at 60 Hz.
constexpr std::size_t kKeptFrames = 600;

/// The game in the page, with what the page asks of it. Made once, and kept
/// for the life of the page: the browser's loop and the exported functions
/// below reach it through the pointer the page is handed.
struct Page {
  explicit Page(std::unique_ptr<sdl::WindowRuntime> r) : runtime(std::move(r)) {
    frameMs.reserve(kKeptFrames);
  }
  std::unique_ptr<sdl::WindowRuntime> runtime;
  std::vector<float> frameMs;  // a ring of the last frames' cost
  std::size_t nextFrame = 0;
};

void frame(void* arg) {
  Page& page = *static_cast<Page*>(arg);
  const double start = emscripten_get_now();
  const bool running = page.runtime->iterate();
  const auto spent = static_cast<float>(emscripten_get_now() - start);
  if (page.frameMs.size() < kKeptFrames)
    page.frameMs.push_back(spent);
  else
    page.frameMs[page.nextFrame] = spent;
  page.nextFrame = (page.nextFrame + 1) % kKeptFrames;
  if (!running) emscripten_cancel_main_loop();
}

/// A copy the page reads and frees.
char* pageString(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

}  // namespace

// The page builds `window.stuntline` on the game it is handed here.
EM_JS(void, stuntline_page_started, (void* page), { Module["stuntlineStarted"](page); });

int runInBrowser(const std::filesystem::path& assetDir, AppFactory factory) {
  try {
    sdl::WindowOptions options;
    auto page = std::make_unique<Page>(
        std::make_unique<sdl::WindowRuntime>(std::move(options), assetDir, std::move(factory)));
    Page* kept = page.release();
    // Frame rate 0: the browser's animation frames pace the loop.
    emscripten_set_main_loop_arg(frame, kept, 0, false);
    stuntline_page_started(kept);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "stuntline: " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace stuntline::platform::web

using stuntline::platform::web::Page;

extern "C" {

/// The driver's `dump` JSON of the game, as a string the caller frees.
EMSCRIPTEN_KEEPALIVE char* stuntline_dump(void* page) {
  return stuntline::platform::web::pageString(
      static_cast<Page*>(page)->runtime->app().state().dump());
}

/// The built-in driver takes the controls of the level shown, over the
/// frames to come. 1 when it did, 0 when no level is being played.
EMSCRIPTEN_KEEPALIVE int stuntline_autoplay(void* page) {
  return static_cast<Page*>(page)->runtime->app().startAutoplay(
             stuntline::platform::web::kAutoplayLimitMs)
             ? 1
             : 0;
}

/// What the last frames cost in the game's loop (input, ticks, drawing), in
/// milliseconds, as a JSON string the caller frees; forgets them with `reset`.
EMSCRIPTEN_KEEPALIVE char* stuntline_frame_stats(void* page, int reset) {
  auto& p = *static_cast<Page*>(page);
  std::vector<float> ms = p.frameMs;
  nlohmann::ordered_json j;
  j["frames"] = ms.size();
  if (!ms.empty()) {
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (float v : ms) sum += v;
    auto at = [&](double q) { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; };
    j["mean"] = sum / static_cast<double>(ms.size());
    j["p50"] = at(0.5);
    j["p95"] = at(0.95);
    j["max"] = ms.back();
  }
  if (reset != 0) {
    p.frameMs.clear();
    p.nextFrame = 0;
  }
  return stuntline::platform::web::pageString(j.dump());
}

}  // extern "C"
