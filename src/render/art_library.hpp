#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "render/art_cache.hpp"
#include "render/canvas.hpp"
#include "render/picture.hpp"
#include "render/turning.hpp"
#include "runtime/layouts.hpp"

namespace stuntline::render {

/// A fault in the art manifest. The message reads "FILE: ENTRY: what is wrong".
class ArtManifestError : public runtime::DataError {
 public:
  using runtime::DataError::DataError;
};

/// Where a piece's or clip's picture goes in the piece's own frame: design
/// pixels at scale 1, origin at the piece's position, y down, unrotated.
struct ArtBox {
  float x = 0, y = 0, w = 0, h = 0;
};

/// One named picture or animation of the manifest.
struct ArtEntry {
  std::string name;
  /// SVG files relative to the art directory: one for a still picture, the
  /// frames in order for a clip.
  std::vector<std::string> frames;
  bool clip = false;    ///< given as "frames" (an animation), not "file"
  float fps = 0;        ///< clips: frames per second
  bool loop = false;    ///< clips: start again after the last frame
  bool hasBox = false;  ///< world pieces and clips carry a box; control art does not
  bool worded = false;  ///< control art that carries the control's words itself
  ArtBox box;

  const std::string& file() const { return frames.front(); }
};

/// A horizontally tiled picture behind the world, moved by `parallax` times
/// the camera's offset (0: fixed to the screen, 1: moves with the ground).
struct BackgroundLayer {
  std::string file;
  float parallax = 0;
  float y = 0, h = 0;  ///< design pixels on the level screen
  /// Width of one tile in design pixels: given in the manifest, else the
  /// picture's own aspect times `h`.
  float w = 0;
};

struct Background {
  std::string sky;                      ///< empty: a plain sky colour
  std::vector<BackgroundLayer> layers;  ///< back to front
  /// What lies under the front layer, where a screen shows more below it.
  std::optional<Colour> below;
};

struct TerrainColours {
  Colour fill{133, 94, 60};
  Colour edge{84, 57, 36};
  Colour grass{92, 176, 64};
};

/// The manifest as read, before any picture is loaded.
struct ArtManifest {
  std::map<std::string, ArtEntry> art;
  Background background;
  TerrainColours terrain;
  std::map<int, TerrainColours> terrainByLevel;  ///< "terrain_<level>" overrides
};

/// Parses manifest text. File names must be plain relative paths inside the
/// art directory ending in .svg. Throws ArtManifestError.
ArtManifest parseArtManifest(const std::string& text, const std::string& sourceName);

/// The game's art: the manifest of `artDir` and the SVG pictures it names,
/// rasterised on demand at the pixel size they are shown at and kept as
/// textures. Without a manifest the library is empty and everything is drawn
/// flat; a broken manifest, or one naming a file that is not there, throws.
class ArtLibrary {
 public:
  /// Pictures asked for larger than this are made this large (and stretched).
  static constexpr int kMaxSide = 4096;

  /// The renderer must outlive the library (it may be null for a library
  /// that only answers manifest questions). Pictures made are kept in
  /// `cache` and taken from it on later runs. Throws ArtManifestError.
  ArtLibrary(SDL_Renderer* renderer, std::filesystem::path artDir, ArtCache cache = {});
  ~ArtLibrary();
  ArtLibrary(const ArtLibrary&) = delete;
  ArtLibrary& operator=(const ArtLibrary&) = delete;

  /// The entry of an art name, or nullptr when the manifest lacks it.
  const ArtEntry* find(const std::string& name) const;

