/*
 * Carries a window's size, place and state between runs through a record in the settings store.
 * restore is asked before the window exists, opened follows its creation, handle takes its events,
 * and save needs it still alive. Between them normal_ holds the last geometry seen in the ordinary
 * state. Without a store nothing is read or written.
 */
#include "platform/sdl/window_place.hpp"

#include <vector>

namespace stuntline::platform::sdl {

namespace {

// In these states the reported geometry is not the one to return to, so note ignores it.
constexpr Uint32 kNotNormal = SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP |
                              SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN;

}  // namespace

PlacementKeeper::PlacementKeeper(runtime::Store& config,
                                 std::function<void(const std::string&)> report)
    : config_(&config), report_(std::move(report)) {
  // Wayland neither tells a window where it is nor lets it choose.
  const char* driver = SDL_GetCurrentVideoDriver();
  // SDL video must be running by now, or there is no driver name to judge by.
  positions_ = driver == nullptr || std::string(driver) != "wayland";
}

std::optional<runtime::WindowPlacement> PlacementKeeper::restore(bool onDisplays) const {
  if (config_ == nullptr) return std::nullopt;
  std::optional<runtime::WindowPlacement> kept = runtime::readPlacement(
      config_->open(runtime::kWindowRecord), config_->location(runtime::kWindowRecord), report_);
  if (!kept) return kept;
  // A position kept under another window system is dropped here, and openWindow then centres the
  // window.
  if (!positions_) kept->hasPosition = false;
  if (onDisplays) {
    std::vector<runtime::DesktopRect> displays;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
      SDL_Rect r{};
      if (SDL_GetDisplayUsableBounds(i, &r) == 0 && r.w > 0 && r.h > 0)
        displays.push_back({r.x, r.y, r.w, r.h});
    }
    kept = runtime::fitToDisplays(*kept, displays);
  }
  return kept;
}

void PlacementKeeper::opened(SDL_Window* window, const runtime::WindowPlacement& requested) {
  normal_ = requested;
  // If the window opens maximised, note skips it and the requested size stays as the one to return
  // to.
  normal_.fullScreen = normal_.maximized = false;
  note(window);
}

void PlacementKeeper::handle(const SDL_WindowEvent& event, SDL_Window* window) {
  if (event.event == SDL_WINDOWEVENT_MOVED || event.event == SDL_WINDOWEVENT_SIZE_CHANGED)
    note(window);
}

void PlacementKeeper::note(SDL_Window* window) {
  if (config_ == nullptr || (SDL_GetWindowFlags(window) & kNotNormal) != 0) return;
  SDL_GetWindowSize(window, &normal_.width, &normal_.height);
  if (positions_) {
    SDL_GetWindowPosition(window, &normal_.x, &normal_.y);
    normal_.hasPosition = true;
  }
}

void PlacementKeeper::save(SDL_Window* window) {
  if (config_ == nullptr || window == nullptr) return;
  // A 1280 by 768 window maximised to 1920 by 1080 is saved as 1280 by 768 with maximized set.
  runtime::WindowPlacement now = normal_;
  const Uint32 flags = SDL_GetWindowFlags(window);
  now.fullScreen = (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
  now.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
  runtime::Record& record = config_->open(runtime::kWindowRecord);
  runtime::writePlacement(record, now);
  // A failed write is reported by the store.
  record.flush();
}

}  // namespace stuntline::platform::sdl
