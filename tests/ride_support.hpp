#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "game_harness.hpp"
#include "play/level_params.hpp"
#include "progress_test_support.hpp"

namespace stuntline::testing {

using Lines = std::vector<std::string>;

/// Options for a game that keeps its records in `data` (and its settings in
/// `config`, when given) and traces what the ride's extensions show and play.
inline runtime::headless::Options rideOptions(const TempDir& data,
                                              const TempDir* config = nullptr) {
  runtime::headless::Options o;
  o.dataDir = data.path();
  if (config != nullptr) o.configDir = config->path();
  o.rideExtras = true;
  return o;
}

/// The built-in driver finishes `level` with the vehicle; the game then stands on its win screen.
inline bool finishLevel(HeadlessGame& g, int level, bool truck) {
  g.game().startLevel(level, truck);
  g.game().autoplay(5 * 60 * 1000, true);
  return g.label() == play::levelParams(level).winScreen;
}

inline int countOf(const Lines& lines, const std::string& part) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(part) != std::string::npos;
  }));
}

inline std::string textOf(HeadlessGame& g, const std::string& control) {
  const runtime::Node* n = g.rt().stage().screen()->find(control);
  return n != nullptr ? n->text() : "<no " + control + ">";
}

}  // namespace stuntline::testing
