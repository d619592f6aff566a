#include "render/world_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>

#include "render/triangle_rows.hpp"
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
// What a ghost's art is multiplied by (its opacity apart).
constexpr Colour kGhostTint{190, 220, 255};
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

/// Whether the renderer rasterises in software (its pixel rules are known).
bool softwareTarget(SDL_Renderer* r) {
  SDL_RendererInfo info{};
  return SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

bool isGround(const std::string& cls) {
  return world::shapes::terrainLevel(cls) > 0 || cls.rfind("obstacle", 0) == 0;
}

}  // namespace

struct WorldRenderer::Frame {
  float sx, sy;        // output pixels per design pixel
  float px, py;        // output position of the design area's corner
  float ox, oy;        // design position of the world's origin: the area's corner plus the offset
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

void WorldRenderer::batch(SDL_Texture* texture, bool opaque) {
  if (texture != batchTexture_ || opaque != batchOpaque_) submit();
  batchTexture_ = texture;
  batchOpaque_ = opaque;
}

void WorldRenderer::submit() {
  SDL_Renderer* r = canvas_.renderer();
  if (!indices_.empty()) {
    // Opaque shapes skip blending, which the software rasteriser does per pixel.
    SDL_SetRenderDrawBlendMode(r, batchOpaque_ ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    if (batchTexture_ == nullptr && batchOpaque_ && spans_.enabled) {
      fillInSpans();
    } else {
      SDL_RenderGeometry(r, batchTexture_, vertices_.data(), static_cast<int>(vertices_.size()),
                         indices_.data(), static_cast<int>(indices_.size()));
    }
  }
  vertices_.clear();
  indices_.clear();
}

void WorldRenderer::fillInSpans() {
  drawOpaqueBatch(canvas_.renderer(), vertices_, indices_, spans_.bounds, passOn_, rows_, surface_);
}

const std::vector<WorldRenderer::Edge>& WorldRenderer::upperEdges(
    PieceCache& cache, const world::PieceOutline& outline, float rotation) {
  // The outline's boundary edges that face upwards in the piece's own frame
  // (rotated by `rotation`): the ground's top surface. Edges shared by two
  // polygons of the convex split lie inside the shape and are left out.
  if (cache.edgesValid && cache.edgesRotation == rotation) return cache.upper;
  scratchEdges_.clear();
  for (const auto& poly : outline.polygons)
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const Point a = poly[i], b = poly[(i + 1) % poly.size()];
      scratchEdges_.push_back({a.x, a.y, b.x, b.y});
    }
  const float c = std::cos(rotation * kDegToRad), s = std::sin(rotation * kDegToRad);
  cache.upper.clear();
  for (const Edge& e : scratchEdges_) {
    const bool shared = std::any_of(scratchEdges_.begin(), scratchEdges_.end(), [&](const Edge& o) {
      return o.ax == e.bx && o.ay == e.by && o.bx == e.ax && o.by == e.ay;
    });
    if (shared) continue;
    // Polygons run clockwise on screen, so (dy, -dx) points out of the shape.
    const float dx = e.bx - e.ax, dy = e.by - e.ay;
    const float len = std::hypot(dx, dy);
    if (len <= 0) continue;
    const float ny = (s * dy + c * -dx) / len;  // outward normal, rotated, y part
    if (ny < -0.6f) cache.upper.push_back(e);
  }
  cache.edgesRotation = rotation;
  cache.edgesValid = true;
  return cache.upper;
}

void WorldRenderer::refreshGround(const world::LevelWorld& world) {
  bool same = true;
  for (std::size_t i = 0; i < terrain_.size() && same; ++i) {
    const world::Transform t = terrain_[i]->transform();
    same = t.x == terrainAt_[i].x && t.y == terrainAt_[i].y &&
           t.rotation == terrainAt_[i].rotation && terrainShown_[i] == terrain_[i]->visible();
  }
  if (same) return;
  top_.clear();
  topLongest_ = 0;
  const auto& placed = world.placedPieces();
  for (std::size_t i = 0; i < terrain_.size(); ++i) {
    const world::Piece* p = terrain_[i];
    terrainAt_[i] = p->transform();
    terrainShown_[i] = p->visible();
    if (!p->visible()) continue;
    const world::Transform t = p->transform();
    const float c = std::cos(t.rotation * kDegToRad), s = std::sin(t.rotation * kDegToRad);
    const auto at = static_cast<std::size_t>(
        std::find_if(placed.begin(), placed.end(), [p](const auto& q) { return q.get() == p; }) -
        placed.begin());
    for (const Edge& e : upperEdges(pieceCache_[at], p->outline(), t.rotation)) {
      const Edge w{t.x + c * e.ax - s * e.ay, t.y + s * e.ax + c * e.ay, t.x + c * e.bx - s * e.by,
                   t.y + s * e.bx + c * e.by};
      top_.push_back(w);
      topLongest_ = std::max(topLongest_, std::abs(w.bx - w.ax));
    }
  }
  std::sort(top_.begin(), top_.end(), [](const Edge& a, const Edge& b) {
    return std::min(a.ax, a.bx) < std::min(b.ax, b.bx);
  });
  const std::size_t n = top_.size(), near = std::min<std::size_t>(n, 96);
  inView_.reserve(n);
  covered_.reserve(n);
  candidates_.reserve(2 + 2 * n + near * near / 2);
}

void WorldRenderer::draw(const world::LevelWorld& world, const runtime::Rect& area,
                         const runtime::Rect& view, float alpha) {
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  const Frame f = frameFor(world, area, view, alpha);

  if (&world != preparedWorld_ || world.stepCount() < preparedStep_ ||
      canvas_.outputWidth() != preparedW_ || canvas_.outputHeight() != preparedH_)
    queue(world);
  preparedStep_ = world.stepCount();
  refreshGround(world);

  // The terrain's top edges over the area (the course is sorted by left end).
  const float viewLeft = view.x - f.ox, viewRight = view.x + view.w - f.ox;
  inView_.clear();
  auto first = std::lower_bound(top_.begin(), top_.end(), viewLeft - topLongest_,
                                [](const Edge& e, float x) { return std::min(e.ax, e.bx) < x; });
  for (auto it = first; it != top_.end() && std::min(it->ax, it->bx) <= viewRight; ++it)
    if (std::max(it->ax, it->bx) >= viewLeft) inView_.push_back(*it);

  SDL_Renderer* r = canvas_.renderer();
  const SDL_FRect box = canvas_.toOutput(view);
  const SDL_Rect clip{static_cast<int>(box.x), static_cast<int>(box.y), static_cast<int>(box.w),
                      static_cast<int>(box.h)};
  SDL_RenderSetClipRect(r, &clip);
  // Flat shapes are filled in runs where the renderer's pixel rules are
  // known: SDL's own software renderer, drawing at the output's own scale.
  {
    SDL_Rect view{};
    float scaleX = 0, scaleY = 0;
    SDL_RenderGetViewport(r, &view);
    SDL_RenderGetScale(r, &scaleX, &scaleY);
    spans_.enabled = softwareTarget(r) && view.x == 0 && view.y == 0 && scaleX == 1 && scaleY == 1;
    const SDL_Rect output{0, 0, canvas_.outputWidth(), canvas_.outputHeight()};
    SDL_IntersectRect(&output, &clip, &spans_.bounds);
    surface_ = spans_.enabled ? blitSurface() : nullptr;
  }

  planLayers(f);
  // Below the ground line the opaque earth covers the sky.
  int skyBottom = std::numeric_limits<int>::max();
  if (const auto covered = coveredBelow(f))
    skyBottom = static_cast<int>(std::ceil(f.py + (*covered + kCoverMargin) * f.sy)) + 1;
  drawSky(f, skyBottom);
  drawLayers();
  // The earth goes on below every ground piece, under everything else: slabs
  // tilted against each other, a dip hung between two slabs or a floor laid
  // in a slot leave no wedge of sky under the course, and the slabs' grass,
  // drawn afterwards, stays on top.
  const auto& placed = world.placedPieces();
  const Colour earth = art_.terrain(world.level()).fill;
  rects_.clear();
  skirtRects_ = spans_.enabled ? &rects_ : nullptr;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const world::Piece* p = placed[i].get();
    if (!p->visible() || !isGround(p->className())) continue;
    addSkirt(f, *p, pieceCache_[i],
             world::interpolate(p->previousTransform(), p->transform(), alpha), earth);
  }
  skirtRects_ = nullptr;
  if (!rects_.empty()) {
    // All of the earth is one colour, so its parts may go in any order.
    if (surface_ != nullptr) {
      // Cut to the view, as the renderer cuts them.
      std::size_t kept = 0;
      for (const SDL_Rect& rect : rects_)
        if (SDL_IntersectRect(&rect, &spans_.bounds, &rects_[kept])) ++kept;
      rects_.resize(kept);
      SDL_RenderFlush(r);
      fillRects(surface_, rects_, sdl(earth));
    } else {
      SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(r, earth.r, earth.g, earth.b, earth.a);
      fillRects(r, rects_);
    }
    rects_.clear();
  }
  if (world.ghost().shown()) drawGhost(f, world, alpha);
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const world::Piece* p = placed[i].get();
    if (!p->visible()) continue;
    drawPiece(f, *p, pieceCache_[i],
              world::interpolate(p->previousTransform(), p->transform(), alpha), world.level());
  }
  const double now = static_cast<double>(world.stepCount()) + alpha;
  for (const world::Effect& e : world.effects()) {
    const double age = (now - static_cast<double>(e.bornAtStep)) / ticksPerSecond_;
    if (age >= 0) drawEffect(f, e, age);
  }
  submit();
  SDL_RenderSetClipRect(r, nullptr);
  makePending(f, kPicturesPerFrame);
  surface_ = nullptr;
}

