#include "platform/sdl/window_runtime.hpp"

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#if defined(__linux__) && !defined(__ANDROID__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "platform/runtime_names.hpp"
#include "platform/sdl/renderer_choice.hpp"
#include "platform/sdl/screenshot.hpp"
#include "platform/sdl/session_bus.hpp"
#include "platform/sdl/window_icon.hpp"
#include "runtime/data_move.hpp"
#include "runtime/headless/fakes.hpp"
#include "runtime/user_dirs.hpp"

namespace stuntline::platform::sdl {

namespace {

constexpr int kPreferredWidth = 1280;  // 1.6 times the design area on both axes
constexpr int kPreferredHeight = 768;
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

// When the program started, for --timings.
const std::chrono::steady_clock::time_point kProgramStart = std::chrono::steady_clock::now();

long long sinceStartMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               kProgramStart)
      .count();
}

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

/// Makes the pages of a fresh surface's pixels in one go. The first frame
/// writes all of them anyway; taken a page at a time, as the first drawing
/// would, a window's shared-memory framebuffer costs several times as long,
/// and the display is slower to take the first picture from it.
void prefault(SDL_Surface* surface) {
#if defined(__linux__) && !defined(__ANDROID__)
  if (surface == nullptr || surface->pixels == nullptr) return;
  constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE, Linux 5.14 on; older ones refuse it
  const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(surface->pixels);
  const std::uintptr_t from = first & ~(page - 1);
  const std::uintptr_t to = first + static_cast<std::uintptr_t>(surface->pitch) * surface->h;
  ::madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite);
#else
  (void)surface;
#endif
}

/// LC_ALL=C in the environment while it lives; the value before comes back after.
class PlainLocale {
 public:
#if defined(__unix__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
  PlainLocale() {
    if (const char* was = std::getenv("LC_ALL")) was_ = was;
    ::setenv("LC_ALL", "C", 1);
  }
  ~PlainLocale() {
    if (was_)
      ::setenv("LC_ALL", was_->c_str(), 1);
    else
      ::unsetenv("LC_ALL");
  }
#else
  PlainLocale() = default;
#endif
  PlainLocale(const PlainLocale&) = delete;
  PlainLocale& operator=(const PlainLocale&) = delete;

#if defined(__unix__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
 private:
  std::optional<std::string> was_;
#endif
};

}  // namespace

SdlSession::SdlSession() {
#ifdef __GLIBC__
  // Pictures are large blocks that come and go with screens: given back to
  // the system when freed rather than kept in the heap.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  if (const std::string note = leaveSilentSessionBus(); !note.empty())
    std::cerr << "stuntline: " << note << '\n';
  // The display may sleep as usual until the game asks to keep it awake.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  {
    // The only typed text is a course name, of letters, digits, space, - and
    // _, which every keyboard types without composing; so the X input method
    // SDL opens needs no compose table: opened under the C locale it skips
    // reading the one of the user's locale, a good part of the time to the
    // first frame.
    [[maybe_unused]] const PlainLocale plain;
    const NoHopelessBusSearch noSearch;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
      throw std::runtime_error(sdlError("cannot start SDL video"));
  }
  // With no display SDL quietly falls back to a window nobody can see; only
  // an explicit choice of such a driver (tests, screenshots) may have one.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") &&
      SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr) {
    SDL_Quit();
    throw std::runtime_error(
        "no display to open the window on (DISPLAY and WAYLAND_DISPLAY name none); use "
        "--headless to play without a window, or --screenshot FILE to draw a screen offscreen");
  }
}

SdlSession::~SdlSession() { SDL_Quit(); }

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

void reportDataMove(const DataMove& move, const std::filesystem::path& from,
                    const std::filesystem::path& to) {
  if (!move.moved.empty())
    std::cerr << "stuntline: moved the saved progress from " << from.string() << " to "
              << to.string() << '\n';
  if (!move.kept.empty())
    std::cerr << "stuntline: left " << move.kept.size() << " older saved file"
              << (move.kept.size() == 1 ? "" : "s") << " in " << from.string() << ": "
              << to.string() << " has newer ones\n";
  for (const std::string& problem : move.problems) std::cerr << "stuntline: " << problem << '\n';
}

}  // namespace
#endif

