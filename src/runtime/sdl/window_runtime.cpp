#include "runtime/sdl/window_runtime.hpp"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>

#include "runtime/headless/fakes.hpp"
#include "runtime/user_dirs.hpp"
#include "runtime/sdl/screenshot.hpp"
#include "runtime/sdl/window_icon.hpp"

namespace stuntline::runtime::sdl {

namespace {

constexpr int kPreferredWidth = 1280;  // 1.6 times the design area on both axes
constexpr int kPreferredHeight = 768;
// Without vsync the loop sleeps so it draws at most this often.
constexpr int kUnpacedFrameRate = 60;
// Even with vsync, a present that returns at once must not spin the loop.
constexpr int kMaxFrameRate = 500;

// Where records go when no usable directory exists: creating it always
// fails, so records read as missing and flushes report failure.

std::uint64_t clockSeed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
             std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) ^
         SDL_GetPerformanceCounter();
}

// Escape stands in for a phone's back key on a desktop.
bool isBackKey(SDL_Scancode key) {
  return key == SDL_SCANCODE_ESCAPE || key == SDL_SCANCODE_AC_BACK;
}

std::string sdlError(const std::string& what) { return what + ": " + SDL_GetError(); }

// Arrows and W A S D (by position, so other keyboard layouts keep the shape).
std::optional<DriveKey> driveKeyOf(SDL_Scancode key) {
  switch (key) {
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_W:
      return DriveKey::Up;
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_S:
      return DriveKey::Down;
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_A:
      return DriveKey::Left;
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_D:
      return DriveKey::Right;
    default:
      return std::nullopt;
  }
}

}  // namespace

SdlSession::SdlSession() {
  // The display may sleep as usual until the game asks to keep it awake.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw std::runtime_error(sdlError("cannot start SDL video"));
  // With no display SDL quietly falls back to a window nobody can see; only
  // an explicit choice of such a driver (tests, screenshots) may have one.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr) {
    SDL_Quit();
    throw std::runtime_error(
        "no display to open the window on (DISPLAY and WAYLAND_DISPLAY name none); use "
        "--headless to play without a window, or --screenshot FILE to draw a screen offscreen");
  }
  if (TTF_Init() != 0) {
    SDL_Quit();
    throw std::runtime_error(std::string("cannot start SDL_ttf: ") + TTF_GetError());
  }
#ifndef __EMSCRIPTEN__
  // PNG is for screenshots, which a browser page does not take; the art is
  // SVG, which SDL_image reads without any loader to start.
  if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
    TTF_Quit();
    SDL_Quit();
    throw std::runtime_error(std::string("cannot start SDL_image: ") + IMG_GetError());
  }
#endif
}

SdlSession::~SdlSession() {
  IMG_Quit();
  TTF_Quit();
  SDL_Quit();
}

#if defined(__unix__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
namespace {

/// One of the user's XDG base directories, or an empty path after a message
/// saying what then is not saved. SDL would take an empty HOME as it is and
/// save at the root of the file system.
std::filesystem::path userDir(const char* variable, const char* underHome, const char* what,
                              const char* lost) {
  const BaseDir base = xdgBaseDir(variable, underHome, processEnv, accountHome());
  if (!base.note.empty()) std::cerr << "stuntline: " << base.note << '\n';
  if (base.path.empty())
    std::cerr << "stuntline: no " << what << " directory (no home directory); " << lost
              << " will not be saved\n";
  return base.path;
}

}  // namespace
#endif

std::filesystem::path preferredDataDir() {
#if defined(__unix__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
  const std::filesystem::path base = userDir("XDG_DATA_HOME", ".local/share", "data", "progress");
  return base.empty() ? base : base / "stuntline" / "stuntline";
#else
  char* pref = SDL_GetPrefPath("stuntline", "stuntline");
  if (pref == nullptr) {
    std::cerr << "stuntline: no data directory (" << SDL_GetError()
              << "); progress will not be saved\n";
    return {};
  }
  std::filesystem::path dir(pref);
  SDL_free(pref);
  return dir;
#endif
}

