#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "render/picture.hpp"

namespace stuntline::render {

/// Pictures made from the art kept on disk between runs, so a start does
/// not rasterise again what an earlier one made. An entry is found by the
/// picture's file name, the SVG's size and the hash of its content, the
/// pixel size and the rasteriser's version, and is only taken whole: a
/// changed SVG finds no entry, and a short, altered or foreign file is
/// ignored (and made again). Without a directory it keeps nothing. Entries
/// hold pictures as they are kept for drawing (PictureLayout): the colours
/// of rows' ends and the patch's pixels, which load straight into a texture.
class ArtCache {
 public:
  ArtCache() = default;
  /// Entries live in `dir`, made when first needed.
  explicit ArtCache(std::filesystem::path dir);

  bool enabled() const { return !dir_.empty(); }
  /// The picture `file` (under `artDir`) as made for `w` x `h` pixels, in
  /// ARGB8888, with the width over height it had as drawn; nullptr when
  /// there is no intact entry. The caller frees the surface.
  SDL_Surface* load(const std::filesystem::path& artDir, const std::string& file, int w, int h,
                    float& aspect);
  /// The same entry as a picture ready to draw with `renderer`; nullptr
  /// when there is no intact entry.
  std::unique_ptr<Picture> loadPicture(SDL_Renderer* renderer, const std::filesystem::path& artDir,
                                       const std::string& file, int w, int h, float& aspect);
  /// Keeps the picture (ARGB8888, `w` x `h`). Failures are quiet: the
  /// picture is simply made again next time.
  void store(const std::filesystem::path& artDir, const std::string& file, int w, int h,
             float aspect, const SDL_Surface* picture);

  /// Removes what earlier versions of the game left here: entries of an
  /// older format (which this one never reads) and entries half written by
  /// a run that ended while writing them, a day old or more. Other files are
  /// left alone. Done once per format: a note in the directory says it was.
  /// Returns how many files went.
  int sweepOldEntries();

  /// Where the entry for these would be, for tests.
  std::optional<std::filesystem::path> entryPath(const std::filesystem::path& artDir,
                                                 const std::string& file, int w, int h);

 private:
  std::optional<std::string> key(const std::filesystem::path& artDir, const std::string& file,
                                 int w, int h);
  struct Entry;
  /// The entry with its header read, up to the patch's pixels; null when it
  /// is not there, not this entry, or not of its size.
  std::unique_ptr<Entry> open(const std::filesystem::path& artDir, const std::string& file, int w,
                              int h);

  /// The version of the rasteriser (SDL_image) that makes the pictures.
  const std::string& rasteriser();

  std::filesystem::path dir_;
  std::string rasteriser_;
  bool made_ = false;                           // the directory exists
  std::map<std::string, std::string> sources_;  // file -> "size:hash" of its content
};

/// The user's cache directory for the game ($XDG_CACHE_HOME/stuntline, else
/// ~/.cache/stuntline; relative values ignored), or empty where there is none.
std::filesystem::path userCacheDir();

}  // namespace stuntline::render