std::filesystem::path preferredDataDir() {
#if defined(__unix__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
  const std::filesystem::path base = userDir("XDG_DATA_HOME", ".local/share", "data", "progress");
  if (base.empty()) return base;
  // Earlier versions saved one level deeper ($XDG_DATA_HOME/stuntline/stuntline).
  const std::filesystem::path dir = base / "stuntline";
  reportDataMove(moveSavedData(dir / "stuntline", dir), dir / "stuntline", dir);
  return dir;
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
                             AppFactory factory, HostServices host)
    : options_(std::move(options)),
      host_(std::move(host)),
      assetDir_(assetDir),
      layouts_(Layouts::load(assetDir / "layouts" / "screens.json")),
      scheduler_(options_.fps),
      // The sound device opens once the first frame is up; music asked for
      // before then starts with it.
      audio_(assetDir / "sounds", std::cerr, MixerAudio::Start::Later),
      system_(options_.arch.empty() ? headless::hostArchitecture() : options_.arch),
      random_(options_.seed ? *options_.seed : clockSeed()),
      pacer_(options_.fps, SDL_GetPerformanceFrequency()),
      keys_(stage_,
            [this](DriveKey key) { return app_ ? app_->driveControl(key) : std::string(); }),
      // A full-screen advert covers the buttons from the pads as from the keys.
      pads_(keys_, [this] { return demoAds_ != nullptr && demoAds_->overlay().interstitial; }) {
  // The settings come first: the window opens as it was left.
  config_ = std::make_unique<FileStore>(
      options_.configDir ? *options_.configDir : preferredConfigDir(),
      [](const std::string& problem) { std::cerr << "stuntline: " << problem << "\n"; });
#ifndef __EMSCRIPTEN__
  // A picture (a screenshot or a capture) is taken at the size asked, and
  // leaves the kept window as it was; a page's canvas is the page's.
  if (!options_.screenshot && !options_.capture)
    placement_ = PlacementKeeper(*config_, [](const std::string& problem) {
      std::cerr << "stuntline: " << problem << '\n';
    });
#endif
  openWindow();
  if (options_.timings)
    std::cerr << "stuntline: window open " << sinceStartMs() << " ms after start\n";
  // Pictures made once are kept in the user's cache for the next start; a
  // screenshot leaves the user's files alone.
  screens_ = std::make_unique<render::ScreenRenderer>(
      renderer_.get(), assetDir,
      options_.screenshot ? render::ArtCache() : render::ArtCache(render::userCacheDir()));
  screens_->setTickRate(options_.fps);
  // A picture taken offscreen has no first frame to show early: everything
  // starts at once, so it is taken with the sound and the pads as a window has them.
  if (options_.screenshot || options_.capture) afterFirstFrame();

  std::filesystem::path dataDir = options_.dataDir ? *options_.dataDir : preferredDataDir();
  // No data directory at all was already reported by preferredDataDir(); the
  // store reports everything else (an unusable directory, a damaged record,
  // the first failed flush) once each.
  store_ = std::make_unique<FileStore>(
      dataDir, [](const std::string& problem) { std::cerr << "stuntline: " << problem << "\n"; });
  store_->setSavedHook(host_.saved);
  config_->setSavedHook(host_.saved);
  if (host_.openUrl) system_.setOpener(host_.openUrl);
  if (host_.textInput) system_.setTextInputHook(host_.textInput);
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
  platform_.reset(new Platform{
      scheduler_, stage_, audio_, *store_, *ads_, system_, lifecycle_, random_, events_, layouts_,
      assetDir, host_.haptics != nullptr ? host_.haptics : &gamepads_, config_.get(),
      [](const std::string& m) { std::cerr << "stuntline: " << m << '\n'; }, store_.get(),
      store_.get()});
  platform_->courseDir = dataDir / "courses";
  platform_->courseSaved = host_.saved;
  app_ = factory(*platform_);
  app_->start();
  stage_.collect();
  if (options_.timings)
    std::cerr << "stuntline: game started " << sinceStartMs() << " ms after start\n";
  lastCounter_ = SDL_GetPerformanceCounter();
}

