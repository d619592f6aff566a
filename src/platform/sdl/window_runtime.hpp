#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime_names.hpp"
#include "platform/sdl/demo_ads.hpp"
#include "platform/sdl/desktop_services.hpp"
#include "platform/sdl/frame_pacer.hpp"
#include "platform/sdl/gamepads.hpp"
#include "platform/sdl/mixer_audio.hpp"
#include "platform/sdl/window_options.hpp"
#include "platform/sdl/window_place.hpp"
#include "render/screen_renderer.hpp"
#include "runtime/drive_keys.hpp"
#include "runtime/file_store.hpp"
#include "runtime/layouts.hpp"
#include "runtime/platform.hpp"
#include "runtime/viewport.hpp"

namespace stuntline::platform::sdl {

/// SDL initialised for as long as the object lives (SDL_ttf and SDL_image
/// start where they are first used).
class SdlSession {
 public:
  SdlSession();  ///< Throws std::runtime_error naming the library that failed.
  ~SdlSession();
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
};

/// What a host page lends the window in place of its own services (a
/// browser's). Every member may stay empty: the window's own serve.
struct HostServices {
  /// Opens a web address (http or https) instead of SDL; a browser page
  /// opens it inside the gesture that asked, as pop-up blockers require.
  std::function<void(const std::string& address)> openUrl;
  /// Told of every record file of the progress or the settings written or removed.
  FileStore::SavedHook saved;
  /// Vibration instead of the gamepads' rumble.
  Haptics* haptics = nullptr;
  /// Whether the window's focus tells whether the game is in sight; a page
  /// tells that by its visibility instead (`setInSight`).
  bool focusMeansSight = true;
  /// Told when the game starts or stops taking typed text, beside SDL's own
  /// text input: a page focuses a field of its own then, which brings up a
  /// phone's on-screen keyboard, and hands what is typed to `typeText`.
  std::function<void(bool on)> textInput;
};

/// The game in a window: owns the SDL window and renderer, every platform
/// service and the game on them. One call of `iterate()` is one pass of the
/// frame loop, so a host that owns the loop (a browser) can drive it.
class WindowRuntime {
 public:
  /// Opens the window and starts the game (time 0). Throws DataError for a
  /// bad asset file, std::runtime_error when SDL can't give a window.
  WindowRuntime(WindowOptions options, const std::filesystem::path& assetDir, AppFactory factory,
                HostServices host = {});
  ~WindowRuntime();
  WindowRuntime(const WindowRuntime&) = delete;
  WindowRuntime& operator=(const WindowRuntime&) = delete;

  /// One frame: delivers pending input, runs the ticks that fell due, draws
  /// and presents. False once the game has ended; `exitCode()` then holds
  /// its exit status.
  bool iterate();
  int exitCode() const { return exitCode_; }
  /// The game on this window (a browser page reads its state through it).
  App& app() { return *app_; }
  const Stage& stage() const { return stage_; }
  /// Frames presented so far.
  std::uint64_t presented() const { return presented_; }
  /// The input that came since the last frame, delivered now: a page calls
  /// it from a gesture's own event handler, so what the game does about the
  /// gesture (open a page) happens inside that handler.
  void deliverInput();
  /// The page came into sight or went out of it (a browser tab shown or
  /// hidden): an activate or a deactivate, as the window's focus is elsewhere.
  void setInSight(bool inSight);
  /// Text typed in the host page's own field, and its erase and accept keys:
  /// delivered as SDL's text input is, while the game takes typed text.
  void typeText(const std::string& text);
  void textKey(TextKey key);
  /// The adverts in the window: "none", "banner", "interstitial" or "banner+interstitial".
  std::string advertsShown() const;
  /// `--screenshot`: enters the asked screen, runs its frames on the game
  /// clock, draws it once and writes the PNG. Returns the exit code (2 for a
  /// screen, level or frame count the game refuses).
  int screenshot();

 private:
  struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  };
  struct RendererDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
  };
  // A finger on the window, as the stage knows it: a small number of its own.
  struct Finger {
    SDL_TouchID touch = 0;
    SDL_FingerID finger = 0;
    PointerId pointer = 0;
    bool onAdvert = false;  // the press went to an advert, not the game
  };

  void openWindow();
  void handle(const SDL_Event& event);
  void pollEvents();
  /// A pointer that is down moves (a drag).
  void pointerMoved(PointerId pointer, float designX, float designY);
  void mouseDown(float designX, float designY);
  void mouseUp();
  void fingerDown(const SDL_TouchFingerEvent& event, float designX, float designY);
  void fingerUp(const SDL_TouchFingerEvent& event);
  /// The pointer presses at a design-area point: an advert shown there
  /// takes it, else the game. True when the advert took it.
  bool pointerDown(PointerId pointer, float designX, float designY);
  void releaseHeld();
  /// The game is in sight while its window has the focus and no full-screen
  /// advert covers it; going out of sight or back is told to the game.
  void setFocused(bool focused);
  void setAdvertShown(bool shown);
  void setActive(bool active);
  /// The design area on the window as it is drawn (window coordinates, as
  /// the mouse gives them).
  Viewport windowViewport() const;
  void toggleFullScreen();
  void capture();
  /// One tick of the game; marks the screen for drawing when it ran game code.
  void tick();
  /// Sleeps until the next frame is due: the next tick while something
  /// moves, else the next timer or input.
  void wait(std::uint64_t frameStart, bool moving);
  /// What the first frame does not need, started once it is on the screen:
  /// the font, the sound, the gamepads and the window's icon.
  void afterFirstFrame();

  WindowOptions options_;
  HostServices host_;
  std::filesystem::path assetDir_;
  SdlSession session_;
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
  bool vsync_ = false;
  std::unique_ptr<render::ScreenRenderer> screens_;

  Layouts layouts_;
  Scheduler scheduler_;
  Stage stage_;
  MixerAudio audio_;
  std::unique_ptr<FileStore> store_;
  std::unique_ptr<FileStore> config_;
  PlacementKeeper placement_;  // the window's size and place, kept for the next run
  // Started once the first frame is up: finding the pads takes a while.
  Gamepads gamepads_{Gamepads::Start::Later};
  std::unique_ptr<Ads> ads_;
  DemoAds* demoAds_ = nullptr;  // the same service when adverts are shown in the window
  DesktopSystem system_;
  Lifecycle lifecycle_;
  Random random_;
  UnrecordedEvents events_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<App> app_;

  FramePacer pacer_;
  DriveKeys keys_;
  PadDriving pads_;  // the gamepads' fingers on the drive buttons, through keys_
  std::uint64_t lastCounter_ = 0;
  bool dirty_ = true;            // the screen may differ from the last frame drawn
  bool idle_ = false;            // the loop slept waiting for a timer or input
  int idleTicks_ = 0;            // ticks that may run at once on waking from that sleep
  std::uint64_t presented_ = 0;  // frames presented so far
  bool mouseDown_ = false;
  bool mouseOnAdvert_ = false;   // the mouse's press went to an advert
  std::vector<Finger> fingers_;  // the fingers down, in the order they went down
  bool active_ = true;
  bool focused_ = true;
  bool inSight_ = true;
  bool advertShown_ = false;
  bool running_ = true;
  int exitCode_ = 0;
};

/// The user's data directory for saved progress, or an empty path (after one
/// message on standard error) when the system has none to give.
std::filesystem::path preferredDataDir();
/// The user's directory for the game's settings ($XDG_CONFIG_HOME/stuntline
/// on a desktop), or an empty path (after one message) when there is none.
std::filesystem::path preferredConfigDir();

}  // namespace stuntline::platform::sdl
