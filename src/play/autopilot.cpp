#include "play/autopilot.hpp"

#include <cmath>

namespace stuntline::play {

namespace {
// Lean corrections: how far ahead the rotation is predicted (frames) and how
// far from level the vehicle may lean before the pilot corrects it (degrees).
constexpr float kLookAheadFrames = 4;
constexpr float kNoseUpLimit = -12;
constexpr float kNoseDownLimit = 14;
}  // namespace

Autopilot::Buttons Autopilot::decide(const LevelRun& run) {
  const world::Piece& c = run.chassis();
  const float rotation = c.rotation();
  float rate = first_ ? 0 : rotation - lastRotation_;
  if (rate > 180) rate -= 360;
  if (rate < -180) rate += 360;
  first_ = false;
  lastRotation_ = rotation;

  const float predicted = rotation + kLookAheadFrames * rate;
  Buttons b{};
  b[static_cast<int>(Drive::Up)] = rotation > -70;
  if (predicted < kNoseUpLimit) b[static_cast<int>(Drive::Right)] = true;
  else if (predicted > kNoseDownLimit) b[static_cast<int>(Drive::Left)] = true;
  return b;
}

}  // namespace stuntline::play