WindowRuntime::~WindowRuntime() {
  if (options_.timings && !options_.screenshot)
    std::cerr << "stuntline: " << presented_ << " frames presented and " << scheduler_.ticks()
              << " ticks run in " << sinceStartMs() << " ms\n";
  placement_.save(window_.get());
  app_.reset();
  platform_.reset();
  stage_.collect();
}

void WindowRuntime::openWindow() {
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const bool offscreen = driver == "offscreen" || driver == "dummy";
  // A renderer the user named (SDL_RENDER_DRIVER) is taken as given.
  const bool chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
  // Without a GPU, OpenGL is a software rasteriser: SDL's own software
  // renderer draws the same pictures for a fraction of its time and memory,
  // into a plain window framebuffer (a GL texture under it would cost both
  // again). Screenshots read the same pixels.
  bool software = offscreen || (!chosen && !mayHaveGpu());
  if (software || options_.capture || options_.screenshot)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (software) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  // The click that brings the window to the front also presses what it lands on.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");

  int w = options_.windowWidth, h = options_.windowHeight;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  WindowPlacement requested;
  // A size on the command line is this run's; without one the window opens as it was left.
  if (const auto kept = w == 0 ? placement_.restore(!offscreen) : std::nullopt) {
    requested = *kept;
    w = kept->width;
    h = kept->height;
    if (kept->fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (kept->maximized) flags |= SDL_WINDOW_MAXIMIZED;
  } else if (w == 0) {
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
  const int x = requested.hasPosition ? requested.x : SDL_WINDOWPOS_CENTERED;
  const int y = requested.hasPosition ? requested.y : SDL_WINDOWPOS_CENTERED;
  window_.reset(SDL_CreateWindow("Stuntline", x, y, w, h, flags));
  if (!window_) throw std::runtime_error(sdlError("cannot open the window"));
  requested.width = w;
  requested.height = h;
  placement_.opened(window_.get(), requested);
  SDL_SetWindowMinimumSize(window_.get(), 200, 120);
  // Keys are the game's until a screen asks for typed text (a course's name).
  SDL_StopTextInput();

  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_PRESENTVSYNC));
  if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
  if (!renderer_) throw std::runtime_error(sdlError("cannot create a renderer"));
  if (!software && !chosen && isSoftwareGl(glRendererName(renderer_.get()))) {
    // A GPU device is there but OpenGL still rasterises in software (a
    // virtual display, a missing driver): draw with SDL's software renderer.
    renderer_.reset();
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer_) throw std::runtime_error(sdlError("cannot create a software renderer"));
  }
  SDL_RendererInfo info{};
  // The software renderer accepts the vsync flag but never waits for a display.
  if (SDL_GetRendererInfo(renderer_.get(), &info) == 0)
    vsync_ =
        (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && (info.flags & SDL_RENDERER_SOFTWARE) == 0;
  // The software renderer draws into the window's own surface.
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) prefault(SDL_GetWindowSurface(window_.get()));
}

