/*
 * Follows the art from manifest text to textures. The parser is tested first on text alone, with
 * one good manifest and a table of broken ones whose errors must name the file and the entry. The
 * library is then built on real directories: it reads the manifest and checks the named files
 * during construction, and makes textures only when asked, keeping them by file and size. The
 * tests that draw nothing pass a null renderer; the last one uses a software renderer.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "render/art_library.hpp"

namespace stuntline::render {
namespace {

// Has a still with a box, a clip, a worded picture without a box, a background layer without a
// width, and a palette for one level. The colours use hex digits in both cases.
constexpr const char* kGoodManifest = R"({
  "version": 1,
  "art": {
    "bzbike": {"file": "bike.svg", "box": [-90, -50, 160, 80]},
    "crush": {"frames": ["c0.svg", "c1.svg"], "fps": 20, "loop": false, "box": [-40, -40, 80, 80]},
    "playbuttong": {"file": "ui/play.svg", "worded": true}
  },
  "background": {"sky": "sky.svg", "layers": [{"file": "hills.svg", "parallax": 0.25, "y": 180, "h": 300}]},
  "terrain": {"fill": "#806040", "edge": "#403020", "grass": "#40A020"},
  "terrain_3": {"fill": "#FFFFFF", "edge": "#000000", "grass": "#00ff00"}
})";

// The files named here don't exist and the second argument is only a label, so parsing has to work
// from the text alone.
TEST(ArtManifest, ReadsPicturesClipsBackgroundAndPalettes) {
  const ArtManifest m = parseArtManifest(kGoodManifest, "manifest.json");
  // Only the entries under "art" count; the background and the palettes are kept apart from them.
  ASSERT_EQ(m.art.size(), 3u);
  const ArtEntry& bike = m.art.at("bzbike");
  EXPECT_FALSE(bike.clip);
  EXPECT_EQ(bike.file(), "bike.svg");
  ASSERT_TRUE(bike.hasBox);
  EXPECT_FLOAT_EQ(bike.box.x, -90);
  EXPECT_FLOAT_EQ(bike.box.h, 80);
  const ArtEntry& crush = m.art.at("crush");
  EXPECT_TRUE(crush.clip);
  EXPECT_EQ(crush.frames.size(), 2u);
  EXPECT_FLOAT_EQ(crush.fps, 20);
  EXPECT_FALSE(crush.loop);
  EXPECT_FALSE(m.art.at("playbuttong").hasBox);
  EXPECT_TRUE(m.art.at("playbuttong").worded);
  EXPECT_FALSE(bike.worded);
  EXPECT_EQ(m.background.sky, "sky.svg");
  ASSERT_EQ(m.background.layers.size(), 1u);
  EXPECT_FLOAT_EQ(m.background.layers[0].parallax, 0.25f);
  // The layer gives no "w", so zero is what a width left out reads as.
  EXPECT_FLOAT_EQ(m.background.layers[0].w, 0);
  EXPECT_EQ(m.terrain.fill.r, 0x80);
  // "#40A020" splits into 40, A0 and 20, so green is 0xA0.
  EXPECT_EQ(m.terrain.grass.g, 0xA0);
  ASSERT_EQ(m.terrainByLevel.count(3), 1u);
  EXPECT_EQ(m.terrainByLevel.at(3).grass.g, 0xFF);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct BrokenCase {
  std::string name;
  std::string text;
  std::string message;  // expected inside the error, after the file name
};

// GoogleTest finds this through the type's namespace, so it must stay beside the struct. Failures
// then show the case's name instead of a dump of its bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenManifests : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenManifests, NameTheFileAndTheEntry) {
  const BrokenCase& c = GetParam();
  try {
    // Reaching the next line means nothing was thrown. An exception of another type isn't caught
    // below and fails the test as well.
    parseArtManifest(c.text, "art/manifest.json");
    FAIL() << "accepted";
  } catch (const ArtManifestError& e) {
    const std::string what = e.what();
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(what.rfind("art/manifest.json: ", 0), 0u) << what;
    EXPECT_NE(what.find(c.message), std::string::npos) << what;
  }
}

// Each text is meant to trip one rule, so its message must come from that rule: "#12345" is one
// digit short, and the empty box has width 0. Layers are counted from one in messages, so the
// first one is "layer 1". The lambda at the end names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenManifests,
    ::testing::Values(
        BrokenCase{"NotJson", "{\"version\": 1,", "file: not valid JSON"},
        BrokenCase{"WrongVersion", R"({"version": 2})", "version: must be 1"},
        BrokenCase{"NoFileNorFrames", R"({"version": 1, "art": {"block": {"box": [0,0,1,1]}}})",
                   "art \"block\": needs exactly one of"},
        BrokenCase{"EscapesTheDirectory",
                   R"({"version": 1, "art": {"block": {"file": "../x.svg"}}})",
                   "art \"block\": \"../x.svg\" must be a relative path"},
        BrokenCase{"AbsolutePath", R"({"version": 1, "art": {"block": {"file": "/etc/x.svg"}}})",
                   "must be a relative path"},
        BrokenCase{"NotSvg", R"({"version": 1, "art": {"block": {"file": "x.png"}}})",
                   "is not an .svg file"},
        BrokenCase{"ShortBox",
                   R"({"version": 1, "art": {"block": {"file": "b.svg", "box": [0, 0, 5]}}})",
                   "art \"block\": \"box\" must be [x, y, w, h]"},
        BrokenCase{"EmptyBox",
                   R"({"version": 1, "art": {"block": {"file": "b.svg", "box": [0, 0, 0, 5]}}})",
                   "positive width"},
        BrokenCase{"WordedNotATruth",
                   R"({"version": 1, "art": {"benb": {"file": "b.svg", "worded": "yes"}}})",
                   "art \"benb\": \"worded\" must be true or false"},
        BrokenCase{"ClipWithoutFps", R"({"version": 1, "art": {"crush": {"frames": ["a.svg"]}}})",
                   "art \"crush\": missing \"fps\""},
        BrokenCase{
            "LayerWithoutHeight",
            R"({"version": 1, "background": {"layers": [{"file": "h.svg", "parallax": 0.1, "y": 0}]}})",
            "background: layer 1: missing \"h\""},
        BrokenCase{
            "BadColour",
            R"({"version": 1, "terrain": {"fill": "#12345", "edge": "#000000", "grass": "#000000"}})",
            "terrain: \"fill\" must be a colour"},
        BrokenCase{
            "BadLevelPalette",
            R"({"version": 1, "terrain_x": {"fill": "#000000", "edge": "#000000", "grass": "#000000"}})",
            "terrain_x: a per-level palette"}),
    [](const auto& info) { return info.param.name; });

// The process number and the test's name go into the path, so tests running side by side don't
// share a directory.
class ArtDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("stuntline_art_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that died before its clean-up may have left, since process numbers come
    // round again.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void write(const std::string& name, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // a library reads it.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::filesystem::path dir_;
};

// A directory without a manifest is a normal state, not an error: construction succeeds and
// lookups give null or empty answers.
TEST_F(ArtDirectory, WithoutManifestEverythingFallsBackToFlatDrawing) {
  ArtLibrary lib(nullptr, dir_);
  EXPECT_FALSE(lib.loaded());
  EXPECT_EQ(lib.find("bzbike"), nullptr);
  EXPECT_TRUE(lib.background().sky.empty());
}

// The refusal comes from the constructor, so a picture missing at the start is found before
// anything is drawn.
TEST_F(ArtDirectory, AManifestNamingAMissingFileIsRefused) {
  write("manifest.json", R"({"version": 1, "art": {"block": {"file": "block.svg"}}})");
  try {
    ArtLibrary lib(nullptr, dir_);
    FAIL() << "accepted";
  } catch (const ArtManifestError& e) {
    EXPECT_NE(std::string(e.what()).find("art \"block\": file \"block.svg\" is not in"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(ArtDirectory, RasterisesAtTheAskedSizeAndCachesByFileAndSize) {
  // A red 2:1 picture, so its aspect shows in the rasterised size.
  write("wide.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 50">)"
                    R"(<rect x="0" y="0" width="100" height="50" fill="#ff0000"/></svg>)");
  // Must exist while the library is constructed, or the manifest naming it would be refused; it is
  // deleted further down.
  write("gone.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1 1"/>)");
  write(
      "manifest.json",
      R"({"version": 1, "art": {"w": {"file": "wide.svg"}, "g": {"file": "gone.svg"}}, "terrain_2":)"
      R"( {"fill": "#010203", "edge": "#000000", "grass": "#000000"}})");
  // Drawing goes to a surface in memory, so no window is needed.
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  ASSERT_NE(renderer, nullptr) << SDL_GetError();
  {
    // The inner block ends the library before the renderer is destroyed, because SDL frees a
    // renderer's textures with it and the library's pointers would dangle.
    ArtLibrary lib(renderer, dir_);
    ASSERT_TRUE(lib.loaded());
    EXPECT_EQ(lib.terrain(2).fill.b, 3);
    // This manifest has no common "terrain", so level 5 must get the built-in default colours.
    EXPECT_EQ(lib.terrain(5).fill.r, TerrainColours{}.fill.r)
        << "levels without an override use the common palette";
    // The view box is 100 by 50, which gives 2.
    EXPECT_FLOAT_EQ(lib.aspect("wide.svg"), 2.0f);

    SDL_Texture* t = lib.texture("wide.svg", 200, 100);
    ASSERT_NE(t, nullptr);
    int w = 0, h = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
    // The same pointer shows that the second request was answered from the cache.
    EXPECT_EQ(lib.texture("wide.svg", 200, 100), t);
    // Asked for a shape other than its own: made at exactly the size asked.
    SDL_Texture* tall = lib.texture("wide.svg", 100, 200);
    ASSERT_NE(tall, nullptr);
    SDL_QueryTexture(tall, nullptr, nullptr, &w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 200);
    // Two sizes of one file make two entries; the repeated request and the aspect query added
    // none.
    EXPECT_EQ(lib.cachedTextures(), 2u);

    // A picture that went missing after start-up: nothing drawn, no crash. (A
    // damaged SVG takes the same path, but the reader leaks a little on it.)
    std::filesystem::remove(dir_ / "gone.svg");
    // This picture was never asked for before, so no cached texture can stand in for the deleted
    // file.
    EXPECT_EQ(lib.texture("gone.svg", 50, 50), nullptr);
    // The pointers `t` and `tall` must not be used after this.
    lib.dropTextures();
    EXPECT_EQ(lib.cachedTextures(), 0u);
    // Dropping the textures leaves the library usable: it makes new ones on request.
    EXPECT_NE(lib.texture("wide.svg", 40, 20), nullptr);
  }
  // The renderer goes first because it draws into the surface.
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
}

}  // namespace
}  // namespace stuntline::render
