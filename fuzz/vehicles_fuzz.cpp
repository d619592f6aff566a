// A vehicle template file from outside: parsed and checked, then placed by
// one of the real levels, built and driven for 60 steps. A file the loader
// refuses must be refused with a message naming the file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"

namespace {

const std::array<std::string, 10>& realLevels() {
  static const std::array<std::string, 10> texts = [] {
    std::array<std::string, 10> out;
    for (int n = 1; n <= 10; ++n)
      out[static_cast<std::size_t>(n - 1)] =
          stuntline::fuzz::readFile(stuntline::world::levelPath(stuntline::fuzz::assetDir(), n));
    return out;
  }();
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace stuntline;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string source = "fuzzed/vehicles.json";
  world::VehicleTemplates templates;
  try {
    templates = world::parseVehicleTemplates(text, source);
  } catch (const world::LevelFileError& e) {
    fuzz::checkNamesFile(e, source);
    return 0;
  }
  const std::uint64_t h = fuzz::hashOf(text);
  const int n = static_cast<int>(h % 10) + 1;
  const std::string levelSource = "level" + std::to_string(n) + ".json";
  world::LevelData level;
  try {
    level =
        world::parseLevel(realLevels()[static_cast<std::size_t>(n - 1)], levelSource, templates);
  } catch (const world::LevelFileError& e) {
    // Templates that place pieces over the level's own names are refused there.
    fuzz::checkNamesFile(e, levelSource);
    return 0;
  }
  fuzz::driveLevel(level, h / 10);
  return 0;
}
