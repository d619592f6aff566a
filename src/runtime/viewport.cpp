#include "runtime/viewport.hpp"

#include <algorithm>
#include <cmath>

namespace stuntline::runtime {

Viewport Viewport::fit(ScaleMode mode, float width, float height) {
  Viewport v;
  v.outputWidth = std::max(width, 1.0f);
  v.outputHeight = std::max(height, 1.0f);
  v.scaleX = v.outputWidth / kDesignWidth;
  v.scaleY = v.outputHeight / kDesignHeight;
  if (mode == ScaleMode::KeepProportions) {
    const float s = std::min(v.scaleX, v.scaleY);
    v.scaleX = v.scaleY = s;
    // Whole pixels, so the design area's edges fall where a stretched one's would.
    v.offsetX = std::round((v.outputWidth - kDesignWidth * s) / 2);
    v.offsetY = std::round((v.outputHeight - kDesignHeight * s) / 2);
  }
  return v;
}

Rect Viewport::shown() const {
  // Exactly the design area when it fills the output, whatever the rounding.
  if (offsetX == 0 && offsetY == 0) return Rect{0, 0, kDesignWidth, kDesignHeight};
  return Rect{toDesignX(0), toDesignY(0), outputWidth / scaleX, outputHeight / scaleY};
}

}  // namespace stuntline::runtime
