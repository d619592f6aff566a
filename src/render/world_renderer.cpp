#include "render/world_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>

#include "world/shapes/outlines.hpp"

namespace stuntline::render {

namespace {

using world::shapes::Point;

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

constexpr Colour kSkyTop{118, 186, 236};
constexpr Colour kSkyBottom{206, 236, 250};
constexpr float kGrassDepth = 12;  // design pixels at scale 1
constexpr float kEdgeDepth = 5;
constexpr int kCircleSegments = 24;
constexpr int kSkyBands = 24;
// Queued pictures made per frame beyond what it draws: one keeps the cost of
// a frame bounded by the largest picture (tens of ms on a full-HD window) and
// the result the same however fast the machine is.
constexpr std::size_t kPicturesPerFrame = 1;
// Where the ground line is sampled across the screen, and how far below it
// the layers are still drawn (the line bends a little between samples).
constexpr int kCoverSamples = 16;
constexpr float kCoverMargin = 4;
constexpr float kGroundLine =
    1.5f;  // the dark line along the ground's top, like the art's outlines
// How far a flat effect ring grows and how long it lasts when a clip has no art.
constexpr float kFlatEffectRadius = 40;
constexpr double kFlatEffectSeconds = 0.5;

Colour mix(Colour a, Colour b, float t) {
  auto ch = [t](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(x + (y - x) * t));
  };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

SDL_Color sdl(Colour c) { return SDL_Color{c.r, c.g, c.b, c.a}; }

/// Flat colours of pieces drawn without art, by what they are.
Colour flatColour(const std::string& cls) {
  if (cls == "pointnm") return {232, 72, 60};
  if (cls.rfind("bztyre", 0) == 0) return {44, 44, 52};
  if (cls == "fire10") return {255, 150, 30};
  if (cls == "block") return {250, 210, 40};
  if (cls == "block1") return {170, 120, 80};
  if (cls.rfind("bzbike", 0) == 0 || cls.rfind("bztruck", 0) == 0) return {40, 120, 220};
  if (cls.rfind("bz", 0) == 0) return {250, 170, 60};  // rider and head pieces
  return {150, 150, 160};
}

bool isGround(const std::string& cls) {
  return world::shapes::terrainLevel(cls) > 0 || cls.rfind("obstacle", 0) == 0;
}

struct Edge {
  Point a, b;
};

/// The outline's boundary edges that face upwards in the piece's own frame
/// (rotated by `rotation`): the ground's top surface. Edges shared by two
/// polygons of the convex split lie inside the shape and are left out.
std::vector<Edge> upperEdges(const world::PieceOutline& outline, float rotation) {
  std::vector<Edge> all;
  for (const auto& poly : outline.polygons)
    for (std::size_t i = 0; i < poly.size(); ++i)
      all.push_back({poly[i], poly[(i + 1) % poly.size()]});
  const float c = std::cos(rotation * kDegToRad), s = std::sin(rotation * kDegToRad);
  std::vector<Edge> out;
  for (const Edge& e : all) {
    const bool shared = std::any_of(all.begin(), all.end(), [&](const Edge& o) {
      return o.a.x == e.b.x && o.a.y == e.b.y && o.b.x == e.a.x && o.b.y == e.a.y;
    });
    if (shared) continue;
    // Polygons run clockwise on screen, so (dy, -dx) points out of the shape.
    const float dx = e.b.x - e.a.x, dy = e.b.y - e.a.y;
    const float len = std::hypot(dx, dy);
    if (len <= 0) continue;
    const float ny = (s * dy + c * -dx) / len;  // outward normal, rotated, y part
    if (ny < -0.6f) out.push_back(e);
  }
  return out;
}

}  // namespace

struct WorldRenderer::Frame {
  float sx, sy;  // output pixels per design pixel
  float px, py;  // output position of the design area's corner
  float ox, oy;  // design position of the world's origin: the area's corner plus the offset
  runtime::Rect area;  // the World control
  runtime::Rect view;  // what is drawn: the area, or more of design space around it
  world::Vec2 offset;

