// A turned picture blended onto the output's pixels must be the very pixels
// SDL's software renderer draws for the same textured quad: moving pieces
// are drawn that way.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>

#include "render/turning.hpp"

namespace stuntline::render {
namespace {

constexpr int kW = 200, kH = 150;

/// A picture with clear, see-through and opaque pixels in every part, and
/// no two neighbours alike, so a pixel taken from the wrong place shows.
SDL_Surface* makePicture(int w, int h) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t a = (x + 2 * y) % 5 == 0       ? 0
                              : (x * 7 + y * 3) % 4 == 0 ? 255
                                                         : 30 + (x * 13 + y * 29) % 200;
      static_cast<std::uint32_t*>(s->pixels)[y * s->pitch / 4 + x] =
          a << 24 | static_cast<std::uint32_t>((x * 37) % 256) << 16 |
          static_cast<std::uint32_t>((y * 53) % 256) << 8 |
          static_cast<std::uint32_t>((x + y) % 256);
    }
  return s;
}

/// The output's pixels before the picture goes on: not one colour, with
/// alpha of its own where the output keeps alpha.
void paintBackground(SDL_Surface* s) {
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      static_cast<std::uint32_t*>(s->pixels)[y * s->pitch / 4 + x] =
          static_cast<std::uint32_t>(128 + (x * 3 + y) % 128) << 24 |
          static_cast<std::uint32_t>((x * 5) % 256) << 16 |
          static_cast<std::uint32_t>((y * 11) % 256) << 8 | 0x40u;
}

struct Placed {
  float cx, cy;  // centre
  float w, h;    // drawn size
  float degrees;
  bool mirrored;
};

Quad quadOf(const Placed& p) {
  const float c = std::cos(p.degrees * std::numbers::pi_v<float> / 180),
              s = std::sin(p.degrees * std::numbers::pi_v<float> / 180);
  const float hw = (p.mirrored ? -p.w : p.w) / 2, hh = p.h / 2;
  const SDL_FPoint local[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  Quad q;
  for (int i = 0; i < 4; ++i)
    q.corner[i] = {p.cx + c * local[i].x - s * local[i].y, p.cy + s * local[i].x + c * local[i].y};
  return q;
}

/// Pixels differing between the renderer's textured quad and blitTurned,
/// on an output of `format`; -1 when blitTurned declined.
int compare(SDL_Surface* picture, const Quad& q, const SDL_Rect* clip, Uint32 format) {
  SDL_Surface* byRenderer = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, format);
  SDL_Surface* byBlit = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, format);
  paintBackground(byRenderer);
  paintBackground(byBlit);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(byRenderer);
  SDL_Texture* t = SDL_CreateTextureFromSurface(r, picture);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_RenderSetClipRect(r, clip);
  const SDL_FPoint uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i) v[i] = {q.corner[i], {255, 255, 255, 255}, uv[i]};
  const int indices[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(r, t, v, 4, indices, 6);
  SDL_RenderFlush(r);
  const SDL_Rect whole{0, 0, kW, kH};
  const bool drawn = blitTurned(picture, q, byBlit, clip != nullptr ? *clip : whole);
  // Where the output keeps no alpha, its top byte means nothing.
  const std::uint32_t mask = SDL_ISPIXELFORMAT_ALPHA(format) ? 0xffffffffu : 0x00ffffffu;
  int differ = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      differ +=
          ((static_cast<const std::uint32_t*>(byRenderer->pixels)[y * byRenderer->pitch / 4 + x] ^
            static_cast<const std::uint32_t*>(byBlit->pixels)[y * byBlit->pitch / 4 + x]) &
           mask) != 0;
  SDL_DestroyTexture(t);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(byRenderer);
  SDL_FreeSurface(byBlit);
  return drawn ? differ : -1;
}

TEST(TurnedPicture, IsBlendedAsTheSoftwareRendererDrawsIt) {
  SDL_Surface* picture = makePicture(61, 37);
  const SDL_Rect clip{30, 20, 120, 90};
  struct Case {
    const char* name;
    Placed at;
    const SDL_Rect* clip;
  } cases[] = {
      {"a little turned", {100, 75, 61, 37, 7, false}, nullptr},
      {"a quarter turn", {100, 75, 61, 37, 90, false}, nullptr},
      {"anticlockwise", {100, 75, 61, 37, -33, false}, nullptr},
      {"mirrored", {100, 75, 61, 37, 0, true}, nullptr},
      {"mirrored and turned", {100, 75, 61, 37, 140, true}, nullptr},
      {"enlarged", {100, 75, 150, 90, 21, false}, nullptr},
      {"shrunk", {100, 75, 20, 13, 50, false}, nullptr},
      {"squashed", {100, 75, 90, 15, 75, false}, nullptr},
      {"on half pixels", {100.5f, 75.5f, 61, 37, 45, false}, nullptr},
      {"past the output's corner", {5, 3, 61, 37, 30, false}, nullptr},
      {"past the far corner", {195, 148, 61, 37, 200, false}, nullptr},
      {"clipped", {60, 40, 61, 37, 15, false}, &clip},
      {"a sliver", {100, 75, 80, 1.2f, 10, false}, nullptr},
  };
  for (const Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888})
    for (const Case& c : cases)
      EXPECT_EQ(compare(picture, quadOf(c.at), c.clip, format), 0)
          << c.name << " on " << SDL_GetPixelFormatName(format);

  // Many more at random, of pictures of other sizes.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> pos(-20, kW + 20), size(2, 120), turn(-180, 180);
  for (int i = 0; i < 200; ++i) {
    SDL_Surface* p = makePicture(1 + i % 50, 1 + (i * 7) % 40);
    const Placed at{pos(random),  pos(random) * kH / kW, size(random),
                    size(random), turn(random),          i % 3 == 0};
    const Uint32 format = i % 2 == 0 ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888;
    ASSERT_EQ(compare(p, quadOf(at), nullptr, format), 0)
        << "case " << i << ": " << at.cx << ", " << at.cy << " " << at.w << " x " << at.h
        << " turned " << at.degrees << (at.mirrored ? " mirrored" : "");
    SDL_FreeSurface(p);
  }
  SDL_FreeSurface(picture);
}