std::filesystem::path preferredConfigDir() {
#if defined(__unix__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
  const std::filesystem::path base = userDir("XDG_CONFIG_HOME", ".config", "config", "settings");
  return base.empty() ? base : base / "stuntline";
#else
  // Elsewhere the settings sit beside the progress, in a folder of their own.
  const std::filesystem::path data = preferredDataDir();
  return data.empty() ? data : data / "settings";
#endif
}

WindowRuntime::WindowRuntime(WindowOptions options, const std::filesystem::path& assetDir,
                             AppFactory factory)
    : options_(std::move(options)),
      layouts_(Layouts::load(assetDir / "layouts" / "screens.json")),
      scheduler_(options_.fps),
      audio_(assetDir / "sounds", std::cerr),
      system_(options_.arch.empty() ? headless::hostArchitecture() : options_.arch),
      random_(options_.seed ? *options_.seed : clockSeed()),
      pacer_(options_.fps, SDL_GetPerformanceFrequency()),
      keys_(stage_,
            [this](DriveKey key) { return app_ ? app_->driveControl(key) : std::string(); }) {
  openWindow();
  if (const std::string problem = setWindowIcon(window_.get(), assetDir); !problem.empty())
    std::cerr << "stuntline: " << problem << '\n';
  screens_ = std::make_unique<render::ScreenRenderer>(renderer_.get(), assetDir);
  screens_->setTickRate(options_.fps);

  std::filesystem::path dataDir = options_.dataDir ? *options_.dataDir : preferredDataDir();
  // No data directory at all was already reported by preferredDataDir(); the
  // store reports everything else (an unusable directory, a damaged record,
  // the first failed flush) once each.
  store_ = std::make_unique<FileStore>(
      dataDir, [](const std::string& problem) { std::cerr << "stuntline: " << problem << "\n"; });
  config_ = std::make_unique<FileStore>(
      options_.configDir ? *options_.configDir : preferredConfigDir(),
      [](const std::string& problem) { std::cerr << "stuntline: " << problem << "\n"; });
  if (options_.keepProportions)
    system_.force(*options_.keepProportions ? ScaleMode::KeepProportions : ScaleMode::ExactFit);

  if (options_.demoAds) {
    auto demo = std::make_unique<DemoAds>();
    demoAds_ = demo.get();
    demoAds_->update(SDL_GetTicks64());
    ads_ = std::move(demo);
  } else {
    ads_ = std::make_unique<DesktopAds>();
  }

  scheduler_.setAfterTick([this] { stage_.collect(); });
  platform_.reset(
      new Platform{scheduler_, stage_, audio_, *store_, *ads_, system_, lifecycle_, random_,
                   events_, layouts_, assetDir, &gamepads_, config_.get(),
                   [](const std::string& m) { std::cerr << "stuntline: " << m << '\n'; }});
  app_ = factory(*platform_);
  app_->start();
  stage_.collect();
  lastCounter_ = SDL_GetPerformanceCounter();
}

WindowRuntime::~WindowRuntime() {
  app_.reset();
  platform_.reset();
  stage_.collect();
}

