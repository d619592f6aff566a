// A level file from outside: parsed and checked against its level's
// contents, then built into a world and driven for 60 steps. A file the
// loader refuses must be refused with a message naming the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace stuntline;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string source = "fuzzed/level.json";
  world::LevelData level;
  try {
    level = world::parseLevel(text, source, fuzz::realTemplates());
  } catch (const world::LevelFileError& e) {
    fuzz::checkNamesFile(e, source);
    return 0;
  }
  fuzz::check(level.level >= 1 && level.level <= 10,
              "accepted a level numbered " + std::to_string(level.level));
  fuzz::driveLevel(level, fuzz::hashOf(text));
  return 0;
}
