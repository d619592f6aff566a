// Pictures of what the ride's extensions show: the ghost drawn translucent
// where its run stood, the progress line with both markers, a hint fading,
// the win screen's breakdown and best, the level select's bests. Every
// visible control draws inside its own rectangle.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "render/screen_renderer.hpp"
#include "ride_support.hpp"

namespace stuntline::testing {
namespace {

constexpr int kWidth = 960, kHeight = 576;
// One factor serves both axes, because the output keeps the design area's shape: 960 / 800 and 576
// / 480 are both 1.2.
constexpr float kScale = kWidth / runtime::kDesignWidth;
constexpr float kSpill = 4;  // design pixels of outline and shadow a control may draw past its edge

struct Picture {
  std::vector<std::uint32_t> px;
  std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * kWidth + x]; }
};

/// How far two pixels are apart, summed over the colour channels.
int distance(std::uint32_t a, std::uint32_t b) {
  // Three channels are summed, giving 0 to 765, and the top byte is left out. A limit of 24 thus
  // allows a difference of 8 in each channel.
  int d = 0;
  for (int shift = 0; shift < 24; shift += 8)
    d += std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff));
  return d;
}

class RidePictures : public ::testing::Test {
 protected:
  // Runs before the first SetUp, so SDL_ttf is ready when the screen renderer is made.
  static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
  static void TearDownTestSuite() { TTF_Quit(); }
  void SetUp() override {
    target_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(target_, nullptr);
    renderer_ = SDL_CreateSoftwareRenderer(target_);
    ASSERT_NE(renderer_, nullptr);
    screens_ = std::make_unique<render::ScreenRenderer>(renderer_, assetDir());
  }
  void TearDown() override {
    // Released in the reverse order of creation, since each is built on the next.
    screens_.reset();
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(target_);
  }
  Picture draw(const runtime::Stage& stage) {
    screens_->draw(stage, 1.0f);
    Picture p;
    // SDL writes straight into this buffer, so it must have its full size before the read. The
    // result is a copy and stays valid after later draws.
    p.px.resize(static_cast<std::size_t>(kWidth) * kHeight);
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, p.px.data(), kWidth * 4);
    return p;
  }
  /// Every visible control of the ride's extensions draws something inside its
  /// rectangle and nothing outside it.
  void expectRideControlsDrawInPlace(const runtime::Stage& stage) {
    const Picture shown = draw(stage);
    int checked = 0;
    // A std::function, since the lambda calls itself for the children. A hidden node ends the walk
    // for its whole subtree.
    std::function<void(runtime::Node&)> walk = [&](runtime::Node& n) {
      if (!n.visible()) return;
      // Containers and empty texts have nothing of their own to draw, but their children are still
      // visited.
      const bool draws = n.kind() != runtime::NodeKind::Container &&
                         (n.kind() != runtime::NodeKind::Text || !n.text().empty());
      if (draws && n.extension() == runtime::Extension::Ride) {
        ++checked;
        // What vanishes when the node is hidden is its drawing. It is shown again at once, so the
        // next control is compared against the same full picture.
        n.hide();
        const Picture without = draw(stage);
        n.show();
        const runtime::Rect r = n.screenBounds();
        int inside = 0, outside = 0;
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x) {
            if (distance(shown.at(x, y), without.at(x, y)) <= 24) continue;
            const float dx = x / kScale, dy = y / kScale;
            // A changed pixel within the rectangle is inside, one in the 4 pixel ring around it is
            // ignored, and one beyond is outside. With r.x at 100, output column 121 is inside,
            // 116 (design 96.7) is in the ring and 114 (design 95) is outside.
            if (dx >= r.x && dx < r.x + r.w && dy >= r.y && dy < r.y + r.h)
              ++inside;
            else if (dx < r.x - kSpill || dx > r.x + r.w + kSpill || dy < r.y - kSpill ||
                     dy > r.y + r.h + kSpill)
              ++outside;
          }
        // At least 2% of the area: a 100 x 20 control needs 58 output pixels.
        EXPECT_GT(inside, 0.02 * r.w * r.h * kScale * kScale) << n.name() << " draws nothing";
        EXPECT_EQ(outside, 0) << n.name() << " draws outside its rectangle";
      }
      for (const auto& c : n.children()) walk(*c);
    };
    // The walk hides and shows nodes, hence the cast; each change is undone, so the stage ends as
    // it was.
    walk(const_cast<runtime::Screen&>(*stage.screen()).root());
    // Without this the check would pass on a screen that has no such controls.
    EXPECT_GT(checked, 0);
  }

  SDL_Surface* target_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<render::ScreenRenderer> screens_;
};

