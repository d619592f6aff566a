#pragma once

namespace stuntline::world::shapes {

/// A vertex of an outline, in the piece's own pixels (x right, y down).
struct Point {
  float x = 0;
  float y = 0;
};

}  // namespace stuntline::world::shapes
