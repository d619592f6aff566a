#pragma once

#include <algorithm>
#include <array>

namespace stuntline::play {

/// Tells a hard landing from the chassis' vertical speed, one sample a
/// displayed frame: a fast fall that the ground stops within a few frames
/// (the suspension spreads a landing over two or three) is one.
class LandingWatch {
 public:
  /// Falling at least this fast (m/s, downwards)...
  static constexpr float kFalling = 4.5f;
  /// ...and losing at least this share of it within the frames kept makes a hard landing.
  static constexpr float kStoppedShare = 0.6f;

  void reset() { recent_.fill(0); }
  /// The impact (m/s of downward speed lost) when this frame's speed `vy`
  /// (y down) ends a hard landing, else 0. One landing is told once.
  float sample(float vy) {
    const float peak = *std::max_element(recent_.begin(), recent_.end());
    std::rotate(recent_.begin(), recent_.begin() + 1, recent_.end());
    recent_.back() = vy;
    const float lost = peak - vy;
    if (peak < kFalling || lost < kStoppedShare * peak) return 0.0f;
    recent_.fill(vy);
    return lost;
  }

 private:
  std::array<float, 3> recent_{};  // the last frames' speeds, oldest first
};

}  // namespace stuntline::play
