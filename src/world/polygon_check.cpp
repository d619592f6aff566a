#include "world/polygon_check.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iterator>

namespace stuntline::world {

int physicsReadyPolygon(b2Vec2* points, int count) {
  // The engine merges vertices closer than half a linear slop; do the same
  // with a margin so its own count never drops below three.
  const float weld = 0.6f * b2_linearSlop;
  int n = 0;
  for (int i = 0; i < count; ++i) {
    bool unique = true;
    for (int k = 0; k < n; ++k)
      unique = unique && b2DistanceSquared(points[i], points[k]) > weld * weld;
    if (unique) points[n++] = points[i];
  }
  if (n < 3 || n > b2_maxPolygonVertices) return 0;

  double twiceArea = 0;
  double longest = 0;
  int sign = 0;
  for (int i = 0; i < n; ++i) {
    const b2Vec2& a = points[i];
    const b2Vec2& b = points[(i + 1) % n];
    const b2Vec2& c = points[(i + 2) % n];
    twiceArea += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    longest = std::max(longest, static_cast<double>(b2Distance(a, b)));
    const double cross = static_cast<double>(b.x - a.x) * (c.y - b.y) -
                         static_cast<double>(b.y - a.y) * (c.x - b.x);
    if (cross > 0) {
      if (sign < 0) return 0;
      sign = 1;
    } else if (cross < 0) {
      if (sign > 0) return 0;
      sign = -1;
    }
  }
  // Thinner than a tenth of a slop is a line as far as the engine can tell.
  const double area = std::abs(twiceArea) / 2;
  if (area <= 10 * b2_epsilon || 2 * area / longest < 0.1 * b2_linearSlop) return 0;
  if (twiceArea < 0) std::reverse(points, points + n);
  return n;
}

bool setPhysicsPolygon(std::span<const shapes::Point> pixels, float scale, b2PolygonShape& shape) {
  // Outlines have at most 8 vertices (the loader's limit); the room is a margin.
  b2Vec2 pts[2 * b2_maxPolygonVertices];
  assert(pixels.size() <= std::size(pts));
  int n = 0;
  for (const shapes::Point& p : pixels)
    if (n < static_cast<int>(std::size(pts))) pts[n++].Set(p.x / scale, p.y / scale);
  n = physicsReadyPolygon(pts, n);
  if (n == 0) return false;
  shape.Set(pts, n);
  return true;
}

bool physicsReadyPolygon(std::vector<b2Vec2>& points) {
  std::vector<b2Vec2> kept = points;
  const int n = physicsReadyPolygon(kept.data(), static_cast<int>(kept.size()));
  if (n == 0) return false;
  kept.resize(static_cast<std::size_t>(n));
  points = std::move(kept);
  return true;
}

}  // namespace stuntline::world
