#include "render/triangle_rows.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace stuntline::render {

namespace {

long long floorDiv(long long a, long long b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The software renderer's rule for which edge owns the pixels on it.
bool topLeft(long long ax, long long ay, long long bx, long long by, bool clockwise) {
  if (clockwise) return (ay == by && ax < bx) || by < ay;
  return (ay == by && bx < ax) || ay < by;
}

}  // namespace

bool fillableTriangle(const SDL_Vertex& v0, const SDL_Vertex& v1, const SDL_Vertex& v2) {
  if (std::memcmp(&v0.color, &v1.color, sizeof v0.color) != 0 ||
      std::memcmp(&v0.color, &v2.color, sizeof v0.color) != 0)
    return false;
  constexpr float kReach = 8192;  // beyond, leave the sums to SDL as SDL does them
  for (const SDL_Vertex* v : {&v0, &v1, &v2})
    if (!(std::abs(v->position.x) < kReach && std::abs(v->position.y) < kReach)) return false;
  // Two sides along the axes: the renderer may take it with its neighbour as a rectangle.
  auto axisCorner = [](const SDL_FPoint& c, const SDL_FPoint& p, const SDL_FPoint& q) {
    return (c.x == p.x && c.y == q.y) || (c.y == p.y && c.x == q.x);
  };
  return !axisCorner(v0.position, v1.position, v2.position) &&
         !axisCorner(v1.position, v2.position, v0.position) &&
         !axisCorner(v2.position, v0.position, v1.position);
}

void triangleRows(const SDL_Vertex& v0, const SDL_Vertex& v1, const SDL_Vertex& v2,
                  const SDL_Rect& bounds, std::vector<SDL_Rect>& rows) {
  rows.clear();
  // Exactly the pixels SDL's software renderer fills for this triangle:
  // corners truncated to whole pixels and doubled (one bit below the pixel),
  // a pixel taken when its centre passes all three edge tests, with the
  // top-left rule on the edges. SDL tests every pixel of the bounding box;
  // here each row's run is solved for at once and filled as a rectangle.
  const long long x[3] = {2LL * static_cast<int>(v0.position.x),
                          2LL * static_cast<int>(v1.position.x),
                          2LL * static_cast<int>(v2.position.x)};
  const long long y[3] = {2LL * static_cast<int>(v0.position.y),
                          2LL * static_cast<int>(v1.position.y),
                          2LL * static_cast<int>(v2.position.y)};
  const long long area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
  if (area == 0) return;  // nothing drawn, as SDL draws nothing
  const bool clockwise = area > 0;
  const long long sign = clockwise ? 1 : -1;
  const long long minX = std::min({x[0], x[1], x[2]}) / 2, maxX = std::max({x[0], x[1], x[2]}) / 2;
  const long long minY = std::min({y[0], y[1], y[2]}) / 2, maxY = std::max({y[0], y[1], y[2]}) / 2;
  const long long left = std::max<long long>(minX, bounds.x);
  const long long right = std::min<long long>(maxX, bounds.x + bounds.w);
  const long long top = std::max<long long>(minY, bounds.y);
  const long long bottom = std::min<long long>(maxY, bounds.y + bounds.h);
  if (left >= right || top >= bottom) return;
  // Edge i runs from corner (i+1) to corner (i+2); its test at pixel (X, Y)
  // is kx * (2X+1) + ky * (2Y+1) + k0 + bias >= 0.
  long long kx[3], ky[3], k0[3], bias[3];
  for (int i = 0; i < 3; ++i) {
    const int a = (i + 1) % 3, b = (i + 2) % 3;
    kx[i] = -sign * (y[b] - y[a]);
    ky[i] = sign * (x[b] - x[a]);
    k0[i] = sign * (-(x[b] - x[a]) * y[a] + (y[b] - y[a]) * x[a]);
    bias[i] = topLeft(x[a], y[a], x[b], y[b], clockwise) ? 0 : -1;
  }
  for (long long row = top; row < bottom; ++row) {
    long long lo = left, hi = right - 1;
    for (int i = 0; i < 3 && lo <= hi; ++i) {
      // alpha * X + beta >= 0 over whole pixels X.
      const long long alpha = 2 * kx[i];
      const long long beta = kx[i] + ky[i] * (2 * row + 1) + k0[i] + bias[i];
      if (alpha == 0) {
        if (beta < 0) hi = lo - 1;
      } else if (alpha > 0) {
        lo = std::max(lo, -floorDiv(beta, alpha));
      } else {
        hi = std::min(hi, floorDiv(beta, -alpha));
      }
    }
    if (lo > hi) continue;
    const int sx = static_cast<int>(lo), sw = static_cast<int>(hi - lo + 1),
              sy = static_cast<int>(row);
    if (!rows.empty() && rows.back().x == sx && rows.back().w == sw &&
        rows.back().y + rows.back().h == sy)
      ++rows.back().h;
    else
      rows.push_back({sx, sy, sw, 1});
  }
}

}  // namespace stuntline::render
