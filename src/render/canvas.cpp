/*
 * Turns shapes given in design pixels into SDL draw calls in output pixels. The scale and offset
 * come from beginFrame, so it has to run before a frame's shapes are drawn. Plain rectangles are
 * snapped by toOutput and filled directly; rounded ones are snapped, traced by perimeter, built
 * into triangles and drawn by submit. The point, vertex and index buffers are members that each
 * rounded shape refills, so nothing in them outlasts the call.
 */
#include "render/canvas.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace stuntline::render {

namespace {

// Segments per quarter circle: smooth at placeholder sizes, cheap in triangles.
constexpr int kCornerSegments = 6;

SDL_Color sdlColour(Colour c) { return SDL_Color{c.r, c.g, c.b, c.a}; }

}  // namespace

Canvas::Canvas(SDL_Renderer* renderer) : renderer_(renderer) {}

void Canvas::submit(Colour c) {
  // Opaque shapes skip blending: much cheaper for the software rasteriser.
  SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  // With no texture the vertex colours alone paint the triangles; `c` only picks the blend mode,
  // so it must be the colour the vertices were given.
  SDL_RenderGeometry(renderer_, nullptr, vertices_.data(), static_cast<int>(vertices_.size()),
                     indices_.data(), static_cast<int>(indices_.size()));
}

bool Canvas::beginFrame() {
  int w = 0, h = 0;
  // A failed query or an empty output counts as 1 x 1, so the fit is never worked out from a zero
  // size.
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) w = h = 1;
  const runtime::Viewport view =
      runtime::Viewport::fit(mode_, static_cast<float>(w), static_cast<float>(h));
  // Compared before the old values are overwritten. The stored size starts at 0 x 0, so the first
  // call returns true; a change of offset alone is not looked at.
  const bool changed = w != outW_ || h != outH_ || view.scaleX != sx_ || view.scaleY != sy_;
  outW_ = w;
  outH_ = h;
  view_ = view;
  sx_ = view.scaleX;
  sy_ = view.scaleY;
  return changed;
}

SDL_FRect Canvas::toOutput(const runtime::Rect& r) const {
  const float ox = view_.offsetX, oy = view_.offsetY;
  // Edges are rounded, not widths, so rectangles sharing an edge meet without gap or overlap. At
  // scale 1.5, x 1 to 2 becomes 2 to 3 and x 2 to 3 becomes 3 to 5. A thin rectangle can end up 0
  // wide.
  const float x0 = ox + std::round(r.x * sx_), y0 = oy + std::round(r.y * sy_);
  const float x1 = ox + std::round((r.x + r.w) * sx_), y1 = oy + std::round((r.y + r.h) * sy_);
  return SDL_FRect{x0, y0, x1 - x0, y1 - y0};
}

void Canvas::clear(Colour c) {
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  SDL_RenderClear(renderer_);
}

void Canvas::copyExtended(SDL_Texture* texture, const SDL_FRect& inner, const SDL_FRect& outer) {
  SDL_RenderCopyF(renderer_, texture, nullptr, &inner);
  int tw = 0, th = 0;
  if (SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th) != 0 || tw <= 0 || th <= 0) return;
  // Beside the inner rectangle its edge columns go on; above and below it,
  // the colour of its top and bottom left corners (a sky's gradient runs
  // down, and a sun near the top edge must not leave a streak up the screen).
  const SDL_FRect left{outer.x, inner.y, inner.x - outer.x, inner.h};
  const SDL_FRect right{inner.x + inner.w, inner.y, outer.x + outer.w - inner.x - inner.w, inner.h};
  // These two strips span the full outer width and so cover the corners, which the side strips
  // leave out. A strip with no area, where `inner` reaches the edge of `outer`, is skipped below.
  const SDL_FRect above{outer.x, outer.y, outer.w, inner.y - outer.y};
  const SDL_FRect below{outer.x, inner.y + inner.h, outer.w, outer.y + outer.h - inner.y - inner.h};
  const SDL_Rect leftColumn{0, 0, 1, th}, rightColumn{tw - 1, 0, 1, th};
  const SDL_Rect topCorner{0, 0, 1, 1}, bottomCorner{0, th - 1, 1, 1};
  for (const auto& [src, dst] : {std::pair{&leftColumn, &left}, std::pair{&rightColumn, &right},
                                 std::pair{&topCorner, &above}, std::pair{&bottomCorner, &below}})
    if (dst->w > 0 && dst->h > 0) SDL_RenderCopyF(renderer_, texture, src, dst);
}

