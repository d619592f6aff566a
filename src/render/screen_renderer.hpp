#pragma once

#include <SDL.h>

#include <filesystem>

#include "render/advert_overlay.hpp"
#include "render/canvas.hpp"
#include "render/text_painter.hpp"
#include "runtime/display.hpp"

namespace stuntline::render {

/// Draws the stage's shown screen, one whole frame at a time. Until the art
/// is drawn, every control is a labelled rounded box carrying its instance
/// name: buttons, pictures and clips each in their own colour, text controls
/// as their text inside a faint outline. Hidden controls (and everything in
/// them) are skipped; children are drawn over their parent.
class ScreenRenderer {
 public:
  /// The renderer must outlive this object, and SDL_ttf must stay
  /// initialised as long. Throws std::runtime_error when no font is found.
  ScreenRenderer(SDL_Renderer* renderer, const std::filesystem::path& assetDir);

  /// Draws the frame (without presenting it). `alpha` in [0, 1) is how far
  /// real time has run from the last logic tick towards the next one.
  /// `adverts`, when given, are drawn over the screen.
  void draw(const runtime::Stage& stage, float alpha, const AdvertOverlay* adverts = nullptr);

  const Canvas& canvas() const { return canvas_; }

 private:
  void drawNode(const runtime::Node& node, float alpha);
  void drawAdverts(const AdvertOverlay& adverts);
  void drawBox(const runtime::Node& node, const runtime::Rect& box, Colour fill, Colour edge);
  /// The content of a World control (a level world), in `area` on the stage.
  /// Draws nothing yet: the level world's own drawing attaches here.
  void drawWorld(const runtime::WorldView& view, const runtime::Rect& area, float alpha);

  Canvas canvas_;
  TextPainter text_;
};

}  // namespace stuntline::render
