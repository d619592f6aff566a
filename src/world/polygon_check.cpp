#include "world/polygon_check.hpp"

#include <algorithm>
#include <cmath>

namespace stuntline::world {

bool physicsReadyPolygon(std::vector<b2Vec2>& points) {
  // The engine merges vertices closer than half a linear slop; do the same
  // with a margin so its own count never drops below three.
  const float weld = 0.6f * b2_linearSlop;
  std::vector<b2Vec2> kept;
  for (const b2Vec2& p : points) {
    bool unique = true;
    for (const b2Vec2& q : kept) unique = unique && b2DistanceSquared(p, q) > weld * weld;
    if (unique) kept.push_back(p);
  }
  if (kept.size() < 3 || kept.size() > static_cast<std::size_t>(b2_maxPolygonVertices)) return false;

  double twiceArea = 0;
  double longest = 0;
  const std::size_t n = kept.size();
  int sign = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const b2Vec2& a = kept[i];
    const b2Vec2& b = kept[(i + 1) % n];
    const b2Vec2& c = kept[(i + 2) % n];
    twiceArea += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    longest = std::max(longest, static_cast<double>(b2Distance(a, b)));
    const double cross = static_cast<double>(b.x - a.x) * (c.y - b.y) -
                         static_cast<double>(b.y - a.y) * (c.x - b.x);
    if (cross > 0) {
      if (sign < 0) return false;
      sign = 1;
    } else if (cross < 0) {
      if (sign > 0) return false;
      sign = -1;
    }
  }
  // Thinner than a tenth of a slop is a line as far as the engine can tell.
  const double area = std::abs(twiceArea) / 2;
  if (area <= 10 * b2_epsilon || 2 * area / longest < 0.1 * b2_linearSlop) return false;
  if (twiceArea < 0) std::reverse(kept.begin(), kept.end());
  points = std::move(kept);
  return true;
}

}  // namespace stuntline::world
