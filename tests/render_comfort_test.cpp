// Pictures of what the extensions add: the pause panel over a level, the
// settings screen, and the design area kept in proportion on screens of
// other shapes (19.5:9, 4:3, 1:1) with the world or backdrop around it.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game_harness.hpp"
#include "render/screen_renderer.hpp"
#include "runtime/viewport.hpp"

namespace stuntline::testing {
namespace {

constexpr std::uint32_t kClearColour =
    0xff2c211cu;  // the renderer's clear colour (28, 33, 44) as RGBA32
constexpr int kChanged = 24;

struct Picture {
  int w = 0, h = 0;
  std::vector<std::uint32_t> px;
  std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

int channel(std::uint32_t c, int i) { return static_cast<int>((c >> (8 * i)) & 0xff); }

bool differs(std::uint32_t a, std::uint32_t b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(channel(a, i) - channel(b, i)) > kChanged) return true;
  return false;
}

/// An offscreen software canvas of one size with the game's renderer on it.
class Output {
 public:
  Output(int w, int h) : w_(w), h_(h) {
    target_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (target_ != nullptr) renderer_ = SDL_CreateSoftwareRenderer(target_);
    if (renderer_ != nullptr)
      screens_ = std::make_unique<render::ScreenRenderer>(renderer_, assetDir());
  }
  ~Output() {
    screens_.reset();
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (target_ != nullptr) SDL_FreeSurface(target_);
  }
  bool ready() const { return screens_ != nullptr; }
  Picture draw(const runtime::Stage& stage, runtime::ScaleMode mode) {
    screens_->setScaleMode(mode);
    screens_->draw(stage, 1.0f);
    Picture p{w_, h_, std::vector<std::uint32_t>(static_cast<std::size_t>(w_) * h_)};
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, p.px.data(), w_ * 4);
    return p;
  }

 private:
  int w_, h_;
  SDL_Surface* target_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<render::ScreenRenderer> screens_;
};

/// The output pixels that change when `node` is hidden: its drawing.
struct Changed {
  int count = 0;
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Changed drawingOf(Output& out, runtime::Stage& stage, runtime::Node& node,
                  runtime::ScaleMode mode) {
  const Picture shown = out.draw(stage, mode);
  node.hide();
  const Picture without = out.draw(stage, mode);
  node.show();
  Changed c;
  for (int y = 0; y < shown.h; ++y)
    for (int x = 0; x < shown.w; ++x)
      if (differs(shown.at(x, y), without.at(x, y))) {
        ++c.count;
        c.x0 = std::min(c.x0, x);
        c.y0 = std::min(c.y0, y);
        c.x1 = std::max(c.x1, x);
        c.y1 = std::max(c.y1, y);
      }
  return c;
}

class Comfort : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(TTF_Init(), 0) << TTF_GetError(); }
  static void TearDownTestSuite() { TTF_Quit(); }
};

struct Shape {
  const char* name;
  int w, h;
};
const Shape kShapes[] = {{"19.5:9", 1560, 720}, {"4:3", 960, 720}, {"1:1", 720, 720}};

TEST_F(Comfort, KeptInProportionTheScreensFillTheOutputWithTheirOwnPicture) {
  const std::vector<runtime::ScreenVisit> visits{
      {"level3", 0, true}, {"play"}, {"settings"}, {"selectl", 4}};
  for (const Shape& shape : kShapes)
    for (const runtime::ScreenVisit& visit : visits) {
      SCOPED_TRACE(std::string(shape.name) + " " + visit.label);
      Output out(shape.w, shape.h);
      ASSERT_TRUE(out.ready()) << SDL_GetError();
      HeadlessGame g;
      ASSERT_EQ(g.game().visit(visit), std::nullopt);
      g.run("frames 45");
      const Picture p = out.draw(g.rt().stage(), runtime::ScaleMode::KeepProportions);
      const runtime::Viewport v =
          runtime::Viewport::fit(runtime::ScaleMode::KeepProportions, static_cast<float>(shape.w),
                                 static_cast<float>(shape.h));
      ASSERT_TRUE(v.offsetX > 0 || v.offsetY > 0)
          << "the shape leaves no room around the design area";
      // Never a bar of the bare clear colour: the extra room shows the screen's own picture.
      const int clear = static_cast<int>(std::count(p.px.begin(), p.px.end(), kClearColour));
      EXPECT_EQ(clear, 0);
      // Round on the design area is round on the screen: the drive pad or the mute button.
      const bool level = visit.label == "level3";
      if (level || visit.label == "play") {
        runtime::Node& round = g.rt().stage().screen()->get(level ? "upb3" : "mute_btn");
        const Changed c =
            drawingOf(out, g.rt().stage(), round, runtime::ScaleMode::KeepProportions);
        ASSERT_GT(c.count, 0);
        const int w = c.x1 - c.x0 + 1, h = c.y1 - c.y0 + 1;
        // (Stretched to 19.5:9 it would be 1.3 times wider than tall.)
        EXPECT_NEAR(static_cast<double>(w) / h, 1.0, 0.06)
            << "a round control drawn " << w << " x " << h;
        // ...and it is where a press on it lands.
        const runtime::Rect b = round.screenBounds();
        EXPECT_NEAR(c.x0, v.toOutputX(b.x), 4);
        EXPECT_NEAR(c.y0, v.toOutputY(b.y), 4);
      }
      // Sky above and ground below, beside and under the design area alike:
      // the top row is sky blue, the bottom row the level's earth or the
      // backdrop's green hills.
      int skyTop = 0, groundBottom = 0;
      for (int x = 0; x < p.w; ++x) {
        const std::uint32_t top = p.at(x, 0), bottom = p.at(x, p.h - 1);
        skyTop += channel(top, 2) > channel(top, 0) + 40;
        groundBottom += level ? channel(bottom, 0) > channel(bottom, 2) + 60
                              : channel(bottom, 1) > channel(bottom, 2) + 20 &&
                                    channel(bottom, 1) > channel(bottom, 0) + 20;
      }
      EXPECT_GT(skyTop, p.w * 9 / 10);
      EXPECT_GT(groundBottom, p.w * 9 / 10);
    }
}

