#include "shell/pause_controller.hpp"

namespace stuntline::shell {

PauseController::PauseController(runtime::Platform& platform,
                                 std::function<bool()> pauseInBackground)
    : platform_(platform), pauseInBackground_(std::move(pauseInBackground)) {
  key_.setCallback([this](runtime::Key key) {
    if (key != runtime::Key::Pause) return;
    if (!pause()) resume();
  });
  toBackground_.setCallback([this] {
    background_ = true;
    if (pauseInBackground_()) pause();
  });
  // Coming back leaves the level paused: the player resumes when ready.
  toForeground_.setCallback([this] { background_ = false; });
  key_.attachTo(platform_.lifecycle.keyDown);
  toBackground_.attachTo(platform_.lifecycle.background);
  toForeground_.attachTo(platform_.lifecycle.foreground);
}

void PauseController::enterLevel(runtime::Screen& screen, const play::LevelParams& level) {
  runtime::Node* panel = screen.find("pausepanel");
  runtime::Node* button = screen.find("pausebtn");
  if (panel == nullptr || button == nullptr) return;
  screen_ = &screen;
  panel_ = panel;
  button->setPressHandler([this] { pause(); });
  screen.get("resumebtn").setPressHandler([this] { resume(); });
  screen.get("restartbtn").setPressHandler([this, replay = std::string(level.replay)] {
    resumeAndPress(replay);
  });
  screen.get("pausemenubtn").setPressHandler([this, menu = std::string(level.menu)] {
    resumeAndPress(menu);
  });
  if (background_ && pauseInBackground_()) pause();
}

void PauseController::leaveScreen() {
  resume();
  screen_ = nullptr;
  panel_ = nullptr;
}

bool PauseController::pause() {
  if (screen_ == nullptr || paused_) return false;
  paused_ = true;
  platform_.events.event("pause");
  platform_.scheduler.setPaused(true);
  platform_.audio.pauseAll();
  // Whatever was held lets go, as when the window loses focus: nothing drives on after the pause.
  platform_.stage.release();
  panel_->show();
  platform_.stage.setModal(panel_);
  return true;
}

bool PauseController::resume() {
  if (!paused_) return false;
  paused_ = false;
  platform_.stage.setModal(nullptr);
  if (panel_ != nullptr) panel_->hide();
  platform_.scheduler.setPaused(false);
  platform_.audio.resumeAll();
  platform_.events.event("resume");
  return true;
}

void PauseController::resumeAndPress(const std::string& control) {
  runtime::Screen* screen = screen_;
  resume();
  // The level's own control makes the move, so it is the same as a press on it.
  if (screen != nullptr)
    if (runtime::Node* node = screen->find(control)) node->press();
}

}  // namespace stuntline::shell