WorldRenderer::Frame WorldRenderer::frameFor(const world::LevelWorld& world,
                                             const runtime::Rect& area, const runtime::Rect& view,
                                             float alpha) const {
  const world::Vec2 from = world.previousOffset(), to = world.offset();
  const world::Vec2 offset{from.x + (to.x - from.x) * alpha, from.y + (to.y - from.y) * alpha};
  return Frame{canvas_.scaleX(),
               canvas_.scaleY(),
               canvas_.offsetX(),
               canvas_.offsetY(),
               area.x + offset.x,
               area.y + offset.y,
               area,
               view,
               offset};
}

void WorldRenderer::prepare(const world::LevelWorld& world) {
  queue(world);
  const runtime::Rect area{0, 0, runtime::kDesignWidth, runtime::kDesignHeight};
  makePending(frameFor(world, area, area, 0), std::numeric_limits<std::size_t>::max());
}

void WorldRenderer::queue(const world::LevelWorld& world) {
  preparedWorld_ = &world;
  preparedStep_ = world.stepCount();
  preparedW_ = canvas_.outputWidth();
  preparedH_ = canvas_.outputHeight();
  // What is kept of each piece: its reach now, its edges when first drawn.
  pieceCache_.resize(world.placedPieces().size());
  terrain_.clear();
  for (std::size_t i = 0; i < world.placedPieces().size(); ++i) {
    const world::Piece& p = *world.placedPieces()[i];
    PieceCache& c = pieceCache_[i];
    c.edgesValid = false;
    c.reach = p.outline().isCircle() ? p.outline().radius : 0;
    for (const auto& poly : p.outline().polygons)
      for (const Point& q : poly) c.reach = std::max(c.reach, std::hypot(q.x, q.y));
    if (world::shapes::terrainLevel(p.className()) > 0) terrain_.push_back(&p);
  }
  terrainAt_.assign(terrain_.size(), world::Transform{std::numeric_limits<float>::quiet_NaN()});
  terrainShown_.assign(terrain_.size(), false);
  // Room for the most any frame of this world can need, so none grows a list
  // in play: every piece's shapes with their bands and skirts, every edge of
  // the course in view at once, one rectangle per row of the output.
  std::size_t corners = 0, polygons = 0;
  for (const auto& p : world.placedPieces()) {
    polygons += p->outline().polygons.size() + 3;
    for (const auto& poly : p->outline().polygons) corners += poly.size();
  }
  const std::size_t vertices = 8 * corners + 64 * polygons + 256;
  vertices_.reserve(vertices);
  indices_.reserve(3 * vertices);
  passOn_.reserve(3 * vertices);
  points_.reserve(16);
  rects_.reserve(static_cast<std::size_t>(canvas_.outputHeight()) + 4 * corners + 16);
  rows_.reserve(static_cast<std::size_t>(canvas_.outputHeight()) + 16);
  std::vector<Pending> order;
  // Clips first: a crush or a crash can come any moment.
  for (const char* clip : {"crush", "bounce", "boom013"})
    if (const ArtEntry* e = art_.find(clip); e != nullptr && e->hasBox)
      for (const std::string& frame : e->frames) order.push_back({e, frame, {}, kNoPiece});
  // Then the pieces, nearest the camera first: the course comes into view in that order.
  const float cameraX = runtime::kDesignWidth / 2 - world.offset().x;
  const auto& placed = world.placedPieces();
  std::vector<std::size_t> pieces;
  for (std::size_t i = 0; i < placed.size(); ++i) pieces.push_back(i);
  std::stable_sort(pieces.begin(), pieces.end(), [&](std::size_t a, std::size_t b) {
    return std::abs(placed[a]->x() - cameraX) < std::abs(placed[b]->x() - cameraX);
  });
  for (const std::size_t i : pieces)
    if (const ArtEntry* e = art_.find(placed[i]->className());
        e != nullptr && e->hasBox && !e->clip)
      order.push_back({e, e->file(), placed[i]->placedMatrix(), i});
  pending_.assign(order.rbegin(), order.rend());
}

