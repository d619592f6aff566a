#pragma once

// Shared pieces of the libFuzzer targets: a scratch directory per fuzzing
// process, a stable hash that picks variations from the input, the checks
// every target makes (finite numbers, driven worlds) and a loud failure that
// libFuzzer records as a crash with its input.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "world/level_data.hpp"
#include "world/level_world.hpp"

namespace stuntline::fuzz {

/// Stops the run with a message; libFuzzer saves the input that did it.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

inline void check(bool ok, const std::string& what) {
  if (!ok) fail(what);
}

/// FNV-1a over the input: the same input always picks the same variation.
inline std::uint64_t hashOf(std::string_view bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

inline std::filesystem::path assetDir() { return STUNTLINE_FUZZ_ASSET_DIR; }

inline std::string readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": cannot be read");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// A directory of this process's own, on a memory file system when there is
/// one (records are flushed with fsync on every input), removed at exit.
class Scratch {
 public:
  static Scratch& get() {
    static Scratch scratch;
    return scratch;
  }
  const std::filesystem::path& path() const { return path_; }
  /// Empties the directory for the next input and returns it.
  const std::filesystem::path& fresh() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    std::filesystem::create_directories(path_);
    return path_;
  }

 private:
  Scratch() {
    std::error_code ec;
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0)
      base = std::filesystem::temp_directory_path();
    path_ = base / (std::string(kPrefix) + std::to_string(::getpid()));
    // A crash skips the clean-up at exit: directories of processes gone go now.
    for (const auto& e : std::filesystem::directory_iterator(base, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(kPrefix, 0) != 0 || name.size() == kPrefix.size() ||
          name.find_first_not_of("0123456789", kPrefix.size()) != std::string::npos)
        continue;
      const long pid = std::stol(name.substr(kPrefix.size()));
      if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        std::filesystem::remove_all(e.path(), ec);
    }
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  static constexpr std::string_view kPrefix = "stuntline-fuzz-";
  std::filesystem::path path_;
};

/// Every number in `j` is finite (the dump writes NaN and infinity as null,
/// so they must never get that far). `where` names the value in the message.
template <typename Json>
void checkFinite(const Json& j, const std::string& where) {
  if (j.is_number_float()) {
    check(std::isfinite(j.template get<double>()), where + " is not finite in " + j.dump());
  } else if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) checkFinite(*it, where + "." + it.key());
  } else if (j.is_array()) {
    for (std::size_t i = 0; i < j.size(); ++i)
      checkFinite(j[i], where + "[" + std::to_string(i) + "]");
  }
}

/// How deep arrays and objects nest in `j` (a number or text: 0).
inline int depthOf(const nlohmann::json& j) {
  int deepest = 0;
  if (j.is_structured())
    for (const auto& v : j) deepest = std::max(deepest, depthOf(v));
  return j.is_structured() ? deepest + 1 : 0;
}

/// The vehicle templates of the game's own asset directory.
inline const world::VehicleTemplates& realTemplates() {
  static const world::VehicleTemplates templates = [] {
    const auto file = world::vehicleTemplatePath(assetDir());
    return world::parseVehicleTemplates(readFile(file), file.string());
  }();
  return templates;
}

/// A LevelFileError must name the file it is about, first thing.
inline void checkNamesFile(const world::LevelFileError& e, const std::string& file) {
  const std::string what = e.what();
  check(what.rfind(file + ": ", 0) == 0, "the message does not start with the file name: " + what);
}

/// Builds the world of an accepted level and drives one of its vehicles for
/// 60 steps the way the level's run does: forward impulses with the nose
/// turned one way then the other, the camera following the chassis, and the
/// screen bounds of every piece taken as the target test takes them.
inline void driveLevel(const world::LevelData& data, std::uint64_t variation) {
  std::unique_ptr<world::LevelWorld> built;
  try {
    built = std::make_unique<world::LevelWorld>(data);
  } catch (const world::LevelFileError& e) {
    checkNamesFile(e, data.source);
    return;
  }
  world::LevelWorld& w = *built;
  for (const world::PieceData& p : data.pieces)
    if (!p.name.empty())
      check(w.piece(p.name) != nullptr, "placed piece " + p.name + " is not in the world");
  const bool truck = (variation & 1) != 0;
  const world::VehicleAssembly vehicle =
      w.vehicle(truck ? world::VehicleKind::Truck : world::VehicleKind::Bike);
  check(vehicle.chassis != nullptr && vehicle.frontWheel != nullptr && vehicle.rearWheel != nullptr,
        "the vehicle in play is incomplete");
  for (int step = 0; step < 60; ++step) {
    w.step();
    world::Piece& chassis = *vehicle.chassis;
    chassis.applyLinearImpulseAtCenter(chassis.linearVelocity().x > 7 ? 0 : 7, 0);
    chassis.applyTorque(((variation >> 1) + static_cast<unsigned>(step / 15)) % 2 == 0 ? -40 : 20);
    w.setOffset(150 - chassis.x(), 250 - chassis.y());
    for (world::Piece* p : w.pieces()) (void)p->screenBounds();
    if (step == 30 && (variation & 4) != 0 && !vehicle.wheelJoints.empty())
      w.removeJoint(vehicle.wheelJoints.front());  // as a crash does
  }
  for (world::Piece* p : w.pieces()) {
    const world::Vec2 v = p->linearVelocity();
    check(std::isfinite(p->x()) && std::isfinite(p->y()) && std::isfinite(p->rotation()) &&
              std::isfinite(v.x) && std::isfinite(v.y),
          "piece " + p->className() + " " + p->name() + " is not finite after 60 steps");
  }
}

}  // namespace stuntline::fuzz