  SDL_FPoint out(float wx, float wy) const { return {px + (ox + wx) * sx, py + (oy + wy) * sy}; }
  /// A point of a piece's own (placed) frame to output pixels.
  SDL_FPoint out(const world::Transform& t, float c, float s, Point p) const {
    return out(t.x + c * p.x - s * p.y, t.y + s * p.x + c * p.y);
  }
  /// Whether a circle of radius `r` about a world point can reach the view.
  bool visible(float wx, float wy, float r) const {
    const float x = ox + wx, y = oy + wy;
    return x + r >= view.x && x - r <= view.x + view.w && y + r >= view.y &&
           y - r <= view.y + view.h;
  }
};

WorldRenderer::WorldRenderer(Canvas& canvas, ArtLibrary& art) : canvas_(canvas), art_(art) {}

void WorldRenderer::submit(SDL_Texture* texture, bool opaque) {
  if (!indices_.empty()) {
    // Opaque shapes skip blending, which the software rasteriser does per pixel.
    SDL_SetRenderDrawBlendMode(canvas_.renderer(),
                               opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(canvas_.renderer(), texture, vertices_.data(),
                       static_cast<int>(vertices_.size()), indices_.data(),
                       static_cast<int>(indices_.size()));
  }
  vertices_.clear();
  indices_.clear();
}

void WorldRenderer::draw(const world::LevelWorld& world, const runtime::Rect& area,
                         const runtime::Rect& view, float alpha) {
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  const world::Vec2 from = world.previousOffset(), to = world.offset();
  const world::Vec2 offset{from.x + (to.x - from.x) * alpha, from.y + (to.y - from.y) * alpha};
  const Frame f{canvas_.scaleX(),
                canvas_.scaleY(),
                canvas_.offsetX(),
                canvas_.offsetY(),
                area.x + offset.x,
                area.y + offset.y,
                area,
                view,
                offset};

  if (&world != preparedWorld_ || world.stepCount() < preparedStep_ ||
      canvas_.outputWidth() != preparedW_ || canvas_.outputHeight() != preparedH_)
    queue(world);
  preparedStep_ = world.stepCount();

  SDL_Renderer* r = canvas_.renderer();
  const SDL_FRect box = canvas_.toOutput(view);
  const SDL_Rect clip{static_cast<int>(box.x), static_cast<int>(box.y), static_cast<int>(box.w),
                      static_cast<int>(box.h)};
  SDL_RenderSetClipRect(r, &clip);

  drawSky(f);
  drawLayers(f, world);
  // The earth goes on below every ground piece, under everything else: slabs
  // tilted against each other, a dip hung between two slabs or a floor laid
  // in a slot leave no wedge of sky under the course, and the slabs' grass,
  // drawn afterwards, stays on top.
  for (const world::Piece* p : world.pieces()) {
    if (!p->visible() || !isGround(p->className())) continue;
    addSkirt(f, *p, world::interpolate(p->previousTransform(), p->transform(), alpha),
             art_.terrain(world.level()).fill);
  }
  submit(nullptr, true);
  for (const world::Piece* p : world.pieces()) {
    if (!p->visible()) continue;
    drawPiece(f, *p, world::interpolate(p->previousTransform(), p->transform(), alpha),
              world.level());
  }
  const double now = static_cast<double>(world.stepCount()) + alpha;
  for (const world::Effect& e : world.effects()) {
    const double age = (now - static_cast<double>(e.bornAtStep)) / ticksPerSecond_;
    if (age >= 0) drawEffect(f, e, age);
  }
  SDL_RenderSetClipRect(r, nullptr);
  makePending(kPicturesPerFrame);
}

void WorldRenderer::prepare(const world::LevelWorld& world) {
  queue(world);
  makePending(std::numeric_limits<std::size_t>::max());
}

void WorldRenderer::queue(const world::LevelWorld& world) {
  preparedWorld_ = &world;
  preparedStep_ = world.stepCount();
  preparedW_ = canvas_.outputWidth();
  preparedH_ = canvas_.outputHeight();
  std::vector<Pending> order;
  // Clips first: a crush or a crash can come any moment.
  for (const char* clip : {"crush", "bounce", "boom013"})
    if (const ArtEntry* e = art_.find(clip); e != nullptr && e->hasBox)
      for (const std::string& frame : e->frames) order.push_back({e, frame, {}});
  // Then the pieces, nearest the camera first: the course comes into view in that order.
  const float cameraX = runtime::kDesignWidth / 2 - world.offset().x;
  std::vector<const world::Piece*> pieces;
  for (const auto& p : world.placedPieces()) pieces.push_back(p.get());
  std::stable_sort(pieces.begin(), pieces.end(),
                   [cameraX](const world::Piece* a, const world::Piece* b) {
                     return std::abs(a->x() - cameraX) < std::abs(b->x() - cameraX);
                   });
  for (const world::Piece* p : pieces)
    if (const ArtEntry* e = art_.find(p->className()); e != nullptr && e->hasBox && !e->clip)
      order.push_back({e, e->file(), p->placedMatrix()});
  pending_.assign(order.rbegin(), order.rend());
}

void WorldRenderer::makePending(std::size_t pictures) {
  // Pictures already made (the same file at the same size) cost nothing and do not count.
  for (std::size_t made = 0; made < pictures && !pending_.empty();) {
    const Pending next = pending_.back();
    pending_.pop_back();
    const std::size_t before = art_.cachedTextures();
    artTexture(*next.entry, next.file, next.matrix);
    if (art_.cachedTextures() > before) ++made;
  }
}

SDL_Texture* WorldRenderer::artTexture(const ArtEntry& entry, const std::string& file,
                                       const world::PlacedMatrix& m) {
  // Rasterised at the size the box is shown at, whatever the rotation, so the
  // cached texture stays the same while the piece turns.
  const float most = std::max(canvas_.scaleX(), canvas_.scaleY());
  const int pw = static_cast<int>(std::ceil(entry.box.w * std::hypot(m.a, m.c) * most));
  const int ph = static_cast<int>(std::ceil(entry.box.h * std::hypot(m.b, m.d) * most));
  return art_.texture(file, std::max(pw, 1), std::max(ph, 1));
}

void WorldRenderer::drawSky(const Frame& f) {
  const SDL_FRect box = canvas_.toOutput(f.view);
  const Background& bg = art_.background();
  if (!bg.sky.empty()) {
    // The sky picture keeps its shape, its top at the top of the view; its
    // edges go on around it.
    const SDL_FRect inner = canvas_.toOutput({f.area.x, f.view.y, f.area.w, f.area.h});
    if (SDL_Texture* t = art_.texture(bg.sky, static_cast<int>(inner.w), static_cast<int>(inner.h))) {
      SDL_SetRenderDrawBlendMode(canvas_.renderer(), SDL_BLENDMODE_NONE);
      SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
      canvas_.copyExtended(t, inner, box);
      SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
      return;
    }
  }
  // No sky picture: bands lighter towards the horizon. Each band is one flat
  // rectangle: a smooth gradient would cost a colour per pixel in software.
  SDL_SetRenderDrawBlendMode(canvas_.renderer(), SDL_BLENDMODE_NONE);
  for (int i = 0; i < kSkyBands; ++i) {
    const Colour c = mix(kSkyTop, kSkyBottom, static_cast<float>(i) / (kSkyBands - 1));
    const float y0 = std::round(box.y + box.h * static_cast<float>(i) / kSkyBands);
    const float y1 = std::round(box.y + box.h * static_cast<float>(i + 1) / kSkyBands);
    const SDL_FRect band{box.x, y0, box.w, y1 - y0};
    SDL_SetRenderDrawColor(canvas_.renderer(), c.r, c.g, c.b, 255);
    SDL_RenderFillRectF(canvas_.renderer(), &band);
  }
}

void WorldRenderer::drawLayers(const Frame& f, const world::LevelWorld& world) {
  const Background& bg = art_.background();
  if (bg.layers.empty()) return;
  // The terrain's top surface in world pixels; terrain never moves.
  std::vector<Edge> top;
  for (const world::Piece* p : world.pieces()) {
    if (!p->visible() || world::shapes::terrainLevel(p->className()) == 0) continue;
    const world::Transform t = p->transform();
    const float c = std::cos(t.rotation * kDegToRad), s = std::sin(t.rotation * kDegToRad);
    for (const Edge& e : upperEdges(p->outline(), t.rotation))
      top.push_back({{t.x + c * e.a.x - s * e.a.y, t.y + s * e.a.x + c * e.a.y},
                     {t.x + c * e.b.x - s * e.b.y, t.y + s * e.b.x + c * e.b.y}});
  }
  // The ground line at a design x on screen, if terrain is there.
  auto groundAt = [&](float screenX) -> std::optional<float> {
    const float wx = screenX - f.ox;
    std::optional<float> y;
    for (const Edge& e : top) {
      if (wx < std::min(e.a.x, e.b.x) || wx > std::max(e.a.x, e.b.x) || e.a.x == e.b.x) continue;
      const float gy = f.oy + e.a.y + (e.b.y - e.a.y) * (wx - e.a.x) / (e.b.x - e.a.x);
      y = y ? std::min(*y, gy) : gy;
    }
    return y;
  };
  // The layers rise and fall with the ground under the screen's middle by
  // their parallax, so a jump moves the hills a little too.
  const float drop = groundAt(f.area.x + f.area.w / 2).value_or(kGroundRestY) - kGroundRestY;
  // Below the ground line the opaque terrain hides the layers: they are cut
  // off there, unless a gap in the terrain lets them show.
  std::optional<float> hidden = f.view.y + f.view.h;
  for (int i = 0; i <= kCoverSamples && hidden; ++i) {
    const auto g = groundAt(f.view.x + f.view.w * static_cast<float>(i) / kCoverSamples);
    hidden = g ? std::optional<float>(std::max(i == 0 ? *g : *hidden, *g)) : std::nullopt;
  }
  const int cutPx = hidden ? static_cast<int>(std::ceil(f.py + (*hidden + kCoverMargin) * f.sy))
                           : std::numeric_limits<int>::max();
  for (const BackgroundLayer& layer : bg.layers) {
    float w = layer.w;
    if (w <= 0) w = art_.aspect(layer.file) * layer.h;
    if (w < 1) continue;
    const float y = f.area.y + layer.y + drop * layer.parallax;
    const float shift = f.offset.x * layer.parallax;
    float x = f.area.x + std::fmod(shift, w);
    while (x > f.view.x) x -= w;
    // One texture for every tile, sized as the screens size the same picture
    // so both share it; tiles are laid a whole texture width apart, so they
    // meet without a seam.
    const int pw = static_cast<int>(std::lround(w * f.sx));
    const int ph = static_cast<int>(std::lround(layer.h * f.sy));
    const int top = static_cast<int>(std::round(f.py + y * f.sy));
    const int rows = std::min(ph, cutPx - top);
    if (pw <= 0 || rows <= 0) continue;
    SDL_Texture* tex = art_.texture(layer.file, pw, ph);
    if (tex == nullptr) continue;
    // A texture clamped in size is stretched; only the part on the output
    // is copied, as the software renderer misplaces stretched copies that
    // run past its edge.
    int tw = 0, th = 0;
    SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
    const double kx = static_cast<double>(tw) / pw, ky = static_cast<double>(th) / ph;
    const int left = static_cast<int>(f.px + f.view.x * f.sx),
              right = left + static_cast<int>(std::ceil(f.view.w * f.sx));
    const int y0 = std::max(top, static_cast<int>(f.py + f.view.y * f.sy)), y1 = top + rows;
    if (y1 <= y0) continue;
    for (int x0 = static_cast<int>(std::floor(f.px + x * f.sx)); x0 < right; x0 += pw) {
      const int a = std::max(x0, left), b = std::min(x0 + pw, right);
      if (b <= a) continue;
      const SDL_Rect src{static_cast<int>((a - x0) * kx), static_cast<int>((y0 - top) * ky),
                         std::max(1, static_cast<int>(std::lround((b - a) * kx))),
                         std::max(1, static_cast<int>(std::lround((y1 - y0) * ky)))};
      const SDL_Rect dst{a, y0, b - a, y1 - y0};
      SDL_RenderCopy(canvas_.renderer(), tex, &src, &dst);
    }
  }
}

void WorldRenderer::drawPiece(const Frame& f, const world::Piece& piece, const world::Transform& t,
                              int level) {
  const std::string& cls = piece.className();
  const world::PlacedMatrix& m = piece.placedMatrix();
  if (world::shapes::terrainLevel(cls) > 0) {
    drawGround(f, piece, t, art_.terrain(level));
    return;
  }
  if (const ArtEntry* e = art_.find(cls); e != nullptr && e->hasBox && !e->clip) {
    if (drawArt(f, *e, e->file(), t.x, t.y, t.rotation, m)) return;
  }
  if (isGround(cls))
    drawGround(f, piece, t, art_.terrain(level));
  else
    drawFlat(f, piece, t);
}

bool WorldRenderer::drawArt(const Frame& f, const ArtEntry& entry, const std::string& file, float x,
                            float y, float rotation, const world::PlacedMatrix& m) {
  const ArtBox& b = entry.box;
  const Point local[4] = {{b.x, b.y}, {b.x + b.w, b.y}, {b.x + b.w, b.y + b.h}, {b.x, b.y + b.h}};
  Point placed[4];
  float reach = 0;
  for (int i = 0; i < 4; ++i) {
    placed[i] = {m.a * local[i].x + m.b * local[i].y, m.c * local[i].x + m.d * local[i].y};
    reach = std::max(reach, std::hypot(placed[i].x, placed[i].y));
  }
  if (!f.visible(x, y, reach)) return true;
  SDL_Texture* tex = artTexture(entry, file, m);
  if (tex == nullptr) return false;
  const world::Transform t{x, y, rotation};
  const float c = std::cos(rotation * kDegToRad), s = std::sin(rotation * kDegToRad);
  const SDL_FPoint uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const SDL_Color white{255, 255, 255, 255};
  for (int i = 0; i < 4; ++i) vertices_.push_back({f.out(t, c, s, placed[i]), white, uv[i]});
  indices_ = {0, 1, 2, 0, 2, 3};
  submit(tex);
  return true;
}

void WorldRenderer::addSkirt(const Frame& f, const world::Piece& piece, const world::Transform& t,
                             Colour colour) {
  // Each downward-facing edge of the outline is carried straight down to the
  // bottom of the view.
  const float bottom = f.py + (f.view.y + f.view.h) * f.sy;
  const float c = std::cos(t.rotation * kDegToRad), s = std::sin(t.rotation * kDegToRad);
  for (const auto& poly : piece.outline().polygons) {
    const int n = static_cast<int>(poly.size());
    if (n < 3) continue;
    std::vector<SDL_FPoint> out;
    SDL_FPoint mid{0, 0};
    for (const Point& p : poly) {
      out.push_back(f.out(t, c, s, p));
      mid.x += out.back().x / n;
      mid.y += out.back().y / n;
    }
    for (int i = 0; i < n; ++i) {
      const SDL_FPoint a = out[i], b = out[(i + 1) % n];
      if (a.x == b.x) continue;
      // Outward normal of the edge (away from the convex polygon's middle).
      float nx = -(b.y - a.y), ny = b.x - a.x;
      if (nx * ((a.x + b.x) / 2 - mid.x) + ny * ((a.y + b.y) / 2 - mid.y) < 0) {
        nx = -nx;
        ny = -ny;
      }
      if (ny <= 0 || std::min(a.y, b.y) >= bottom) continue;
      const int q = static_cast<int>(vertices_.size());
      for (const SDL_FPoint& v : {a, b, SDL_FPoint{b.x, bottom}, SDL_FPoint{a.x, bottom}})
        vertices_.push_back({v, sdl(colour), {0, 0}});
      indices_.insert(indices_.end(), {q, q + 1, q + 2, q, q + 2, q + 3});
    }
  }
}

void WorldRenderer::drawGround(const Frame& f, const world::Piece& piece, const world::Transform& t,
                               const TerrainColours& colours) {
  const world::PieceOutline& outline = piece.outline();
  float minY = 0, maxY = 0, reach = 0;
  bool first = true;
  for (const auto& poly : outline.polygons)
    for (const Point& p : poly) {
      minY = first ? p.y : std::min(minY, p.y);
      maxY = first ? p.y : std::max(maxY, p.y);
      first = false;
      reach = std::max(reach, std::hypot(p.x, p.y));
    }
  if (first || !f.visible(t.x, t.y, reach)) return;
  const float c = std::cos(t.rotation * kDegToRad), s = std::sin(t.rotation * kDegToRad);
  // One colour per shape: flat triangles are filled a line at a time, far
  // cheaper than colours blended across them.
  const float span = std::max(maxY - minY, 1.0f);
  for (const auto& poly : outline.polygons) {
    const int base = static_cast<int>(vertices_.size());
    for (const Point& p : poly) vertices_.push_back({f.out(t, c, s, p), sdl(colours.fill), {0, 0}});
    for (int i = 1; i + 1 < static_cast<int>(poly.size()); ++i)
      indices_.insert(indices_.end(), {base, base + i, base + i + 1});
  }
  // The top surface: an outlined grass band with a darker edge under it,
  // each pushed inwards from the upward-facing boundary edges.
  const float depth = std::min(kGrassDepth, span * 0.4f);
  const float edgeDepth = std::min(kEdgeDepth, span * 0.15f);
  auto band = [&](const Edge& e, float from, float to, Colour colour) {
    const float dx = e.b.x - e.a.x, dy = e.b.y - e.a.y, len = std::hypot(dx, dy);
    const float ix = -dy / len, iy = dx / len;  // into the shape
    const Point q[4] = {{e.a.x + ix * from, e.a.y + iy * from},
                        {e.b.x + ix * from, e.b.y + iy * from},
                        {e.b.x + ix * to, e.b.y + iy * to},
                        {e.a.x + ix * to, e.a.y + iy * to}};
    const int base = static_cast<int>(vertices_.size());
    for (const Point& p : q) vertices_.push_back({f.out(t, c, s, p), sdl(colour), {0, 0}});
    indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  };
  for (const Edge& e : upperEdges(outline, t.rotation)) {
    band(e, depth, depth + edgeDepth, colours.edge);
    band(e, 0, depth, colours.grass);
    band(e, 0, std::min(kGroundLine, depth / 4), mix(colours.grass, Colour{0, 0, 0, 255}, 0.45f));
  }
  submit(nullptr, true);
}

void WorldRenderer::drawFlat(const Frame& f, const world::Piece& piece, const world::Transform& t) {
  const world::PieceOutline& outline = piece.outline();
  const Colour fill = flatColour(piece.className());
  const float c = std::cos(t.rotation * kDegToRad), s = std::sin(t.rotation * kDegToRad);
  if (outline.isCircle()) {
    const float r = outline.radius;
    if (!f.visible(t.x, t.y, r)) return;
    // A tyre with a lighter hub and one spoke, so turning shows.
    auto disc = [&](float radius, Colour colour) {
      const int base = static_cast<int>(vertices_.size());
      vertices_.push_back({f.out(t, c, s, {0, 0}), sdl(colour), {0, 0}});
      for (int i = 0; i < kCircleSegments; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / kCircleSegments;
        vertices_.push_back(
            {f.out(t, c, s, {radius * std::cos(a), radius * std::sin(a)}), sdl(colour), {0, 0}});
        indices_.insert(indices_.end(), {base, base + 1 + i, base + 1 + (i + 1) % kCircleSegments});
      }
    };
    disc(r, fill);
    disc(r * 0.55f, {190, 190, 200});
    const int base = static_cast<int>(vertices_.size());
    const Point q[4] = {
        {0, -r * 0.08f}, {r * 0.95f, -r * 0.08f}, {r * 0.95f, r * 0.08f}, {0, r * 0.08f}};
    for (const Point& p : q) vertices_.push_back({f.out(t, c, s, p), sdl(fill), {0, 0}});
    indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    submit(nullptr, true);
    return;
  }
  float reach = 0;
  for (const auto& poly : outline.polygons)
    for (const Point& p : poly) reach = std::max(reach, std::hypot(p.x, p.y));
  if (!f.visible(t.x, t.y, reach)) return;
  for (const auto& poly : outline.polygons) {
    const int base = static_cast<int>(vertices_.size());
    for (const Point& p : poly) vertices_.push_back({f.out(t, c, s, p), sdl(fill), {0, 0}});
    for (int i = 1; i + 1 < static_cast<int>(poly.size()); ++i)
      indices_.insert(indices_.end(), {base, base + i, base + i + 1});
  }
  submit(nullptr, true);
}

void WorldRenderer::drawEffect(const Frame& f, const world::Effect& e, double ageSeconds) {
  if (const ArtEntry* entry = art_.find(e.cls); entry != nullptr && entry->hasBox) {
    const auto frames = static_cast<long long>(entry->frames.size());
    long long frame =
        entry->clip ? static_cast<long long>(std::floor(ageSeconds * entry->fps + 1e-6)) : 0;
    if (entry->clip && frame >= frames) {
      if (!entry->loop) return;  // played once and gone
      frame %= frames;
    }
    if (drawArt(f, *entry, entry->frames[static_cast<std::size_t>(frame)], e.x, e.y, 0, {})) return;
  }
  // No art: a ring that grows and fades.
  if (ageSeconds >= kFlatEffectSeconds) return;
  const float k = static_cast<float>(ageSeconds / kFlatEffectSeconds);
  const float outer = kFlatEffectRadius * (0.3f + 0.7f * k), inner = outer * 0.7f;
  if (!f.visible(e.x, e.y, outer)) return;
  const Colour colour{255, 230, 120, static_cast<std::uint8_t>(230 * (1 - k))};
  for (int i = 0; i < kCircleSegments; ++i) {
    const float a0 = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / kCircleSegments;
    const float a1 = 2 * std::numbers::pi_v<float> * static_cast<float>(i + 1) / kCircleSegments;
    const int base = static_cast<int>(vertices_.size());
    for (const auto& [rad, ang] :
         {std::pair{outer, a0}, std::pair{outer, a1}, std::pair{inner, a1}, std::pair{inner, a0}})
      vertices_.push_back(
          {f.out(e.x + rad * std::cos(ang), e.y + rad * std::sin(ang)), sdl(colour), {0, 0}});
    indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  submit();
}

}  // namespace stuntline::render
