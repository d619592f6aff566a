#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

#include "platform/runtime_names.hpp"
#include "runtime/pad_driving.hpp"
#include "runtime/services.hpp"

namespace stuntline::platform::sdl {

/// Game controllers as they come and go, and the device's vibration. Their
/// buttons and sticks drive through a PadDriving, each controller a finger
/// of its own; a controller pulled out lets go of what it held. Pulses
/// rumble the controller used last (one that can rumble), else the first
/// haptic device that can (a phone's vibrator); without either they go
/// nowhere.
class Gamepads : public Haptics {
 public:
  enum class Start { Now, Later };
  /// Starts SDL's game controller and haptic subsystems (or, `Later`, at
  /// `start()`); without them the game simply has no gamepad and no vibration.
  explicit Gamepads(Start when = Start::Now);
  ~Gamepads() override;
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  /// Handles a controller event (added, removed, button, axis), driving
  /// through `drive`; returns start or back when one was pressed, for the
  /// caller to turn into keys (see padKeys).
  std::optional<PadButton> handle(const SDL_Event& event, PadDriving& drive);

  /// Starts the subsystems of a `Later` object; once only. Pads plugged in
  /// already then arrive as "added" events.
  void start();
  bool started() const { return started_; }

  bool available() const override;
  void pulse(double strength, int durationMs) override;

 private:
  void open(int deviceIndex);
  void close(SDL_JoystickID id);
  void openHaptic();

  bool started_ = false;
  bool controllers_ = false;
  bool hapticSystem_ = false;
  std::vector<SDL_GameController*> open_;
  SDL_JoystickID last_ = -1;      // the controller a button was pressed on last
  SDL_Haptic* haptic_ = nullptr;  // a vibrator that is not a controller
};

}  // namespace stuntline::platform::sdl
