#include "world/level_library.hpp"

#include <cstdio>
#include <memory>

#include "world/level_contents.hpp"
#include "world/level_world.hpp"

namespace stuntline::world {

void readLevelFile(const std::filesystem::path& path, std::string& out) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!in) throw LevelFileError(path.string() + ": cannot be read");
  out.clear();
  char buf[16384];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in.get())) > 0;) out.append(buf, n);
  if (std::ferror(in.get())) throw LevelFileError(path.string() + ": cannot be read");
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

const LevelData& LevelLibrary::level(int n) {
  if (n < 1 || n > kLevelCount)
    throw LevelFileError("level " + std::to_string(n) + ": no such level");
  const VehicleTemplates& vehicles = templates();  // before scratch_ holds the level
  const auto path = levelPath(assetDir_, n);
  readLevelFile(path, scratch_);
  std::optional<Parsed>& kept = levels_[static_cast<std::size_t>(n - 1)];
  if (kept && kept->text == scratch_) return kept->data;
  kept.reset();
  LevelData data = parseLevel(scratch_, path.string(), vehicles);
  if (data.level != n)
    throw LevelFileError(path.string() + ": level: the file holds level " +
                         std::to_string(data.level) + ", expected " + std::to_string(n));
  kept.emplace(Parsed{scratch_, std::move(data)});
  return kept->data;
}

std::unique_ptr<LevelWorld> LevelLibrary::build(int n) {
  return std::make_unique<LevelWorld>(level(n));
}

}  // namespace stuntline::world
