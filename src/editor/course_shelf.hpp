#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editor/course.hpp"

namespace stuntline::editor {

/// The player's saved courses: one level file each ("NAME.course.json") in
/// one directory of the user's data (on the web, the directory the page
/// keeps in IndexedDB). Names are the player's own words, so they are held
/// to letters, digits, spaces, '-' and '_' (1 to 40 of them, no leading or
/// trailing space): a name can never reach outside the directory. Every
/// change is written to a temporary file first and moved into place, so a
/// course on the shelf is always whole. Errors throw CourseError naming the
/// course and what went wrong.
class CourseShelf {
 public:
  static constexpr std::size_t kMaxName = 40;
  using SavedHook = std::function<void(const std::filesystem::path& file)>;
  /// `saved` is told of every file written or removed (may be empty).
  explicit CourseShelf(std::filesystem::path dir, SavedHook saved = {})
      : dir_(std::move(dir)), saved_(std::move(saved)) {}

  const std::filesystem::path& dir() const { return dir_; }
  /// Why `name` can't name a course, or empty when it can.
  static std::string badName(const std::string& name);
  /// The saved courses' names, sorted. A missing directory holds none.
  std::vector<std::string> list() const;
  bool has(const std::string& name) const;
  /// Writes the course under `name`, replacing one of that name.
  void save(const std::string& name, const std::string& levelJson) const;
  /// The course file's text (give it to Course::fromLevelJson).
  std::string load(const std::string& name) const;
  /// Renames a course; refuses a name already taken.
  void rename(const std::string& from, const std::string& to) const;
  /// Saves a copy as "NAME copy" (or "NAME copy 2" ...); returns its name.
  std::string duplicate(const std::string& name) const;
  void remove(const std::string& name) const;
  std::filesystem::path fileOf(const std::string& name) const;

 private:
  void check(const std::string& name) const;
  void told(const std::filesystem::path& file) const {
    if (saved_) saved_(file);
  }
  std::filesystem::path dir_;
  SavedHook saved_;
};

}  // namespace stuntline::editor
