#pragma once

#include <functional>
#include <string>

#include "runtime/display.hpp"
#include "shell/preferences.hpp"

namespace stuntline::shell {

/// The settings screen ("settings", reached from the main menu's gear): a
/// stepped slider for the music and one for the effects (a tap on a step
/// sets it, - and + move one step), switches for vibration, for pausing in
/// the background, for the first-ride hints and for the best run's ghost,
/// the picture's fit, and
/// "reset progress", which removes the saved progress only on a second tap
/// in a row. Every change takes effect and is saved at once.
class SettingsScreen {
 public:
  struct Actions {
    /// The preferences changed: apply and save them.
    std::function<void()> changed;
    /// Removes the saved progress; false when it could not be removed.
    std::function<bool()> resetProgress;
    /// Leaves the screen for the main menu.
    std::function<void()> back;
  };

  /// `preferences` is the game's own copy and must outlive this object.
  SettingsScreen(Preferences& preferences, Actions actions);

  /// The screen was entered: shows the settings and wires every control.
  void enter(runtime::Screen& screen);

 private:
  void onPress(const std::string& name, std::function<void()> fn);
  /// A control other than reset was used: a first tap on reset is forgotten.
  void change(const std::function<void()>& edit);
  void showAll();
  void showVolume(const std::string& row, int steps);
  void showSwitch(const std::string& name, bool on);
  void pressReset();

  Preferences& preferences_;
  Actions actions_;
  runtime::Screen* screen_ = nullptr;
  bool armed_ = false;  // reset was tapped once
};

}  // namespace stuntline::shell