void WindowRuntime::openWindow() {
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const bool offscreen = driver == "offscreen" || driver == "dummy";
  // A software window backed by a GL texture costs time and memory for
  // nothing when no one looks at it; screenshots read the same pixels.
  if (offscreen || options_.capture || options_.screenshot)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (offscreen) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  // The click that brings the window to the front also presses what it lands on.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");

  int w = options_.windowWidth, h = options_.windowHeight;
  if (w == 0) {
    w = kPreferredWidth;
    h = kPreferredHeight;
    SDL_Rect usable{};
    if (!offscreen && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
      // Shrink to fit a small screen, keeping the design area's proportions.
      const float fit = std::min({1.0f, 0.9f * usable.w / w, 0.9f * usable.h / h});
      w = std::max(400, static_cast<int>(w * fit));
      h = std::max(240, static_cast<int>(h * fit));
    }
  }
  window_.reset(SDL_CreateWindow("Stuntline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
  if (!window_) throw std::runtime_error(sdlError("cannot open the window"));
  SDL_SetWindowMinimumSize(window_.get(), 200, 120);

  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_PRESENTVSYNC));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
  if (!renderer_) throw std::runtime_error(sdlError("cannot create a renderer"));
  SDL_RendererInfo info{};
  // The software renderer accepts the vsync flag but never waits for a display.
  if (SDL_GetRendererInfo(renderer_.get(), &info) == 0)
    vsync_ =
        (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && (info.flags & SDL_RENDERER_SOFTWARE) == 0;
}

bool WindowRuntime::iterate() {
  if (!running_) return false;
  const std::uint64_t frameStart = SDL_GetPerformanceCounter();
  const std::uint64_t elapsed = frameStart - lastCounter_;
  lastCounter_ = frameStart;

  SDL_Event event;
  while (running_ && SDL_PollEvent(&event)) {
    handle(event);
    stage_.collect();
  }
  if (!running_) return false;
  // An interstitial that appears takes the game out of sight, as a real one
  // takes the app to the background; closing it brings the game back.
  if (demoAds_ != nullptr) {
    demoAds_->update(SDL_GetTicks64());
    setAdvertShown(demoAds_->overlay().interstitial);
  }

  for (int due = pacer_.advance(elapsed); due > 0; --due) scheduler_.tick();

  const render::AdvertOverlay adverts =
      demoAds_ != nullptr ? demoAds_->overlay() : render::AdvertOverlay{};
  screens_->setScaleMode(system_.scaleMode());
  screens_->draw(stage_, pacer_.fraction(), demoAds_ != nullptr ? &adverts : nullptr);
  if (options_.capture && scheduler_.nowMs() >= options_.captureAtMs) {
    capture();
    running_ = false;
    return false;
  }
  SDL_RenderPresent(renderer_.get());
#ifndef __EMSCRIPTEN__
  // A browser calls the loop once per display frame; SDL_Delay would spin there.
  pace(frameStart);
#endif
  return true;
}

void WindowRuntime::pace(std::uint64_t frameStart) {
  const std::uint64_t frequency = SDL_GetPerformanceFrequency();
  const std::uint64_t minFrame = frequency / (vsync_ ? kMaxFrameRate : kUnpacedFrameRate);
  const std::uint64_t spent = SDL_GetPerformanceCounter() - frameStart;
  if (spent >= minFrame) return;
  // Never sleep past the next tick: logic keeps its rate even at a slow draw rate.
  const std::uint64_t wait = std::min(minFrame - spent, pacer_.untilNextTick());
  const auto ms = static_cast<Uint32>(wait * 1000 / frequency);
  if (ms > 0) SDL_Delay(ms);
}

Viewport WindowRuntime::windowViewport() const {
  int winW = 1, winH = 1;
  SDL_GetWindowSize(window_.get(), &winW, &winH);
  return Viewport::fit(system_.scaleMode(), static_cast<float>(winW), static_cast<float>(winH));
}

void WindowRuntime::handle(const SDL_Event& e) {
  const Viewport view = windowViewport();
  if (const std::optional<Key> key = gamepads_.handle(e)) {
    lifecycle_.keyDown.dispatch(*key);
    return;
  }
  switch (e.type) {
    case SDL_QUIT:
      running_ = false;
      exitCode_ = 0;
      break;
    case SDL_MOUSEBUTTONDOWN:
      // Touches also arrive as made-up mouse clicks; the finger events carry them.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      pointerDown(Pointer{true, 0, 0}, view.toDesignX(static_cast<float>(e.button.x)),
                  view.toDesignY(static_cast<float>(e.button.y)));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      if (held_ && held_->mouse) pointerUp();
      break;
    case SDL_FINGERDOWN:
      pointerDown(Pointer{false, e.tfinger.touchId, e.tfinger.fingerId},
                  view.toDesignX(e.tfinger.x * view.outputWidth),
                  view.toDesignY(e.tfinger.y * view.outputHeight));
      break;
    case SDL_FINGERUP:
      if (held_ && !held_->mouse && held_->touch == e.tfinger.touchId &&
          held_->finger == e.tfinger.fingerId)
        pointerUp();
      break;
    case SDL_KEYDOWN:
      if (e.key.repeat != 0) break;
      if (e.key.keysym.scancode == SDL_SCANCODE_F11) {
        toggleFullScreen();
        break;
      }
      if (auto key = driveKeyOf(e.key.keysym.scancode)) {
        // A full-screen advert covers the buttons from the keys as from the pointer.
        if (demoAds_ == nullptr || !demoAds_->overlay().interstitial) keys_.press(*key);
        break;
      }
      if (isBackKey(e.key.keysym.scancode) && demoAds_ != nullptr && demoAds_->back()) break;
      if (e.key.keysym.scancode == SDL_SCANCODE_P) {
        lifecycle_.keyDown.dispatch(Key::Pause);
        break;
      }
      lifecycle_.keyDown.dispatch(isBackKey(e.key.keysym.scancode) ? Key::Back : Key::Other);
      // On a keyboard Escape also pauses a level (after the back key has had its say).
      if (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) lifecycle_.keyDown.dispatch(Key::Pause);
      break;
    case SDL_KEYUP:
      if (auto key = driveKeyOf(e.key.keysym.scancode)) keys_.release(*key);
      break;
    case SDL_APP_WILLENTERBACKGROUND:
      setFocused(false);
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      setFocused(true);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        setFocused(false);
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        setFocused(true);
      break;
    default:
      break;
  }
}