SDL_Surface* WorldRenderer::blitSurface() {
  SDL_Renderer* r = canvas_.renderer();
  SDL_Rect view{};
  float scaleX = 0, scaleY = 0;
  SDL_RenderGetViewport(r, &view);
  SDL_RenderGetScale(r, &scaleX, &scaleY);
  if (view.x != 0 || view.y != 0 || scaleX != 1 || scaleY != 1) return nullptr;
  SDL_Surface* s = canvas_.softwareSurface();
  return blitTarget(s) ? s : nullptr;
}

void WorldRenderer::makePending(const Frame& f, std::size_t pictures) {
  if (pending_.empty()) return;
  const bool blits = surface_ != nullptr || blitSurface() != nullptr;
  // Pictures already made (the same file at the same size) cost nothing and do not count.
  for (std::size_t made = 0; made < pictures && !pending_.empty();) {
    const Pending next = pending_.back();
    pending_.pop_back();
    // A picture counts once, however many sizes it was stretched to.
    const std::size_t before = art_.cachedTextures();
    if (next.piece == kNoPiece) {
      makeUpright(*next.entry, next.file, next.matrix);
    } else if (preparedWorld_ != nullptr && next.piece < preparedWorld_->placedPieces().size()) {
      // Made as the piece is drawn where it stands now: upright it is a
      // picture copied as it is, turned its pixels (or a texture).
      const world::Piece& p = *preparedWorld_->placedPieces()[next.piece];
      const SDL_Point size = artSize(*next.entry, next.matrix);
      const Quad q = artQuad(f, *next.entry, next.matrix, p.transform());
      if (p.isStatic() && uprightQuad(q))
        makeUpright(*next.entry, next.file, next.matrix);
      else if (blits && !rendererCopies(q))
        art_.pixels(next.file, size.x, size.y);
      else
        art_.texture(next.file, size.x, size.y);
    }
    if (art_.cachedTextures() > before) ++made;
  }
}

