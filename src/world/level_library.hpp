#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "world/level_data.hpp"

namespace stuntline::world {

class LevelWorld;

/// The level files of one asset directory, read through one place that keeps
/// what it has parsed: the vehicle templates once, and each level's data
/// until its file's bytes change. Owned by whoever runs the game (one for
/// the whole process) and lent to every game on it.
class LevelLibrary {
 public:
  explicit LevelLibrary(std::filesystem::path assetDir);
  ~LevelLibrary();
  LevelLibrary(const LevelLibrary&) = delete;
  LevelLibrary& operator=(const LevelLibrary&) = delete;

  const std::filesystem::path& assetDir() const { return assetDir_; }
  /// The vehicle templates, read and parsed on first use. Throws LevelFileError.
  const VehicleTemplates& templates();
  /// Level N (1..10) as its file holds it now: the file is read on every
  /// call and parsed again only when its bytes differ from the last parse.
  /// Throws LevelFileError.
  const LevelData& level(int n);
  /// Level N read and parsed from its file now, whatever was kept (what an
  /// entry costs once the file has changed); kept as level() keeps it.
  /// Throws LevelFileError.
  const LevelData& reload(int n);
  /// Level N built into a world (see level()). Throws LevelFileError.
  std::unique_ptr<LevelWorld> build(int n);

 private:
  /// Level N's file read; parsed unless its bytes are those kept (and not `fresh`).
  const LevelData& load(int n, bool fresh);
  /// Level file `index` read into scratch_. Throws LevelFileError.
  void readLevel(std::size_t index);

  /// A level file held open between reads, and which file it is.
  struct KeptFile {
    int fd = -1;
    std::uint64_t device = 0, inode = 0;
    void close();
  };

  struct Parsed {
    std::string text;
    LevelData data;
  };
  std::filesystem::path assetDir_;
  std::optional<VehicleTemplates> templates_;
  std::array<std::optional<Parsed>, 10> levels_;
  std::array<std::filesystem::path, 10> levelPaths_;  // built once: a path is several allocations
  std::array<std::string, 10> levelNames_;            // the same, as messages name them
  std::array<KeptFile, 10> files_;
  std::string scratch_;  // the file just read
};

/// A whole file's bytes into `out` (its room kept). Throws LevelFileError.
void readLevelFile(const std::filesystem::path& path, std::string& out);

}  // namespace stuntline::world
