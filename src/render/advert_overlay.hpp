#pragma once

#include <optional>
#include <string>

#include "runtime/display.hpp"

namespace stuntline::render {

/// Placeholder adverts to draw over the shown screen, in design-area pixels.
struct AdvertOverlay {
  std::optional<runtime::Rect> banner;
  std::string bannerLabel;
  /// A full-screen advert with its close box; it covers everything.
  bool interstitial = false;
  std::string interstitialLabel;
  runtime::Rect closeBox;
};

}  // namespace stuntline::render
