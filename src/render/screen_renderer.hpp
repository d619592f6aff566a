#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>

#include "render/advert_overlay.hpp"
#include "render/art_library.hpp"
#include "render/canvas.hpp"
#include "render/control_painter.hpp"
#include "render/text_painter.hpp"
#include "render/world_renderer.hpp"
#include "runtime/display.hpp"

namespace stuntline::render {

/// Draws the stage's shown screen, one whole frame at a time: a level
/// screen's world, or the art's sky behind any other screen, then every
/// visible control with its art (ControlPainter), held buttons darker.
/// Hidden controls (and everything in them) are skipped; children are drawn
/// over their parent.
class ScreenRenderer {
 public:
  /// The renderer must outlive this object, and SDL_ttf must stay
  /// initialised as long. Throws std::runtime_error when no font is found,
  /// ArtManifestError when the art manifest in `assetDir`/art is broken.
  ScreenRenderer(SDL_Renderer* renderer, const std::filesystem::path& assetDir);

  /// Logic ticks per second (30 unless the game runs at another rate): clips
  /// in the level world play at their own speed in real time.
  void setTickRate(int ticksPerSecond) { world_.setTicksPerSecond(ticksPerSecond); }
  /// How the design area fills the output from the next frame on. Kept in
  /// proportion, a level's world or a screen's backdrop fills the extra width
  /// or height around it, and so does any control placed over the whole
  /// design area.
  void setScaleMode(runtime::ScaleMode mode) { canvas_.setScaleMode(mode); }

  /// Draws the frame (without presenting it). `alpha` in [0, 1) is how far
  /// real time has run from the last logic tick towards the next one.
  /// `adverts`, when given, are drawn over the screen.
  void draw(const runtime::Stage& stage, float alpha, const AdvertOverlay* adverts = nullptr);

  const Canvas& canvas() const { return canvas_; }
  ArtLibrary& art() { return art_; }

 private:
  void drawNode(const runtime::Stage& stage, const runtime::Node& node, float alpha,
                std::uint64_t nowMs);
  void drawAdverts(const AdvertOverlay& adverts);
  /// The content of a World control (a level world), placed in `area` on the
  /// stage and drawn over `reach` (the area, or more around it).
  void drawWorld(const runtime::WorldView& view, const runtime::Rect& area,
                 const runtime::Rect& reach, float alpha);

  Canvas canvas_;
  TextPainter text_;
  ArtLibrary art_;
  WorldRenderer world_;
  ControlPainter controls_;
};

}  // namespace stuntline::render
