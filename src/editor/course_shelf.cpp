/*
 * Keeps each course as a file in one directory and turns a name into a path only after checking
 * it. Saving, loading, renaming and removing all go through fileOf(), so a bad name throws before
 * the disk is touched, while has() and list() treat it as absent. Nothing is cached: the file
 * system is asked afresh. The saved hook runs last, once a change has succeeded.
 */
#include "editor/course_shelf.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "world/level_library.hpp"

namespace stuntline::editor {

namespace {
constexpr std::string_view kSuffix = ".course.json";
}

std::string CourseShelf::badName(const std::string& name) {
  if (name.empty()) return "a course needs a name";
  if (name.size() > kMaxName) return "a course name is at most 40 characters";
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '_'))
      return "a course name holds letters, digits, spaces, - and _ only";
  if (name.front() == ' ' || name.back() == ' ')
    return "a course name neither starts nor ends with a space";
  return {};
}

void CourseShelf::check(const std::string& name) const {
  if (const std::string why = badName(name); !why.empty())
    throw CourseError("course \"" + name + "\": " + why);
}

std::filesystem::path CourseShelf::fileOf(const std::string& name) const {
  check(name);
  return dir_ / (name + std::string(kSuffix));
}

std::vector<std::string> CourseShelf::list() const {
  std::vector<std::string> names;
  std::error_code ec;
  // An unreadable directory sets ec and ends the loop without a throw; the names found so far are
  // still returned.
  for (std::filesystem::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    // The length test also drops a file called just ".course.json", which would leave an empty
    // name. "Loop.course.json" has 16 characters, 12 of them the suffix, and gives "Loop".
    if (file.size() <= kSuffix.size() ||
        file.compare(file.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
      continue;
    const std::string name = file.substr(0, file.size() - kSuffix.size());
    if (badName(name).empty()) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool CourseShelf::has(const std::string& name) const {
  std::error_code ec;
  return badName(name).empty() && std::filesystem::is_regular_file(fileOf(name), ec);
}

void CourseShelf::save(const std::string& name, const std::string& levelJson) const {
  const std::filesystem::path file = fileOf(name);
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) throw CourseError(dir_.string() + ": cannot be made: " + ec.message());
  // The temporary file sits in the same directory, so the move below stays on one file system and
  // replaces the old course in one step. Its name ends in .tmp, which list() skips, and the
  // process id keeps two running games apart.
  std::string tmpName(".");
  tmpName.append(name)
      .append(kSuffix)
      .append(".")
      .append(std::to_string(::getpid()))
      .append(".tmp");
  const std::filesystem::path tmp = dir_ / tmpName;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << levelJson;
    // Brings a write error, such as a full disk, to light before the test below.
    out.flush();
    if (!out) {
      std::filesystem::remove(tmp, ec);
      throw CourseError(file.string() + ": cannot be written: " + std::strerror(errno));
    }
  }
  std::filesystem::rename(tmp, file, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    throw CourseError(file.string() + ": cannot be written: " + ec.message());
  }
  told(file);
}

std::string CourseShelf::load(const std::string& name) const {
  std::string text;
  try {
    world::readLevelFile(fileOf(name), text);
  } catch (const world::LevelFileError& e) {
    throw CourseError(e.what());
  }
  return text;
}

void CourseShelf::rename(const std::string& from, const std::string& to) const {
  const std::filesystem::path a = fileOf(from), b = fileOf(to);
  // Must precede the has(to) test, which would find the course's own name taken.
  if (from == to) return;
  if (!has(from)) throw CourseError("course \"" + from + "\": no such course");
  // The file system's rename would silently replace a file already there.
  if (has(to)) throw CourseError("course \"" + to + "\": the name is taken");
  std::error_code ec;
  std::filesystem::rename(a, b, ec);
  if (ec) throw CourseError(a.string() + ": cannot be renamed: " + ec.message());
  told(a);
  told(b);
}

std::string CourseShelf::duplicate(const std::string& name) const {
  const std::string text = load(name);
  for (int n = 1;; ++n) {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on a literal plus a string.
    std::string tail(" copy");
    if (n > 1) tail.append(" ").append(std::to_string(n));
    // Cuts the name so the tail fits the limit: a name of 40 characters keeps 35 before " copy"
    // and 33 before " copy 2".
    std::string copy = name.substr(0, std::min(name.size(), kMaxName - tail.size()));
    copy.append(tail);
    if (!has(copy)) {
      save(copy, text);
      return copy;
    }
  }
}

void CourseShelf::remove(const std::string& name) const {
  const std::filesystem::path file = fileOf(name);
  std::error_code ec;
  // A false result with ec clear means there was no such file, which tells the two messages apart.
  if (!std::filesystem::remove(file, ec))
    throw CourseError("course \"" + name + "\": " +
                      (ec ? "cannot be removed: " + ec.message() : std::string("no such course")));
  told(file);
}

}  // namespace stuntline::editor