SDL_Point WorldRenderer::artSize(const ArtEntry& entry, const world::PlacedMatrix& m) const {
  // Rasterised at the size the box is shown at, whatever the rotation, so the
  // picture stays the same while the piece turns.
  const float most = std::max(canvas_.scaleX(), canvas_.scaleY());
  const int pw = static_cast<int>(std::ceil(entry.box.w * std::hypot(m.a, m.c) * most));
  const int ph = static_cast<int>(std::ceil(entry.box.h * std::hypot(m.b, m.d) * most));
  return {std::max(pw, 1), std::max(ph, 1)};
}

void WorldRenderer::makeUpright(const ArtEntry& entry, const std::string& file,
                                const world::PlacedMatrix& m) {
  uprightPicture(entry, file, m, uprightSize(entry, m));
}

SDL_Point WorldRenderer::uprightSize(const ArtEntry& entry, const world::PlacedMatrix& m) const {
  // From the box and the scale alone, not from where the corners land: their
  // difference falls a hair either side of a whole number of pixels as the
  // camera moves, which would make and draw two sizes of one picture. A
  // size within a hair of a whole number is that number.
  constexpr double kHair = 0.01;
  const double w = static_cast<double>(entry.box.w) * std::abs(m.a) * canvas_.scaleX();
  const double h = static_cast<double>(entry.box.h) * std::abs(m.d) * canvas_.scaleY();
  return {static_cast<int>(std::floor(w + kHair)), static_cast<int>(std::floor(h + kHair))};
}

SDL_Point WorldRenderer::uprightSize(const ArtEntry& entry, const world::PlacedMatrix& m,
                                     const Quad& q) const {
  const SDL_Point size = uprightSize(entry, m);
  // An upright box placed by a turn rather than by its matrix alone is cut
  // where it lands, as the renderer cuts a copy's size.
  const float w = q.corner[2].x - q.corner[0].x, h = q.corner[2].y - q.corner[0].y;
  if (std::abs(w - static_cast<float>(size.x)) < 1 && std::abs(h - static_cast<float>(size.y)) < 1)
    return size;
  return {static_cast<int>(w), static_cast<int>(h)};
}

const Picture* WorldRenderer::uprightPicture(const ArtEntry& entry, const std::string& file,
                                             const world::PlacedMatrix& m, SDL_Point shown) {
  const SDL_Point made = artSize(entry, m);
  return art_.stretched(file, made.x, made.y, shown.x, shown.y);
}

std::optional<float> WorldRenderer::coveredBelow(const Frame& f) {
  const float left = f.view.x - f.ox, right = f.view.x + f.view.w - f.ox;
  // Terrain must lie under every point of the area.
  covered_.clear();
  for (const Edge& e : inView_)
    if (e.ax != e.bx) covered_.push_back({std::min(e.ax, e.bx), std::max(e.ax, e.bx)});
  std::sort(covered_.begin(), covered_.end());
  float reached = left;
  for (const auto& [a, b] : covered_) {
    if (a > reached) return std::nullopt;
    reached = std::max(reached, b);
    if (reached >= right) break;
  }
  if (covered_.empty() || reached < right) return std::nullopt;
  // The ground line is the topmost edge at each x: piecewise straight, so its
  // lowest point lies at an end of the area, an edge's end or a crossing,
  // or just beside an edge's end (where that edge stops holding it up).
  auto groundAt = [&](float wx, int side) {
    float y = std::numeric_limits<float>::infinity();
    for (const Edge& e : inView_) {
      const float a = std::min(e.ax, e.bx), b = std::max(e.ax, e.bx);
      if (e.ax == e.bx || wx < a || wx > b || (side < 0 && wx == a) || (side > 0 && wx == b))
        continue;
      y = std::min(y, e.ay + (e.by - e.ay) * (wx - e.ax) / (e.bx - e.ax));
    }
    return y;
  };
  candidates_.clear();
  candidates_.push_back(left);
  candidates_.push_back(right);
  for (std::size_t i = 0; i < inView_.size(); ++i) {
    const Edge& e = inView_[i];
    for (float x : {e.ax, e.bx})
      if (x > left && x < right) candidates_.push_back(x);
    if (e.ax == e.bx) continue;
    const float me = (e.by - e.ay) / (e.bx - e.ax);
    for (std::size_t j = i + 1; j < inView_.size(); ++j) {
      const Edge& o = inView_[j];
      if (o.ax == o.bx) continue;
      const float mo = (o.by - o.ay) / (o.bx - o.ax);
      if (me == mo) continue;
      const float x = (o.ay - e.ay + me * e.ax - mo * o.ax) / (me - mo);
      if (x > left && x < right) candidates_.push_back(x);
    }
  }
  float lowest = -std::numeric_limits<float>::infinity();
  for (float x : candidates_)
    for (int side : {-1, 0, 1}) {
      if ((x <= left && side < 0) || (x >= right && side > 0)) continue;
      const float y = groundAt(x, side);
      if (!std::isfinite(y)) return std::nullopt;
      lowest = std::max(lowest, y);
    }
  return f.oy + lowest;
}

