// Draws level frames offscreen into a surface and looks at the pixels: the
// sky behind, art where the pieces are, the camera interpolated between
// ticks and effect clips playing their frames.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "play/autopilot.hpp"
#include "play/level_params.hpp"
#include "play_fixture.hpp"
#include "render/art_library.hpp"
#include "render/canvas.hpp"
#include "render/world_renderer.hpp"

namespace stuntline::render {
namespace {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "rgb(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ")";
}

/// A software renderer drawing into a surface of its own.
class Offscreen {
 public:
  Offscreen(int w, int h)
      : surface_(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)),
        renderer_(surface_ != nullptr ? SDL_CreateSoftwareRenderer(surface_) : nullptr) {}
  ~Offscreen() {
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (surface_ != nullptr) SDL_FreeSurface(surface_);
  }
  Offscreen(const Offscreen&) = delete;
  Offscreen& operator=(const Offscreen&) = delete;

  SDL_Renderer* renderer() const { return renderer_; }
  Rgb at(int x, int y) const {
    if (x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) {
      ADD_FAILURE() << "(" << x << ", " << y << ") is off the picture";
      return {};
    }
    const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
    std::uint32_t px = 0;
    std::memcpy(&px, row + x * 4, 4);
    Rgb c;
    SDL_GetRGB(px, surface_->format, &c.r, &c.g, &c.b);
    return c;
  }
  /// The colour at a design-area point.
  Rgb atDesign(float x, float y) const {
    return at(static_cast<int>(x * surface_->w / runtime::kDesignWidth),
              static_cast<int>(y * surface_->h / runtime::kDesignHeight));
  }
  int width() const { return surface_->w; }
  int height() const { return surface_->h; }

 private:
  SDL_Surface* surface_;
  SDL_Renderer* renderer_;
};

/// Art made of solid rectangles, so every picture's colour tells where it was drawn.
class SolidArt {
 public:
  SolidArt() {
    dir_ = std::filesystem::temp_directory_path() /
           ("stuntline_world_art_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    for (const auto& [name, colour] : {std::pair{"sky", "#3366cc"}, std::pair{"chassis", "#ff00ff"},
                                       std::pair{"target", "#00ff00"}, std::pair{"red", "#ff0000"},
                                       std::pair{"blue", "#0000ff"}})
      std::ofstream(dir_ / (std::string(name) + ".svg"))
          << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100"><rect x="0" y="0" width="100" )"
          << R"(height="100" fill=")" << colour << R"("/></svg>)";
    // A layer tile yellow on its left half and clear on its right.
    std::ofstream(dir_ / "stripe.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100"><rect x="0" y="0" width="50" )"
        << R"(height="100" fill="#ffff00"/></svg>)";
    std::ofstream(dir_ / "manifest.json") << R"({"version": 1,
      "art": {
        "bzbike": {"file": "chassis.svg", "box": [-60, -30, 120, 50]},
        "pointnm": {"file": "target.svg", "box": [-19, -64, 38, 68]},
        "crush": {"frames": ["red.svg", "blue.svg"], "fps": 10, "loop": false, "box": [-20, -20, 40, 40]}
      },
      "background": {"sky": "sky.svg",
        "layers": [{"file": "stripe.svg", "parallax": 0.5, "y": 120, "h": 60, "w": 400}]}})";
  }
  ~SolidArt() { std::filesystem::remove_all(dir_); }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

constexpr Rgb kSky{0x33, 0x66, 0xcc};
constexpr Rgb kChassis{0xff, 0x00, 0xff};
constexpr Rgb kTarget{0x00, 0xff, 0x00};
constexpr Rgb kRed{0xff, 0, 0};
constexpr Rgb kBlue{0, 0, 0xff};
constexpr Rgb kLayer{0xff, 0xff, 0};

/// Level 1 with the bike driving: a few ticks in, so the camera has moved.
class WorldFrame : public ::testing::Test {
 protected:
  WorldFrame() : fx_(1, false) {
    fx_.g().rt().stage().pressNamed(std::string(play::levelParams(1).up));
    ticks(6);
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) fx_.g().rt().scheduler().tick();
  }
  world::LevelWorld& world() { return fx_.world(); }
  /// A piece's design-area position as drawn at `alpha`.
  SDL_FPoint drawnAt(const world::Piece& p, float alpha) {
    const world::Transform t = world::interpolate(p.previousTransform(), p.transform(), alpha);
    const world::Vec2 a = world().previousOffset(), b = world().offset();
    return {t.x + a.x + (b.x - a.x) * alpha, t.y + a.y + (b.y - a.y) * alpha};
  }
  void draw(Offscreen& out, ArtLibrary& art, float alpha) {
    Canvas canvas(out.renderer());
    canvas.beginFrame();
    canvas.clear({0, 0, 0});
    WorldRenderer renderer(canvas, art);
    renderer.draw(world(), {0, 0, runtime::kDesignWidth, runtime::kDesignHeight}, alpha);
    SDL_RenderPresent(out.renderer());
  }

  testing::PlayFixture fx_;
};

