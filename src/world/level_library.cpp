#include "world/level_library.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "world/level_contents.hpp"
#include "world/level_world.hpp"

namespace stuntline::world {

namespace {

[[noreturn]] void unreadable(const std::filesystem::path& path) {
  throw LevelFileError(path.string() + ": cannot be read");
}

/// Reads `fd` to its end into `out` (from its start when `fromStart`, where
/// the descriptor is kept between reads); false when a read fails. Straight
/// from the descriptor: each stdio layer is a copy and a system call more.
/// The room is sized from `expected`, the length the system gave, so reading
/// zero-fills only what `out` never held before (a string cannot grow
/// without filling).
bool readAll(int fd, std::size_t expected, bool fromStart, std::string& out) {
  std::size_t size = 0;
  bool failed = false;
  // One byte beyond the expected length, so the end shows in the same read.
  if (out.size() < expected + 1) out.resize(expected + 1);
  for (;;) {
    if (size == out.size()) out.resize(std::max<std::size_t>(size + 16384, 2 * size));
    const std::size_t room = out.size() - size;
    const ssize_t n = fromStart ? ::pread(fd, out.data() + size, room, static_cast<off_t>(size))
                                : ::read(fd, out.data() + size, room);
    if (n > 0) {
      size += static_cast<std::size_t>(n);
      // The whole length the system gave, in a read that had room for
      // more: the end, without one more call to be told so.
      if (size == expected && static_cast<std::size_t>(n) < room) break;
    } else if (n == 0 || errno != EINTR) {
      failed = n < 0;
      break;
    }
  }
  out.resize(size);
  return !failed;
}

std::size_t lengthOf(const struct stat& st) {
  return st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

}  // namespace

void readLevelFile(const std::filesystem::path& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) unreadable(path);
  struct stat st {};
  const bool read = readAll(fd, ::fstat(fd, &st) == 0 ? lengthOf(st) : 0, false, out);
  ::close(fd);
  if (!read) unreadable(path);
}

void LevelLibrary::KeptFile::close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void LevelLibrary::readLevel(std::size_t index) {
  // Each level file stays open once read. A later read asks, by one stat of
  // the name, whether it still leads to that file, then reads it again from
  // its start: two system calls where opening, reading and closing take four
  // or five, and system calls are dear on some machines. A file replaced
  // under its name (saved by renaming a new one over it) is opened afresh;
  // one that is gone is an error, as for a first read.
  const std::filesystem::path& path = levelPaths_[index];
  KeptFile& kept = files_[index];
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    kept.close();
    unreadable(path);
  }
  if (!S_ISREG(st.st_mode)) {  // no place to read from again: read as any file
    kept.close();
    readLevelFile(path, scratch_);
    return;
  }
  if (kept.fd < 0 || kept.device != static_cast<std::uint64_t>(st.st_dev) ||
      kept.inode != static_cast<std::uint64_t>(st.st_ino)) {
    kept.close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      if (fd >= 0) ::close(fd);
      unreadable(path);
    }
    kept = {fd, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  }
  if (!readAll(kept.fd, lengthOf(st), true, scratch_)) {
    kept.close();
    unreadable(path);
  }
}

LevelLibrary::~LevelLibrary() {
  for (KeptFile& f : files_) f.close();
}

LevelLibrary::LevelLibrary(std::filesystem::path assetDir) : assetDir_(std::move(assetDir)) {
  for (int n = 1; n <= kLevelCount; ++n) {
    levelPaths_[static_cast<std::size_t>(n - 1)] = levelPath(assetDir_, n);
    levelNames_[static_cast<std::size_t>(n - 1)] =
        levelPaths_[static_cast<std::size_t>(n - 1)].string();
  }
}

const VehicleTemplates& LevelLibrary::templates() {
  if (!templates_) {
    const auto path = vehicleTemplatePath(assetDir_);
    readLevelFile(path, scratch_);
    templates_ = parseVehicleTemplates(scratch_, path.string());
  }
  return *templates_;
}

const LevelData& LevelLibrary::load(int n, bool fresh) {
  if (n < 1 || n > kLevelCount)
    throw LevelFileError("level " + std::to_string(n) + ": no such level");
  const VehicleTemplates& vehicles = templates();  // before scratch_ holds the level
  const auto index = static_cast<std::size_t>(n - 1);
  const std::string& name = levelNames_[index];
  readLevel(index);
  std::optional<Parsed>& kept = levels_[index];
  if (!fresh && kept && kept->text == scratch_) return kept->data;
  // The text kept before, if any, becomes the room for the next read.
  std::string text = kept ? std::move(kept->text) : std::string();
  kept.reset();
  LevelData data = parseLevel(scratch_, name, vehicles);
  if (data.level != n)
    throw LevelFileError(name + ": level: the file holds level " + std::to_string(data.level) +
                         ", expected " + std::to_string(n));
  text.swap(scratch_);
  kept.emplace(Parsed{std::move(text), std::move(data)});
  return kept->data;
}

const LevelData& LevelLibrary::level(int n) { return load(n, false); }

const LevelData& LevelLibrary::reload(int n) { return load(n, true); }

std::unique_ptr<LevelWorld> LevelLibrary::build(int n) {
  return std::make_unique<LevelWorld>(level(n));
}

}  // namespace stuntline::world
