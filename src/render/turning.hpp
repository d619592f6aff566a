#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace stuntline::render {

/// Where a picture lands on the output, turned, scaled or mirrored: the
/// output positions of its top left, top right, bottom right and bottom
/// left corners (a parallelogram).
struct Quad {
  SDL_FPoint corner[4];
};

/// Whether SDL's software renderer takes a quad drawn as the triangles
/// 0 1 2 and 0 2 3 (one colour, the whole picture) as a rectangle that it
/// copies, flipped where the corners say so, rather than as triangles.
bool rendererCopies(const Quad& quad);

/// Whether it copies it as it stands: upright, corner 0 its top left.
bool uprightQuad(const Quad& quad);

/// Whether blitTurned can draw onto `dst`: 32-bit pixels with or without
/// alpha (ARGB8888 or XRGB8888), needing no lock.
bool blitTarget(const SDL_Surface* dst);

/// Draws `src` (ARGB8888) blended onto `dst` (see blitTarget) over the quad,
/// inside `clip`, exactly as SDL's software renderer draws a whole-picture
/// texture given as the triangles 0 1 2 and 0 2 3 with white vertices at
/// scale 1 (corners cut to whole pixels, a pixel taken by the triangle
/// whose edges its centre passes under the top-left rule, the source pixel
/// its barycentric sums give, and the renderer's blending sums). The
/// renderer tests every pixel of each triangle's box and works out each
/// sum per pixel in a general blitter; here each row's run is solved at
/// once and the sums are stepped along it. False (nothing drawn) when the
/// quad lies too far out for the renderer's sums or `dst` can't be drawn
/// on; the caller then leaves the drawing to the renderer.
bool blitTurned(const SDL_Surface* src, const Quad& q, SDL_Surface* dst, const SDL_Rect& clip);

/// A picture kept for drawing turned: of each row only the pixels from its
/// first to its last that are not clear. The rest is clear, and a clear
/// pixel changes nothing it is blended over, whatever its colour.
class TurnedPixels {
 public:
  TurnedPixels() = default;
  /// Of an ARGB8888 picture (empty when it is not one).
  explicit TurnedPixels(const SDL_Surface* argb);

  int width() const { return w_; }
  int height() const { return h_; }
  /// Bytes kept for it.
  std::size_t bytes() const {
    return pixels_.size() * sizeof(std::uint32_t) + rows_.size() * sizeof(Row);
  }
  /// The pixel at (x, y), inside the picture; clear ones are 0.
  std::uint32_t at(long long x, long long y) const {
    const Row& r = rows_[static_cast<std::size_t>(y)];
    const auto i = static_cast<unsigned long long>(x - r.from);
    return i < r.count ? pixels_[r.start + i] : 0;
  }

 private:
  struct Row {
    std::size_t start = 0;  // of its first kept pixel in pixels_
    int from = 0;           // the column of that pixel
    unsigned count = 0;     // pixels kept
  };
  int w_ = 0, h_ = 0;
  std::vector<Row> rows_;
  std::vector<std::uint32_t> pixels_;
};

/// The same from a picture kept for turning: the very pixels blitTurned
/// draws from the whole picture.
bool blitTurned(const TurnedPixels& src, const Quad& q, SDL_Surface* dst, const SDL_Rect& clip);

}  // namespace stuntline::render
