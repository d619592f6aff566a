#pragma once

namespace stuntline::play {

/// Tells a hard landing from the chassis' vertical speed, one sample a
/// displayed frame: a frame that stops a fast fall all at once is one.
class LandingWatch {
 public:
  /// Falling at least this fast (m/s, downwards) before the frame...
  static constexpr float kFalling = 4.5f;
  /// ...and losing at least this much of it in the frame makes a hard landing.
  static constexpr float kStopped = 4.0f;

  void reset() { previous_ = 0; }
  /// The impact (m/s of downward speed lost) when this frame's speed `vy`
  /// (y down) ends a hard landing, else 0.
  float sample(float vy) {
    const float lost = previous_ - vy;
    const bool hard = previous_ >= kFalling && lost >= kStopped;
    previous_ = vy;
    return hard ? lost : 0.0f;
  }

 private:
  float previous_ = 0;
};

}  // namespace stuntline::play