void Canvas::fillRect(const runtime::Rect& r, Colour c) {
  const SDL_FRect box = toOutput(r);
  SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  SDL_RenderFillRectF(renderer_, &box);
}

float Canvas::outputRadius(const SDL_FRect& box, float radius) const {
  // The smaller scale serves both axes, and half the shorter side is the limit so that arcs never
  // cross: radius 10 at scales 2 and 1.5 gives 15, but 10 in a box 20 high.
  return std::clamp(radius * std::min(sx_, sy_), 0.0f, std::min(box.w, box.h) / 2);
}

void Canvas::perimeter(const SDL_FRect& box, float radius, std::vector<SDL_FPoint>& out) const {
  out.clear();
  // Corner centres clockwise from top-left (y down), each arc a quarter turn.
  const SDL_FPoint centres[4] = {{box.x + radius, box.y + radius},
                                 {box.x + box.w - radius, box.y + radius},
                                 {box.x + box.w - radius, box.y + box.h - radius},
                                 {box.x + radius, box.y + box.h - radius}};
  for (int corner = 0; corner < 4; ++corner) {
    const double start = std::numbers::pi * (1.0 + 0.5 * corner);
    // Both ends of each arc are included, giving 4 x 7 = 28 points even at radius 0, where a
    // corner's points coincide. strokeRoundedRect relies on this fixed count.
    for (int s = 0; s <= kCornerSegments; ++s) {
      const double a = start + (std::numbers::pi / 2) * s / kCornerSegments;
      out.push_back({centres[corner].x + radius * static_cast<float>(std::cos(a)),
                     centres[corner].y + radius * static_cast<float>(std::sin(a))});
    }
  }
}

void Canvas::fillRoundedRect(const runtime::Rect& r, float radius, Colour c) {
  const SDL_FRect box = toOutput(r);
  if (box.w <= 0 || box.h <= 0) return;
  perimeter(box, outputRadius(box, radius), outer_);
  const SDL_Color col = sdlColour(c);
  vertices_.clear();
  indices_.clear();
  // A fan around the centre works because the outline is convex. The centre is vertex 0 and the
  // rim starts at 1; the modulo joins the last point, 28, back to 1.
  vertices_.push_back({{box.x + box.w / 2, box.y + box.h / 2}, col, {0, 0}});
  for (const SDL_FPoint& p : outer_) vertices_.push_back({p, col, {0, 0}});
  const int n = static_cast<int>(outer_.size());
  for (int i = 0; i < n; ++i) {
    indices_.push_back(0);
    indices_.push_back(1 + i);
    indices_.push_back(1 + (i + 1) % n);
  }
  submit(c);
}

void Canvas::strokeRoundedRect(const runtime::Rect& r, float radius, float thickness, Colour c) {
  const SDL_FRect box = toOutput(r);
  if (box.w <= 0 || box.h <= 0) return;
  const float t = std::clamp(thickness, 0.0f, std::min(box.w, box.h) / 2);
  if (t <= 0) return;
  const float outerRadius = outputRadius(box, radius);
  perimeter(box, outerRadius, outer_);
  const SDL_FRect in{box.x + t, box.y + t, box.w - 2 * t, box.h - 2 * t};
  // Taking the thickness off the radius keeps both arcs on the same centres, so the band is evenly
  // wide round the corners; a band thicker than the radius gets square inner corners.
  perimeter(in, std::max(outerRadius - t, 0.0f), inner_);
  const SDL_Color col = sdlColour(c);
  vertices_.clear();
  indices_.clear();
  const int n = static_cast<int>(outer_.size());
  for (int i = 0; i < n; ++i) {
    vertices_.push_back({outer_[static_cast<std::size_t>(i)], col, {0, 0}});
    vertices_.push_back({inner_[static_cast<std::size_t>(i)], col, {0, 0}});
  }
  // A band of quads between the outer and the inner outline.
  for (int i = 0; i < n; ++i) {
    // Outer points sit at even indices and inner ones at odd, so point i of one outline pairs with
    // point i of the other. The last quad, i = 27, joins 54 and 55 to 0 and 1.
    const int o0 = 2 * i, i0 = 2 * i + 1, o1 = 2 * ((i + 1) % n), i1 = o1 + 1;
    indices_.insert(indices_.end(), {o0, o1, i0, i0, o1, i1});
  }
  submit(c);
}

}  // namespace stuntline::render
