#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "render/art_library.hpp"
#include "render/canvas.hpp"
#include "render/turning.hpp"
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

 public:
  /// A straight piece of outline, in a piece's own frame or in world pixels.
  struct Edge {
    float ax, ay, bx, by;
  };

 private:
  /// One parallax layer as this frame copies it.
  struct LayerCopy {
    const Picture* picture = nullptr;              // copied pixel for pixel
    SDL_Texture* texture = nullptr;                // else stretched
    const std::vector<RowCover>* cover = nullptr;  // with the picture
    int x0 = 0, pw = 0, ph = 0, top = 0, y0 = 0, y1 = 0, left = 0, right = 0;
    double kx = 1, ky = 1;
    std::size_t layer = 0;  // its place among the background's layers
  };
  /// What is kept of a placed piece between frames.
  struct PieceCache {
    float reach = 0;          // farthest outline point from the piece's origin
    float edgesRotation = 0;  // the rotation `upper` was found for
    bool edgesValid = false;
    std::vector<Edge> upper;  // upward-facing outline edges, own frame
  };

  void drawSky(const Frame& f, int bottomPx);
  void planLayers(const Frame& f);
  void drawLayers();
  void drawPiece(const Frame& f, const world::Piece& piece, PieceCache& cache,
                 const world::Transform& t, int level);
  void drawGround(const Frame& f, const world::Piece& piece, PieceCache& cache,
                  const world::Transform& t, const TerrainColours& colours);
  void drawFlat(const Frame& f, const world::Piece& piece, const PieceCache& cache,
                const world::Transform& t);
  void addSkirt(const Frame& f, const world::Piece& piece, const PieceCache& cache,
                const world::Transform& t, Colour colour);
  bool drawArt(const Frame& f, const ArtEntry& entry, const std::string& file, float x, float y,
               float rotation, const world::PlacedMatrix& m);
  /// Where the art's box lands on the output.
  Quad artQuad(const Frame& f, const ArtEntry& entry, const world::PlacedMatrix& m,
               const world::Transform& t) const;
  /// The size a picture is made at for a box: at the output's larger scale
  /// along each of its sides, so it stays sharp however it turns.
  SDL_Point artSize(const ArtEntry& entry, const world::PlacedMatrix& m) const;
  /// The whole output pixels an upright box covers: one size for a box at
  /// a scale, wherever the camera puts it.
  SDL_Point uprightSize(const ArtEntry& entry, const world::PlacedMatrix& m) const;
  /// The same for the box landing at `q`.
  SDL_Point uprightSize(const ArtEntry& entry, const world::PlacedMatrix& m, const Quad& q) const;
  /// Makes the upright picture at the size the box is shown at.
  void makeUpright(const ArtEntry& entry, const std::string& file, const world::PlacedMatrix& m);
  /// The picture drawn upright: made at artSize() and stretched once to the
  /// size it is shown at, then copied pixel for pixel.
  const Picture* uprightPicture(const ArtEntry& entry, const std::string& file,
                                const world::PlacedMatrix& m, SDL_Point shown);
  /// The picture drawn turned: blended onto the output's pixels here where
  /// they can be reached, else as the renderer's textured triangles.
  bool drawTurned(const ArtEntry& entry, const std::string& file, const world::PlacedMatrix& m,
                  const Quad& q);
  /// The software renderer's pixels when turned pictures can be blended
  /// onto them here (at scale 1, the viewport at the origin), else nullptr.
  SDL_Surface* blitSurface();
  /// Whether turned pictures are blended here: onto a software renderer's
  /// own pixels at scale 1 (set with the frame's clip).
  bool blitsTurned() const { return spans_.enabled && surface_ != nullptr; }
  void drawEffect(const Frame& f, const world::Effect& e, double ageSeconds);
  /// The ghost of a best run, behind everything else of the world, in the
  /// art of the pieces it stands for at its own poses, translucent.
  void drawGhost(const Frame& f, const world::LevelWorld& world, float alpha);
  /// Draws what is batched when the next shape needs another texture or
  /// blending; `texture` and `opaque` describe the shapes batched next.
  void batch(SDL_Texture* texture, bool opaque);
  void submit();
  /// Fills the batch's one-coloured triangles as runs of rows, passing the
  /// rest on to the renderer, all in their order.
  void fillInSpans();
  void queue(const world::LevelWorld& world);
  void makePending(const Frame& f, std::size_t pictures);
  Frame frameFor(const world::LevelWorld& world, const runtime::Rect& area,
                 const runtime::Rect& view, float alpha) const;
  /// The terrain's top surface in world pixels, found again when a terrain
  /// piece moved or changed visibility (terrain never moves in play).
  void refreshGround(const world::LevelWorld& world);
  /// The ground line's lowest point on screen over the whole area, in design
  /// pixels, when terrain lies under every point of it; below it everything
  /// is covered by the opaque earth.
  std::optional<float> coveredBelow(const Frame& f);
  const std::vector<Edge>& upperEdges(PieceCache& cache, const world::PieceOutline& outline,
                                      float rotation);

  struct Pending {
    const ArtEntry* entry;
    std::string file;
    world::PlacedMatrix matrix;
    std::size_t piece;  // among the placed pieces; kNoPiece for an effect's frame
  };
  static constexpr std::size_t kNoPiece = static_cast<std::size_t>(-1);
  SDL_Surface* surface_ = nullptr;  // the software renderer's pixels this frame

  Canvas& canvas_;
  ArtLibrary& art_;
  int ticksPerSecond_ = 30;
  std::uint8_t opacity_ = 255;  // of what is drawn now: below 255 only for the ghost
  // What the art was last prepared for: a new world starts again at step 0.
  const world::LevelWorld* preparedWorld_ = nullptr;
  std::uint64_t preparedStep_ = 0;
  int preparedW_ = 0, preparedH_ = 0;
  std::vector<Pending> pending_;  // made from the back
  // Shapes waiting to be drawn in one call, all with one texture and blending.
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  SDL_Texture* batchTexture_ = nullptr;
  bool batchOpaque_ = false;

  // Kept between frames so a frame allocates nothing: per placed piece, the
  // terrain's top edges (sorted by their left end) and scratch lists.
  std::vector<PieceCache> pieceCache_;
  std::vector<const world::Piece*> terrain_;
  std::vector<world::Transform> terrainAt_;
  std::vector<bool> terrainShown_;
  std::vector<Edge> top_;
  float topLongest_ = 0;
  std::vector<Edge> inView_;
  std::vector<Edge> scratchEdges_;
  std::vector<float> candidates_;
  std::vector<std::pair<float, float>> covered_;
  struct {
    bool enabled = false;
    SDL_Rect bounds{};  // the output and clip rectangle together
  } spans_;
  std::vector<int> passOn_;
  std::vector<SDL_Rect> rows_;  // a flat triangle's rows
  std::vector<SDL_FPoint> points_;
  std::vector<SDL_Rect> rects_;                  // the earth's rectangles this frame
  std::vector<SDL_Rect>* skirtRects_ = nullptr;  // where skirts put them, when they may
  std::vector<LayerCopy> layers_;
  // Per layer, the output rows it covers with opaque pixels across the whole area.
  std::vector<std::vector<std::pair<int, int>>> opaqueRows_;
};

}  // namespace stuntline::render
