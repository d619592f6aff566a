#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace stuntline::runtime {

/// What moving the saved data of an older version did.
struct DataMove {
  std::vector<std::string> moved;     ///< names now in the new directory
  std::vector<std::string> kept;      ///< names left in the old one: the new one has its own
  std::vector<std::string> problems;  ///< what could not be moved and why, one line each
  bool done() const { return !moved.empty() || !kept.empty() || !problems.empty(); }
};

/// The note left in an old directory whose data was moved but not all of it
/// (the rest lost to newer copies); while it is there nothing moves again.
inline constexpr const char* kMovedNote = "MOVED.txt";

/// Moves what an older version of the game saved in `from` (its records and
/// whatever else it kept there) into `to`, once. An entry whose name `to`
/// already has stays where it is: the new copy wins. Each entry is moved by
/// a link and an unlink or a rename, so at every moment, a crash included,
/// it is whole in one directory or the other, never in neither; its bytes
/// are not read, so a damaged record arrives as damaged as it was. A move
/// that was cut short goes on at the next call. Afterwards `from` is removed
/// when empty; else it gets `kMovedNote` and is never looked into again.
/// Temporary files of an interrupted save are left behind. Nothing happens
/// when `from` is not a directory.
DataMove moveSavedData(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace stuntline::runtime
