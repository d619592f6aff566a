#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/art_library.hpp"
#include "render/canvas.hpp"
#include "runtime/display.hpp"
#include "world/level_world.hpp"

namespace stuntline::render {

/// Where the ground line sits on the level screen (design pixels) while the
/// driven vehicle stands on it; background layers are authored for it and
/// move away from it with their parallax when the camera rises or falls.
inline constexpr float kGroundRestY = 305.0f;

/// Draws a level world into the World control's rectangle: the sky and the
/// parallax layers, every shown piece with its class's art at its drawn
/// transform (or its outline in flat colours when the class has no art), the
/// terrain slabs from their outlines, and the effect clips. Pieces and the
/// camera are drawn `alpha` of the way from the previous step to the latest.
class WorldRenderer {
 public:
  /// Canvas and art library must outlive the renderer.
  WorldRenderer(Canvas& canvas, ArtLibrary& art);

  /// Logic ticks per second: effect clips play at their own frame rate in
  /// real time, counted in ticks.
  void setTicksPerSecond(int ticks) { ticksPerSecond_ = ticks > 0 ? ticks : 30; }

  /// Draws the world. What is in view is rasterised at once; on a new world
  /// or output size the rest of its art is queued and made one picture a
  /// frame (effect clips first, then pieces nearest the camera), so neither
  /// the first frame nor a later one stalls for long.
  void draw(const world::LevelWorld& world, const runtime::Rect& area, float alpha) {
    draw(world, area, area, alpha);
  }
  /// The same, covering `view` (design pixels, holding `area`) with the
  /// world around it: its sky above, its ground below, more of the course on
  /// either side, where the output shows more than the design area.
  void draw(const world::LevelWorld& world, const runtime::Rect& area, const runtime::Rect& view,
            float alpha);

  /// Rasterises every picture the world can show at the current output size
  /// now: its pieces' art and every effect clip's frames.
  void prepare(const world::LevelWorld& world);
  /// Whether every queued picture has been made.
  bool prepared() const { return pending_.empty(); }

 private:
  struct Frame;  // the mapping from world pixels to output pixels for one draw

  void drawSky(const Frame& f);
  void drawLayers(const Frame& f, const world::LevelWorld& world);
  void drawPiece(const Frame& f, const world::Piece& piece, const world::Transform& t, int level);
  void drawGround(const Frame& f, const world::Piece& piece, const world::Transform& t,
                  const TerrainColours& colours);
  void drawFlat(const Frame& f, const world::Piece& piece, const world::Transform& t);
  void addSkirt(const Frame& f, const world::Piece& piece, const world::Transform& t,
                Colour colour);
  bool drawArt(const Frame& f, const ArtEntry& entry, const std::string& file, float x, float y,
               float rotation, const world::PlacedMatrix& m);
  SDL_Texture* artTexture(const ArtEntry& entry, const std::string& file,
                          const world::PlacedMatrix& m);
  void drawEffect(const Frame& f, const world::Effect& e, double ageSeconds);
  void submit(SDL_Texture* texture = nullptr, bool opaque = false);
  void queue(const world::LevelWorld& world);
  void makePending(std::size_t pictures);

  struct Pending {
    const ArtEntry* entry;
    std::string file;
    world::PlacedMatrix matrix;
  };

  Canvas& canvas_;
  ArtLibrary& art_;
  int ticksPerSecond_ = 30;
  // What the art was last prepared for: a new world starts again at step 0.
  const world::LevelWorld* preparedWorld_ = nullptr;
  std::uint64_t preparedStep_ = 0;
  int preparedW_ = 0, preparedH_ = 0;
  std::vector<Pending> pending_;  // made from the back
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
};

}  // namespace stuntline::render
