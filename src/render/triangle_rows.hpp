#pragma once

#include <SDL.h>

#include <vector>

namespace stuntline::render {

/// Whether SDL's software renderer draws a triangle as a plain triangle of
/// one colour: not with colours blended across it, not as half of an
/// upright rectangle (which it fills by its own rule), and near enough that
/// its sums fit. Such a triangle may be filled as `triangleRows` gives it.
bool fillableTriangle(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c);

/// The pixels SDL's software renderer fills for a triangle (output pixels,
/// at scale 1 with the viewport at the origin), inside `bounds`, as
/// rectangles a row high or taller where rows repeat: corners truncated to
/// whole pixels and doubled, a pixel taken when its centre passes the three
/// edge tests with the top-left rule on ties. The renderer tests every
/// pixel of the triangle's bounding box; this solves each row at once.
void triangleRows(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c,
                  const SDL_Rect& bounds, std::vector<SDL_Rect>& rows);

}  // namespace stuntline::render
