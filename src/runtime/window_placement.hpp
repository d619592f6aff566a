#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/services.hpp"

namespace stuntline::runtime {

/// A rectangle on the desktop, in the window system's coordinates.
struct DesktopRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const DesktopRect&) const = default;
};

/// The window as the player left it: its size and place while neither full
/// screen nor maximised, and whether it was either.
struct WindowPlacement {
  int width = 0, height = 0;
  bool hasPosition = false;  // false: the window system picks the place
  int x = 0, y = 0;
  bool fullScreen = false;
  bool maximized = false;
  bool operator==(const WindowPlacement&) const = default;
};

/// The sizes a kept window may have, those of `--window`.
inline constexpr int kMinWindowWidth = 80, kMinWindowHeight = 48, kMaxWindowSide = 16384;

/// The record the placement is kept in (`window.json` in the settings directory).
inline constexpr const char* kWindowRecord = "window";

/// The kept placement from its record, or nothing when none was kept or its
/// size can't be used. A field of the wrong kind is left out and reported
/// once, naming `where` and the field.
std::optional<WindowPlacement> readPlacement(const Record& record, const std::string& where,
                                             const std::function<void(const std::string&)>& report);

/// Writes `placement` into the record (the caller flushes it).
void writePlacement(Record& record, const WindowPlacement& placement);

/// The kept placement fitted to the displays there are now (their usable
/// areas): a position that would put the window's top edge, where its title
/// bar hangs, off every display, or show too little of it, is dropped; a
/// window larger than the display it opens on (the first one, without a
/// position) shrinks to fit it. No displays: the placement as it is.
WindowPlacement fitToDisplays(WindowPlacement placement, const std::vector<DesktopRect>& displays);

}  // namespace stuntline::runtime
