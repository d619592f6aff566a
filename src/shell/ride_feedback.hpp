#pragma once

#include <functional>

#include "play/level_run.hpp"
#include "runtime/platform.hpp"

namespace stuntline::shell {

/// What the player is told of a ride beyond the game's own screens: the
/// "CRASHED" banner over the world for the moment between a crash and the
/// level select, saying why; and vibration (a short pulse at a crash, a tick
/// for each target crushed, a soft one on a hard landing) where the device
/// can and the player has not turned it off.
class RideFeedback {
 public:
  RideFeedback(runtime::Platform& platform, std::function<bool()> vibration);

  /// A level screen was entered; its crash banner starts hidden.
  void enterLevel(runtime::Screen& screen);
  void leaveScreen() { banner_ = nullptr; }
  void onRide(const play::RideNote& note);

  /// The banner's words for a cause.
  static const char* causeText(play::CrashCause cause);

 private:
  void pulse(double strength, int durationMs);

  runtime::Platform& platform_;
  std::function<bool()> vibration_;
  runtime::Node* banner_ = nullptr;
  runtime::Node* cause_ = nullptr;
};

}  // namespace stuntline::shell
