// Pictures made from the art are kept on disk and taken on the next start,
// never when the art changed or the entry is damaged.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "render/art_cache.hpp"
#include "render/art_library.hpp"

namespace stuntline::render {
namespace {

constexpr int kW = 120, kH = 80;
constexpr std::uint32_t kRed = 0xffff0000u, kGreen = 0xff00ff00u, kBlue = 0xff0000ffu;

std::string svg(const char* fill) {
  return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"80\">") +
         "<rect width=\"120\" height=\"80\" fill=\"" + fill + "\"/></svg>";
}

class ArtCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("stuntline-art-cache-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    art_ = root_ / "art";
    cache_ = root_ / "cache";
    std::filesystem::create_directories(art_);
    std::ofstream(art_ / "manifest.json")
        << R"({"version": 1, "art": {"panel": {"file": "panel.svg"}}})";
    writeSvg("#ff0000");
    target_ = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer_ = SDL_CreateSoftwareRenderer(target_);
    ASSERT_NE(renderer_, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(target_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  void writeSvg(const char* fill) { std::ofstream(art_ / "panel.svg") << svg(fill); }

  /// The colour in the middle of the picture a fresh library shows.
  std::uint32_t shown(ArtCache cache) {
    ArtLibrary library(renderer_, art_, std::move(cache));
    SDL_Texture* t = library.texture("panel.svg", kW, kH);
    if (t == nullptr) return 0;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer_, t, nullptr, nullptr);
    SDL_RenderFlush(renderer_);
    return static_cast<const std::uint32_t*>(
        target_->pixels)[(kH / 2) * target_->pitch / 4 + kW / 2];
  }
  /// Puts a one-coloured picture in the cache under the art's own entry.
  void plant(std::uint32_t colour) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, colour);
    ArtCache(cache_).store(art_, "panel.svg", kW, kH, 1.5f, s);
    SDL_FreeSurface(s);
  }
  std::filesystem::path entry() { return *ArtCache(cache_).entryPath(art_, "panel.svg", kW, kH); }

