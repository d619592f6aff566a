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

void readLevelFile(const std::filesystem::path& path, std::string& out) {
  // Straight from the descriptor into `out`: a level's first load reads two
  // files, and each stdio layer is a copy and a system call more. The room
  // is sized from the file's length, so reading it zero-fills only what
  // `out` never held before (a string cannot grow without filling).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw LevelFileError(path.string() + ": cannot be read");
  struct stat st {};
  const std::size_t expected =
      ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  std::size_t size = 0;
  bool failed = false;
  // One byte beyond the expected length, so the end shows in the same read.
  if (out.size() < expected + 1) out.resize(expected + 1);
  for (;;) {
    if (size == out.size()) out.resize(std::max<std::size_t>(size + 16384, 2 * size));
    const ssize_t n = ::read(fd, out.data() + size, out.size() - size);
    if (n > 0) {
      size += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      failed = n < 0;
      break;
    }
  }
  ::close(fd);
  out.resize(size);
  if (failed) throw LevelFileError(path.string() + ": cannot be read");
}

LevelLibrary::LevelLibrary(std::filesystem::path assetDir) : assetDir_(std::move(assetDir)) {}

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
  const auto path = levelPath(assetDir_, n);
  readLevelFile(path, scratch_);
  std::optional<Parsed>& kept = levels_[static_cast<std::size_t>(n - 1)];
  if (!fresh && kept && kept->text == scratch_) return kept->data;
  kept.reset();
  LevelData data = parseLevel(scratch_, path.string(), vehicles);
  if (data.level != n)
    throw LevelFileError(path.string() + ": level: the file holds level " +
                         std::to_string(data.level) + ", expected " + std::to_string(n));
  kept.emplace(Parsed{scratch_, std::move(data)});
  return kept->data;
}

const LevelData& LevelLibrary::level(int n) { return load(n, false); }

const LevelData& LevelLibrary::reload(int n) { return load(n, true); }

std::unique_ptr<LevelWorld> LevelLibrary::build(int n) {
  return std::make_unique<LevelWorld>(level(n));
}

}  // namespace stuntline::world
