#pragma once

#include <string>

#include "render/art_library.hpp"
#include "render/canvas.hpp"
#include "render/text_painter.hpp"
#include "runtime/display.hpp"

namespace stuntline::render {

/// Draws the controls of a screen. A control whose art name is in the art
/// library is that picture stretched over its layout rectangle (a clip plays
/// its frames); one without art is a labelled rounded box in the colour of
/// its kind. Text (a text control's content, a button's caption) is set
/// over it in outlined letters, so it reads over pictures and the world.
class ControlPainter {
 public:
  /// All three must outlive the painter.
  ControlPainter(Canvas& canvas, TextPainter& text, ArtLibrary& art)
      : canvas_(canvas), text_(text), art_(art) {}

  /// One control in `box` (design pixels), darker while `pressed`.
  /// `nowMs` is real time, which screen clips play by; `opacity` (255:
  /// opaque) is how much of it shows, for a control fading in or out.
  void draw(const runtime::Node& node, const runtime::Rect& box, bool pressed, std::uint64_t nowMs,
            std::uint8_t opacity = 255);
  /// The sky and hills of the art behind a screen that has no level world
  /// of its own, over `view` (design pixels; the design area unless the
  /// output shows more). False when the art has no sky to draw.
  bool drawBackdrop(const runtime::Rect& view = {0, 0, runtime::kDesignWidth,
                                                 runtime::kDesignHeight});
  /// Whether a clip playing more than one frame was drawn since the last reset.
  bool animated() const { return animated_; }
  void resetAnimated() { animated_ = false; }

 private:
  /// The art of `name` stretched over `box`; false when there is none.
  bool drawArt(const std::string& name, const runtime::Rect& box, bool pressed,
               std::uint64_t nowMs);
  bool drawPicture(const std::string& file, const runtime::Rect& box, bool pressed);
  void drawBox(const runtime::Node& node, const runtime::Rect& box, bool pressed);
  void drawCaption(const runtime::Node& node, const runtime::Rect& box);

  Canvas& canvas_;
  TextPainter& text_;
  ArtLibrary& art_;
  bool animated_ = false;
  std::uint8_t opacity_ = 255;  // of the control being drawn
};

}  // namespace stuntline::render
