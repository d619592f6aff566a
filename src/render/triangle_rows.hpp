#pragma once

#include <SDL.h>

#include <vector>

namespace stuntline::render {

/// Whether SDL's software renderer draws a triangle as a plain triangle of
/// one colour: not with colours blended across it, not as half of an
/// upright rectangle (which it fills by its own rule), and near enough that
/// its sums fit. Such a triangle may be filled as `triangleRows` gives it.
/// `mayPair` false: the triangle is known to be drawn alone (see
/// rendererRectangle), so two sides along the axes do not matter.
bool fillableTriangle(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c,
                      bool mayPair = true);

/// Whether SDL's software renderer, drawing triangle `first` and then
/// `second` (each three indices into `v`) in one call, takes the two as an
/// upright rectangle of one colour, which it fills by its own rule: they
/// share exactly two corners, the second's corners name the rectangle's
/// top left and bottom right with its third on an axis-aligned corner, the
/// first's remaining corner too, and all four have one colour. The
/// renderer walks a call's triangles in order: a pair it takes so is done
/// with; otherwise the first is drawn as a triangle and the second is
/// tried with the one after it.
bool rendererRectangle(const SDL_Vertex* v, const int* first, const int* second);

/// The pixels SDL's software renderer fills for a triangle (output pixels,
/// at scale 1 with the viewport at the origin), inside `bounds`, as
/// rectangles a row high or taller where rows repeat: corners truncated to
/// whole pixels and doubled, a pixel taken when its centre passes the three
/// edge tests with the top-left rule on ties. The renderer tests every
/// pixel of the triangle's bounding box; this solves each row at once.
void triangleRows(const SDL_Vertex& a, const SDL_Vertex& b, const SDL_Vertex& c,
                  const SDL_Rect& bounds, std::vector<SDL_Rect>& rows);

/// Draws an opaque batch of triangles of no texture (SDL_RenderGeometry's
/// vertices and indices) at scale 1 with the viewport at the origin, with
/// the draw blend mode set to none, exactly as SDL's software renderer
/// draws it inside `bounds` (the output and the clip rectangle together):
/// the renderer walks the triangles in order, taking some pairs as
/// rectangles (rendererRectangle); those and the triangles it blends go on
/// to it, and every flat one it would draw alone is filled here a row at a
/// time. `passOn` and `rows` are kept scratch, so a batch allocates nothing
/// once they have grown. `pixels`: the software renderer's own surface
/// (see Canvas::softwareSurface), where the rows are then filled directly.
void drawOpaqueBatch(SDL_Renderer* r, const std::vector<SDL_Vertex>& v,
                     const std::vector<int>& indices, const SDL_Rect& bounds,
                     std::vector<int>& passOn, std::vector<SDL_Rect>& rows,
                     SDL_Surface* pixels = nullptr);

/// Fills rectangles a few at a time: SDL copies more than eight per call
/// into a buffer it allocates.
void fillRects(SDL_Renderer* r, const std::vector<SDL_Rect>& rects);
/// Fills rectangles that lie inside `pixels` (32 bits a pixel) with one
/// colour, as the renderer fills them without blending. Whatever the
/// renderer has queued must be drawn first (SDL_RenderFlush).
void fillRects(SDL_Surface* pixels, const std::vector<SDL_Rect>& rects, SDL_Color c);

}  // namespace stuntline::render
