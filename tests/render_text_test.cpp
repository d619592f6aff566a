// Outlined text as a fading control draws it: the fade shows through every
// layer, and once it is over the kept line draws exactly as before it.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "game_harness.hpp"
#include "render/canvas.hpp"
#include "render/text_painter.hpp"

namespace stuntline::testing {
namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 240;

class OutlinedText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
  static void TearDownTestSuite() { TTF_Quit(); }

  void SetUp() override {
    target_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(target_, nullptr) << SDL_GetError();
    renderer_ = SDL_CreateSoftwareRenderer(target_);
    ASSERT_NE(renderer_, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (target_ != nullptr) SDL_FreeSurface(target_);
  }

  /// White paper with one black word on it, ringed and shadowed in black,
  /// `opacity` strong: every layer only adds ink, so fading any layer can
  /// only lighten a pixel.
  std::vector<std::uint32_t> draw(render::TextPainter& text, std::uint8_t opacity) {
    SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
    SDL_RenderClear(renderer_);
    text.drawOutlined("PAUSED", {200, 100, 400, 120}, 60, {0, 0, 0, 255}, {0, 0, 0, 255}, 3,
                      opacity);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(kWidth) * kHeight);
    EXPECT_EQ(
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), kWidth * 4), 0)
        << SDL_GetError();
    return px;
  }

  SDL_Surface* target_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

/// The darkest of a pixel's colour channels: on white paper, how much ink is there.
int darkness(std::uint32_t px) {
  int lightest = 255;
  for (int shift = 0; shift < 24; shift += 8)
    lightest = std::min(lightest, static_cast<int>((px >> shift) & 0xff));
  return 255 - lightest;
}

TEST_F(OutlinedText, AFadeLightensEveryLayerAndLeavesTheLineAsItWas) {
  render::Canvas canvas(renderer_);
  canvas.beginFrame();
  render::TextPainter text(canvas, *render::findFont(assetDir()));
  const auto before = draw(text, 255);
  for (const std::uint8_t opacity : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{128},
                                     std::uint8_t{200}, std::uint8_t{254}}) {
    SCOPED_TRACE(static_cast<int>(opacity));
    const auto faded = draw(text, opacity);
    // No layer, the shadow included, may draw stronger than it does unfaded.
    int stronger = 0, inked = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (darkness(faded[i]) > darkness(before[i])) ++stronger;
      if (darkness(faded[i]) > 0) ++inked;
    }
    EXPECT_EQ(stronger, 0) << "pixels drawn darker while fading";
    if (opacity == 0) {
      EXPECT_EQ(inked, 0) << "a fully faded line still shows";
    }
    const auto after = draw(text, 255);
    EXPECT_TRUE(after == before) << "the line draws differently after a fade";
  }
}

TEST_F(OutlinedText, EachLineIsSetAsAPainterOfItsOwnWouldSetIt) {
  // One face serves every size and outline: a line set after others, at
  // other sizes and with outlines, comes out as it does set first.
  const struct {
    const char* text;
    float size;
    bool outlined;
  } lines[] = {{"SCORE", 30, true},          {"00.05.0", 18, false}, {"LEVEL 3", 48, true},
               {"HOLD TO DRIVE", 12, false}, {"SCORE", 30, false},   {"00.05.0", 18, true}};
  auto drawLine = [&](render::TextPainter& text, const auto& l) {
    SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
    SDL_RenderClear(renderer_);
    const runtime::Rect box{100, 100, 600, 200};
    if (l.outlined)
      text.drawOutlined(l.text, box, l.size, {250, 250, 250, 255}, {20, 20, 20, 255}, 2);
    else
      text.drawCentred(l.text, box, l.size, {20, 20, 20, 255});
    std::vector<std::uint32_t> px(static_cast<std::size_t>(kWidth) * kHeight);
    EXPECT_EQ(
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), kWidth * 4), 0);
    return px;
  };
  render::Canvas canvas(renderer_);
  canvas.beginFrame();
  render::TextPainter shared(canvas, *render::findFont(assetDir()));
  std::vector<std::vector<std::uint32_t>> inTurn;
  for (const auto& l : lines) inTurn.push_back(drawLine(shared, l));
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    SCOPED_TRACE(lines[i].text);
    render::TextPainter alone(canvas, *render::findFont(assetDir()));
    EXPECT_TRUE(drawLine(alone, lines[i]) == inTurn[i]);
  }
}

}  // namespace
}  // namespace stuntline::testing