bool WindowRuntime::iterate() {
  if (!running_) return false;
  const std::uint64_t frameStart = SDL_GetPerformanceCounter();
  const std::uint64_t elapsed = frameStart - lastCounter_;
  lastCounter_ = frameStart;

  // The ticks of an idle wait were empty up to the timer it waited for: they
  // all run, and before the input that may have ended the wait, so the timer
  // fires on time and the input reaches the game at its real time.
  int due = pacer_.advance(elapsed, idleTicks_);
  idleTicks_ = 0;
  if (idle_) {
    for (; due > 0; --due) tick();
    idle_ = false;
  }

  pollEvents();
  if (!running_) return false;
  // An interstitial that appears takes the game out of sight, as a real one
  // takes the app to the background; closing it brings the game back.
  if (demoAds_ != nullptr) {
    const bool covered = demoAds_->overlay().interstitial;
    demoAds_->update(SDL_GetTicks64());
    setAdvertShown(demoAds_->overlay().interstitial);
    if (demoAds_->overlay().interstitial != covered) dirty_ = true;
  }

  const bool ticked = due > 0;
  for (; due > 0; --due) tick();

  const bool capturing = options_.capture && scheduler_.nowMs() >= options_.captureAtMs;
  // A paused level stands still; its world is not drawn anew each tick.
  const bool moving = scheduler_.ticksObserved() ||
                      (screens_->animated() && !scheduler_.paused()) ||
                      (demoAds_ != nullptr && demoAds_->loading());
  // A frame is drawn when something may have changed: input, a timer, a tick
  // that ran game code, or motion on screen (at most once a tick without a
  // real vsync to pace it).
  if (dirty_ || capturing || (moving && (vsync_ || ticked))) {
    const render::AdvertOverlay adverts =
        demoAds_ != nullptr ? demoAds_->overlay() : render::AdvertOverlay{};
    screens_->setScaleMode(system_.scaleMode());
    screens_->draw(stage_, pacer_.fraction(), demoAds_ != nullptr ? &adverts : nullptr);
    dirty_ = false;
    if (capturing) {
      capture();
      running_ = false;
      return false;
    }
    SDL_RenderPresent(renderer_.get());
    if (++presented_ == 1) {
      if (options_.timings)
        std::cerr << "stuntline: first frame presented " << sinceStartMs() << " ms after start\n";
      if (!options_.screenshot && !options_.capture) afterFirstFrame();
    }
  }
#ifndef __EMSCRIPTEN__
  // A browser calls the loop once per display frame; a wait would block it.
  wait(frameStart, moving);
#endif
  return true;
}

void WindowRuntime::afterFirstFrame() {
  // A first screen without text has not opened the font: a bad one is told now.
  screens_->startText();
  audio_.open();
  // The devices the sound found are news to nobody: they must not wake the
  // loop for a frame that shows nothing new.
  SDL_FlushEvents(SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED);
  gamepads_.start();
  render::ArtCache cache =
      options_.screenshot ? render::ArtCache() : render::ArtCache(render::userCacheDir());
  if (const std::string problem = setWindowIcon(window_.get(), assetDir_, &cache); !problem.empty())
    std::cerr << "stuntline: " << problem << '\n';
  // Pictures earlier versions kept are never read again: the disk gets their room back.
  cache.sweepOldEntries();
}

void WindowRuntime::pollEvents() {
  SDL_Event event;
  while (running_ && SDL_PollEvent(&event)) {
    handle(event);
    stage_.collect();
    // Moving the pointer changes nothing on the screen; everything else may.
    if (event.type != SDL_MOUSEMOTION && event.type != SDL_FINGERMOTION) dirty_ = true;
  }
}

void WindowRuntime::deliverInput() {
  if (running_) pollEvents();
}

void WindowRuntime::tick() {
  const std::uint64_t fired = scheduler_.timersFired();
  const bool observed = scheduler_.ticksObserved();
  scheduler_.tick();
  if (observed || scheduler_.timersFired() != fired) dirty_ = true;
}

