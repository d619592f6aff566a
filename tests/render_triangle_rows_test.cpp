// Flat triangles filled a row at a time must be the very pixels SDL's
// software renderer fills for them: the level's ground is drawn that way.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

}  // namespace
}  // namespace stuntline::render