void WindowRuntime::pointerDown(Pointer who, float designX, float designY) {
  // The game knows one pointer, as on a phone: a second finger while the
  // first is down reaches nothing.
  if (held_) return;
  who.onAdvert = demoAds_ != nullptr && demoAds_->pressAt(designX, designY);
  held_ = who;
  if (!who.onAdvert) stage_.pressAt(designX, designY);
}

void WindowRuntime::pointerUp() {
  const bool onAdvert = held_ && held_->onAdvert;
  held_.reset();
  if (onAdvert) return;
  stage_.release();
  // The release stopped the keys' actions too; the keys still down drive on.
  keys_.pressHeldAgain();
}

void WindowRuntime::releaseHeld() {
  // A button held while the window loses focus would never see its release.
  if (held_) pointerUp();
}

void WindowRuntime::setFocused(bool focused) {
  focused_ = focused;
  setActive(focused_ && !advertShown_);
}

void WindowRuntime::setAdvertShown(bool shown) {
  if (shown == advertShown_) return;
  advertShown_ = shown;
  setActive(focused_ && !advertShown_);
}

void WindowRuntime::setActive(bool active) {
  if (!active) {
    releaseHeld();
    keys_.releaseAll();
  }
  if (active == active_) return;
  active_ = active;
  if (active) {
    lifecycle_.activate.dispatch();
    lifecycle_.foreground.dispatch();
  } else {
    lifecycle_.deactivate.dispatch();
    lifecycle_.background.dispatch();
  }
}

void WindowRuntime::toggleFullScreen() {
  const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  // The renderer notices the new output size on the next frame and redraws its art for it.
  if (SDL_SetWindowFullscreen(window_.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
    std::cerr << "stuntline: cannot toggle full screen: " << SDL_GetError() << '\n';
}

std::string WindowRuntime::advertsShown() const {
  if (demoAds_ == nullptr) return "none";
  const render::AdvertOverlay o = demoAds_->overlay();
  if (o.banner && o.interstitial) return "banner+interstitial";
  if (o.banner) return "banner";
  if (o.interstitial) return "interstitial";
  return "none";
}

void WindowRuntime::capture() {
  const std::string file = options_.capture->string();
  PictureInfo info;
  if (std::string error = writeRendererPng(renderer_.get(), file, info); !error.empty()) {
    std::cerr << "stuntline: " << error << '\n';
    exitCode_ = 1;
    return;
  }
  const int w = info.width, h = info.height;
  const std::size_t colours = info.colours;
  const Screen* screen = stage_.screen();
  std::cout << "stuntline: captured " << file << " " << w << "x" << h << " at "
            << scheduler_.nowMs() << " ms, " << colours << " colours, screen "
            << (screen ? (screen->label().empty() ? std::string("-") : screen->label())
                       : std::string("none"))
            << ", adverts " << advertsShown() << std::endl;
  exitCode_ = 0;
}

}  // namespace stuntline::runtime::sdl