void WindowRuntime::wait(std::uint64_t frameStart, bool moving) {
  const std::uint64_t frequency = SDL_GetPerformanceFrequency();
  std::uint64_t wait = 0;
  if (moving && vsync_) {
    // The present waited for the display; one that returns at once must not spin the loop.
    const std::uint64_t minFrame = frequency / kMaxFrameRate;
    const std::uint64_t spent = SDL_GetPerformanceCounter() - frameStart;
    if (spent >= minFrame) return;
    wait = std::min(minFrame - spent, pacer_.untilNextTick());
  } else if (moving) {
    wait = pacer_.untilNextTick();
  } else {
    // Nothing moves: sleep until the next timer (or the capture time), or
    // until input comes. The ticks until then do nothing and run on waking.
    idle_ = true;
    std::int64_t next = scheduler_.nextTimerTick();
    if (options_.capture) {
      const std::int64_t at = (options_.captureAtMs * options_.fps + 999) / 1000;
      if (next < 0 || at < next) next = std::max(at, scheduler_.ticks() + 1);
    }
    if (next < 0) {
      SDL_WaitEvent(nullptr);
      return;
    }
    const std::int64_t ticks = next - scheduler_.ticks();
    idleTicks_ = static_cast<int>(std::min<std::int64_t>(ticks, 1 << 30));
    wait = pacer_.untilTick(static_cast<std::uint64_t>(ticks));
  }
  // Rounded up, so the loop wakes once the tick is due rather than spinning to it.
  const std::uint64_t ms = (wait * 1000 + frequency - 1) / frequency;
  SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<std::uint64_t>(ms, 1 << 30)));
}

Viewport WindowRuntime::windowViewport() const {
  int winW = 1, winH = 1;
  SDL_GetWindowSize(window_.get(), &winW, &winH);
  return Viewport::fit(system_.scaleMode(), static_cast<float>(winW), static_cast<float>(winH));
}

void WindowRuntime::handle(const SDL_Event& e) {
  const Viewport view = windowViewport();
  if (const std::optional<PadButton> menu = gamepads_.handle(e, pads_)) {
    const bool levelPlayed = app_ && !app_->driveControl(DriveKey::Up).empty();
    for (const Key key : padKeys(*menu, levelPlayed)) {
      // The back key closes a placeholder advert first, as Escape does.
      if (key == Key::Back && demoAds_ != nullptr && demoAds_->back()) break;
      lifecycle_.keyDown.dispatch(key);
    }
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
      mouseDown(view.toDesignX(static_cast<float>(e.button.x)),
                view.toDesignY(static_cast<float>(e.button.y)));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      mouseUp();
      break;
    case SDL_FINGERDOWN:
      fingerDown(e.tfinger, view.toDesignX(e.tfinger.x * view.outputWidth),
                 view.toDesignY(e.tfinger.y * view.outputHeight));
      break;
    case SDL_FINGERUP:
      fingerUp(e.tfinger);
      break;
    case SDL_MOUSEMOTION:
      // A drag: the mouse moves while it holds a control.
      if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_ || mouseOnAdvert_) break;
      pointerMoved(kMouse, view.toDesignX(static_cast<float>(e.motion.x)),
                   view.toDesignY(static_cast<float>(e.motion.y)));
      break;
    case SDL_FINGERMOTION:
      for (const Finger& f : fingers_)
        if (f.touch == e.tfinger.touchId && f.finger == e.tfinger.fingerId && !f.onAdvert)
          pointerMoved(f.pointer, view.toDesignX(e.tfinger.x * view.outputWidth),
                       view.toDesignY(e.tfinger.y * view.outputHeight));
      break;
    case SDL_TEXTINPUT:
      if (SDL_IsTextInputActive()) lifecycle_.textTyped.dispatch(std::string(e.text.text));
      break;
    case SDL_TEXTEDITING:
      if (SDL_IsTextInputActive()) lifecycle_.textComposing.dispatch(std::string(e.edit.text));
      break;
    case SDL_KEYDOWN:
      // While text is typed the keys write it: backspace erases (held, it
      // repeats), enter accepts, the back key still leaves.
      if (SDL_IsTextInputActive()) {
        const SDL_Scancode code = e.key.keysym.scancode;
        if (code == SDL_SCANCODE_BACKSPACE)
          lifecycle_.textKey.dispatch(TextKey::Erase);
        else if (e.key.repeat == 0 &&
                 (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER))
          lifecycle_.textKey.dispatch(TextKey::Accept);
        else if (e.key.repeat == 0 && isBackKey(code))
          lifecycle_.keyDown.dispatch(Key::Back);
        break;
      }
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
      placement_.handle(e.window, window_.get());
      if (!host_.focusMeansSight) break;
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        setFocused(false);
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        setFocused(true);
      break;
    default:
      break;
  }
}

