#include "render/turning.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>

namespace stuntline::render {

namespace {

struct Pt {
  long long x, y;
};

long long floorDiv(long long a, long long b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

long long cross(Pt a, Pt b, long long cx, long long cy) {
  return (b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x);
}

// The software renderer's rule for which edge owns the pixels on it.
bool topLeft(Pt a, Pt b, bool clockwise) {
  if (clockwise) return (a.y == b.y && a.x < b.x) || b.y < a.y;
  return (a.y == b.y && b.x < a.x) || a.y < b.y;
}

/// One pixel of a picture blended over one of the output, with the
/// renderer's sums (alpha not premultiplied, divisions truncated).
template <bool kAlpha>
std::uint32_t blend(std::uint32_t s, std::uint32_t d) {
  const std::uint32_t sa = s >> 24;
  constexpr std::uint32_t kRgb = 0x00ffffffu;
  if (sa == 255) return kAlpha ? s : s & kRgb;
  if (sa == 0) return kAlpha ? d : d & kRgb;
  const std::uint32_t inv = 255 - sa;
  auto channel = [&](int shift) {
    const std::uint32_t sc = ((s >> shift) & 255) * sa / 255;
    return (sc + inv * ((d >> shift) & 255) / 255) << shift;
  };
  std::uint32_t out = channel(16) | channel(8) | channel(0);
  if (kAlpha) out |= (sa + inv * (d >> 24) / 255) << 24;
  return out;
}

/// One triangle of the quad: output corners doubled (one bit below the
/// pixel), source corners in whole source pixels.
/// A whole picture's pixels, row by row.
struct WholeRows {
  const std::uint8_t* pixels;
  int pitch;
  std::uint32_t at(long long x, long long y) const {
    return reinterpret_cast<const std::uint32_t*>(pixels + y * pitch)[x];
  }
};

template <bool kAlpha, class Source>
void blitTriangle(const Source& src, const Pt (&d)[3], const Pt (&s)[3], SDL_Surface* dst,
                  const SDL_Rect& clip) {
  long long area = cross(d[0], d[1], d[2].x, d[2].y);
  if (area == 0) return;
  const bool clockwise = area > 0;
  const long long sign = clockwise ? 1 : -1;
  area = std::abs(area);
  // The triangle's box (whole pixels), within the output and the clip.
  const long long minX = std::min({d[0].x, d[1].x, d[2].x}) / 2;
  const long long maxX = std::max({d[0].x, d[1].x, d[2].x}) / 2;
  const long long minY = std::min({d[0].y, d[1].y, d[2].y}) / 2;
  const long long maxY = std::max({d[0].y, d[1].y, d[2].y}) / 2;
  const long long left = std::max<long long>({minX, 0, clip.x});
  const long long right = std::min<long long>({maxX, dst->w, clip.x + clip.w});
  const long long top = std::max<long long>({minY, 0, clip.y});
  const long long bottom = std::min<long long>({maxY, dst->h, clip.y + clip.h});
  if (left >= right || top >= bottom) return;
  // Edge i runs from corner (i+1) to corner (i+2); its sum at pixel (X, Y)
  // is alpha X + beta(Y), and the pixel is in when every sum plus its
  // edge's bias is at least 0.
  long long alpha[3], bias[3];
  Pt from[3], to[3];
  for (int i = 0; i < 3; ++i) {
    from[i] = d[(i + 1) % 3];
    to[i] = d[(i + 2) % 3];
    alpha[i] = -2 * sign * (to[i].y - from[i].y);
    bias[i] = topLeft(from[i], to[i], clockwise) ? 0 : -1;
  }
  // The source position is (w0 s0 + w1 s1 + w2 s2) / area, with
  // w0 + w1 + w2 = area: stepped along a row as a whole part and a rest.
  const long long s20x = s[0].x - s[2].x, s21x = s[1].x - s[2].x;
  const long long s20y = s[0].y - s[2].y, s21y = s[1].y - s[2].y;
  const long long stepX = alpha[0] * s20x + alpha[1] * s21x;
  const long long stepY = alpha[0] * s20y + alpha[1] * s21y;
  const long long wholeX = floorDiv(stepX, area), restX = stepX - wholeX * area;
  const long long wholeY = floorDiv(stepY, area), restY = stepY - wholeY * area;
  auto* dstPixels = static_cast<std::uint8_t*>(dst->pixels);
  for (long long row = top; row < bottom; ++row) {
    const long long py = 2 * row + 1;
    long long beta[3];
    long long lo = left, hi = right - 1;
    for (int i = 0; i < 3 && lo <= hi; ++i) {
      beta[i] = sign * ((to[i].x - from[i].x) * (py - from[i].y) -
                        (to[i].y - from[i].y) * (1 - from[i].x));
      const long long b = beta[i] + bias[i];
      if (alpha[i] == 0) {
        if (b < 0) hi = lo - 1;
      } else if (alpha[i] > 0) {
        lo = std::max(lo, -floorDiv(b, alpha[i]));
      } else {
        hi = std::min(hi, floorDiv(b, -alpha[i]));
      }
    }
    if (lo > hi) continue;
    const long long w0 = alpha[0] * lo + beta[0], w1 = alpha[1] * lo + beta[1];
    // Inside, every sum is at least 0, so the source position is too.
    const long long nx = w0 * s20x + w1 * s21x + s[2].x * area;
    const long long ny = w0 * s20y + w1 * s21y + s[2].y * area;
    assert(nx >= 0 && ny >= 0);
    long long qx = nx / area, rx = nx % area, qy = ny / area, ry = ny % area;
    auto* out = reinterpret_cast<std::uint32_t*>(dstPixels + row * dst->pitch);
    for (long long x = lo; x <= hi; ++x) {
      out[x] = blend<kAlpha>(src.at(qx, qy), out[x]);
      qx += wholeX;
      rx += restX;
      if (rx >= area) {
        rx -= area;
        ++qx;
      }
      qy += wholeY;
      ry += restY;
      if (ry >= area) {
        ry -= area;
        ++qy;
      }
    }
  }
}

}  // namespace

namespace {

/// The renderer's walk over the triangles 0 1 2 and 0 2 3: whether it takes
/// them as a rectangle, and which corners it finds as its top left and
/// bottom right, comparison for comparison.
bool rectangleCorners(const Quad& quad, int& a, int& b) {
  const SDL_FPoint* q = quad.corner;
  const int k[3] = {0, 2, 3}, prev[3] = {0, 1, 2};
  const SDL_FPoint p0 = q[k[0]], p1 = q[k[1]], p2 = q[k[2]];
  if (p0.x <= p1.x && p0.y <= p1.y)
    a = p0.x <= p2.x && p0.y <= p2.y ? k[0] : k[2];
  else
    a = p1.x <= p2.x && p1.y <= p2.y ? k[1] : k[2];
  if (p0.x >= p1.x && p0.y >= p1.y)
    b = p0.x >= p2.x && p0.y >= p2.y ? k[0] : k[2];
  else
    b = p1.x >= p2.x && p1.y >= p2.y ? k[1] : k[2];
  auto other = [a, b](const int* of) {
    return of[0] != a && of[0] != b ? of[0] : of[1] != a && of[1] != b ? of[1] : of[2];
  };
  auto square = [&](int c) {
    return (q[a].x == q[c].x && q[b].y == q[c].y) || (q[a].y == q[c].y && q[b].x == q[c].x);
  };
  return square(other(k)) && square(other(prev));
}

}  // namespace

bool rendererCopies(const Quad& quad) {
  int a = 0, b = 0;
  return rectangleCorners(quad, a, b);
}

bool uprightQuad(const Quad& quad) {
  int a = 0, b = 0;
  return rectangleCorners(quad, a, b) && a == 0 && b == 2;
}

bool blitTarget(const SDL_Surface* dst) {
  return dst != nullptr && dst->format != nullptr && !SDL_MUSTLOCK(dst) &&
         (dst->format->format == SDL_PIXELFORMAT_ARGB8888 ||
          dst->format->format == SDL_PIXELFORMAT_RGB888);
}

namespace {

template <class Source>
bool blitQuad(const Source& src, int srcW, int srcH, const Quad& q, SDL_Surface* dst,
              const SDL_Rect& clip) {
  if (srcW <= 0 || srcH <= 0 || !blitTarget(dst) || rendererCopies(q)) return false;
  // Beyond this the renderer's sums overflow (its own, not these).
  constexpr float kReach = 8192;
  for (const SDL_FPoint& p : q.corner)
    if (!(std::abs(p.x) < kReach && std::abs(p.y) < kReach)) return false;
  Pt d[4];
  for (int i = 0; i < 4; ++i)
    d[i] = {2LL * static_cast<int>(q.corner[i].x), 2LL * static_cast<int>(q.corner[i].y)};
  // The renderer keeps the source position times the doubled area in an int.
  const long long side = std::max(srcW, srcH);
  for (const auto& [a, b, c] : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{0, 2, 3}})
    if (std::abs(cross(d[a], d[b], d[c].x, d[c].y)) * side > std::numeric_limits<int>::max())
      return false;
  // The whole picture's corners, the far ones one pixel in, as the renderer
  // keeps each triangle's source inside the picture.
  const long long w = srcW - 1, h = srcH - 1;
  const Pt first[3] = {d[0], d[1], d[2]}, firstSrc[3] = {{0, 0}, {w, 0}, {w, h}};
  const Pt second[3] = {d[0], d[2], d[3]}, secondSrc[3] = {{0, 0}, {w, h}, {0, h}};
  if (dst->format->Amask != 0) {
    blitTriangle<true>(src, first, firstSrc, dst, clip);
    blitTriangle<true>(src, second, secondSrc, dst, clip);
  } else {
    blitTriangle<false>(src, first, firstSrc, dst, clip);
    blitTriangle<false>(src, second, secondSrc, dst, clip);
  }
  return true;
}

}  // namespace

bool blitTurned(const SDL_Surface* src, const Quad& q, SDL_Surface* dst, const SDL_Rect& clip) {
  if (src == nullptr || src->format->format != SDL_PIXELFORMAT_ARGB8888) return false;
  return blitQuad(WholeRows{static_cast<const std::uint8_t*>(src->pixels), src->pitch}, src->w,
                  src->h, q, dst, clip);
}

bool blitTurned(const TurnedPixels& src, const Quad& q, SDL_Surface* dst, const SDL_Rect& clip) {
  return blitQuad(src, src.width(), src.height(), q, dst, clip);
}

TurnedPixels::TurnedPixels(const SDL_Surface* argb) {
  if (argb == nullptr || argb->format->format != SDL_PIXELFORMAT_ARGB8888 || argb->w <= 0 ||
      argb->h <= 0)
    return;
  w_ = argb->w;
  h_ = argb->h;
  rows_.resize(static_cast<std::size_t>(h_));
  auto line = [argb](int y) {
    return reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                  static_cast<std::ptrdiff_t>(y) * argb->pitch);
  };
  auto clear = [](std::uint32_t px) { return (px >> 24) == 0; };
  std::size_t kept = 0;
  for (int y = 0; y < h_; ++y) {
    const std::uint32_t* row = line(y);
    int a = 0, b = w_;
    while (a < b && clear(row[a])) ++a;
    while (b > a && clear(row[b - 1])) --b;
    rows_[static_cast<std::size_t>(y)] = {kept, a, static_cast<unsigned>(b - a)};
    kept += static_cast<std::size_t>(b - a);
  }
  pixels_.reserve(kept);
  for (int y = 0; y < h_; ++y) {
    const Row& r = rows_[static_cast<std::size_t>(y)];
    pixels_.insert(pixels_.end(), line(y) + r.from, line(y) + r.from + r.count);
  }
}

}  // namespace stuntline::render
