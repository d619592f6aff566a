#pragma once

#include <string>
#include <vector>

#include "play/level_run.hpp"
#include "runtime/platform.hpp"

namespace stuntline::shell {

/// The sounds that answer the ride, made by the game's own synthesizer like
/// the music and the crash: an engine whose pitch follows the driven (rear)
/// wheel's speed while up is held, a pop for each target crushed, a chime
/// for each new flip bonus streak, a landing thud that grows with the
/// impact, a jingle for a win and a click for a button. All of them are
/// effects: the effects volume and the master volume (the mute) act on them.
class RideSounds {
 public:
  static constexpr const char* kEngine = "engine";
  /// The engine plays at its own pitch standing still, and this much higher
  /// for each step of wheel speed.
  static constexpr double kPitchPerStep = 0.2;
  static constexpr int kPitchSteps = 6;
  /// Metres per second of wheel speed per pitch step.
  static constexpr float kSpeedPerStep = 1.5f;

  /// Every sound class played here.
  static std::vector<std::string> classes();
  /// The landing sound for an impact (m/s of falling speed stopped).
  static const std::string& landingSound(float impact);

  explicit RideSounds(runtime::Platform& platform) : platform_(platform) {}
  RideSounds(const RideSounds&) = delete;
  RideSounds& operator=(const RideSounds&) = delete;

  /// A level screen was entered with `run` set up; its engine is off.
  void enterLevel(const play::LevelRun& run);
  /// The screen is left: the engine stops.
  void leaveScreen();
  /// One displayed frame: the engine starts while up is held and the run
  /// goes on, stops when it is let go, and follows the wheel's speed.
  void frame();
  void onRide(const play::RideNote& note);
  void win();
  void click();

  /// The engine's pitch step now, or -1 while it is off.
  int engineStep() const { return engine_ < 0 ? -1 : step_; }

 private:
  void stopEngine();
  /// The step for `speed`, leaving the current one only past half a step's margin.
  int stepFor(float speed) const;

  runtime::Platform& platform_;
  const play::LevelRun* run_ = nullptr;
  const world::Piece* wheel_ = nullptr;  // the driven (rear) wheel of the run's vehicle
  int engine_ = -1;                      // its channel while it runs
  int step_ = 0;
  float speed_ = 0;  // the wheel's speed, smoothed over a few frames
};

}  // namespace stuntline::shell