TEST_F(WorldFrame, SkyBehindAndEachPieceDrawnWithItsArtWhereItIs) {
  SolidArt solid;
  Offscreen out(800, 480);
  ArtLibrary drawing(out.renderer(), solid.dir());
  draw(out, drawing, 0);

  // Sky, layer, chassis, target and both clip frames: the frames are made
  // frame by frame before any clip shows.
  {
    Canvas canvas(out.renderer());
    canvas.beginFrame();
    WorldRenderer renderer(canvas, drawing);
    for (int i = 0; i < 50 && (i == 0 || !renderer.prepared()); ++i)
      renderer.draw(world(), {0, 0, runtime::kDesignWidth, runtime::kDesignHeight}, 0);
    EXPECT_TRUE(renderer.prepared());
    EXPECT_EQ(drawing.cachedTextures(), 6u);
  }
  EXPECT_EQ(out.atDesign(400, 2), kSky);
  EXPECT_EQ(out.atDesign(10, 100), kSky);
  const world::Piece& chassis = *world().piece("carObj2");
  const SDL_FPoint c = drawnAt(chassis, 0);
  ASSERT_GT(c.x, 0);
  ASSERT_LT(c.x, 800);
  EXPECT_EQ(out.atDesign(c.x, c.y), kChassis) << c.x << ", " << c.y;
  // Inside the art's box, off the registration point, still the chassis.
  EXPECT_EQ(out.atDesign(c.x - 40, c.y - 20), kChassis);

  const world::Piece& target = *world().piece("bomb1a");
  const SDL_FPoint t = drawnAt(target, 0);
  ASSERT_GT(t.x, 0);
  ASSERT_LT(t.x, 800);
  EXPECT_EQ(out.atDesign(t.x, t.y - 50), kTarget) << t.x << ", " << t.y;
  EXPECT_EQ(out.atDesign(t.x, t.y - 80), kSky) << "nothing above the target's box";

  // A wheel has no art here: drawn flat from its circle, not left as sky.
  const SDL_FPoint w = drawnAt(*world().piece("fw"), 0);
  EXPECT_NE(out.atDesign(w.x, w.y), kSky);
  // Below the ground line: the terrain, in its palette.
  EXPECT_NE(out.atDesign(400, 470), kSky);

  // A hidden piece is not drawn.
  world().piece("bomb1a")->hide();
  draw(out, drawing, 0);
  EXPECT_NE(out.atDesign(t.x, t.y - 50), kTarget);
}

TEST_F(WorldFrame, TheCameraIsInterpolatedBetweenTheLastTwoTicks) {
  SolidArt solid;
  Offscreen out(800, 480);
  ArtLibrary art(out.renderer(), solid.dir());
  const world::Piece& target = *world().piece("bomb1a");
  const float y = drawnAt(target, 0).y - 40;
  // The target stands still in the world; on screen it moves with the camera.
  auto leftEdge = [&](float alpha) {
    draw(out, art, alpha);
    for (int x = 0; x < out.width(); ++x)
      if (out.at(x, static_cast<int>(y)) == kTarget) return x;
    return -1;
  };
  const int from = leftEdge(0), to = leftEdge(0.999f), half = leftEdge(0.5f);
  ASSERT_GE(from, 0);
  ASSERT_GE(to, 0);
  ASSERT_GT(from - to, 10) << "the bike drives right, so the world moves left on screen";
  EXPECT_NEAR(half, (from + to) / 2.0, 1.5);
}

TEST_F(WorldFrame, LayersAreTiledAndScrollByTheirParallax) {
  SolidArt solid;
  Offscreen out(800, 480);
  ArtLibrary art(out.renderer(), solid.dir());
  const int row = 150;  // inside the layer's band
  // Where the first yellow stretch ends, and how much of the row is yellow.
  auto measure = [&](float alpha, int& edge) {
    draw(out, art, alpha);
    int yellow = 0;
    edge = -1;
    for (int x = 0; x + 1 < out.width(); ++x) {
      if (out.at(x, row) == kLayer) ++yellow;
      if (edge < 0 && out.at(x, row) == kLayer && out.at(x + 1, row) == kSky) edge = x;
    }
    return yellow;
  };
  int from = 0, to = 0;
  const int yellow = measure(0, from);
  measure(0.999f, to);
  EXPECT_NEAR(yellow, 400, 12) << "half of every 400-pixel tile, over two tiles";
  EXPECT_EQ(out.atDesign(400, 110), kSky) << "nothing above the layer";
  ASSERT_GE(from, 0);
  ASSERT_GE(to, 0);
  const float moved = world().offset().x - world().previousOffset().x;
  ASSERT_LT(moved, -10) << "the camera follows the bike to the right";
  EXPECT_NEAR(to - from, moved * 0.5f, 1.5) << "half the camera's motion";
}

