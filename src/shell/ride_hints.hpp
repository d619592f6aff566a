#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "play/level_run.hpp"
#include "runtime/display.hpp"

namespace stuntline::shell {

/// Hints for a first ride: hold up to drive, lean with left and right in the
/// air, smash the targets, land a flip for points. Each fades in when it is
/// of use (driving at the start; leaning the first time the vehicle leaves
/// the ground; the targets when the first comes near; flips on the next time
/// in the air), stays a few seconds, and fades out; one shows at a time, the
/// next waits for it. A crash or the finish fades out the one shown and ends
/// them. The hints stand in the sky above the vehicle, clear of the drive
/// buttons.
class RideHints {
 public:
  enum class Hint { Drive, Lean, Targets, Flip };
  static constexpr int kHints = 4;
  /// The control that shows a hint.
  static std::string_view controlOf(Hint hint);

  /// A level screen was entered with `run` set up; with `show` false no hint
  /// shows in this run. `fps`: displayed frames a second.
  void enterLevel(runtime::Screen& screen, const play::LevelRun& run, bool show, int fps);
  void leaveScreen();
  /// One displayed frame.
  void frame();
  void onRide(const play::RideNote& note);

  /// The control of the hint shown now (fading in or out included), or empty.
  std::string_view showing() const;

 private:
  struct State {
    runtime::Node* node = nullptr;
    bool wanted = false;  // its moment has come; it shows when no other does
    bool done = false;    // shown (or of no more use)
    int shownMs = -1;     // since it began to show; -1 while it is not shown
    int holdMs = 0;       // how long it stays before it fades out
  };
  State& at(Hint h) { return hints_[static_cast<std::size_t>(h)]; }
  void want(Hint h);
  void end(Hint h);
  bool targetNear() const;
  void advanceShown(int ms);

  std::array<State, kHints> hints_{};
  const play::LevelRun* run_ = nullptr;
  const world::Piece* frontWheel_ = nullptr;
  const world::Piece* rearWheel_ = nullptr;
  std::vector<const world::Piece*> targets_;
  bool active_ = false;
  int msPerFrame_ = 33;
  int nowMs_ = 0;
  int drivenMs_ = 0;     // up held so far
  int airborneMs_ = 0;   // both wheels off the ground, this time in the air
  bool ending_ = false;  // a crash or the finish: the shown hint fades and no other comes
};

}  // namespace stuntline::shell
