// Every screen drawn offscreen as the game shows it: the picture is not
// blank, and each visible control draws inside the rectangle its layout
// gives it (hiding it changes the pixels there and nowhere else).
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "game_harness.hpp"
#include "render/control_painter.hpp"
#include "render/screen_renderer.hpp"
#include "runtime/layouts.hpp"

namespace stuntline::testing {
namespace {

// 1.2 output pixels per design pixel: rectangles land off the design grid.
constexpr int kWidth = 960;
constexpr int kHeight = 576;
constexpr float kScaleX = kWidth / runtime::kDesignWidth;
constexpr float kScaleY = kHeight / runtime::kDesignHeight;
// Outlines and shadows may spill this far (design pixels) past a control's edge.
constexpr float kSpill = 4;
// A channel moving by more than this counts as a changed pixel.
constexpr int kChanged = 24;

struct Picture {
  std::vector<std::uint32_t> px;
  std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * kWidth + x]; }
};

bool differs(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xff),
              cb = static_cast<int>((b >> shift) & 0xff);
    if (std::abs(ca - cb) > kChanged) return true;
  }
  return false;
}

struct PixelBox {
  int x0, y0, x1, y1;  // half-open
  bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  int area() const { return std::max(0, x1 - x0) * std::max(0, y1 - y0); }
};

PixelBox toPixels(const runtime::Rect& r, float grow) {
  auto clampX = [](float v) { return std::clamp(static_cast<int>(v), 0, kWidth); };
  auto clampY = [](float v) { return std::clamp(static_cast<int>(v), 0, kHeight); };
  return {clampX((r.x - grow) * kScaleX), clampY((r.y - grow) * kScaleY),
          clampX((r.x + r.w + grow) * kScaleX + 1), clampY((r.y + r.h + grow) * kScaleY + 1)};
}

/// What a screen visit brings up, and how long it runs before the picture.
struct ScreenCase {
  runtime::ScreenVisit visit;
  int frames;
  bool flat;  // drawn without any art: every control falls back to its labelled box
};

void PrintTo(const ScreenCase& c, std::ostream* os) {
  *os << c.visit.label << (c.flat ? " without art" : "");
}

std::vector<ScreenCase> everyScreen() {
  const auto layouts = runtime::Layouts::load(assetDir() / "layouts" / "screens.json");
  std::vector<ScreenCase> cases;
  int n = 0;
  for (const std::string& label : layouts.labels()) {
    if (layouts.controls(label).empty()) continue;  // relays show nothing
    runtime::ScreenVisit v{label};
    if (label == "selectl") v.level = 4;  // some levels open, some locked
    v.truck = ++n % 2 == 0;               // both vehicles among the levels
    cases.push_back({v, label == "-" ? 10 : 45, false});
  }
  for (const char* label : {"play", "test", "selectl", "level2", "test1", "gwwin"})
    cases.push_back({{label, std::string(label) == "selectl" ? 4 : 0, false}, 45, true});
  return cases;
}

class ScreenPictures : public ::testing::TestWithParam<ScreenCase> {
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
    screens_.reset();
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (target_ != nullptr) SDL_FreeSurface(target_);
    std::error_code ec;
    if (!bare_.empty()) std::filesystem::remove_all(bare_, ec);
  }
  /// The game's own art, or (`flat`) an asset directory with none at all.
  void makeScreens(bool flat) {
    std::filesystem::path dir = assetDir();
    if (flat) {
      bare_ = std::filesystem::temp_directory_path() /
              ("stuntline-bare-" + std::to_string(::getpid()) + "-" +
               std::to_string(reinterpret_cast<std::uintptr_t>(this)));
      std::filesystem::create_directories(bare_);
      dir = bare_;
    }
    screens_ = std::make_unique<render::ScreenRenderer>(renderer_, dir);
  }

  Picture draw(const runtime::Stage& stage) {
    screens_->draw(stage, 1.0f);
    Picture p;
    p.px.resize(static_cast<std::size_t>(kWidth) * kHeight);
    EXPECT_EQ(
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, p.px.data(), kWidth * 4),
        0)
        << SDL_GetError();
    return p;
  }

  SDL_Surface* target_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<render::ScreenRenderer> screens_;
  std::filesystem::path bare_;
};

/// A control draws something of its own unless it is a text with nothing to say.
bool drawsSomething(const runtime::Node& n) {
  return n.kind() != runtime::NodeKind::Container &&
         (n.kind() != runtime::NodeKind::Text || !n.text().empty());
}

