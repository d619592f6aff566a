#include "platform/web/browser_main.hpp"

#include <emscripten.h>
#include <emscripten/html5.h>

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
#include "runtime/display.hpp"

namespace stuntline::platform::web {

namespace {

// As long as the driver's `autoplay` command lets the built-in driver play.
constexpr int kAutoplayLimitMs = 5 * 60 * 1000;
// Frames whose cost the page keeps for `frameStats()`: the last ten seconds at 60 Hz.
constexpr std::size_t kKeptFrames = 600;
// Where the progress and the settings live: a directory the page keeps in
// the browser's IndexedDB (web_glue.js mounts it before the game starts).
constexpr const char* kSavesDir = "/save";

}  // namespace

// What the page says about itself and the browser (web_glue.js).
EM_JS(int, stuntline_page_flag, (const char* name),
      { return Module["stuntlineGlue"].flag(UTF8ToString(name)) ? 1 : 0; });
EM_JS(char*, stuntline_browser_architecture, (),
      { return stringToNewUTF8(Module["stuntlineGlue"].architecture()); });
EM_JS(void, stuntline_open_url, (const char* address),
      { Module["stuntlineGlue"].openUrl(UTF8ToString(address)); });
EM_JS(void, stuntline_saved, (const char* file),
      { Module["stuntlineGlue"].saved(UTF8ToString(file)); });
EM_JS(void, stuntline_vibrate, (int ms), { navigator.vibrate(ms); });
EM_JS(void, stuntline_text_input, (int on), { Module["stuntlineGlue"].textInput(on != 0); });
// The page builds `window.stuntline` on the game it is handed here.
EM_JS(void, stuntline_page_started, (void* page), {
  Module["stuntlineGlue"].started(page);
  Module["stuntlineStarted"](page);
});

namespace {

/// A phone's vibrator, through the page. Strength has no say in a browser;
/// a weak pulse is a shorter one.
class BrowserVibration : public Haptics {
 public:
  bool available() const override { return true; }
  void pulse(double strength, int durationMs) override {
    const double share = std::clamp(strength, 0.0, 1.0);
    const int ms = static_cast<int>(durationMs * (0.4 + 0.6 * share));
    if (share > 0 && ms > 0) stuntline_vibrate(ms);
  }
};

/// The first frame drawn of a screen, in milliseconds since the page's navigation began.
struct ScreenShown {
  std::string label;
  double atMs;
};

/// The game in the page, with what the page asks of it. Made once, and kept
/// for the life of the page: the browser's loop and the exported functions
/// below reach it through the pointer the page is handed.
struct Page {
  Page() { frameMs.reserve(kKeptFrames); }
  BrowserVibration vibration;
  std::unique_ptr<sdl::WindowRuntime> runtime;
  std::vector<float> frameMs;  // a ring of the last frames' cost
  std::size_t nextFrame = 0;
  std::uint64_t presented = 0;
  std::vector<ScreenShown> screens;  // each screen's first frame, in the order they came
};

void frame(void* arg) {
  Page& page = *static_cast<Page*>(arg);
  const double start = emscripten_get_now();
  const bool running = page.runtime->iterate();
  const double end = emscripten_get_now();
  const auto spent = static_cast<float>(end - start);
  if (page.frameMs.size() < kKeptFrames)
    page.frameMs.push_back(spent);
  else
    page.frameMs[page.nextFrame] = spent;
  page.nextFrame = (page.nextFrame + 1) % kKeptFrames;
  if (page.runtime->presented() != page.presented) {
    page.presented = page.runtime->presented();
    const Screen* screen = page.runtime->stage().screen();
    const std::string label =
        screen == nullptr ? std::string() : (screen->label().empty() ? "-" : screen->label());
    if (!label.empty() && (page.screens.empty() || page.screens.back().label != label))
      page.screens.push_back({label, end});
  }
  if (!running) emscripten_cancel_main_loop();
}

/// A copy the page reads and frees.
char* pageString(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out != nullptr) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

EM_BOOL visibilityChanged(int, const EmscriptenVisibilityChangeEvent* event, void* arg) {
  // Told at once, not in the next animation frame: a hidden page gets none,
  // and its music must stop now.
  static_cast<Page*>(arg)->runtime->setInSight(event->hidden == 0);
  return 0;
}

}  // namespace

int runInBrowser(const std::filesystem::path& assetDir, AppFactory factory) {
  try {
    auto page = std::make_unique<Page>();
    sdl::WindowOptions options;
    // On a phone or tablet the mobile lifecycle rules apply (the music stops
    // in the background); elsewhere the processor the browser runs on.
    if (stuntline_page_flag("coarsePointer") != 0) {
      options.arch = "ARM";
    } else {
      char* arch = stuntline_browser_architecture();
      options.arch = arch != nullptr ? arch : "";
      std::free(arch);
    }
    // No advertising service on the web; `?demo-ads` shows the placeholder adverts.
    options.demoAds = stuntline_page_flag("demoAds") != 0;
    options.dataDir = std::filesystem::path(kSavesDir) / "progress";
    options.configDir = std::filesystem::path(kSavesDir) / "settings";

    sdl::HostServices host;
    host.openUrl = [](const std::string& address) { stuntline_open_url(address.c_str()); };
    host.saved = [](const std::filesystem::path& file) { stuntline_saved(file.c_str()); };
    if (stuntline_page_flag("vibration") != 0) host.haptics = &page->vibration;
    host.focusMeansSight = false;
    host.textInput = [](bool on) { stuntline_text_input(on ? 1 : 0); };

    page->runtime = std::make_unique<sdl::WindowRuntime>(std::move(options), assetDir,
                                                         std::move(factory), std::move(host));
    Page* kept = page.release();
    EmscriptenVisibilityChangeEvent visibility{};
    if (emscripten_get_visibility_status(&visibility) == EMSCRIPTEN_RESULT_SUCCESS &&
        visibility.hidden != 0)
      kept->runtime->setInSight(false);
    emscripten_set_visibilitychange_callback(kept, 0, visibilityChanged);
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

/// The input of a gesture, delivered to the game from the gesture's own
/// event handler (see WindowRuntime::deliverInput).
EMSCRIPTEN_KEEPALIVE void stuntline_input(void* page) {
  static_cast<Page*>(page)->runtime->deliverInput();
}

/// Text typed in the page's field for typed text (web_glue.js), and its
/// erase (0) and accept (1) keys.
EMSCRIPTEN_KEEPALIVE void stuntline_type(void* page, const char* text) {
  static_cast<Page*>(page)->runtime->typeText(text);
}
EMSCRIPTEN_KEEPALIVE void stuntline_text_key(void* page, int accept) {
  static_cast<Page*>(page)->runtime->textKey(accept != 0 ? stuntline::runtime::TextKey::Accept
                                                         : stuntline::runtime::TextKey::Erase);
}

/// Every control shown on the screen, the game's extensions' too, with its
/// text: a JSON array of {"name","text"} the caller frees.
EMSCRIPTEN_KEEPALIVE char* stuntline_shown(void* page) {
  const auto& stage = static_cast<Page*>(page)->runtime->stage();
  nlohmann::json shown = nlohmann::json::array();
  if (const auto* screen = stage.screen()) {
    std::vector<const stuntline::runtime::Node*> todo{&screen->root()};
    while (!todo.empty()) {
      const auto* node = todo.back();
      todo.pop_back();
      if (!node->visible()) continue;
      if (node != &screen->root())
        shown.push_back({{"name", node->name()}, {"text", node->text()}});
      for (const auto& child : node->children()) todo.push_back(child.get());
    }
  }
  return stuntline::platform::web::pageString(shown.dump());
}

/// The controls of the shown screen held down by some pointer (a finger,
/// the mouse or a key), as a JSON array of their names the caller frees.
EMSCRIPTEN_KEEPALIVE char* stuntline_held(void* page) {
  const auto& stage = static_cast<Page*>(page)->runtime->stage();
  nlohmann::json names = nlohmann::json::array();
  if (const auto* screen = stage.screen()) {
    std::vector<const stuntline::runtime::Node*> todo{&screen->root()};
    while (!todo.empty()) {
      const auto* node = todo.back();
      todo.pop_back();
      if (stage.held(*node)) names.push_back(node->name());
      for (const auto& child : node->children()) todo.push_back(child.get());
    }
  }
  return stuntline::platform::web::pageString(names.dump());
}

/// The adverts shown in the page, as a string the caller frees.
EMSCRIPTEN_KEEPALIVE char* stuntline_adverts(void* page) {
  return stuntline::platform::web::pageString(static_cast<Page*>(page)->runtime->advertsShown());
}

/// When each screen was first drawn, in milliseconds since the page's
/// navigation began: a JSON array of {"screen", "ms"} the caller frees.
EMSCRIPTEN_KEEPALIVE char* stuntline_screen_times(void* page) {
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const auto& s : static_cast<Page*>(page)->screens)
    j.push_back({{"screen", s.label}, {"ms", s.atMs}});
  return stuntline::platform::web::pageString(j.dump());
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