TEST_F(RidePictures, TheGhostIsDrawnTranslucentWhereItsRunStoodAndTheLineMarksBoth) {
  TempDir data;
  HeadlessGame g(rideOptions(data));
  g.run("wait 7000");
  // The finished run is what the ghost replays when the level is started again.
  ASSERT_TRUE(finishLevel(g, 3, true));
  g.game().startLevel(3, true);
  g.run("frames 26");
  const runtime::Stage& stage = g.rt().stage();
  world::GhostFigure& ghost = g.game().shownWorld()->ghost();
  ASSERT_TRUE(ghost.shown());
  ASSERT_TRUE(g.visible("progressghost"));
  EXPECT_GT(g.rt().stage().screen()->get("progressghost").x(),
            g.rt().stage().screen()->get("progressrider").x())
      << "the ghost has driven on while the truck stood";

  // No frames run between these pictures, so only the ghost differs. The first is taken before its
  // opacity is touched and so shows the game's own value.
  const Picture withGhost = draw(stage);
  ghost.setOpacity(1);
  const Picture opaque = draw(stage);
  ghost.setShown(false);
  const Picture without = draw(stage);
  ghost.setShown(true);
  ghost.setOpacity(0.55f);

  // Where the ghost's pieces stand on the screen, with room for their art.
  const world::Vec2 off = g.game().shownWorld()->offset();
  // Starts inverted, so the first part sets all four sides.
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  for (const auto& part : ghost.parts()) {
    x0 = std::min(x0, part.current.x + off.x - 110);
    x1 = std::max(x1, part.current.x + off.x + 110);
    y0 = std::min(y0, part.current.y + off.y - 110);
    y1 = std::max(y1, part.current.y + off.y + 110);
  }
  long faded = 0, solid = 0, astray = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int d = distance(withGhost.at(x, y), without.at(x, y));
      const float dx = x / kScale, dy = y / kScale;
      if (dx < x0 || dx > x1 || dy < y0 || dy > y1) {
        astray += d > 24;
        continue;
      }
      // Blending moves a pixel from the background towards the art in proportion to opacity, so at
      // 0.55 the sum should be about 0.55 of the solid one, well between the limits of 0.2 and 0.8
      // below.
      faded += d;
      solid += distance(opaque.at(x, y), without.at(x, y));
    }
  EXPECT_EQ(astray, 0) << "drawn away from where its run stood";
  EXPECT_GT(faded, solid / 5) << "the ghost hardly shows";
  EXPECT_LT(faded, solid * 4 / 5) << "the ghost is drawn as solid as a vehicle";
  expectRideControlsDrawInPlace(stage);
}

TEST_F(RidePictures, AHintFadesWithItsOpacity) {
  TempDir data;
  HeadlessGame g(rideOptions(data));
  g.game().startLevel(1, false);
  g.run("frames 40");
  runtime::Node& hint = g.rt().stage().screen()->get("hintdrive");
  ASSERT_TRUE(hint.visible());
  ASSERT_EQ(hint.opacity(), 1);
  expectRideControlsDrawInPlace(g.rt().stage());
  const Picture full = draw(g.rt().stage());
  hint.setOpacity(0.4f);
  const Picture faint = draw(g.rt().stage());
  // Zero opacity must match the hidden hint exactly, while 0.4 should give roughly 0.4 of the full
  // difference, checked as 0.2 to 0.6.
  hint.setOpacity(0);
  const Picture gone = draw(g.rt().stage());
  hint.hide();
  const Picture hidden = draw(g.rt().stage());
  long fullD = 0, faintD = 0, goneD = 0;
  for (std::size_t i = 0; i < full.px.size(); ++i) {
    fullD += distance(full.px[i], hidden.px[i]);
    faintD += distance(faint.px[i], hidden.px[i]);
    goneD += distance(gone.px[i], hidden.px[i]);
  }
  EXPECT_GT(fullD, 0);
  EXPECT_GT(faintD, fullD / 5);
  EXPECT_LT(faintD, fullD * 3 / 5);
  EXPECT_EQ(goneD, 0);
}

TEST_F(RidePictures, TheWinScreensBreakdownAndBestAndTheLevelSelectsBests) {
  TempDir data;
  HeadlessGame g(rideOptions(data));
  g.run("wait 7000");
  ASSERT_TRUE(finishLevel(g, 1, false));
  // A second finish, so that an earlier result exists when the win screen shows its best.
  ASSERT_TRUE(finishLevel(g, 1, false));
  g.run("frames 2");
  // The walk skips hidden controls, so a missing best would go unnoticed without this check.
  ASSERT_TRUE(g.visible("beststars"));
  expectRideControlsDrawInPlace(g.rt().stage());
  g.run("tap select_level\nframes 2");
  ASSERT_TRUE(g.visible("lbest1"));
  expectRideControlsDrawInPlace(g.rt().stage());
}

}  // namespace
}  // namespace stuntline::testing
