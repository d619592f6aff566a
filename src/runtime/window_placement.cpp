#include "runtime/window_placement.hpp"

#include <algorithm>

namespace stuntline::runtime {

namespace {

// How much of the window's top edge must lie on a display for the player to
// reach its title bar, and the window's own smallest size on screen.
constexpr int kGrabWidth = 64, kGrabHeight = 32;
constexpr int kMinShownWidth = 200, kMinShownHeight = 120;
// Desktop coordinates beyond this are not a place but a damaged value.
constexpr int kMaxCoordinate = 1 << 20;

std::optional<int> wholeIn(const std::optional<nlohmann::json>& v, int min, int max) {
  if (!v || !v->is_number_integer()) return std::nullopt;
  // Taken as signed, a whole number past 2^63 would wrap round to a small negative one.
  if (v->is_number_unsigned() && v->get<unsigned long long>() > static_cast<unsigned>(max))
    return std::nullopt;
  const auto n = v->get<long long>();
  if (n < min || n > max) return std::nullopt;
  return static_cast<int>(n);
}

}  // namespace

std::optional<WindowPlacement> readPlacement(
    const Record& record, const std::string& where,
    const std::function<void(const std::string&)>& report) {
  std::vector<std::string> bad;
  WindowPlacement p;
  const auto w = record.get("width"), h = record.get("height");
  if (!w && !h) return std::nullopt;  // nothing kept yet
  const auto width = wholeIn(w, kMinWindowWidth, kMaxWindowSide);
  const auto height = wholeIn(h, kMinWindowHeight, kMaxWindowSide);
  if (!width)
    bad.push_back("width is not a whole number from " + std::to_string(kMinWindowWidth) + " to " +
                  std::to_string(kMaxWindowSide));
  if (!height)
    bad.push_back("height is not a whole number from " + std::to_string(kMinWindowHeight) + " to " +
                  std::to_string(kMaxWindowSide));
  const auto xv = record.get("x"), yv = record.get("y");
  // Both null is what writePlacement leaves when the window had no place of its own.
  const bool noPlace = (!xv || xv->is_null()) && (!yv || yv->is_null());
  if (!noPlace) {
    const auto x = wholeIn(xv, -kMaxCoordinate, kMaxCoordinate);
    const auto y = wholeIn(yv, -kMaxCoordinate, kMaxCoordinate);
    if (x && y) {
      p.hasPosition = true;
      p.x = *x;
      p.y = *y;
    } else {
      bad.push_back("x and y are not a place on the desktop");
    }
  }
  auto flag = [&](const char* key, bool& out) {
    const auto v = record.get(key);
    if (!v) return;
    if (v->is_boolean())
      out = v->get<bool>();
    else
      bad.push_back(std::string(key) + " is not true or false");
  };
  flag("fullScreen", p.fullScreen);
  flag("maximized", p.maximized);
  if (!bad.empty() && report) {
    std::string message = where + ": ";
    for (std::size_t i = 0; i < bad.size(); ++i) message += (i ? "; " : "") + bad[i];
    report(message +
           (width && height ? "; the rest is used" : "; the window opens at its usual size"));
  }
  if (!width || !height) return std::nullopt;
  p.width = *width;
  p.height = *height;
  return p;
}

void writePlacement(Record& record, const WindowPlacement& p) {
  record.set("width", p.width);
  record.set("height", p.height);
  if (p.hasPosition) {
    record.set("x", p.x);
    record.set("y", p.y);
  } else {
    record.set("x", nullptr);
    record.set("y", nullptr);
  }
  record.set("fullScreen", p.fullScreen);
  record.set("maximized", p.maximized);
}

WindowPlacement fitToDisplays(WindowPlacement p, const std::vector<DesktopRect>& displays) {
  if (displays.empty()) return p;
  const DesktopRect* on = nullptr;
  if (p.hasPosition) {
    long long best = 0;
    for (const DesktopRect& d : displays) {
      // The top edge within the display, with room below it for the title bar's grip.
      if (p.y < d.y || p.y > d.y + d.h - std::min(kGrabHeight, p.height)) continue;
      const long long shown = std::min<long long>(p.x + p.width, d.x + d.w) - std::max(p.x, d.x);
      if (shown < std::min(kGrabWidth, p.width) || shown <= best) continue;
      best = shown;
      on = &d;
    }
    if (on == nullptr) {
      p.hasPosition = false;
      p.x = p.y = 0;
    }
  }
  // Without a place the window opens on the first display.
  const DesktopRect& display = on != nullptr ? *on : displays.front();
  const int keptWidth = p.width, keptHeight = p.height;
  p.width = std::clamp(p.width, std::min(kMinShownWidth, display.w), std::max(display.w, 1));
  p.height = std::clamp(p.height, std::min(kMinShownHeight, display.h), std::max(display.h, 1));
  // A window shrunk to its display is moved onto it: shrunk where it was, it
  // could end up beside the display it was fitted to.
  if (p.hasPosition && p.width < keptWidth)
    p.x = std::clamp(p.x, display.x, display.x + display.w - p.width);
  if (p.hasPosition && p.height < keptHeight)
    p.y = std::clamp(p.y, display.y, display.y + display.h - p.height);
  return p;
}

}  // namespace stuntline::runtime