/// Pixels differing between blitTurned from the whole picture and from the
/// form kept for turning, on an output of `format`; -1 when either declined
/// or they disagree on drawing at all.
int compareKept(SDL_Surface* picture, const Quad& q, Uint32 format) {
  SDL_Surface* byWhole = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, format);
  SDL_Surface* byKept = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, format);
  paintBackground(byWhole);
  paintBackground(byKept);
  const SDL_Rect whole{0, 0, kW, kH};
  const TurnedPixels kept(picture);
  const bool a = blitTurned(picture, q, byWhole, whole), b = blitTurned(kept, q, byKept, whole);
  int differ = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      differ += static_cast<const std::uint32_t*>(byWhole->pixels)[y * byWhole->pitch / 4 + x] !=
                static_cast<const std::uint32_t*>(byKept->pixels)[y * byKept->pitch / 4 + x];
  SDL_FreeSurface(byWhole);
  SDL_FreeSurface(byKept);
  return a && b ? differ : -1;
}

// Kept for turning, a picture drops the clear ends of its rows (clear pixels
// of any colour) and draws the very same pixels.
TEST(TurnedPicture, KeptWithoutItsClearEndsItDrawsTheSame) {
  SDL_Surface* picture = makePicture(61, 37);
  auto* px = static_cast<std::uint32_t*>(picture->pixels);
  const int stride = picture->pitch / 4;
  for (int y = 0; y < picture->h; ++y)
    for (int x = 0; x < picture->w; ++x) {
      // Clear rows at the top and bottom, and ends of every length, the
      // whole row in one of them; clear pixels keep a colour of their own.
      const bool end = y < 3 || y >= 34 || y == 17 || x < y % 9 || x >= picture->w - y % 6;
      if (end) px[y * stride + x] &= 0x00ffffffu;
    }
  const TurnedPixels kept(picture);
  EXPECT_EQ(kept.width(), 61);
  EXPECT_EQ(kept.height(), 37);
  EXPECT_LT(kept.bytes(), static_cast<std::size_t>(61 * 37 * 4) * 9 / 10);
  const Placed cases[] = {
      {100, 75, 61, 37, 7, false},    {100, 75, 61, 37, 90, false},
      {100, 75, 61, 37, 140, true},   {100, 75, 150, 90, 21, false},
      {100, 75, 20, 13, 50, false},   {100.5f, 75.5f, 61, 37, 45, false},
      {5, 3, 61, 37, 30, false},      {195, 148, 61, 37, 200, false},
      {100, 75, 80, 1.2f, 10, false}, {100, 75, 61, 37, 0, true},
  };
  for (const Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888})
    for (const Placed& at : cases)
      EXPECT_EQ(compareKept(picture, quadOf(at), format), 0)
          << at.cx << ", " << at.cy << " " << at.w << " x " << at.h << " turned " << at.degrees
          << (at.mirrored ? " mirrored" : "") << " on " << SDL_GetPixelFormatName(format);
  // A picture clear throughout keeps no pixels and still draws (nothing).
  SDL_Surface* empty = makePicture(12, 9);
  SDL_FillRect(empty, nullptr, 0x00123456u);
  EXPECT_LT(TurnedPixels(empty).bytes(), static_cast<std::size_t>(12 * 9 * 4));
  EXPECT_EQ(compareKept(empty, quadOf({100, 75, 40, 30, 33, false}), SDL_PIXELFORMAT_RGB888), 0);
  SDL_FreeSurface(empty);
  SDL_FreeSurface(picture);
}

TEST(TurnedPicture, IsLeftToTheRendererWhereItCannotBeBlendedAlike) {
  SDL_Surface* picture = makePicture(8, 8);
  const Quad far = quadOf({-20000, 50, 40, 40, 30, false});
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  EXPECT_FALSE(blitTurned(picture, far, out, SDL_Rect{0, 0, kW, kH}))
      << "beyond the renderer's sums";
  SDL_Surface* narrow = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 16, SDL_PIXELFORMAT_RGB565);
  EXPECT_FALSE(blitTarget(narrow));
  EXPECT_FALSE(
      blitTurned(picture, quadOf({50, 50, 40, 40, 30, false}), narrow, SDL_Rect{0, 0, kW, kH}));
  // Boxes the renderer copies as rectangles (upright, or upside down, which
  // it copies flipped) are its own; mirrored ones it draws as triangles.
  EXPECT_TRUE(uprightQuad(quadOf({50, 50, 40, 40, 0, false})));
  EXPECT_FALSE(uprightQuad(quadOf({50, 50, 40, 40, 0, true})));
  EXPECT_FALSE(rendererCopies(quadOf({50, 50, 40, 40, 0, true})));
  EXPECT_FALSE(uprightQuad(quadOf({50, 50, 40, 40, 10, false})));
  const Quad upsideDown = quadOf({100, 75, 61, 37, 180, false});
  EXPECT_TRUE(rendererCopies(upsideDown));
  EXPECT_FALSE(uprightQuad(upsideDown));
  EXPECT_FALSE(blitTurned(picture, upsideDown, out, SDL_Rect{0, 0, kW, kH}));
  SDL_FreeSurface(narrow);
  SDL_FreeSurface(out);
  SDL_FreeSurface(picture);
}

}  // namespace
}  // namespace stuntline::render
