#pragma once

#include <functional>

#include "play/level_params.hpp"
#include "runtime/platform.hpp"

namespace stuntline::shell {

/// The pause of a level in play: its pause button, its pause panel (resume,
/// restart, menu), the pause key (P, a gamepad's start) and the pause when
/// the game goes out of sight. While paused the game clock stands still
/// (Scheduler::setPaused): no physics step, no frame listener, no timer of
/// the run; every sound is held; presses reach only the panel.
class PauseController {
 public:
  /// `pauseInBackground` tells whether going out of sight pauses a level.
  PauseController(runtime::Platform& platform, std::function<bool()> pauseInBackground);
  PauseController(const PauseController&) = delete;
  PauseController& operator=(const PauseController&) = delete;

  /// A level screen was entered and its run set up: wires its pause button
  /// and panel. A level entered while the game is out of sight starts paused.
  void enterLevel(runtime::Screen& screen, const play::LevelParams& level);
  /// The shown screen is being left: a pause ends with it.
  void leaveScreen();

  /// Pauses the level shown; false when none is shown or it is paused already.
  bool pause();
  /// Ends the pause; false when not paused.
  bool resume();
  bool paused() const { return paused_; }
  /// Whether the game is out of sight now.
  bool inBackground() const { return background_; }

 private:
  /// The panel's restart and menu buttons end the pause, then make the
  /// level's own replay or menu move.
  void resumeAndPress(const std::string& control);

  runtime::Platform& platform_;
  std::function<bool()> pauseInBackground_;
  runtime::Screen* screen_ = nullptr;  // the level screen shown, else null
  runtime::Node* panel_ = nullptr;
  bool paused_ = false;
  bool background_ = false;
  runtime::Listener<runtime::Key> key_;
  runtime::Listener<> toBackground_;
  runtime::Listener<> toForeground_;
};

}  // namespace stuntline::shell
