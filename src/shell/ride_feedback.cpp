/*
 * Answers the notes of a ride with vibration and, on a crash, a banner that gives the cause.
 * onRide picks the answer by the kind of note, and its pulses all pass through one check of device
 * and setting. The banner's nodes are looked up in enterLevel; where one was not found, the crash
 * still gives its pulse.
 */
#include "shell/ride_feedback.hpp"

#include <algorithm>

namespace stuntline::shell {

namespace {

// Pulses: strength 0 to 1 and length in ms.
constexpr double kCrashStrength = 1.0;
constexpr int kCrashMs = 220;
constexpr double kCrushStrength = 0.35;
constexpr int kCrushMs = 35;
// A landing's pulse grows with its impact from the softest landing that
// counts up to this strength, reached at kFirmImpact m/s.
constexpr double kLandingSoft = 0.2, kLandingFirm = 0.5;
constexpr double kFirmImpact = 8;
constexpr int kLandingMs = 70;

}  // namespace

RideFeedback::RideFeedback(runtime::Platform& platform, std::function<bool()> vibration)
    : platform_(platform), vibration_(std::move(vibration)) {}

const char* RideFeedback::causeText(play::CrashCause cause) {
  switch (cause) {
    case play::CrashCause::HeadStrike:
      return "HEAD STRIKE";
    case play::CrashCause::Spikes:
      return "SPIKES";
    case play::CrashCause::LeftTheWorld:
      return "OFF THE COURSE";
    case play::CrashCause::PhysicsFault:
      return "WRECKED";
  }
  // Reached only by a value that none of the cases names.
  return "";
}

void RideFeedback::enterLevel(runtime::Screen& screen) {
  banner_ = screen.find("crashbanner");
  cause_ = screen.find("crashcause");
}

void RideFeedback::pulse(double strength, int durationMs) {
  // The setting is asked for at each pulse, so a change to it holds from the next one.
  if (platform_.haptics != nullptr && vibration_()) platform_.haptics->pulse(strength, durationMs);
}

void RideFeedback::onRide(const play::RideNote& note) {
  switch (note.kind) {
    case play::RideNote::Kind::Crash:
      if (cause_ != nullptr) cause_->setText(causeText(note.cause));
      if (banner_ != nullptr) banner_->show();
      pulse(kCrashStrength, kCrashMs);
      break;
    case play::RideNote::Kind::Crush:
      pulse(kCrushStrength, kCrushMs);
      break;
    case play::RideNote::Kind::Landing: {
      // An impact of 4 gives a share of 0.5 and a strength of 0.35; from 8 up the strength stays
      // at 0.5.
      const double share = std::clamp(note.impact / kFirmImpact, 0.0, 1.0);
      pulse(kLandingSoft + (kLandingFirm - kLandingSoft) * share, kLandingMs);
      break;
    }
    case play::RideNote::Kind::Flip:
      break;
  }
}

}  // namespace stuntline::shell
