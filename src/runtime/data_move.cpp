#include "runtime/data_move.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace stuntline::runtime {

namespace {

std::string lastError() { return std::strerror(errno); }

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void syncDirectory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

/// A copy of the regular file `source` as `target` (which must not exist),
/// whole or not at all: written beside the target, synced, then linked in.
/// Empty on success, else why not.
std::string copyInto(const std::filesystem::path& source, const std::filesystem::path& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return "cannot read " + source.string() + ": " + lastError();
  std::filesystem::path tmp = target;
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
  tmp += ".";
  tmp += std::to_string(::getpid());
  tmp += ".moving";
  ::unlink(tmp.c_str());
  const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (out < 0) {
    const std::string why = "cannot create " + tmp.string() + ": " + lastError();
    ::close(in);
    return why;
  }
  std::string problem;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = "cannot read " + source.string() + ": " + lastError();
      break;
    }
    if (n == 0) break;
    if (!writeAll(out, std::string(buffer, static_cast<std::size_t>(n)))) {
      problem = "cannot write " + tmp.string() + ": " + lastError();
      break;
    }
  }
  if (problem.empty() && ::fsync(out) != 0)
    problem = "cannot sync " + tmp.string() + ": " + lastError();
  if (::close(out) != 0 && problem.empty())
    problem = "cannot write " + tmp.string() + ": " + lastError();
  ::close(in);
  // A link, unlike a rename, never replaces a target that appeared meanwhile.
  if (problem.empty() && ::link(tmp.c_str(), target.c_str()) != 0)
    problem = "cannot create " + target.string() + ": " + lastError();
  ::unlink(tmp.c_str());
  return problem;
}

enum class Outcome {
  Linked,   // in both places now; the old name goes once the new ones are synced
  Renamed,  // moved whole (a directory)
  Kept,     // the new directory has its own, or the entry went meanwhile
  Failed
};

bool sameFile(const struct stat& a, const std::filesystem::path& b) {
  struct stat st {};
  return ::lstat(b.c_str(), &st) == 0 && st.st_dev == a.st_dev && st.st_ino == a.st_ino;
}

/// Gives one entry its place in the new directory; `problem` says why not
/// when it failed.
Outcome placeEntry(const std::filesystem::path& source, const std::filesystem::path& target,
                   std::string& problem) {
  struct stat st {};
  if (::lstat(source.c_str(), &st) != 0) {
    if (errno == ENOENT) return Outcome::Kept;
    problem = "cannot look at " + source.string() + ": " + lastError();
    return Outcome::Failed;
  }
  std::error_code ec;
  if (S_ISDIR(st.st_mode)) {
    // A directory moves whole by a rename, which is atomic; the check before
    // it keeps a newer one of the same name.
    if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) return Outcome::Kept;
    if (::rename(source.c_str(), target.c_str()) == 0) return Outcome::Renamed;
    problem = "cannot move " + source.string() + " to " + target.string() + ": " + lastError();
    return Outcome::Failed;
  }
  // A file (or a link, moved as it is) gets its second name before it loses
  // its first. A move cut short between the two left both names on one file.
  if (::link(source.c_str(), target.c_str()) == 0 || sameFile(st, target)) return Outcome::Linked;
  if (errno == EEXIST) return Outcome::Kept;
  if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != ENOTSUP) {
    problem = "cannot move " + source.string() + " to " + target.string() + ": " + lastError();
    return Outcome::Failed;
  }
  // Another file system, or one without hard links: a whole copy instead.
  if (!S_ISREG(st.st_mode)) {
    problem = "cannot move " + source.string() + " to " + target.string() +
              ": it is not a regular file and cannot be linked there";
    return Outcome::Failed;
  }
  if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) return Outcome::Kept;
  problem = copyInto(source, target);
  return problem.empty() ? Outcome::Linked : Outcome::Failed;
}

}  // namespace

DataMove moveSavedData(const std::filesystem::path& from, const std::filesystem::path& to) {
  DataMove result;
  std::error_code ec;
  if (from.empty() || to.empty() || !std::filesystem::is_directory(from, ec)) return result;
  if (std::filesystem::exists(from / kMovedNote, ec)) return result;
  std::filesystem::create_directories(to, ec);
  if (!std::filesystem::is_directory(to, ec)) {
    result.problems.push_back("cannot move the saved data of " + from.string() + " to " +
                              to.string() + ": " + (ec ? ec.message() : "not a directory"));
    return result;
  }
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) {
    result.problems.push_back("cannot read " + from.string() + ": " + ec.message());
    return result;
  }
  bool leftovers = false;
  std::vector<std::string> linked;
  for (const std::string& name : names) {
    // A save cut short left its temporary file; the record beside it is whole.
    if (endsWith(name, ".tmp")) {
      leftovers = true;
      continue;
    }
    std::string problem;
    switch (placeEntry(from / name, to / name, problem)) {
      case Outcome::Linked:
        linked.push_back(name);
        break;
      case Outcome::Renamed:
        result.moved.push_back(name);
        break;
      case Outcome::Kept:
        if (std::filesystem::exists(std::filesystem::symlink_status(from / name, ec))) {
          result.kept.push_back(name);
          leftovers = true;
        }
        break;
      case Outcome::Failed:
        result.problems.push_back(problem);
        leftovers = true;
        break;
    }
  }
  // The new names reach the device before any old one goes.
  syncDirectory(to);
  for (const std::string& name : linked) {
    if (::unlink((from / name).c_str()) == 0 || errno == ENOENT) {
      result.moved.push_back(name);
      continue;
    }
    // Both names hold the same bytes; the new one is used from now on.
    result.problems.push_back("moved " + (from / name).string() +
                              " but cannot remove it there: " + lastError());
    leftovers = true;
  }
  syncDirectory(from);
  // Nothing failed: what is left lost to newer copies, and the move is over.
  if (!leftovers) {
    ::rmdir(from.c_str());
  } else if (result.problems.empty()) {
    const std::filesystem::path note = from / kMovedNote;
    const std::string text = "The saved data of this game now lives in " + to.string() +
                             ".\nWhat is still here was not moved because that directory has a "
                             "newer copy of its own, which the game uses.\n";
    const int fd =
        ::open(note.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 || !writeAll(fd, text) || ::fsync(fd) != 0)
      result.problems.push_back("cannot write " + note.string() + ": " + lastError());
    if (fd >= 0) ::close(fd);
    syncDirectory(from);
  }
  return result;
}

}  // namespace stuntline::runtime
