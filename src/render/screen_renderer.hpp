#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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
  /// `target`: the surface of a renderer made with SDL_CreateSoftwareRenderer
  /// (see Canvas), which must outlive this object.
  ScreenRenderer(SDL_Renderer* renderer, const std::filesystem::path& assetDir, ArtCache cache = {},
                 SDL_Surface* target = nullptr);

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

  /// Whether the last frame drawn shows motion that goes on without the
  /// game doing anything: a level world, a clip playing its frames, or
  /// pictures still being made for it. A frame without any stays right as
  /// drawn until the stage changes.
  bool animated() const { return animated_; }

  const Canvas& canvas() const { return canvas_; }
  const TextPainter& text() const { return text_; }
  /// Opens the font now (the first text drawn would otherwise); throws
  /// std::runtime_error when it can't be.
  void startText() { text_.start(); }
  ArtLibrary& art() { return art_; }

 private:
  /// `opacity`: what the node's ancestors leave of it, 0 to 1.
  void drawNode(const runtime::Stage& stage, const runtime::Node& node, float alpha,
                std::uint64_t nowMs, float opacity = 1);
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
  bool animated_ = false;
  // The shown screen's control pictures, hidden ones too (a turbo effect, a
  // star), made one a frame after the screen is first drawn so none stalls
  // the frame it first appears in. The pause panel is the exception: only a
  // press brings it up, with the ride stopped, so its pictures are made when
  // it is first shown and freed once it is hidden again.
  struct Pending {
    std::string file;
    int w, h;
  };
  const runtime::Screen* queuedScreen_ = nullptr;
  std::string queuedLabel_;
  std::vector<Pending> pendingControls_;  // made from the back
  void queueControls(const runtime::Node& node);
};

}  // namespace stuntline::render