/// The rectangle around a control and its visible descendants.
runtime::Rect reach(const runtime::Node& n) {
  runtime::Rect r = n.screenBounds();
  for (const auto& c : n.children()) {
    if (!c->visible()) continue;
    const runtime::Rect cr = reach(*c);
    const float x1 = std::max(r.x + r.w, cr.x + cr.w), y1 = std::max(r.y + r.h, cr.y + cr.h);
    r.x = std::min(r.x, cr.x);
    r.y = std::min(r.y, cr.y);
    r.w = x1 - r.x;
    r.h = y1 - r.y;
  }
  return r;
}

TEST_P(ScreenPictures, AreNotBlankAndEveryVisibleControlDrawsWhereItIsPlaced) {
  const ScreenCase& c = GetParam();
  makeScreens(c.flat);
  HeadlessGame g;
  ASSERT_EQ(g.game().visit(c.visit), std::nullopt);
  g.run("frames " + std::to_string(c.frames));
  runtime::Stage& stage = g.rt().stage();
  ASSERT_NE(stage.screen(), nullptr);

  const Picture shown = draw(stage);
  std::set<std::uint32_t> colours(shown.px.begin(), shown.px.end());
  EXPECT_GE(colours.size(), 16u) << "a blank picture";

  std::vector<runtime::Node*> controls;
  std::function<void(runtime::Node&)> walk = [&](runtime::Node& n) {
    if (!n.visible()) return;
    if (&n != &stage.screen()->root() && drawsSomething(n)) controls.push_back(&n);
    for (const auto& child : n.children()) walk(*child);
  };
  walk(stage.screen()->root());
  ASSERT_FALSE(controls.empty());

  for (runtime::Node* n : controls) {
    n->hide();
    const Picture without = draw(stage);
    n->show();
    const PixelBox inside = toPixels(n->screenBounds(), 0);
    const PixelBox allowed = toPixels(reach(*n), kSpill);
    int changedInside = 0, changedOutside = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        if (!differs(shown.at(x, y), without.at(x, y))) continue;
        if (inside.contains(x, y))
          ++changedInside;
        else if (!allowed.contains(x, y))
          ++changedOutside;
      }
    // Text covers little of its box; pictures and buttons most of theirs.
    const double share = n->kind() == runtime::NodeKind::Text ? 0.02 : 0.15;
    EXPECT_GE(changedInside, share * inside.area())
        << n->name() << " (" << n->art()
        << ") draws little or nothing inside its rectangle: " << changedInside << " of "
        << inside.area() << " pixels";
    EXPECT_EQ(changedOutside, 0) << n->name() << " draws outside its rectangle";
  }
}

double brightness(const Picture& p, const PixelBox& box) {
  double sum = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) {
      const std::uint32_t c = p.at(x, y);
      sum += (c & 0xff) + ((c >> 8) & 0xff) + ((c >> 16) & 0xff);
    }
  return sum / std::max(1, box.area());
}

class HeldButtons : public ScreenPictures {};

TEST_F(HeldButtons, DrawDarkerUntilTheRelease) {
  makeScreens(false);
  HeadlessGame g;
  ASSERT_EQ(g.game().visit({"level1"}), std::nullopt);
  g.run("frames 2");
  runtime::Stage& stage = g.rt().stage();
  const runtime::Node& up = stage.screen()->get("upb");
  const PixelBox box = toPixels(up.screenBounds(), 0);
  const double before = brightness(draw(stage), box);
  ASSERT_EQ(stage.pressNamed("upb"), runtime::PressResult::Delivered);
  EXPECT_TRUE(stage.held(up));
  const double pressed = brightness(draw(stage), box);
  EXPECT_LT(pressed, before * 0.9) << "a held button looks the same as a free one";
  stage.release();
  EXPECT_FALSE(stage.held(up));
  EXPECT_NEAR(brightness(draw(stage), box), before, before * 0.02);
  // A held button is forgotten with its screen.
  ASSERT_EQ(stage.pressNamed("upb"), runtime::PressResult::Delivered);
  g.game().goTo("selectl");
  g.game().goTo("level1");
  EXPECT_FALSE(stage.held(stage.screen()->get("upb")));
}

