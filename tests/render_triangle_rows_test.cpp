// Flat triangles filled a row at a time must be the very pixels SDL's
// software renderer fills for them: the level's ground is drawn that way.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "render/triangle_rows.hpp"

namespace stuntline::render {
namespace {

constexpr int kW = 160, kH = 120;

struct Surfaces {
  Surfaces() {
    for (int i = 0; i < 2; ++i) {
      surface[i] = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
      renderer[i] = SDL_CreateSoftwareRenderer(surface[i]);
    }
  }
  ~Surfaces() {
    for (int i = 0; i < 2; ++i) {
      SDL_DestroyRenderer(renderer[i]);
      SDL_FreeSurface(surface[i]);
    }
  }
  /// Pixels differing between SDL's own triangle and the rows, or -1 when
  /// the triangle is not one to fill by rows.
  int compare(const SDL_Vertex (&v)[3], const SDL_Rect& clip) {
    for (SDL_Renderer* r : renderer) {
      SDL_RenderSetClipRect(r, nullptr);
      SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
      SDL_RenderClear(r);
      SDL_RenderSetClipRect(r, &clip);
    }
    if (!fillableTriangle(v[0], v[1], v[2])) return -1;
    SDL_RenderGeometry(renderer[0], nullptr, v, 3, nullptr, 0);
    triangleRows(v[0], v[1], v[2], clip, rows);
    SDL_SetRenderDrawColor(renderer[1], v[0].color.r, v[0].color.g, v[0].color.b, 255);
    if (!rows.empty()) SDL_RenderFillRects(renderer[1], rows.data(), static_cast<int>(rows.size()));
    for (SDL_Renderer* r : renderer) SDL_RenderFlush(r);
    int differ = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        auto at = [&](int i) {
          return static_cast<const Uint32*>(surface[i]->pixels)[y * surface[i]->pitch / 4 + x];
        };
        differ += at(0) != at(1);
      }
    return differ;
  }
  SDL_Surface* surface[2];
  SDL_Renderer* renderer[2];
  std::vector<SDL_Rect> rows;
};

SDL_Vertex corner(float x, float y) { return {{x, y}, {200, 90, 40, 255}, {0, 0}}; }

TEST(TriangleRows, AreThePixelsTheSoftwareRendererFills) {
  Surfaces s;
  const SDL_Rect whole{0, 0, kW, kH};
  struct Case {
    const char* name;
    SDL_Vertex v[3];
    SDL_Rect clip;
  } cases[] = {
      {"clockwise", {corner(10, 10), corner(150, 40), corner(30, 110)}, whole},
      {"anticlockwise", {corner(10, 10), corner(30, 110), corner(150, 40)}, whole},
      // Corners on whole and half pixels: edges through pixel centres, where
      // the top-left rule decides.
      {"half pixels", {corner(10.5f, 10.5f), corner(100.5f, 60.5f), corner(20.5f, 90.5f)}, whole},
      {"a level top edge", {corner(5, 20.7f), corner(140, 20.7f), corner(70, 90.2f)}, whole},
      {"a level bottom edge", {corner(70, 5.3f), corner(140, 80.9f), corner(5, 80.9f)}, whole},
      {"a sliver", {corner(0, 50), corner(159, 52.4f), corner(159, 53.1f)}, whole},
      {"past every edge", {corner(-300, -40), corner(400, 30), corner(-50, 500)}, whole},
      {"negative corners truncate towards zero",
       {corner(-0.7f, -5.5f), corner(90, 3.2f), corner(-1.5f, 70.8f)},
       whole},
      {"clipped", {corner(10, 10), corner(150, 40), corner(30, 110)}, SDL_Rect{40, 20, 60, 50}},
  };
  for (const Case& c : cases) EXPECT_EQ(s.compare(c.v, c.clip), 0) << c.name;

  // Many more, at random, among them ones with level or upright edges.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> x(-30, kW + 30), y(-30, kH + 30);
  int filled = 0;
  for (int i = 0; i < 3000; ++i) {
    SDL_Vertex v[3] = {corner(x(random), y(random)), corner(x(random), y(random)),
                       corner(x(random), y(random))};
    if (i % 4 == 0) v[1].position.y = v[0].position.y;
    if (i % 5 == 0) v[2].position.x = std::round(v[2].position.x) + 0.5f;
    const int differ = s.compare(v, whole);
    if (differ < 0) continue;
    ++filled;
    ASSERT_EQ(differ, 0) << "triangle " << i << ": (" << v[0].position.x << ", " << v[0].position.y
                         << ") (" << v[1].position.x << ", " << v[1].position.y << ") ("
                         << v[2].position.x << ", " << v[2].position.y << ")";
  }
  EXPECT_GT(filled, 2000);
}

TEST(TriangleRows, LeaveToTheRendererWhatItDrawsItsOwnWay) {
  // Half of an upright rectangle: the renderer may fill it with its partner
  // as a rectangle by another rule. Colours blended across: not flat.
  SDL_Vertex half[3] = {corner(10, 10), corner(90, 10), corner(90, 50)};
  EXPECT_FALSE(fillableTriangle(half[0], half[1], half[2]));
  SDL_Vertex blended[3] = {corner(10, 10), corner(90, 20), corner(40, 70)};
  blended[2].color = {10, 200, 30, 255};
  EXPECT_FALSE(fillableTriangle(blended[0], blended[1], blended[2]));
  SDL_Vertex far[3] = {corner(-20000, 10), corner(90, 20), corner(40, 70)};
  EXPECT_FALSE(fillableTriangle(far[0], far[1], far[2]));
}

/// A batch of triangles as the world's ground, earth and bands make them.
struct Batch {
  std::vector<SDL_Vertex> v;
  std::vector<int> i;
  int add(float x, float y, SDL_Color c = {200, 90, 40, 255}) {
    v.push_back({{x, y}, c, {0, 0}});
    return static_cast<int>(v.size()) - 1;
  }
  void triangle(int a, int b, int c) { i.insert(i.end(), {a, b, c}); }
  /// A quad as two triangles sharing a diagonal (0 1 2, 0 2 3).
  void quad(float x0, float y0, float x1, float y1, SDL_Color c = {200, 90, 40, 255}) {
    const int a = add(x0, y0, c), b = add(x1, y0, c), d = add(x1, y1, c), e = add(x0, y1, c);
    triangle(a, b, d);
    triangle(a, d, e);
  }
  /// A convex polygon as a fan from its first corner.
  void fan(std::initializer_list<SDL_FPoint> corners, SDL_Color c = {60, 160, 60, 255}) {
    const int base = static_cast<int>(v.size());
    for (const SDL_FPoint& p : corners) add(p.x, p.y, c);
    for (int k = 1; k + 1 < static_cast<int>(corners.size()); ++k)
      triangle(base, base + k, base + k + 1);
  }
};

/// Pixels differing between the batch drawn by SDL and by drawOpaqueBatch,
/// through the renderer or (`direct`) into its surface.
int compareBatch(Surfaces& s, const Batch& b, const SDL_Rect& clip, bool direct) {
  for (SDL_Renderer* r : s.renderer) {
    SDL_RenderSetClipRect(r, nullptr);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderSetClipRect(r, &clip);
  }
  SDL_RenderGeometry(s.renderer[0], nullptr, b.v.data(), static_cast<int>(b.v.size()), b.i.data(),
                     static_cast<int>(b.i.size()));
  std::vector<int> passOn;
  std::vector<SDL_Rect> rows;
  const SDL_Rect output{0, 0, kW, kH};
  SDL_Rect bounds{};
  SDL_IntersectRect(&output, &clip, &bounds);
  drawOpaqueBatch(s.renderer[1], b.v, b.i, bounds, passOn, rows, direct ? s.surface[1] : nullptr);
  for (SDL_Renderer* r : s.renderer) SDL_RenderFlush(r);
  int differ = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      differ += static_cast<const Uint32*>(s.surface[0]->pixels)[y * s.surface[0]->pitch / 4 + x] !=
                static_cast<const Uint32*>(s.surface[1]->pixels)[y * s.surface[1]->pitch / 4 + x];
  return differ;
}

TEST(OpaqueBatch, IsDrawnAsTheSoftwareRendererDrawsIt) {
  Surfaces s;
  const SDL_Rect whole{0, 0, kW, kH};
  const SDL_Color grass{40, 170, 40, 255}, edge{90, 60, 20, 255};
  struct Case {
    const char* name;
    Batch batch;
    SDL_Rect clip;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, const std::function<void(Batch&)>& make, SDL_Rect clip) {
    Case c{name, {}, clip};
    make(c.batch);
    cases.push_back(std::move(c));
  };
  // A slab: its fan has corners with two sides along the axes, which the
  // renderer pairs into rectangles only where two triangles in a row make one.
  add(
      "a slab with square corners",
      [](Batch& b) {
        b.fan({{10, 30}, {150, 20.5f}, {150, 100}, {10, 100}, {5, 60}});
      },
      whole);
  add(
      "upright rectangles, on whole and fractional pixels",
      [&](Batch& b) {
        b.quad(10, 10, 60, 40);
        b.quad(20.7f, 30.2f, 140.4f, 45.9f, grass);
        b.quad(-20, 80, 200, 130, edge);
      },
      whole);
  add(
      "a rectangle less than a pixel thin", [](Batch& b) { b.quad(10, 10.2f, 120, 10.7f); }, whole);
  // Skirt wedges: right-angled triangles of their own corners, never paired.
  add(
      "lone right-angled triangles",
      [&](Batch& b) {
        for (int k = 0; k < 6; ++k) {
          const float x = 5.0f + 25 * k;
          b.triangle(b.add(x, 40.3f), b.add(x + 24, 52.8f), b.add(x, 52.8f));
        }
      },
      whole);
  add(
      "bands along a slope",
      [&](Batch& b) {
        const int a = b.add(10, 50, grass), c = b.add(150, 20, grass), d = b.add(152, 32, grass),
                  e = b.add(12, 62, grass);
        b.triangle(a, c, d);
        b.triangle(a, d, e);
      },
      whole);
  add(
      "a triangle of blended colours among flat ones",
      [&](Batch& b) {
        b.quad(10, 10, 60, 40);
        const int a = b.add(30, 20, {255, 0, 0, 255}), c = b.add(120, 35, {0, 255, 0, 255}),
                  d = b.add(60, 100, {0, 0, 255, 255});
        b.triangle(a, c, d);
        b.fan({{70, 50}, {150, 50}, {150, 110}, {70, 110}});
      },
      whole);
  add(
      "clipped",
      [](Batch& b) {
        b.fan({{10, 30}, {150, 20.5f}, {150, 100}, {10, 100}});
      },
      SDL_Rect{40, 25, 70, 50});
  for (const bool direct : {false, true})
    for (const Case& c : cases)
      EXPECT_EQ(compareBatch(s, c.batch, c.clip, direct), 0)
          << c.name << (direct ? ", filled in the surface" : "");

  // At random: rectangles, fans, wedges and lone triangles in one batch, in
  // colours that tell them apart, on whole, half and fractional pixels.
  std::mt19937 random(5);
  std::uniform_real_distribution<float> x(-20, kW + 20), y(-20, kH + 20);
  std::uniform_int_distribution<int> kind(0, 3), shade(0, 255);
  for (int round = 0; round < 300; ++round) {
    Batch b;
    for (int k = 0; k < 8; ++k) {
      const SDL_Color c{static_cast<Uint8>(shade(random)), 100, static_cast<Uint8>(k * 30), 255};
      float x0 = x(random), y0 = y(random), x1 = x(random), y1 = y(random);
      if (round % 3 == 0) {
        x0 = std::round(x0) + 0.5f;
        y1 = std::round(y1);
      }
      if (x1 < x0) std::swap(x0, x1);
      if (y1 < y0) std::swap(y0, y1);
      switch (kind(random)) {
        case 0:
          b.quad(x0, y0, x1, y1, c);
          break;
        case 1:
          b.fan({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0 - 5, (y0 + y1) / 2}}, c);
          break;
        case 2:
          b.triangle(b.add(x0, y0, c), b.add(x1, y1, c), b.add(x0, y1, c));
          break;
        default:
          b.triangle(b.add(x0, y0, c), b.add(x(random), y(random), c), b.add(x1, y1, c));
      }
    }
    ASSERT_EQ(compareBatch(s, b, whole, round % 2 == 1), 0) << "batch " << round;
  }
}

}  // namespace
}  // namespace stuntline::render