void WorldRenderer::drawSky(const Frame& f, int bottomPx) {
  const SDL_FRect box = canvas_.toOutput(f.view);
  const Background& bg = art_.background();
  if (!bg.sky.empty()) {
    // The sky picture keeps its shape, its top at the top of the view; its
    // edges go on around it.
    const SDL_FRect inner = canvas_.toOutput({f.area.x, f.view.y, f.area.w, f.area.h});
    const int w = static_cast<int>(inner.w), h = static_cast<int>(inner.h);
    const bool fits = w <= ArtLibrary::kMaxSide && h <= ArtLibrary::kMaxSide;
    const Picture* sky = fits ? art_.picture(bg.sky, w, h) : nullptr;
    if (!fits || inner.x != box.x || inner.y != box.y || inner.w != box.w || inner.h != box.h) {
      // Copied opaque, as the sky is.
      if (canvas_.drawExtended(art_, bg.sky, inner, box, true)) return;
    } else if (sky != nullptr) {
      // Pixel for pixel: only the rows that neither the earth nor an
      // opaque layer covers.
      const int top = static_cast<int>(box.y);
      const int bottom = std::min(top + h, bottomPx);
      for (int y = top; y < bottom;) {
        int hiddenTo = y;
        for (const auto& rows : opaqueRows_)
          for (const auto& [a, b] : rows)
            if (a <= y && y < b) hiddenTo = std::max(hiddenTo, b);
        if (hiddenTo > y) {
          y = hiddenTo;
          continue;
        }
        int end = y + 1;
        while (end < bottom) {
          bool hidden = false;
          for (const auto& rows : opaqueRows_)
            for (const auto& [a, b] : rows) hidden = hidden || (a <= end && end < b);
          if (hidden) break;
          ++end;
        }
        sky->draw(canvas_.renderer(), static_cast<int>(box.x), top, y - top, end - top, 0, w, 255,
                  Picture::Mode::Replace);
        y = end;
      }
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

void WorldRenderer::planLayers(const Frame& f) {
  layers_.clear();
  const Background& bg = art_.background();
  opaqueRows_.resize(bg.layers.size());
  for (auto& rows : opaqueRows_) rows.clear();
  if (bg.layers.empty()) return;
  // The ground line at a design x on screen, if terrain is there.
  auto groundAt = [&](float screenX) -> std::optional<float> {
    const float wx = screenX - f.ox;
    std::optional<float> y;
    for (const Edge& e : inView_) {
      if (wx < std::min(e.ax, e.bx) || wx > std::max(e.ax, e.bx) || e.ax == e.bx) continue;
      const float gy = f.oy + e.ay + (e.by - e.ay) * (wx - e.ax) / (e.bx - e.ax);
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
  for (std::size_t n = 0; n < bg.layers.size(); ++n) {
    const BackgroundLayer& layer = bg.layers[n];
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
    LayerCopy c;
    c.pw = static_cast<int>(std::lround(w * f.sx));
    c.ph = static_cast<int>(std::lround(layer.h * f.sy));
    c.top = static_cast<int>(std::round(f.py + y * f.sy));
    const int rows = std::min(c.ph, cutPx - c.top);
    if (c.pw <= 0 || rows <= 0) continue;
    // Made at its size it is copied pixel for pixel; one larger than any
    // picture is made is a texture stretched.
    int tw = c.pw, th = c.ph;
    if (c.pw <= ArtLibrary::kMaxSide && c.ph <= ArtLibrary::kMaxSide) {
      c.picture = art_.picture(layer.file, c.pw, c.ph);
      if (c.picture == nullptr) continue;
      c.cover = &c.picture->covers();
    } else {
      c.texture = art_.texture(layer.file, c.pw, c.ph);
      if (c.texture == nullptr) continue;
      // Only the part on the output is copied, as the software renderer
      // misplaces stretched copies that run past its edge.
      SDL_QueryTexture(c.texture, nullptr, nullptr, &tw, &th);
    }
    c.kx = static_cast<double>(tw) / c.pw;
    c.ky = static_cast<double>(th) / c.ph;
    c.left = static_cast<int>(f.px + f.view.x * f.sx);
    c.right = c.left + static_cast<int>(std::ceil(f.view.w * f.sx));
    c.y0 = std::max(c.top, static_cast<int>(f.py + f.view.y * f.sy));
    c.y1 = c.top + rows;
    if (c.y1 <= c.y0) continue;
    c.x0 = static_cast<int>(std::floor(f.px + x * f.sx));
    // Tiles run across the whole area, so an opaque row of the picture hides
    // everything behind it there.
    if (c.cover != nullptr && c.x0 <= c.left)
      for (int row = c.y0; row < c.y1; ++row) {
        if ((*c.cover)[static_cast<std::size_t>(row - c.top)] != RowCover::Opaque) continue;
        auto& runs = opaqueRows_[n];
        if (!runs.empty() && runs.back().second == row)
          ++runs.back().second;
        else
          runs.push_back({row, row + 1});
      }
    c.layer = n;
    layers_.push_back(c);
  }
}

void WorldRenderer::drawLayers() {
  SDL_Renderer* r = canvas_.renderer();
  for (const LayerCopy& c : layers_) {
    // Rows that an opaque layer in front hides are left out, and (pixel for
    // pixel) clear rows, which change nothing.
    auto hiddenUntil = [&](int row) {
      int until = row;
      if (c.cover == nullptr) return until;  // a stretched copy is made whole
      for (std::size_t n = c.layer + 1; n < opaqueRows_.size(); ++n)
        for (const auto& [a, b] : opaqueRows_[n])
          if (a <= row && row < b) until = std::max(until, b);
      return until;
    };
    auto kindOf = [&](int row) {
      return c.cover != nullptr ? (*c.cover)[static_cast<std::size_t>(row - c.top)]
                                : RowCover::Partial;
    };
    for (int y = c.y0; y < c.y1;) {
      if (const int until = hiddenUntil(y); until > y) {
        y = until;
        continue;
      }
      const RowCover kind = kindOf(y);
      int end = y + 1;
      while (end < c.y1 && kindOf(end) == kind && hiddenUntil(end) == end) ++end;
      if (kind != RowCover::Clear) {
        for (int x0 = c.x0; x0 < c.right; x0 += c.pw) {
          const int a = std::max(x0, c.left), b = std::min(x0 + c.pw, c.right);
          if (b <= a) continue;
          if (c.picture != nullptr) {
            c.picture->draw(r, x0, c.top, y - c.top, end - c.top, a - x0, b - x0);
            continue;
          }
          const SDL_Rect src{static_cast<int>((a - x0) * c.kx),
                             static_cast<int>((y - c.top) * c.ky),
                             std::max(1, static_cast<int>(std::lround((b - a) * c.kx))),
                             std::max(1, static_cast<int>(std::lround((end - y) * c.ky)))};
          const SDL_Rect dst{a, y, b - a, end - y};
          SDL_RenderCopy(r, c.texture, &src, &dst);
        }
      }
      y = end;
    }
  }
}

void WorldRenderer::drawPiece(const Frame& f, const world::Piece& piece, PieceCache& cache,
                              const world::Transform& t, int level) {
  const std::string& cls = piece.className();
  const world::PlacedMatrix& m = piece.placedMatrix();
  if (world::shapes::terrainLevel(cls) > 0) {
    drawGround(f, piece, cache, t, art_.terrain(level));
    return;
  }
  if (const ArtEntry* e = art_.find(cls); e != nullptr && e->hasBox && !e->clip) {
    if (drawArt(f, *e, e->file(), t.x, t.y, t.rotation, m)) return;
  }
  if (isGround(cls))
    drawGround(f, piece, cache, t, art_.terrain(level));
  else
    drawFlat(f, piece, cache, t);
}

Quad WorldRenderer::artQuad(const Frame& f, const ArtEntry& entry, const world::PlacedMatrix& m,
                            const world::Transform& t) const {
  const ArtBox& b = entry.box;
  const Point local[4] = {{b.x, b.y}, {b.x + b.w, b.y}, {b.x + b.w, b.y + b.h}, {b.x, b.y + b.h}};
  const float c = std::cos(t.rotation * kDegToRad), s = std::sin(t.rotation * kDegToRad);
  Quad q;
  for (int i = 0; i < 4; ++i) {
    const Point placed{m.a * local[i].x + m.b * local[i].y, m.c * local[i].x + m.d * local[i].y};
    q.corner[i] = f.out(t, c, s, placed);
  }
  return q;
}

bool WorldRenderer::drawArt(const Frame& f, const ArtEntry& entry, const std::string& file, float x,
                            float y, float rotation, const world::PlacedMatrix& m) {
  const ArtBox& b = entry.box;
  const Point local[4] = {{b.x, b.y}, {b.x + b.w, b.y}, {b.x + b.w, b.y + b.h}, {b.x, b.y + b.h}};
  float reach = 0;
  for (const Point& p : local)
    reach = std::max(reach, std::hypot(m.a * p.x + m.b * p.y, m.c * p.x + m.d * p.y));
  if (!f.visible(x, y, reach)) return true;
  const Quad q = artQuad(f, entry, m, {x, y, rotation});
  // A ghost, tinted and faded, is left to the renderer's textured quads.
  if (opacity_ == 255 && uprightQuad(q)) {
    // Upright, the renderer would copy the picture stretched to the box's
    // whole pixels: the picture is stretched so once and copied as it is.
    submit();  // drawn now, over what is batched before it
    const Picture* picture = uprightPicture(entry, file, m, uprightSize(entry, m, q));
    if (picture == nullptr) return false;
    picture->draw(canvas_.renderer(), static_cast<int>(q.corner[0].x),
                  static_cast<int>(q.corner[0].y));
    return true;
  }
  return drawTurned(entry, file, m, q);
}

bool WorldRenderer::drawTurned(const ArtEntry& entry, const std::string& file,
                               const world::PlacedMatrix& m, const Quad& q) {
  const SDL_Point size = artSize(entry, m);
  if (blitsTurned() && opacity_ == 255) {
    if (const TurnedPixels* source = art_.pixels(file, size.x, size.y); source != nullptr) {
      submit();
      SDL_RenderFlush(canvas_.renderer());  // what is drawn before lies under it
      if (blitTurned(*source, q, surface_, spans_.bounds)) return true;
    }
  }
  SDL_Texture* tex = art_.texture(file, size.x, size.y);
  if (tex == nullptr) return false;
  const SDL_FPoint uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // A ghost is cooled towards blue as well as faded, so it reads as no vehicle of the world.
  const SDL_Color white = opacity_ == 255
                              ? SDL_Color{255, 255, 255, 255}
                              : SDL_Color{kGhostTint.r, kGhostTint.g, kGhostTint.b, opacity_};
  // Quads of one picture in a row go out in one call.
  batch(tex, false);
  const int first = static_cast<int>(vertices_.size());
  for (int i = 0; i < 4; ++i) vertices_.push_back({q.corner[i], white, uv[i]});
  indices_.insert(indices_.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
  return true;
}

void WorldRenderer::addSkirt(const Frame& f, const world::Piece& piece, const PieceCache& cache,
                             const world::Transform& t, Colour colour) {
  // A piece wholly beside the area, or below it, has no skirt in view.
  const float x = f.ox + t.x, y = f.oy + t.y;
  if (x + cache.reach + 1 < f.view.x || x - cache.reach - 1 > f.view.x + f.view.w ||
      y - cache.reach - 1 > f.view.y + f.view.h)
    return;
  batch(nullptr, true);
  // Each downward-facing edge of the outline is carried straight down to the
  // bottom of the view.
  const float bottom = f.py + (f.view.y + f.view.h) * f.sy;
  const float c = std::cos(t.rotation * kDegToRad), s = std::sin(t.rotation * kDegToRad);
  for (const auto& poly : piece.outline().polygons) {
    const int n = static_cast<int>(poly.size());
    if (n < 3) continue;
    points_.clear();
    SDL_FPoint mid{0, 0};
    for (const Point& p : poly) {
      points_.push_back(f.out(t, c, s, p));
      mid.x += points_.back().x / n;
      mid.y += points_.back().y / n;
    }
    for (int i = 0; i < n; ++i) {
      const SDL_FPoint a = points_[i], b = points_[(i + 1) % n];
      if (a.x == b.x) continue;
      // Outward normal of the edge (away from the convex polygon's middle).
      float nx = -(b.y - a.y), ny = b.x - a.x;
      if (nx * ((a.x + b.x) / 2 - mid.x) + ny * ((a.y + b.y) / 2 - mid.y) < 0) {
        nx = -nx;
        ny = -ny;
      }
      if (ny <= 0 || std::min(a.y, b.y) >= bottom) continue;
      // The software renderer places corners on whole pixels (truncated)
      // and fills the pixels whose centres lie inside. A slanted skirt is
      // the same pixels as its rectangle below the edge's lower end plus
      // the triangle above it, and a rectangle is filled a row at a time
      // rather than tested pixel by pixel. (A level edge's skirt the
      // renderer fills as a rectangle by itself.)
      if (skirtRects_ != nullptr && a.y != b.y) {
        const int ax = static_cast<int>(a.x), ay = static_cast<int>(a.y);
        const int bx = static_cast<int>(b.x), by = static_cast<int>(b.y);
        const int floor = static_cast<int>(bottom);
        if (ax != bx && ay < floor && by < floor) {
          const int low = std::max(ay, by);
          skirtRects_->push_back({std::min(ax, bx), low, std::abs(bx - ax), floor - low});
          if (ay != by) {
            const SDL_FPoint corner = ay < by ? SDL_FPoint{a.x, b.y} : SDL_FPoint{b.x, a.y};
            const int q = static_cast<int>(vertices_.size());
            for (const SDL_FPoint& v : {a, b, corner})
              vertices_.push_back({v, sdl(colour), {0, 0}});
            indices_.insert(indices_.end(), {q, q + 1, q + 2});
          }
          continue;
        }
      }
      const int q = static_cast<int>(vertices_.size());
      for (const SDL_FPoint& v : {a, b, SDL_FPoint{b.x, bottom}, SDL_FPoint{a.x, bottom}})
        vertices_.push_back({v, sdl(colour), {0, 0}});
      indices_.insert(indices_.end(), {q, q + 1, q + 2, q, q + 2, q + 3});
    }
  }
}

void WorldRenderer::drawGround(const Frame& f, const world::Piece& piece, PieceCache& cache,
                               const world::Transform& t, const TerrainColours& colours) {
  const world::PieceOutline& outline = piece.outline();
  float minY = 0, maxY = 0;
  bool first = true;
  for (const auto& poly : outline.polygons)
    for (const Point& p : poly) {
      minY = first ? p.y : std::min(minY, p.y);
      maxY = first ? p.y : std::max(maxY, p.y);
      first = false;
    }
  if (first || !f.visible(t.x, t.y, cache.reach)) return;
  const float c = std::cos(t.rotation * kDegToRad), s = std::sin(t.rotation * kDegToRad);
  // One colour per shape: flat triangles are filled a line at a time, far
  // cheaper than colours blended across them.
  batch(nullptr, true);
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
    const float dx = e.bx - e.ax, dy = e.by - e.ay, len = std::hypot(dx, dy);
    const float ix = -dy / len, iy = dx / len;  // into the shape
    const Point q[4] = {{e.ax + ix * from, e.ay + iy * from},
                        {e.bx + ix * from, e.by + iy * from},
                        {e.bx + ix * to, e.by + iy * to},
                        {e.ax + ix * to, e.ay + iy * to}};
    const int base = static_cast<int>(vertices_.size());
    for (const Point& p : q) vertices_.push_back({f.out(t, c, s, p), sdl(colour), {0, 0}});
    indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  };
  for (const Edge& e : upperEdges(cache, outline, t.rotation)) {
    band(e, depth, depth + edgeDepth, colours.edge);
    band(e, 0, depth, colours.grass);
    band(e, 0, std::min(kGroundLine, depth / 4), mix(colours.grass, Colour{0, 0, 0, 255}, 0.45f));
  }
}

void WorldRenderer::drawFlat(const Frame& f, const world::Piece& piece, const PieceCache& cache,
                             const world::Transform& t) {
  const world::PieceOutline& outline = piece.outline();
  Colour fill = flatColour(piece.className());
  fill.a = static_cast<std::uint8_t>(fill.a * opacity_ / 255);
  const bool opaque = fill.a == 255;
  const float c = std::cos(t.rotation * kDegToRad), s = std::sin(t.rotation * kDegToRad);
  if (outline.isCircle()) {
    const float r = outline.radius;
    if (!f.visible(t.x, t.y, r)) return;
    batch(nullptr, opaque);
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
    disc(r * 0.55f, {190, 190, 200, fill.a});
    const int base = static_cast<int>(vertices_.size());
    const Point q[4] = {
        {0, -r * 0.08f}, {r * 0.95f, -r * 0.08f}, {r * 0.95f, r * 0.08f}, {0, r * 0.08f}};
    for (const Point& p : q) vertices_.push_back({f.out(t, c, s, p), sdl(fill), {0, 0}});
    indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    return;
  }
  if (!f.visible(t.x, t.y, cache.reach)) return;
  batch(nullptr, opaque);
  for (const auto& poly : outline.polygons) {
    const int base = static_cast<int>(vertices_.size());
    for (const Point& p : poly) vertices_.push_back({f.out(t, c, s, p), sdl(fill), {0, 0}});
    for (int i = 1; i + 1 < static_cast<int>(poly.size()); ++i)
      indices_.insert(indices_.end(), {base, base + i, base + i + 1});
  }
}

void WorldRenderer::drawGhost(const Frame& f, const world::LevelWorld& world, float alpha) {
  const world::GhostFigure& ghost = world.ghost();
  const auto& placed = world.placedPieces();
  opacity_ = static_cast<std::uint8_t>(std::lround(std::clamp(ghost.opacity(), 0.0f, 1.0f) * 255));
  for (const world::GhostFigure::Part& part : ghost.parts()) {
    // Drawn with the art and the kept outline of the piece it stands for.
    std::size_t i = 0;
    while (i < placed.size() && placed[i].get() != part.like) ++i;
    if (i == placed.size()) continue;
    drawPiece(f, *part.like, pieceCache_[i], world::interpolate(part.previous, part.current, alpha),
              world.level());
  }
  opacity_ = 255;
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
  batch(nullptr, false);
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
}

}  // namespace stuntline::render
