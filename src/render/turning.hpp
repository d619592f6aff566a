#pragma once

#include <SDL.h>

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

}  // namespace stuntline::render