TEST_F(HeldButtons, AClipOnAScreenHasEveryFrameMadeAtItsFirstDraw) {
  // The turbo banner plays by the wall clock: a frame the clock first reaches
  // mid-ride must not be made then (a stall, and allocations in a steady frame).
  makeScreens(false);
  HeadlessGame g;
  ASSERT_EQ(g.game().visit({"level1"}), std::nullopt);
  runtime::Stage& stage = g.rt().stage();
  // The level's own pictures are made a few a frame: until they all are.
  std::size_t without = 0;
  for (int i = 0, still = 0; i < 400 && still < 5; ++i) {
    draw(stage);
    const std::size_t now = screens_->art().cachedTextures();
    still = now == without ? still + 1 : 0;
    without = now;
  }
  stage.screen()->get("trb").setVisible(true);
  draw(stage);
  const std::size_t with = screens_->art().cachedTextures();
  const render::ArtEntry* clip = screens_->art().find("turboeffect");
  ASSERT_NE(clip, nullptr);
  ASSERT_GT(clip->frames.size(), 1u);
  EXPECT_EQ(with - without, clip->frames.size()) << "only some of the clip's frames were made";
  for (int i = 0; i < 10; ++i) draw(stage);
  EXPECT_EQ(screens_->art().cachedTextures(), with);
}

TEST_F(HeldButtons, TheBackdropLayersReachTheEdgesTheyRunPast) {
  // A red sky and one green layer wider than the screen and running past its
  // bottom: every pixel below the layer's top must come out green.
  const auto dir =
      std::filesystem::temp_directory_path() / ("stuntline-backdrop-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto svg = [&](const char* name, const char* fill, int w, int h) {
    std::ofstream(dir / name) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w
                              << "\" height=\"" << h << "\" viewBox=\"0 0 " << w << " " << h
                              << "\"><rect x=\"0\" y=\"0\" width=\"" << w << "\" height=\"" << h
                              << "\" fill=\"" << fill << "\"/></svg>";
  };
  svg("sky.svg", "#ff0000", 800, 480);
  svg("hill.svg", "#00ff00", 1600, 300);
  std::ofstream(dir / "manifest.json")
      << R"({"version": 1, "background": {"sky": "sky.svg", "layers": [)"
      << R"({"file": "hill.svg", "parallax": 0.5, "y": 300, "h": 300, "w": 1600}]}})";
  {
    render::Canvas canvas(renderer_);
    canvas.beginFrame();
    render::TextPainter text(canvas, *render::findFont(assetDir()));
    render::ArtLibrary art(renderer_, dir);
    render::ControlPainter painter(canvas, text, art);
    ASSERT_TRUE(painter.drawBackdrop());
    Picture p;
    p.px.resize(static_cast<std::size_t>(kWidth) * kHeight);
    ASSERT_EQ(
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, p.px.data(), kWidth * 4),
        0);
    const int top = static_cast<int>(300 * kScaleY) + 1;
    int notGreen = 0;
    for (int y = top; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if ((p.at(x, y) & 0x00ffffffu) != 0x0000ff00u) ++notGreen;
    EXPECT_EQ(notGreen, 0) << "the layer stops short of the screen's edge";
    EXPECT_EQ(p.at(kWidth / 2, top - 3) & 0x00ffffffu, 0x000000ffu) << "no sky above the layer";
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

TEST_F(HeldButtons, ThePausePanelIsMadeWhenShownAndFreedWhenHidden) {
  // Only a press brings the panel up, with the ride stopped: its pictures are
  // not kept through the ride, and go again once it is hidden.
  makeScreens(false);
  HeadlessGame g;
  ASSERT_EQ(g.game().visit({"level1"}), std::nullopt);
  runtime::Stage& stage = g.rt().stage();
  std::size_t riding = 0;
  for (int i = 0, still = 0; i < 400 && still < 5; ++i) {
    draw(stage);
    const std::size_t now = screens_->art().cachedTextures();
    still = now == riding ? still + 1 : 0;
    riding = now;
  }
  const Picture ride = draw(stage);
  runtime::Node& panel = stage.screen()->get("pausepanel");
  panel.setVisible(true);
  const Picture paused = draw(stage);
  const std::size_t shown = screens_->art().cachedTextures();
  EXPECT_GT(shown, riding) << "the panel's pictures were made ahead";
  draw(stage);
  EXPECT_EQ(screens_->art().cachedTextures(), shown) << "kept while shown";
  panel.setVisible(false);
  EXPECT_TRUE(draw(stage).px == ride.px) << "the ride draws differently after a pause";
  EXPECT_EQ(screens_->art().cachedTextures(), riding)
      << "the panel's pictures outlived it, or the ride's went with them";
  panel.setVisible(true);
  EXPECT_TRUE(draw(stage).px == paused.px) << "the panel draws differently the second time";
}

class Motion : public ScreenPictures {};

TEST_F(Motion, OnlyAWorldOrAPlayingClipKeepsTheScreenMoving) {
  // A screen without either stays as drawn once its pictures (hidden
  // controls' too, made one a frame) are made, so the window need not draw
  // it again.
  makeScreens(false);
  const struct {
    runtime::ScreenVisit visit;
    bool moving;
  } visits[] = {{{"-"}, false},     {{"play1"}, false},      {{"play"}, false},
                {{"test"}, false},  {{"selectl", 4}, false}, {{"test1"}, false},
                {{"gwwin"}, false}, {{"level2"}, true}};
  for (const auto& v : visits) {
    HeadlessGame g;
    ASSERT_EQ(g.game().visit(v.visit), std::nullopt) << v.visit.label;
    g.run("frames 2");
    draw(g.rt().stage());
    for (int i = 0; i < 30 && screens_->animated() && !v.moving; ++i) draw(g.rt().stage());
    EXPECT_EQ(screens_->animated(), v.moving) << v.visit.label;
  }
  // A clip of several frames plays on by itself while it is shown.
  runtime::Stage stage;
  auto screen = std::make_unique<runtime::Screen>("clip");
  auto clip = std::make_unique<runtime::Node>(runtime::NodeKind::Clip, "trb");
  clip->setArt("turboeffect");
  clip->setSize(100, 100);
  runtime::Node& shown = screen->root().addChild(std::move(clip));
  stage.show(std::move(screen));
  for (int i = 0; i < 30; ++i) draw(stage);
  EXPECT_TRUE(screens_->animated());
  shown.hide();
  draw(stage);
  EXPECT_FALSE(screens_->animated());
}

/// An offscreen window, as the game opens on a machine without a display.
class OffscreenWindow {
 public:
  OffscreenWindow(int w, int h) {
    window_ = SDL_CreateWindow("test", 0, 0, w, h, SDL_WINDOW_RESIZABLE);
    if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  ~OffscreenWindow() {
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
  }
  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }
  std::vector<std::uint32_t> read() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * h);
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), w * 4);
    return px;
  }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

