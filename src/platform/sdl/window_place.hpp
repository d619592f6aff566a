#pragma once

#include <SDL.h>

#include <functional>
#include <optional>
#include <string>

#include "runtime/services.hpp"
#include "runtime/window_placement.hpp"

namespace stuntline::platform::sdl {

/// Keeps the window's size, place and full-screen (or maximised) state from
/// one run to the next, in the settings directory's `window.json`.
class PlacementKeeper {
 public:
  /// Keeps nothing (a screenshot, a capture, a browser page).
  PlacementKeeper() = default;
  /// Keeps the placement in `config`; problems go to `report`.
  PlacementKeeper(runtime::Store& config, std::function<void(const std::string&)> report);

  /// How the window should open: the kept placement, fitted to the displays
  /// there are now when `onDisplays`; nothing when none was kept.
  std::optional<runtime::WindowPlacement> restore(bool onDisplays) const;
  /// The window was opened as `requested` (its size and place while neither
  /// full screen nor maximised).
  void opened(SDL_Window* window, const runtime::WindowPlacement& requested);
  /// Notes a move or a resize of the window while it is neither full screen nor maximised.
  void handle(const SDL_WindowEvent& event, SDL_Window* window);
  /// Keeps the window as it is now; called as the game ends.
  void save(SDL_Window* window);

 private:
  void note(SDL_Window* window);

  runtime::Store* config_ = nullptr;
  std::function<void(const std::string&)> report_;
  runtime::WindowPlacement normal_;
  bool positions_ = true;  // the window system tells and takes window positions
};

}  // namespace stuntline::platform::sdl
