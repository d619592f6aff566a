#pragma once

#include <array>

#include "play/level_run.hpp"

namespace stuntline::play {

/// The built-in driver: decides every frame which drive buttons a good
/// player would hold, to keep the throttle open and land upright.
class Autopilot {
 public:
  using Buttons = std::array<bool, 4>;  // indexed by Drive

  /// The buttons to hold for the coming frame.
  Buttons decide(const LevelRun& run);

 private:
  float lastRotation_ = 0;
  bool first_ = true;
};

}  // namespace stuntline::play