  /// The picture `file` rasterised for a `pixelW` x `pixelH` output rectangle
  /// (sharp along the longer scale; the copy stretches it the rest). Cached
  /// by file and size. Nullptr when it can't be loaded (reported once).
  SDL_Texture* texture(const std::string& file, int pixelW, int pixelH);
  /// The picture `file` made for exactly `pixelW` x `pixelH` output pixels,
  /// kept as its rows' colours and its patch (Picture): what the screens'
  /// art, the sky and the layers are drawn with. Cached by file and size
  /// with the textures. Nullptr when it can't be loaded (reported once).
  const Picture* picture(const std::string& file, int pixelW, int pixelH);
  /// Width over height of a picture as drawn at its own size; 0 if unreadable.
  float aspect(const std::string& file);
  /// The picture `file` made for `pixelW` x `pixelH` and stretched to
  /// `drawnW` x `drawnH` as the renderer stretches a copy (linear
  /// filtering), once: a piece shown at its own size is then copied pixel
  /// for pixel, with the very pixels the stretched copy gave.
  const Picture* stretched(const std::string& file, int pixelW, int pixelH, int drawnW, int drawnH);
  /// The picture's pixels themselves, for drawing it turned.
  const TurnedPixels* pixels(const std::string& file, int pixelW, int pixelH);
  /// Frees every cached texture and picture (the output size changed).
  void dropTextures();
  /// Starts a new round of use: `dropUnused` frees the textures and pictures
  /// not asked for since.
  void markUse() { ++round_; }
  void dropUnused();
  /// While on, the pictures and textures asked for belong to something shown
  /// only now and then (a panel a press brings up): `dropShownUnused` frees
  /// them once a frame no longer asks for them.
  void setShownOnly(bool on) { shownOnly_ = on; }
  /// Call once a frame, after drawing it: frees what was asked for while
  /// shown-only was on and was not asked for at all since the previous call.
  void dropShownUnused();
  /// Pictures kept: each file at each size it was made at, however it is
  /// kept (a texture, a picture, its pixels, or copies stretched to the
  /// sizes it is shown at).
  std::size_t cachedTextures() const;
  /// How many textures, pictures, stretched copies and pixels were made so
  /// far: grows with each one made.
  std::uint64_t made() const { return made_; }
  /// Bytes of pixels they hold.
  std::size_t cachedBytes() const;

  const Background& background() const { return manifest_.background; }
  /// The terrain palette of a level: its own override, else the common one.
  const TerrainColours& terrain(int level) const;
  const std::filesystem::path& directory() const { return dir_; }
  bool loaded() const { return loaded_; }

 private:
  SDL_Surface* rasterise(const std::string& file, int pixelW, int pixelH);
  /// The picture made for exactly that size (ARGB8888), from the cache or
  /// rasterised (and then kept in the cache); the caller frees it. Nullptr
  /// when it can't be made, which is reported and remembered.
  SDL_Surface* surface(const std::string& file, int pixelW, int pixelH);
  void failedToDraw(const std::string& file);

  SDL_Renderer* renderer_;
  std::filesystem::path dir_;
  ArtCache cache_;
  ArtManifest manifest_;
  bool loaded_ = false;
  // By file and pixel size (and the size drawn, for stretched pictures);
  // looked up by a view of the name, so a lookup allocates nothing.
  struct Key {
    std::string file;
    int w, h, drawnW = 0, drawnH = 0;
  };
  struct KeyView {
    std::string_view file;
    int w, h, drawnW = 0, drawnH = 0;
  };
  struct KeyLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      if (const int c = std::string_view(a.file).compare(std::string_view(b.file)); c != 0)
        return c < 0;
      return std::tie(a.w, a.h, a.drawnW, a.drawnH) < std::tie(b.w, b.h, b.drawnW, b.drawnH);
    }
  };
  template <class T>
  struct Kept {
    T item;
    std::uint64_t used = 0;  // the round it was last asked for in
    bool shownOnly = false;  // asked for while shown-only was on
    bool asked = true;       // asked for since the last dropShownUnused
  };
  template <class T>
  T* take(Kept<T>& kept) {
    kept.used = round_;
    kept.asked = true;
    kept.shownOnly = kept.shownOnly || shownOnly_;
    keptShownOnly_ = keptShownOnly_ || kept.shownOnly;
    return &kept.item;
  }
  struct TextureFree {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
  };
  template <class T>
  using Shelf = std::map<Key, Kept<T>, KeyLess>;
  template <class T>
  static void dropUnused(Shelf<T>& shelf, std::uint64_t round);
  template <class T>
  static bool dropShownUnused(Shelf<T>& shelf);
  bool shownOnly_ = false;
  bool keptShownOnly_ = false;  // some of what is kept was asked for while shown-only was on
  std::uint64_t round_ = 1;
  std::uint64_t made_ = 0;
  Shelf<std::unique_ptr<SDL_Texture, TextureFree>> textures_;
  Shelf<std::unique_ptr<Picture>> pictures_;
  Shelf<std::unique_ptr<Picture>> stretched_;
  Shelf<std::unique_ptr<TurnedPixels>> pixels_;
  std::map<std::string, float, std::less<>> aspects_;
  std::set<std::string, std::less<>> failed_;
};

}  // namespace stuntline::render