TEST_F(WorldFrame, EffectClipsPlayTheirFramesWhereTheyWerePutThenVanish) {
  SolidArt solid;
  Offscreen out(800, 480);
  ArtLibrary art(out.renderer(), solid.dir());
  const world::Piece& chassis = *world().piece("carObj2");
  const float wx = chassis.x() + 150, wy = chassis.y() - 170;
  world().addEffect("crush", wx, wy);
  auto colourAtEffect = [&](float alpha) {
    draw(out, art, alpha);
    const world::Vec2 a = world().previousOffset(), b = world().offset();
    return out.atDesign(wx + a.x + (b.x - a.x) * alpha, wy + a.y + (b.y - a.y) * alpha);
  };
  // Ten frames a second at thirty ticks a second: three ticks per frame.
  EXPECT_EQ(colourAtEffect(0), kRed);
  ticks(2);
  EXPECT_EQ(colourAtEffect(0.9f), kRed);
  ticks(1);
  EXPECT_EQ(colourAtEffect(0), kBlue) << "three ticks on: the second frame";
  ticks(2);
  EXPECT_EQ(colourAtEffect(0.9f), kBlue);
  ticks(1);
  EXPECT_EQ(colourAtEffect(0), kSky) << "a clip that does not loop is gone after its last frame";
}

// A clip's box lands on the output at fractions of a pixel that change with
// every camera position, so the difference of its corners can fall either
// side of a whole number. Its picture is still one size wherever it lands:
// the box's size at the scale, a size within a hair of a whole number of
// pixels taken as that number.
TEST(WorldClips, AnUprightClipIsOneSizeWhereverItLands) {
  struct Case {
    int outW, outH;
    float boxW, boxH;
    int drawnW, drawnH;
  };
  const Case cases[] = {
      {800, 480, 40, 40, 40, 40},         // scale 1
      {1280, 768, 40, 40, 64, 64},        // exactly 64 at 1.6
      {1280, 768, 220, 216, 352, 345},    // the explosion's box: 352.0 by 345.6
      {1920, 1080, 40, 40, 96, 90},       // 2.4 across, 2.25 down
      {1000, 600, 40, 40, 50, 50},        // 1.25
      {1280, 768, 39.9975f, 40, 64, 64},  // 63.996: a hair short of 64
      {1280, 768, 40.3125f, 40, 64, 64},  // 64.5: cut to 64
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.outW << "x" << c.outH << ", box " << c.boxW << " x " << c.boxH);
    const auto dir = std::filesystem::temp_directory_path() /
                     ("stuntline_clip_size_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "red.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100"><rect x="0" y="0" )"
        << R"(width="100" height="100" fill="#ff0000"/></svg>)";
    std::ofstream(dir / "manifest.json")
        << R"({"version": 1, "art": {"crush": {"frames": ["red.svg"], "fps": 1, "loop": true, "box": [)"
        << -c.boxW / 2 << ", " << -c.boxH / 2 << ", " << c.boxW << ", " << c.boxH << "]}}}";
    // Clips across the sky, each a different fraction of a pixel along, as
    // many as fit apart, in rounds.
    const int across = std::min(4, static_cast<int>(700 / (c.boxW + 10)));
    const int down = std::min(4, static_cast<int>(380 / (c.boxH + 10)));
    for (int round = 0; round < 4; ++round) {
      testing::PlayFixture fx(1, false);
      world::LevelWorld& world = fx.world();
      const world::Vec2 offset = world.previousOffset();
      std::vector<SDL_FPoint> at;
      for (int i = 0; i < across * down; ++i) {
        const float shift = 0.0371f * static_cast<float>(i + 16 * round);
        const float x = 50 + c.boxW / 2 + (c.boxW + 10) * static_cast<float>(i % across) + shift;
        const float y = 50 + c.boxH / 2 + (c.boxH + 10) * static_cast<float>(i / across) + shift;
        world.addEffect("crush", x - offset.x, y - offset.y);
        at.push_back({x, y});
      }
      Offscreen out(c.outW, c.outH);
      {
        ArtLibrary art(out.renderer(), dir);
        Canvas canvas(out.renderer());
        canvas.beginFrame();
        WorldRenderer renderer(canvas, art);
        renderer.draw(world, {0, 0, runtime::kDesignWidth, runtime::kDesignHeight}, 0);
        SDL_RenderPresent(out.renderer());
      }
      for (const SDL_FPoint& p : at) {
        const int cx = static_cast<int>(p.x * static_cast<float>(c.outW) / runtime::kDesignWidth);
        const int cy = static_cast<int>(p.y * static_cast<float>(c.outH) / runtime::kDesignHeight);
        ASSERT_EQ(out.at(cx, cy), kRed) << "clip at " << p.x << ", " << p.y;
        // The red run through the clip's middle, each way.
        int left = cx, right = cx, top = cy, bottom = cy;
        while (left > 0 && out.at(left - 1, cy) == kRed) --left;
        while (right + 1 < c.outW && out.at(right + 1, cy) == kRed) ++right;
        while (top > 0 && out.at(cx, top - 1) == kRed) --top;
        while (bottom + 1 < c.outH && out.at(cx, bottom + 1) == kRed) ++bottom;
        const int w = right - left + 1, h = bottom - top + 1;
        EXPECT_EQ(w, c.drawnW) << "clip at " << p.x << ", " << p.y;
        EXPECT_EQ(h, c.drawnH) << "clip at " << p.x << ", " << p.y;
      }
    }
    std::filesystem::remove_all(dir);
  }
}