bool WindowRuntime::pointerDown(PointerId pointer, float designX, float designY) {
  if (demoAds_ != nullptr && demoAds_->pressAt(designX, designY)) return true;
  stage_.pressAt(designX, designY, pointer);
  return false;
}

void WindowRuntime::typeText(const std::string& text) {
  if (!SDL_IsTextInputActive()) return;
  lifecycle_.textTyped.dispatch(text);
  stage_.collect();
  dirty_ = true;
}

void WindowRuntime::textKey(TextKey key) {
  if (!SDL_IsTextInputActive()) return;
  lifecycle_.textKey.dispatch(key);
  stage_.collect();
  dirty_ = true;
}

void WindowRuntime::pointerMoved(PointerId pointer, float designX, float designY) {
  // Only a pointer that holds something drags; the picture may change then.
  if (!stage_.holding(pointer)) return;
  stage_.moveTo(designX, designY, pointer);
  dirty_ = true;
}

void WindowRuntime::mouseDown(float designX, float designY) {
  // The mouse is one pointer: one press until it comes up.
  if (mouseDown_) return;
  mouseDown_ = true;
  mouseOnAdvert_ = pointerDown(kMouse, designX, designY);
}

void WindowRuntime::mouseUp() {
  if (!mouseDown_) return;
  mouseDown_ = false;
  if (mouseOnAdvert_) return;
  // The mouse going up is a release anywhere: every held action stops, the
  // fingers' and the keys' too; the keys still down drive on.
  stage_.release();
  keys_.pressHeldAgain();
}

void WindowRuntime::fingerDown(const SDL_TouchFingerEvent& event, float designX, float designY) {
  const auto same = [&](const Finger& f) {
    return f.touch == event.touchId && f.finger == event.fingerId;
  };
  if (std::any_of(fingers_.begin(), fingers_.end(), same)) return;
  // Each finger is a pointer of its own, numbered from 0 as fingers come and go.
  PointerId pointer = 0;
  while (std::any_of(fingers_.begin(), fingers_.end(),
                     [&](const Finger& f) { return f.pointer == pointer; }))
    ++pointer;
  const bool onAdvert = pointerDown(pointer, designX, designY);
  fingers_.push_back(Finger{event.touchId, event.fingerId, pointer, onAdvert});
}

void WindowRuntime::fingerUp(const SDL_TouchFingerEvent& event) {
  const auto it = std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) {
    return f.touch == event.touchId && f.finger == event.fingerId;
  });
  if (it == fingers_.end()) return;
  const Finger finger = *it;
  fingers_.erase(it);
  // A finger's lift ends only what that finger's press started.
  if (!finger.onAdvert) stage_.lift(finger.pointer);
}

void WindowRuntime::releaseHeld() {
  // A control held while the window loses focus would never see its release.
  while (!fingers_.empty()) {
    const Finger finger = fingers_.front();
    fingers_.erase(fingers_.begin());
    if (!finger.onAdvert) stage_.lift(finger.pointer);
  }
  mouseUp();
}

void WindowRuntime::setFocused(bool focused) {
  focused_ = focused;
  setActive(focused_ && inSight_ && !advertShown_);
}

void WindowRuntime::setInSight(bool inSight) {
  inSight_ = inSight;
  setActive(focused_ && inSight_ && !advertShown_);
  // Called between frames by the page: what the handlers let go is freed now.
  stage_.collect();
  dirty_ = true;
}

void WindowRuntime::setAdvertShown(bool shown) {
  if (shown == advertShown_) return;
  advertShown_ = shown;
  setActive(focused_ && inSight_ && !advertShown_);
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

}  // namespace stuntline::platform::sdl
