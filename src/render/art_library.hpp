#pragma once

#include <SDL.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "render/canvas.hpp"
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
  /// The renderer must outlive the library (it may be null for a library
  /// that only answers manifest questions). Throws ArtManifestError.
  ArtLibrary(SDL_Renderer* renderer, std::filesystem::path artDir);
  ~ArtLibrary();
  ArtLibrary(const ArtLibrary&) = delete;
  ArtLibrary& operator=(const ArtLibrary&) = delete;

  /// The entry of an art name, or nullptr when the manifest lacks it.
  const ArtEntry* find(const std::string& name) const;

  /// The picture `file` rasterised for a `pixelW` x `pixelH` output rectangle
  /// (sharp along the longer scale; the copy stretches it the rest). Cached
  /// by file and size. Nullptr when it can't be loaded (reported once).
  SDL_Texture* texture(const std::string& file, int pixelW, int pixelH);
  /// Width over height of a picture as drawn at its own size; 0 if unreadable.
  float aspect(const std::string& file);

  /// Frees every cached texture (the output size changed).
  void dropTextures();
  std::size_t cachedTextures() const { return textures_.size(); }

  const Background& background() const { return manifest_.background; }
  /// The terrain palette of a level: its own override, else the common one.
  const TerrainColours& terrain(int level) const;
  const std::filesystem::path& directory() const { return dir_; }
  bool loaded() const { return loaded_; }

 private:
  SDL_Surface* rasterise(const std::string& file, int pixelW, int pixelH);

  SDL_Renderer* renderer_;
  std::filesystem::path dir_;
  ArtManifest manifest_;
  bool loaded_ = false;
  std::map<std::tuple<std::string, int, int>, SDL_Texture*> textures_;
  std::map<std::string, float> aspects_;
  std::set<std::string> failed_;
};

}  // namespace stuntline::render