TEST(Resize, TheScreenIsDrawnAfreshAtTheWindowsNewSize) {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  {
    HeadlessGame g;
    ASSERT_EQ(g.game().visit({"level1"}), std::nullopt);
    g.run("frames 3");
    const runtime::Stage& stage = g.rt().stage();

    OffscreenWindow resized(400, 240);
    ASSERT_NE(resized.renderer(), nullptr) << SDL_GetError();
    render::ScreenRenderer grown(resized.renderer(), assetDir());
    grown.draw(stage, 1.0f);
    SDL_SetWindowSize(resized.window(), 1000, 600);
    SDL_PumpEvents();  // the renderer hears of the new size
    grown.draw(stage, 1.0f);
    const auto afterResize = resized.read();
    ASSERT_EQ(afterResize.size(), 1000u * 600u) << "the output did not follow the window";

    OffscreenWindow fresh(1000, 600);
    ASSERT_NE(fresh.renderer(), nullptr) << SDL_GetError();
    render::ScreenRenderer born(fresh.renderer(), assetDir());
    born.draw(stage, 1.0f);
    const auto bornLarge = fresh.read();

    // Drawn at the old size and stretched, or with letters and pictures made
    // for it, every edge would land elsewhere.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < afterResize.size(); ++i)
      if (differs(afterResize[i], bornLarge[i])) ++differing;
    EXPECT_LT(differing, afterResize.size() / 1000)
        << differing << " pixels differ from a window opened at that size";
    EXPECT_LE(grown.art().cachedTextures(), born.art().cachedTextures())
        << "pictures made for the old size are still kept";
  }
  TTF_Quit();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

INSTANTIATE_TEST_SUITE_P(Render, ScreenPictures, ::testing::ValuesIn(everyScreen()),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                           const std::string& l = info.param.visit.label;
                           return (l == "-" ? std::string("opening") : l) +
                                  (info.param.flat ? "_flat" : "");
                         });

}  // namespace
}  // namespace stuntline::testing