TEST_F(Comfort, StretchedTheScreensStayAsTheyAlwaysWere) {
  // Fill the screen, the default, puts the design area over the whole output
  // on each axis: the pad is as wide and as tall as the output's stretch makes it.
  Output out(1560, 720);
  ASSERT_TRUE(out.ready());
  HeadlessGame g;
  ASSERT_EQ(g.game().visit({"level3", 0, true}), std::nullopt);
  g.run("frames 10");
  runtime::Node& pad = g.rt().stage().screen()->get("upb3");
  const Changed c = drawingOf(out, g.rt().stage(), pad, runtime::ScaleMode::ExactFit);
  EXPECT_NEAR(c.x0, pad.x() * 1560 / 800, 3);
  EXPECT_NEAR(c.x1 - c.x0 + 1, pad.width() * 1560 / 800, 4);
  EXPECT_NEAR(c.y1 - c.y0 + 1, pad.height() * 720 / 480, 4);
}

TEST_F(Comfort, ThePausePanelShadesTheLevelAndEachOfItsControlsDrawsInPlace) {
  Output out(960, 576);
  ASSERT_TRUE(out.ready());
  HeadlessGame g;
  ASSERT_EQ(g.game().visit({"level2"}), std::nullopt);
  g.run("frames 20");
  runtime::Stage& stage = g.rt().stage();
  const Picture playing = out.draw(stage, runtime::ScaleMode::ExactFit);
  ASSERT_TRUE(g.game().pause());
  const Picture paused = out.draw(stage, runtime::ScaleMode::ExactFit);
  // Outside the card the world is there but darker.
  auto brightness = [](const Picture& p, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        sum += channel(p.at(x, y), 0) + channel(p.at(x, y), 1) + channel(p.at(x, y), 2);
    return sum / ((x1 - x0) * (y1 - y0));
  };
  const double before = brightness(playing, 700, 150, 940, 400);
  const double after = brightness(paused, 700, 150, 940, 400);
  EXPECT_LT(after, before * 0.7);
  EXPECT_GT(after, before * 0.25) << "the level is hidden, not shaded";
  for (const char* name :
       {"pausecard", "label_paused", "resumebtn", "restartbtn", "pausemenubtn"}) {
    runtime::Node& n = stage.screen()->get(name);
    const runtime::Rect b = n.screenBounds();
    const Changed c = drawingOf(out, stage, n, runtime::ScaleMode::ExactFit);
    const float sx = 960.0f / 800, sy = 576.0f / 480;
    EXPECT_GT(c.count, static_cast<int>(0.02 * b.w * b.h * sx * sy)) << name;
    EXPECT_GE(c.x0, (b.x - 4) * sx) << name;
    EXPECT_GE(c.y0, (b.y - 4) * sy) << name;
    EXPECT_LE(c.x1, (b.x + b.w + 4) * sx) << name;
    EXPECT_LE(c.y1, (b.y + b.h + 4) * sy) << name;
  }
  g.game().resume();
  const Picture again = out.draw(stage, runtime::ScaleMode::ExactFit);
  EXPECT_EQ(again.px, playing.px) << "the resumed level looks other than before the pause";
}

TEST_F(Comfort, TheSettingsScreenShowsWhatIsSet) {
  // Each control's picture follows its setting: lit and dark steps, a switch
  // on or off, the chosen fit.
  Output out(960, 576);
  ASSERT_TRUE(out.ready());
  HeadlessGame g;
  ASSERT_EQ(g.game().visit({"settings"}), std::nullopt);
  runtime::Stage& stage = g.rt().stage();
  for (const char* tap : {"music3", "vibration_toggle", "picture_keep"}) {
    SCOPED_TRACE(tap);
    const runtime::Node& changed =
        stage.screen()->get(std::string(tap) == "music3"         ? "music7"
                            : std::string(tap) == "picture_keep" ? "picture_fill"
                                                                 : tap);
    const runtime::Rect b = changed.screenBounds();
    const Picture before = out.draw(stage, runtime::ScaleMode::ExactFit);
    g.run(std::string("tap ") + tap);
    const Picture after = out.draw(stage, runtime::ScaleMode::ExactFit);
    int inside = 0;
    for (int y = static_cast<int>(b.y * 1.2f); y < static_cast<int>((b.y + b.h) * 1.2f); ++y)
      for (int x = static_cast<int>(b.x * 1.2f); x < static_cast<int>((b.x + b.w) * 1.2f); ++x)
        inside += differs(before.at(x, y), after.at(x, y));
    EXPECT_GT(inside, static_cast<int>(0.2 * b.w * b.h * 1.44))
        << changed.name() << " looks the same";
  }
}

}  // namespace
}  // namespace stuntline::testing