  std::filesystem::path root_, art_, cache_;
  SDL_Surface* target_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

TEST_F(ArtCacheTest, APictureMadeOnceIsTakenFromTheCacheNextTime) {
  EXPECT_EQ(shown(ArtCache(cache_)), kRed);
  EXPECT_TRUE(std::filesystem::is_regular_file(entry()));
  // What the cache holds is what is shown: a planted picture proves it.
  plant(kBlue);
  EXPECT_EQ(shown(ArtCache(cache_)), kBlue);
  // Another size is another entry, made afresh.
  EXPECT_NE(*ArtCache(cache_).entryPath(art_, "panel.svg", kW / 2, kH / 2), entry());
  // Without a cache nothing is kept or read.
  EXPECT_EQ(shown(ArtCache()), kRed);
}

TEST_F(ArtCacheTest, ChangedArtIsNeverShownStale) {
  plant(kBlue);
  writeSvg("#00ff00");  // the same length: only the content tells
  EXPECT_EQ(shown(ArtCache(cache_)), kGreen);
  // And the new picture is kept for its own content.
  EXPECT_EQ(shown(ArtCache(cache_)), kGreen);
}

TEST_F(ArtCacheTest, ADamagedEntryIsIgnoredAndMadeAgain) {
  struct Damage {
    const char* name;
    std::function<void(std::string&)> apply;
  } damages[] = {
      {"empty", [](std::string& b) { b.clear(); }},
      {"cut short", [](std::string& b) { b.resize(b.size() / 2); }},
      {"one pixel changed", [](std::string& b) { b[b.size() - 7] ^= 0x40; }},
      {"header changed", [](std::string& b) { b[2] ^= 0x01; }},
      {"a stored name changed", [](std::string& b) { b[20] ^= 0x01; }},
      {"longer", [](std::string& b) { b += "more"; }},
  };
  for (const auto& d : damages) {
    plant(kBlue);
    std::string bytes;
    {
      std::ifstream in(entry(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    d.apply(bytes);
    std::ofstream(entry(), std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(shown(ArtCache(cache_)), kRed) << d.name;
    // Made again and kept whole.
    EXPECT_EQ(shown(ArtCache(cache_)), kRed) << d.name;
  }
}

// A picture taken from the cache for drawing is read a band of rows at a
// time; every band must land where it belongs, and damage anywhere in them
// must still send the picture to be made again.
TEST_F(ArtCacheTest, APictureReadForDrawingIsThePlantedOneOrNone) {
  SDL_Surface* planted = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      static_cast<std::uint32_t*>(planted->pixels)[y * planted->pitch / 4 + x] =
          x > 90 || (x * 7 + y * 3) % 40 < 20 ? kBlue : 0xff000000u | (x * 2u << 8) | y * 3u;
  ArtCache(cache_).store(art_, "panel.svg", kW, kH, 1.5f, planted);
  auto drawn = [&]() -> std::vector<std::uint32_t> {
    ArtLibrary library(renderer_, art_, ArtCache(cache_));
    const Picture* p = library.picture("panel.svg", kW, kH);
    if (p == nullptr) return {};
    SDL_FillRect(target_, nullptr, 0);
    p->draw(renderer_, 0, 0, 255, Picture::Mode::Replace);
    SDL_RenderFlush(renderer_);
    const auto* px = static_cast<const std::uint32_t*>(target_->pixels);
    return {px, px + kW * kH};
  };
  const auto* want = static_cast<const std::uint32_t*>(planted->pixels);
  EXPECT_EQ(drawn(), std::vector<std::uint32_t>(want, want + kW * kH));
  SDL_FreeSurface(planted);

  std::string bytes;
  {
    std::ifstream in(entry(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A pixel in a middle band changed, and the last band cut short.
  const std::string kept = bytes;
  for (int damage = 0; damage < 2; ++damage) {
    bytes = kept;
    if (damage == 0)
      bytes[bytes.size() - 8 - static_cast<std::size_t>(kW) * 4 * (kH / 2) - 5] ^= 0x10;
    else
      bytes.resize(bytes.size() - 8 - kW * 4 * 3);
    std::ofstream(entry(), std::ios::binary | std::ios::trunc) << bytes;
    const std::vector<std::uint32_t> again = drawn();
    ASSERT_EQ(again.size(), static_cast<std::size_t>(kW * kH)) << "damage " << damage;
    EXPECT_EQ(again[(kH / 2) * kW + kW / 4], kRed) << "made again from the art, damage " << damage;
  }
}

TEST_F(ArtCacheTest, AnUnusableCacheDirectoryOnlyMeansNoCache) {
  EXPECT_EQ(shown(ArtCache("/dev/null/stuntline")), kRed);
  std::ofstream(root_ / "file") << "not a directory";
  EXPECT_EQ(shown(ArtCache(root_ / "file" / "cache")), kRed);
}

// The rasteriser's version is part of every entry's key. A note in the cache
// tells it while the library installed is the one the note was made of, so a
// warm start needs no rasteriser; any other note is ignored and made again.
TEST_F(ArtCacheTest, TheRasterisersVersionIsTakenFromANoteOnlyWhileTheLibraryIsTheSame) {
#ifndef STUNTLINE_LATE_LIBRARIES
  GTEST_SKIP() << "SDL_image is linked with the program here";
#else
  const std::filesystem::path note = cache_ / "rasteriser";
  const std::filesystem::path real = entry();
  std::vector<std::string> lines;
  {
    std::ifstream in(note);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 3u) << "no note made";
  const SDL_version* linked = IMG_Linked_Version();
  EXPECT_EQ(lines[2], std::to_string(linked->major) + "." + std::to_string(linked->minor) + "." +
                          std::to_string(linked->patch));
  auto write = [&](const std::vector<std::string>& text) {
    std::ofstream out(note, std::ios::trunc);
    for (const auto& l : text) out << l << '\n';
  };
  // A note of the same library is believed: its version makes the key.
  write({lines[0], lines[1], "99.0.0"});
  EXPECT_NE(entry(), real);
  struct Stale {
    const char* what;
    std::vector<std::string> text;
  } stale[] = {
      {"another file's size or time", {lines[0], "1 2.3 4|" + lines[1], "99.0.0"}},
      {"a library that is gone", {"/nonexistent/libSDL2_image.so", lines[1], "99.0.0"}},
      {"cut short", {lines[0], lines[1]}},
      {"empty", {}},
  };
  for (const Stale& s : stale) {
    write(s.text);
    EXPECT_EQ(entry(), real) << s.what;
    std::ifstream in(note);
    std::string path, identity, version;
    std::getline(in, path), std::getline(in, identity), std::getline(in, version);
    EXPECT_EQ(version, lines[2]) << s.what << ": the note is not made again";
  }
#endif
}

TEST_F(ArtCacheTest, WhatEarlierVersionsLeftIsSweptOnceAndNothingElse) {
  plant(kBlue);  // an entry of this version, still in use
  namespace fs = std::filesystem;
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(cache_ / name, std::ios::binary) << bytes;
    return cache_ / name;
  };
  const fs::path older =
      write("00000000000000aa.px", std::string("STLPIX02") + std::string(64, 'x'));
  const fs::path oldest = write("00000000000000bb.px", std::string("STLPIX01"));
  const fs::path foreign = write("00000000000000cc.px", "not a picture at all");
  const fs::path shortOne = write("00000000000000dd.px", "STL");
  const fs::path otherFile = write("notes.txt", "STLPIX02 kept: not an entry");
  const fs::path staleHalf = write("00000000000000ee.px.part", "STLPIX03");
  const fs::path freshHalf = write("00000000000000ff.px.part", "STLPIX03");
  fs::last_write_time(staleHalf, fs::file_time_type::clock::now() - std::chrono::hours(25));

  EXPECT_EQ(ArtCache(cache_).sweepOldEntries(), 3);
  for (const fs::path& gone : {older, oldest, staleHalf}) EXPECT_FALSE(fs::exists(gone)) << gone;
  // A half-written entry of a run going on now, and files that are not old entries, stay.
  for (const fs::path& kept : {foreign, shortOne, otherFile, freshHalf, entry()})
    EXPECT_TRUE(fs::exists(kept)) << kept;
  EXPECT_EQ(shown(ArtCache(cache_)), kBlue);

  // Once swept, later starts do not look again.
  const fs::path later = write("00000000000000ab.px", std::string("STLPIX02"));
  EXPECT_EQ(ArtCache(cache_).sweepOldEntries(), 0);
  EXPECT_TRUE(fs::exists(later));
  // No cache, or no directory yet: nothing to do and nothing made.
  EXPECT_EQ(ArtCache().sweepOldEntries(), 0);
  EXPECT_EQ(ArtCache(root_ / "none").sweepOldEntries(), 0);
  EXPECT_FALSE(fs::exists(root_ / "none"));
}

TEST(UserCacheDir, IsTheXdgCacheHomeOrTheHomesCacheIgnoringRelativeValues) {
  const char* saved[2] = {std::getenv("XDG_CACHE_HOME"), std::getenv("HOME")};
  const std::optional<std::string> keep[2] = {
      saved[0] ? std::optional<std::string>(saved[0]) : std::nullopt,
      saved[1] ? std::optional<std::string>(saved[1]) : std::nullopt};
  ::setenv("HOME", "/home/player", 1);
  ::setenv("XDG_CACHE_HOME", "/var/cache/player", 1);
  EXPECT_EQ(userCacheDir(), std::filesystem::path("/var/cache/player/stuntline"));
  ::setenv("XDG_CACHE_HOME", "cache", 1);
  EXPECT_EQ(userCacheDir(), std::filesystem::path("/home/player/.cache/stuntline"));
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(userCacheDir(), std::filesystem::path("/home/player/.cache/stuntline"));
  for (int i = 0; i < 2; ++i) {
    const char* name = i == 0 ? "XDG_CACHE_HOME" : "HOME";
    if (keep[i])
      ::setenv(name, keep[i]->c_str(), 1);
    else
      ::unsetenv(name);
  }
}

}  // namespace
}  // namespace stuntline::render
