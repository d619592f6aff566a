#pragma once

#include "runtime/display.hpp"
#include "runtime/services.hpp"

namespace stuntline::runtime {

/// Where the design area lands on an output (a window, a canvas) of a given
/// size, and back: stretched to fill it exactly, or scaled evenly and
/// centred with the extra width or height on both sides of it.
struct Viewport {
  float outputWidth = kDesignWidth, outputHeight = kDesignHeight;
  float scaleX = 1, scaleY = 1;    ///< output pixels per design pixel
  float offsetX = 0, offsetY = 0;  ///< output position of the design area's top left

  /// The viewport for an output `width` x `height` (at least 1 x 1 is used).
  static Viewport fit(ScaleMode mode, float width, float height);

  float toOutputX(float designX) const { return offsetX + designX * scaleX; }
  float toOutputY(float designY) const { return offsetY + designY * scaleY; }
  float toDesignX(float outputX) const { return (outputX - offsetX) / scaleX; }
  float toDesignY(float outputY) const { return (outputY - offsetY) / scaleY; }
  /// The part of design space the whole output shows: the design area
  /// itself when stretched, more of it on two sides when scaled evenly.
  Rect shown() const;
};

}  // namespace stuntline::runtime
