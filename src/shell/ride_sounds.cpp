#include "shell/ride_sounds.hpp"

#include <algorithm>
#include <cmath>

namespace stuntline::shell {

namespace {

const std::string kCrushPop = "crushpop";
const std::string kFlipChime = "flipchime";
const std::string kLandSoft = "landsoft", kLandFirm = "landfirm", kLandHard = "landhard";
const std::string kWinJingle = "winjingle";
const std::string kClick = "click";
const std::string kEngineSound = RideSounds::kEngine;
// The engine loop repeats as long as the music does: for the whole ride.
constexpr int kEngineLoops = 9999;
// Landings (m/s of falling speed stopped) from which the thud is the firm one and the hard one.
constexpr float kFirmLanding = 6.0f, kHardLanding = 9.0f;
// How far past a step's middle the speed must go before the pitch moves on, so
// a wheel at a step's edge does not flutter between two.
constexpr float kStepMargin = 0.8f;
// The share of the way the smoothed speed moves to the wheel's each frame:
// bumps and crushes jolt the wheel, the engine note glides past them.
constexpr float kSpeedFollow = 0.25f;

}  // namespace

std::vector<std::string> RideSounds::classes() {
  return {kEngineSound, kCrushPop, kFlipChime, kLandSoft, kLandFirm, kLandHard, kWinJingle, kClick};
}

const std::string& RideSounds::landingSound(float impact) {
  if (impact >= kHardLanding) return kLandHard;
  if (impact >= kFirmLanding) return kLandFirm;
  return kLandSoft;
}

void RideSounds::enterLevel(const play::LevelRun& run) {
  stopEngine();
  run_ = &run;
  wheel_ = run.world() == nullptr
               ? nullptr
               : run.world()
                     ->vehicle(run.truck() ? world::VehicleKind::Truck : world::VehicleKind::Bike)
                     .rearWheel;
}

void RideSounds::leaveScreen() {
  stopEngine();
  run_ = nullptr;
  wheel_ = nullptr;
}

void RideSounds::stopEngine() {
  if (engine_ >= 0) platform_.audio.stop(engine_);
  engine_ = -1;
}

int RideSounds::stepFor(float speed) const {
  const float at = speed / kSpeedPerStep;
  int step = engine_ < 0 ? static_cast<int>(std::lround(at)) : step_;
  if (std::abs(at - static_cast<float>(step)) > kStepMargin)
    step = static_cast<int>(std::lround(at));
  return std::clamp(step, 0, kPitchSteps);
}

void RideSounds::frame() {
  const play::LevelRun* run = run_;
  const bool on = run != nullptr && run->running() && run->world() != nullptr &&
                  run->outcome() != play::Outcome::Crash && run->holding(play::Drive::Up);
  if (!on) {
    stopEngine();
    return;
  }
  // The wheel's rim speed: its ground speed while it rolls, its spin in the air.
  float speed = 0;
  if (wheel_ != nullptr)
    speed = std::abs(wheel_->angularVelocity()) * wheel_->outline().radius /
            run->world()->settings().scale;
  speed_ = engine_ < 0 ? speed : speed_ + (speed - speed_) * kSpeedFollow;
  const int step = stepFor(speed_);
  if (engine_ < 0) {
    engine_ = platform_.audio.play(kEngineSound, 0, kEngineLoops);
    step_ = -1;
  }
  if (step != step_) {
    step_ = step;
    platform_.audio.setPitch(engine_, 1.0 + kPitchPerStep * step);
  }
}

void RideSounds::onRide(const play::RideNote& note) {
  switch (note.kind) {
    case play::RideNote::Kind::Crash:
      // The rider is thrown: the engine dies with the crash.
      stopEngine();
      break;
    case play::RideNote::Kind::Crush:
      platform_.audio.play(kCrushPop, 0, 0);
      break;
    case play::RideNote::Kind::Flip:
      platform_.audio.play(kFlipChime, 0, 0);
      break;
    case play::RideNote::Kind::Landing:
      platform_.audio.play(landingSound(note.impact), 0, 0);
      break;
  }
}

void RideSounds::win() { platform_.audio.play(kWinJingle, 0, 0); }

void RideSounds::click() { platform_.audio.play(kClick, 0, 0); }

}  // namespace stuntline::shell