TEST_F(WorldFrame, TheShippedArtDrawsSomethingAtEveryShownPiece) {
  Offscreen out(800, 480);
  ArtLibrary art(out.renderer(), std::filesystem::path(STUNTLINE_TEST_ASSET_DIR) / "art");
  draw(out, art, 0);
  std::set<std::uint32_t> colours;
  for (int y = 0; y < out.height(); y += 4)
    for (int x = 0; x < out.width(); x += 4) {
      const Rgb c = out.at(x, y);
      colours.insert(c.r << 16 | c.g << 8 | c.b);
    }
  EXPECT_GT(colours.size(), 50u) << "not blank";
  const Rgb top = out.atDesign(400, 1);

  // The same frame with the chassis and the target hidden: their pixels change back.
  const SDL_FPoint c = drawnAt(*world().piece("carObj2"), 0);
  const SDL_FPoint t = drawnAt(*world().piece("bomb1a"), 0);
  const Rgb atChassis = out.atDesign(c.x, c.y - 5), atTarget = out.atDesign(t.x, t.y - 20);
  world().piece("carObj2")->hide();
  world().piece("bomb1a")->hide();
  draw(out, art, 0);
  EXPECT_NE(out.atDesign(c.x, c.y - 5), atChassis);
  EXPECT_NE(out.atDesign(t.x, t.y - 20), atTarget);
  EXPECT_NE(atChassis, top);
  EXPECT_NE(atTarget, top);
}

}  // namespace
}  // namespace stuntline::render

namespace stuntline::render {
namespace {

// Wherever play takes the camera, the earth reaches the bottom of the view:
// slabs tilted against each other leave no wedge of sky under the ground.
TEST(WorldGround, NoSkyShowsAtTheBottomOfTheViewAlongAnyCourse) {
  SolidArt solid;
  Offscreen out(400, 240);
  for (int level = 1; level <= 10; ++level) {
    testing::PlayFixture fx(level, level % 2 == 0);
    ArtLibrary art(out.renderer(), solid.dir());
    Canvas canvas(out.renderer());
    WorldRenderer renderer(canvas, art);
    runtime::Stage& stage = fx.g().rt().stage();
    play::Autopilot pilot;
    play::Autopilot::Buttons held{};
    int looked = 0;
    for (int frame = 0; frame < 900 && fx.run().outcome() == play::Outcome::None; ++frame) {
      const auto want = pilot.decide(fx.run());
      if (want != held) {
        stage.release();
        for (int i = 0; i < 4; ++i)
          if (want[i]) stage.pressNamed(std::string(fx.run().button(static_cast<play::Drive>(i))));
        held = want;
      }
      fx.g().rt().scheduler().tick();
      if (frame % 15 != 0) continue;
      canvas.beginFrame();
      canvas.clear({0, 0, 0});
      renderer.draw(fx.world(), {0, 0, runtime::kDesignWidth, runtime::kDesignHeight}, 1);
      SDL_RenderPresent(out.renderer());
      ++looked;
      // A column may look down into a real pit, with nothing but sky above
      // its floor; sky with earth above it is a hole in the ground.
      const Colour earth = art.terrain(level).fill;
      const Rgb ground{earth.r, earth.g, earth.b};
      for (int x = 0; x < out.width(); x += 2) {
        if (out.at(x, out.height() - 1) != kSky) continue;
        for (int y = out.height() - 1; y >= 0; --y)
          ASSERT_NE(out.at(x, y), ground) << "level " << level << " frame " << frame
                                          << ": sky under the ground at (" << x << ", " << y << ")";
      }
    }
    EXPECT_GT(looked, 20) << "level " << level;
  }
}

}  // namespace
}  // namespace stuntline::render
