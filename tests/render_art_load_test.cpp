// The shipped SVG art rasterised by SDL2_image, the reader the game draws
// with: every file loads and draws something, piece pictures cover their
// collision outlines, and background layers join up when tiled.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "world/shapes/outlines.hpp"

namespace stuntline::render {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path artDir() { return fs::path(STUNTLINE_TEST_ASSET_DIR) / "art"; }

json manifest() {
  std::ifstream in(artDir() / "manifest.json", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return json::parse(s.str());
}

struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;

/// The file rasterised at w x h and converted to ARGB, or null.
Surface load(const std::string& file, int w, int h) {
  SDL_RWops* rw = SDL_RWFromFile((artDir() / file).string().c_str(), "rb");
  if (rw == nullptr) return nullptr;
  Surface raw(IMG_LoadSizedSVG_RW(rw, w, h));
  SDL_RWclose(rw);
  if (!raw) return nullptr;
  return Surface(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_ARGB8888, 0));
}

std::uint32_t pixel(const SDL_Surface* s, int x, int y) {
  std::uint32_t px = 0;
  std::memcpy(&px, static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
  return px;
}

int alpha(const SDL_Surface* s, int x, int y) { return static_cast<int>(pixel(s, x, y) >> 24); }

double opaqueShare(const SDL_Surface* s) {
  long opaque = 0;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) opaque += alpha(s, x, y) > 128;
  return static_cast<double>(opaque) / (static_cast<double>(s->w) * s->h);
}

TEST(ArtLoad, EveryFileLoadsAndDrawsSomething) {
  const json m = manifest();
  std::vector<std::string> files;
  for (const auto& [name, e] : m["art"].items()) {
    if (e.contains("file")) files.push_back(e["file"]);
    if (e.contains("frames"))
      for (const json& f : e["frames"]) files.push_back(f);
  }
  files.push_back(m["background"]["sky"]);
  for (const json& l : m["background"]["layers"]) files.push_back(l["file"]);
  ASSERT_GT(files.size(), 60u);
  for (const std::string& file : files) {
    // Small and large: the game rasterises at the window's real size (the
    // reader keeps the picture's aspect inside the size asked for).
    for (int size : {48, 300}) {
      Surface s = load(file, size, size);
      ASSERT_TRUE(s) << file << ": " << IMG_GetError();
      EXPECT_GT(opaqueShare(s.get()), 0.01) << file << " draws nothing at " << size;
    }
  }
}

TEST(ArtLoad, PiecePicturesCoverTheirOutlines) {
  constexpr float kScale = 3;  // pixels per design pixel, so thin pieces keep some samples
  const json m = manifest();
  for (const auto& [cls, e] : m["art"].items()) {
    if (!e.contains("box") || !e.contains("file")) continue;
    const world::shapes::ClassOutline* outline = world::shapes::findOutline(cls);
    if (outline == nullptr) continue;
    SCOPED_TRACE(cls);
    const float bx = e["box"][0], by = e["box"][1], bw = e["box"][2], bh = e["box"][3];
    Surface s = load(e["file"], static_cast<int>(std::lround(bw * kScale)),
                     static_cast<int>(std::lround(bh * kScale)));
    ASSERT_TRUE(s) << IMG_GetError();
    int samples = 0, covered = 0;
    auto sample = [&](float x, float y) {
      const int px = static_cast<int>((x - bx) * kScale), py = static_cast<int>((y - by) * kScale);
      ASSERT_TRUE(px >= 0 && py >= 0 && px < s->w && py < s->h)
          << "(" << x << ", " << y << ") is off the box";
      ++samples;
      covered += alpha(s.get(), px, py) > 128;
    };
    if (outline->isCircle()) {
      for (int i = 0; i < 16; ++i) {
        const double a = i * 3.14159265 / 8;
        for (float k : {0.2f, 0.5f, 0.85f})
          sample(static_cast<float>(std::cos(a) * outline->radius * k),
                 static_cast<float>(std::sin(a) * outline->radius * k));
      }
    } else {
      // Each polygon's centre and points two thirds of the way out to its corners.
      for (const auto& poly : outline->polygons) {
        float cx = 0, cy = 0;
        for (const auto& p : poly) cx += p.x / poly.size(), cy += p.y / poly.size();
        sample(cx, cy);
        for (const auto& p : poly) sample(cx + (p.x - cx) * 0.66f, cy + (p.y - cy) * 0.66f);
      }
    }
    EXPECT_GE(covered, samples * 0.75)
        << covered << " of " << samples << " points inside the outline are drawn";
  }
}

TEST(ArtLoad, BackgroundLayersJoinUpWhenTiled) {
  const json m = manifest();
  for (const json& layer : m["background"]["layers"]) {
    const std::string file = layer["file"];
    const float h = layer["h"];
    const float w = layer.value("w", 0.0f);
    ASSERT_GT(w, 0) << file << ": a tiled layer gives its tile width";
    Surface s = load(file, static_cast<int>(w), static_cast<int>(h));
    ASSERT_TRUE(s) << file << ": " << IMG_GetError();
    // The last column runs into the first when tiled: they must look alike
    // (as alike as two neighbouring columns inside the picture).
    long seam = 0, inside = 0;
    for (int y = 0; y < s->h; ++y) {
      auto diff = [&](int xa, int xb) {
        const std::uint32_t a = pixel(s.get(), xa, y), b = pixel(s.get(), xb, y);
        long d = 0;
        for (int shift = 0; shift < 32; shift += 8)
          d +=
              std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255));
        return d;
      };
      seam += diff(s->w - 1, 0);
      inside += diff(s->w / 2, s->w / 2 + 1);
    }
    EXPECT_LE(seam, inside * 3 + s->h * 8) << file << ": the left and right edges do not meet";
  }
}

}  // namespace
}  // namespace stuntline::render
