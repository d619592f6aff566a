/*
 * Connects the controls of a settings screen to a Preferences object that it edits in place. enter
 * has to come first, since it keeps the screen the other methods draw on and binds the handlers. A
 * press on a volume, switch or picture control goes through change, which applies the edit,
 * redraws the values and then calls the changed action. Resetting progress takes a path of its own
 * and needs two presses, with armed_ remembering the first.
 */
#include "shell/settings_screen.hpp"

#include <algorithm>

namespace stuntline::shell {

namespace {
constexpr const char* kResetText = "RESET PROGRESS";
constexpr const char* kArmedText = "TAP AGAIN TO RESET";
constexpr const char* kDoneText = "PROGRESS RESET";
constexpr const char* kFailedText = "COULD NOT RESET";
}  // namespace

SettingsScreen::SettingsScreen(Preferences& preferences, Actions actions)
    : preferences_(preferences), actions_(std::move(actions)) {}

void SettingsScreen::onPress(const std::string& name, std::function<void()> fn) {
  screen_->get(name).setPressHandler(std::move(fn));
}

// A setting changed between the two reset presses cancels the first, so the next press on reset
// only arms it again. The changed action comes last so that it finds the new value in place.
void SettingsScreen::change(const std::function<void()>& edit) {
  if (armed_) {
    armed_ = false;
    screen_->get("reset_progress").setText(kResetText);
    screen_->get("reset_progress").setArt("resetbutton");
  }
  edit();
  showAll();
  actions_.changed();
}

void SettingsScreen::enter(runtime::Screen& screen) {
  screen_ = &screen;
  armed_ = false;
  for (const auto& [row, value] :
       {std::pair<std::string, int*>{"music", &preferences_.musicVolume},
        std::pair<std::string, int*>{"effects", &preferences_.effectsVolume}}) {
    // The handlers outlive the pairs of this loop, so they copy the pointer, which is good for as
    // long as the Preferences object is.
    int* steps = value;
    onPress(row + "_down",
            [this, steps] { change([steps] { *steps = std::max(0, *steps - 1); }); });
    // Up stops at kVolumeSteps as down stops at 0; a press at either end still runs change and so
    // still reports.
    onPress(row + "_up", [this, steps] {
      change([steps] { *steps = std::min(Preferences::kVolumeSteps, *steps + 1); });
    });
    // The pips begin at 1, so a volume of 0 is reached only with the down control.
    for (int k = 1; k <= Preferences::kVolumeSteps; ++k)
      onPress(row + std::to_string(k), [this, steps, k] { change([steps, k] { *steps = k; }); });
  }
  for (const auto& [name, flag] :
       {std::pair<std::string, bool*>{"vibration_toggle", &preferences_.vibration},
        std::pair<std::string, bool*>{"autopause_toggle", &preferences_.pauseInBackground},
        std::pair<std::string, bool*>{"hints_toggle", &preferences_.hints},
        std::pair<std::string, bool*>{"ghost_toggle", &preferences_.ghost}}) {
    bool* on = flag;
    onPress(name, [this, on] { change([on] { *on = !*on; }); });
  }
  onPress("picture_fill", [this] { change([this] { preferences_.picture = PictureFit::Fill; }); });
  onPress("picture_keep",
          [this] { change([this] { preferences_.picture = PictureFit::KeepProportions; }); });
  onPress("reset_progress", [this] { pressReset(); });
  onPress("settings_back", [this] {
    // Cleared before back runs, so that a second press does not leave twice; enter binds it again.
    screen_->get("settings_back").clearPressHandler();
    actions_.back();
  });
  showAll();
}

void SettingsScreen::pressReset() {
  runtime::Node& button = screen_->get("reset_progress");
  if (!armed_) {
    armed_ = true;
    button.setText(kArmedText);
    button.setArt("resetarmed");
    return;
  }
  // Disarmed whatever the result, so another try after a failure takes two presses again.
  armed_ = false;
  button.setText(actions_.resetProgress() ? kDoneText : kFailedText);
  button.setArt("resetbutton");
}

void SettingsScreen::showVolume(const std::string& row, int steps) {
  // Multiplies before dividing, because 7 / 10 in integers would be 0; 7 steps show as 70% with
  // pips 1 to 7 lit.
  screen_->get(row + "_value")
      .setText(std::to_string(steps * 100 / Preferences::kVolumeSteps) + "%");
  for (int k = 1; k <= Preferences::kVolumeSteps; ++k)
    screen_->get(row + std::to_string(k)).setArt(k <= steps ? "pipon" : "pipoff");
}

void SettingsScreen::showSwitch(const std::string& name, bool on) {
  runtime::Node& toggle = screen_->get(name);
  toggle.setText(on ? "ON" : "OFF");
  toggle.setArt(on ? "toggleon" : "toggleoff");
}

void SettingsScreen::showAll() {
  showVolume("music", preferences_.musicVolume);
  showVolume("effects", preferences_.effectsVolume);
  showSwitch("vibration_toggle", preferences_.vibration);
  showSwitch("autopause_toggle", preferences_.pauseInBackground);
  showSwitch("hints_toggle", preferences_.hints);
  showSwitch("ghost_toggle", preferences_.ghost);
  const bool keep = preferences_.picture == PictureFit::KeepProportions;
  screen_->get("picture_fill").setArt(keep ? "choiceoff" : "choiceon");
  screen_->get("picture_keep").setArt(keep ? "choiceon" : "choiceoff");
}

}  // namespace stuntline::shell
