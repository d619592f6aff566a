#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "runtime/display.hpp"
#include "runtime/viewport.hpp"

namespace stuntline::render {

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

/// Draws shapes given in design-area pixels onto the renderer's output. The
/// 800 x 480 design area is stretched to the whole output, each axis on its
/// own (exact fit), or scaled evenly and centred (keep proportions), and
/// drawing happens at output resolution so edges and text stay sharp however
/// large the window is.
class Canvas {
 public:
  /// The renderer must outlive the canvas.
  explicit Canvas(SDL_Renderer* renderer);

  /// How the design area fills the output from the next frame on.
  void setScaleMode(runtime::ScaleMode mode) { mode_ = mode; }
  /// Reads the output size for the coming frame. True when it or the scale
  /// changed since the previous frame (cached text must then be drawn afresh).
  bool beginFrame();
  int outputWidth() const { return outW_; }
  int outputHeight() const { return outH_; }
  /// Output pixels per design pixel, horizontally and vertically.
  float scaleX() const { return sx_; }
  float scaleY() const { return sy_; }
  /// Output position of the design area's top left corner (0, 0 when stretched).
  float offsetX() const { return view_.offsetX; }
  float offsetY() const { return view_.offsetY; }
  const runtime::Viewport& viewport() const { return view_; }
  /// The part of design space the whole output shows.
  runtime::Rect shown() const { return view_.shown(); }
  SDL_Renderer* renderer() const { return renderer_; }

  /// A design-area rectangle in output pixels, snapped to whole pixels.
  SDL_FRect toOutput(const runtime::Rect& r) const;

  void clear(Colour c);
  /// Copies `texture` over `inner` (output pixels) and carries its edge
  /// pixels out to `outer` around it, so a picture made for the design area
  /// fills more of the output without being stretched out of shape.
  void copyExtended(SDL_Texture* texture, const SDL_FRect& inner, const SDL_FRect& outer);
  void fillRect(const runtime::Rect& r, Colour c);
  /// `radius` in design pixels; corners stay circular on the output.
  void fillRoundedRect(const runtime::Rect& r, float radius, Colour c);
  /// An outline `thickness` output pixels wide, inside the rectangle's edge.
  void strokeRoundedRect(const runtime::Rect& r, float radius, float thickness, Colour c);

 private:
  void submit(Colour c);
  void perimeter(const SDL_FRect& box, float radius, std::vector<SDL_FPoint>& out) const;
  float outputRadius(const SDL_FRect& box, float radius) const;

  SDL_Renderer* renderer_;
  runtime::ScaleMode mode_ = runtime::ScaleMode::ExactFit;
  runtime::Viewport view_;
  int outW_ = 0, outH_ = 0;
  float sx_ = 1, sy_ = 1;
  std::vector<SDL_FPoint> outer_, inner_;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
};

}  // namespace stuntline::render
