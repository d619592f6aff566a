// Pictures kept as their rows' colours and a patch of pixels draw the very
// pixels a copy of the whole picture draws: blended or put in place, darkened
// as a held button, in part or whole, and with their edges carried out.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/picture.hpp"

namespace stuntline::render {
namespace {

using Paint = std::function<std::uint32_t(int x, int y)>;

// The caller owns the surface and frees it. The pitch is in bytes, hence the division by 4 to
// index 32-bit pixels.
SDL_Surface* paint(int w, int h, const Paint& colour) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      static_cast<std::uint32_t*>(s->pixels)[y * s->pitch / 4 + x] = colour(x, y);
  return s;
}

// Channels are neither clamped nor masked, so each must stay within 0 to 255 or it spills into its
// neighbour.
std::uint32_t argb(int a, int r, int g, int b) {
  return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
         (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

struct Case {
  const char* name;
  int w, h;
  Paint colour;
  bool compact;  // keeps well under the whole picture's pixels
};

// Pictures like the game's: a sky's gradient with a sun, an effect's clear
// margins, a translucent shade, a hill with a solid foot, rows that turn from
// one colour to another with nothing between, and noise with nothing to save.
const Case kCases[] = {
    {"SkyWithSun", 160, 96,
     [](int x, int y) {
       // The sun is a disc of radius just over 17 cut off by the top edge: at y = 0, dy * dy is
       // 196, so x from 100 to 120 is sun. The top row is therefore not of one colour, which the
       // edge test below relies on. Green falls from 240 at the middle to 168 at dx = 17.
       const int dx = x - 110, dy = y - 14;
       if (dx * dx + dy * dy < 300) return argb(255, 255, 240 - dx * dx / 4, 120);
       // The colour depends on y alone, so a row is uniform wherever the sun does not reach.
       return argb(255, 40 + y, 140 + y / 2, 230);
     },
     true},
    {"EffectInClearMargins", 120, 90,
     [](int x, int y) {
       // Alpha falls from 255 at the centre to 57 at d = 397, so blending meets many alphas while
       // the margins stay fully clear.
       const int dx = x - 60, dy = y - 40;
       const int d = dx * dx + dy * dy;
       return d < 400 ? argb(255 - d / 2, 250, 120 + d / 8, 30) : 0u;
     },
     true},
    {"TranslucentShade", 130, 70, [](int, int) { return argb(110, 10, 12, 30); }, true},
    {"HillWithSolidFoot", 200, 80,
     [](int x, int y) {
       // The ridge lies between rows 30 and 41. Column 0 has 30: clear to row 26, then alpha 240,
       // 200 and 160 in rows 27 to 29, then solid. From row 50 down a row has one colour.
       const int ridge = 30 + (x * 7 % 23) / 2;
       if (y < ridge - 3) return 0u;
       if (y < ridge) return argb(120 + 40 * (ridge - y), 70, 150, 60);
       return y < 50 ? argb(255, 60 + x % 5, 140, 50) : argb(255, 80, 160, 70);
     },
     true},
    {"RowsTurningWithNothingBetween", 90, 40,
     [](int x, int y) { return x < 30 + y ? argb(255, 200, 0, 0) : argb(255, 0, 0, 200); }, false},
    {"Noise", 64, 48,
     [](int x, int y) {
       // Unsigned arithmetic wraps by definition, so the noise is the same on each run. Pixels
       // with h divisible by 3 are forced opaque; the others keep the alpha the product gives.
       const std::uint32_t h = (static_cast<std::uint32_t>(x) * 73856093u) ^
                               (static_cast<std::uint32_t>(y) * 19349663u);
       return (h * 2654435761u) | (h % 3 == 0 ? 0xff000000u : 0u);
     },
     false},
    {"OneRow", 50, 1, [](int x, int) { return argb(200, x * 5, 100, 20); }, false},
    // Puffs scattered over a clear sky from edge to edge and top to bottom,
    // a solid block, and a translucent haze of one colour: the patch spans
    // the whole picture, yet only the puffs are pixels. Sides that no block
    // size divides leave narrow blocks at the right and a short band below.
    {"PuffsScatteredOverAClearSky", 203, 70,
     [](int x, int y) {
       // The first puff touches the top row and the last is cut by the bottom one, so the drawn
       // area reaches both ends.
       const int puffs[][2] = {{6, 5}, {70, 40}, {150, 12}, {196, 62}, {110, 66}};
       for (const auto& p : puffs) {
         const int dx = x - p[0], dy = y - p[1];
         const int d = dx * dx + dy * dy;
         if (d < 36) return argb(255 - d * 6, 240, 240 - d, 250);
       }
       if (x >= 96 && x < 160 && y >= 32 && y < 48) return argb(255, 30, 90, 40);
       if (x >= 20 && x < 52 && y >= 48 && y < 64) return argb(90, 200, 210, 230);
       return 0u;
     },
     true},
};

/// A software renderer drawing into a surface over a busy background.
class Target {
 public:
  Target(int w, int h)
      : surface_(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)),
        renderer_(SDL_CreateSoftwareRenderer(surface_)) {}
  ~Target() {
    // The renderer draws into the surface, so it has to go first.
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
  }
  SDL_Renderer* renderer() const { return renderer_; }
  // Writes straight to the surface, past the renderer's queue. Drawing still queued would land on
  // top of the new background, so call this only before drawing or after pixels(), which flushes.
  void background() {
    for (int y = 0; y < surface_->h; ++y)
      for (int x = 0; x < surface_->w; ++x)
        pixel(x, y) = argb(255, (x * 11) % 256, (y * 7) % 256, ((x + y) * 5) % 256);
  }
  std::uint32_t& pixel(int x, int y) {
    return static_cast<std::uint32_t*>(surface_->pixels)[y * surface_->pitch / 4 + x];
  }
  std::vector<std::uint32_t> pixels() {
    // SDL may batch draw calls; without the flush the copy could miss the latest ones.
    SDL_RenderFlush(renderer_);
    const auto* p = static_cast<const std::uint32_t*>(surface_->pixels);
    // Reads the rows as one run, which needs a pitch of exactly w * 4.
    return {p, p + surface_->w * surface_->h};
  }

 private:
  // Members are initialised in this order, and the renderer is created from the surface.
  SDL_Surface* surface_;
  SDL_Renderer* renderer_;
};

class PictureDrawing : public ::testing::TestWithParam<Case> {};

// SDL's own copy of the full texture is the reference. Both ways start from the same background
// and must end with the same colours over the whole target, so stray pixels beside the picture
// count too.
TEST_P(PictureDrawing, DrawsWhatACopyOfTheWholePictureDraws) {
  const Case& c = GetParam();
  SDL_Surface* whole = paint(c.w, c.h, c.colour);
  // Placed at 17, 11, the picture keeps a margin on all four sides: 23 pixels to the right and 19
  // below.
  Target out(c.w + 40, c.h + 30);
  std::unique_ptr<Picture> picture = Picture::make(out.renderer(), whole);
  ASSERT_NE(picture, nullptr) << SDL_GetError();
  EXPECT_EQ(picture->width(), c.w);
  EXPECT_EQ(picture->height(), c.h);
  if (c.compact) {
    // Half of the whole picture's bytes: for the 160 x 96 sky, 30720 of 61440.
    EXPECT_LT(picture->bytes(), static_cast<std::size_t>(c.w) * c.h * 4 / 2)
        << "rows of one colour are kept as colours";
  }
  SDL_Texture* texture = SDL_CreateTextureFromSurface(out.renderer(), whole);
  ASSERT_NE(texture, nullptr);

  // The To bounds are exclusive.
  struct Window {
    int rowFrom, rowTo, colFrom, colTo;
  };
  // The whole picture, an inner part and the bottom left pixel. For the sky the inner part is rows
  // 32 to 72 and columns 32 to 107; for the single row it is still row 0, columns 10 to 34, so no
  // window is empty.
  const Window windows[] = {
      {0, c.h, 0, c.w}, {c.h / 3, c.h - c.h / 4, c.w / 5, c.w - c.w / 3}, {c.h - 1, c.h, 0, 1}};
  for (const Window& win : windows)
    for (const Uint8 shade : {Uint8{255}, Uint8{185}})
      for (const Picture::Mode mode : {Picture::Mode::Blend, Picture::Mode::Replace}) {
        // Replacing is compared at full shade only, which leaves nine comparisons for a picture.
        if (mode == Picture::Mode::Replace && shade != 255) continue;
        const std::string what = std::string(c.name) + " rows " + std::to_string(win.rowFrom) +
                                 ".." + std::to_string(win.rowTo) + " shade " +
                                 std::to_string(shade) +
                                 (mode == Picture::Mode::Replace ? " replacing" : " blending");
        const int x = 17, y = 11;
        out.background();
        SDL_SetTextureBlendMode(
            texture, mode == Picture::Mode::Replace ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureColorMod(texture, shade, shade, shade);
        const SDL_Rect src{win.colFrom, win.rowFrom, win.colTo - win.colFrom,
                           win.rowTo - win.rowFrom};
        // A window keeps its place within the picture: the sky's inner part lands at 17 + 32, 11 +
        // 32. The x and y passed to draw() are thus the whole picture's corner, not the window's.
        const SDL_Rect dst{x + src.x, y + src.y, src.w, src.h};
        SDL_RenderCopy(out.renderer(), texture, &src, &dst);
        const std::vector<std::uint32_t> expected = out.pixels();
        // Blending depends on what lies beneath, so the reference drawing must be wiped first.
        out.background();
        picture->draw(out.renderer(), x, y, win.rowFrom, win.rowTo, win.colFrom, win.colTo, shade,
                      mode);
        const std::vector<std::uint32_t> drawn = out.pixels();
        ASSERT_EQ(drawn.size(), expected.size());
        std::size_t differ = 0, first = 0;
        // Alpha is masked out, as only the visible colour matters here. The increment runs only
        // for a differing pixel, so first keeps the earliest. On the sky's target, 200 wide, index
        // 2249 means x 49, y 11.
        for (std::size_t i = 0; i < drawn.size(); ++i)
          if ((drawn[i] & 0xffffffu) != (expected[i] & 0xffffffu) && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0u) << what << ": first at pixel " << first;
      }
  SDL_DestroyTexture(texture);
  SDL_FreeSurface(whole);
}

TEST_P(PictureDrawing, ItsLayoutGivesThePictureBack) {
  const Case& c = GetParam();
  SDL_Surface* whole = paint(c.w, c.h, c.colour);
  const PictureLayout layout = PictureLayout::of(whole);
  // The patch must lie inside the picture before a pointer into it is formed.
  ASSERT_LE(layout.patch.x + layout.patch.w, c.w);
  ASSERT_LE(layout.patch.y + layout.patch.h, c.h);
  // The patch is not copied out: this points at its corner within the whole picture, so the whole
  // picture's pitch applies and it must outlive the expansion.
  const void* patch = static_cast<const std::uint8_t*>(whole->pixels) +
                      layout.patch.y * whole->pitch + layout.patch.x * 4;
  SDL_Surface* again = expandPicture(layout, patch, whole->pitch);
  ASSERT_NE(again, nullptr);
  // Unlike the drawing test, this compares alpha as well.
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x)
      ASSERT_EQ(static_cast<std::uint32_t*>(again->pixels)[y * again->pitch / 4 + x],
                static_cast<std::uint32_t*>(whole->pixels)[y * whole->pitch / 4 + x])
          << c.name << " at " << x << ", " << y;
  SDL_FreeSurface(again);
  SDL_FreeSurface(whole);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureDrawing, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // GoogleTest needs these names unique and made of letters, digits and
                           // underscores.
                           return std::string(info.param.name);
                         });

TEST(PictureEdges, AreCarriedOutAsTheStretchedEdgePixelsOfTheWholePicture) {
  // A sky shown in a window wider and taller than its own shape.
  const Case& sky = kCases[0];
  SDL_Surface* whole = paint(sky.w, sky.h, sky.colour);
  Target out(sky.w + 60, sky.h + 50);
  std::unique_ptr<Picture> picture = Picture::make(out.renderer(), whole);
  SDL_Texture* texture = SDL_CreateTextureFromSurface(out.renderer(), whole);
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(texture, nullptr);
  const int x = 30, y = 20;
  const SDL_Rect outer{0, 0, sky.w + 60, sky.h + 50};
  for (const Picture::Mode mode : {Picture::Mode::Blend, Picture::Mode::Replace}) {
    out.background();
    SDL_SetTextureBlendMode(
        texture, mode == Picture::Mode::Replace ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    const SDL_Rect inner{x, y, sky.w, sky.h};
    SDL_RenderCopy(out.renderer(), texture, nullptr, &inner);
    const SDL_Rect left{0, y, x, sky.h}, right{x + sky.w, y, outer.w - x - sky.w, sky.h};
    // The bands above and below span the full width, corners included, while the side bands cover
    // only the picture's rows, so no pixel is drawn twice.
    const SDL_Rect above{0, 0, outer.w, y}, below{0, y + sky.h, outer.w, outer.h - y - sky.h};
    const SDL_Rect leftColumn{0, 0, 1, sky.h}, rightColumn{sky.w - 1, 0, 1, sky.h};
    // The bands above and below take a single pixel from column 0, not the stretched row, which
    // would smear the sun across the top.
    const SDL_Rect topCorner{0, 0, 1, 1}, bottomCorner{0, sky.h - 1, 1, 1};
    SDL_RenderCopy(out.renderer(), texture, &leftColumn, &left);
    SDL_RenderCopy(out.renderer(), texture, &rightColumn, &right);
    SDL_RenderCopy(out.renderer(), texture, &topCorner, &above);
    SDL_RenderCopy(out.renderer(), texture, &bottomCorner, &below);
    const std::vector<std::uint32_t> expected = out.pixels();
    out.background();
    picture->draw(out.renderer(), x, y, 255, mode);
    // The whole target is compared, so carrying the edges out must also leave the picture just
    // drawn as it was.
    picture->extend(out.renderer(), x, y, outer, mode);
    const std::vector<std::uint32_t> drawn = out.pixels();
    std::size_t differ = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i)
      differ += (drawn[i] & 0xffffffu) != (expected[i] & 0xffffffu);
    EXPECT_EQ(differ, 0u) << (mode == Picture::Mode::Replace ? "replacing" : "blending");
  }
  SDL_DestroyTexture(texture);
  SDL_FreeSurface(whole);
}

}  // namespace
}  // namespace stuntline::render
