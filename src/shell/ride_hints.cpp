#include "shell/ride_hints.hpp"

#include <algorithm>

namespace stuntline::shell {

namespace {

constexpr int kFadeMs = 300;
constexpr int kDriveAfterMs = 600;     // the first hint comes once the level has settled
constexpr int kDrivenEnoughMs = 1500;  // up held this long: the player drives
constexpr int kHintMs = 3000;          // how long the later hints stay
constexpr int kAirborneMs = 250;       // in the air this long counts as a flight
constexpr float kTargetNear = 450;     // world px ahead of the chassis

}  // namespace

std::string_view RideHints::controlOf(Hint hint) {
  switch (hint) {
    case Hint::Drive:
      return "hintdrive";
    case Hint::Lean:
      return "hintlean";
    case Hint::Targets:
      return "hinttargets";
    case Hint::Flip:
      return "hintflip";
  }
  return {};
}

void RideHints::enterLevel(runtime::Screen& screen, const play::LevelRun& run, bool show, int fps) {
  run_ = &run;
  msPerFrame_ = fps > 0 ? 1000 / fps : 33;
  nowMs_ = drivenMs_ = airborneMs_ = 0;
  ending_ = false;
  active_ = show && run.world() != nullptr;
  for (int i = 0; i < kHints; ++i) {
    State& s = hints_[static_cast<std::size_t>(i)];
    s = State{};
    s.node = screen.find(std::string(controlOf(static_cast<Hint>(i))));
    if (s.node != nullptr) s.node->hide();
    if (s.node == nullptr) s.done = true;
  }
  at(Hint::Drive).holdMs = 1 << 30;  // until the player drives
  for (Hint h : {Hint::Lean, Hint::Targets, Hint::Flip}) at(h).holdMs = kHintMs;
  targets_.clear();
  frontWheel_ = rearWheel_ = nullptr;
  if (!active_) return;
  const world::VehicleAssembly v =
      run.world()->vehicle(run.truck() ? world::VehicleKind::Truck : world::VehicleKind::Bike);
  frontWheel_ = v.frontWheel;
  rearWheel_ = v.rearWheel;
  for (int i = 1; i <= run.targetCount(); ++i)
    if (const world::Piece* t =
            run.world()->piece("bomb" + std::to_string(i) + run.params().letter))
      targets_.push_back(t);
}

void RideHints::leaveScreen() {
  run_ = nullptr;
  active_ = false;
  frontWheel_ = rearWheel_ = nullptr;
  targets_.clear();
  for (State& s : hints_) s.node = nullptr;
}

void RideHints::want(Hint h) {
  State& s = at(h);
  if (!s.done && s.shownMs < 0) s.wanted = true;
}

void RideHints::end(Hint h) {
  State& s = at(h);
  // A hint shown fades out from here; one never shown is not needed any more.
  if (s.shownMs >= 0)
    s.holdMs = std::min(s.holdMs, std::max(s.shownMs, kFadeMs));
  else
    s.done = true;
  s.wanted = false;
}

bool RideHints::targetNear() const {
  const float x = run_->chassis().x();
  for (const world::Piece* t : targets_)
    if (!t->removed() && t->x() > x && t->x() - x < kTargetNear) return true;
  return false;
}

void RideHints::advanceShown(int ms) {
  for (State& s : hints_) {
    if (s.shownMs < 0) continue;
    s.shownMs += ms;
    float opacity = 1;
    if (s.shownMs < kFadeMs)
      opacity = static_cast<float>(s.shownMs) / kFadeMs;
    else if (s.shownMs > s.holdMs)
      opacity = 1 - static_cast<float>(s.shownMs - s.holdMs) / kFadeMs;
    if (opacity <= 0) {
      s.node->hide();
      s.node->setOpacity(1);
      s.shownMs = -1;
      s.done = true;
    } else {
      s.node->setOpacity(opacity);
    }
    return;  // one at a time
  }
  if (ending_) return;
  for (State& s : hints_) {
    if (!s.wanted) continue;
    s.wanted = false;
    s.shownMs = 0;
    s.node->setOpacity(0);
    s.node->show();
    return;
  }
}

void RideHints::frame() {
  if (!active_ || run_ == nullptr || !run_->running()) return;
  const int dt = msPerFrame_;
  nowMs_ += dt;
  if (run_->outcome() != play::Outcome::None && !ending_) {
    ending_ = true;
    for (int i = 0; i < kHints; ++i) end(static_cast<Hint>(i));
  }
  if (!ending_) {
    if (run_->holding(play::Drive::Up)) drivenMs_ += dt;
    const bool air = frontWheel_ != nullptr && rearWheel_ != nullptr &&
                     !frontWheel_->touchingSolid() && !rearWheel_->touchingSolid();
    airborneMs_ = air ? airborneMs_ + dt : 0;
    const bool flight = airborneMs_ >= kAirborneMs && airborneMs_ - dt < kAirborneMs;
    // A player already driving by then, or holding up at that moment, needs no word on it.
    if (nowMs_ >= kDriveAfterMs && nowMs_ - dt < kDriveAfterMs) {
      if (drivenMs_ < kDriveAfterMs / 2 && !run_->holding(play::Drive::Up))
        want(Hint::Drive);
      else
        end(Hint::Drive);
    }
    if (drivenMs_ >= kDrivenEnoughMs) end(Hint::Drive);
    if (at(Hint::Drive).done) {
      // The first flight teaches leaning; a later one, flips.
      if (flight && !at(Hint::Lean).done)
        want(Hint::Lean);
      else if (flight && at(Hint::Lean).done)
        want(Hint::Flip);
      if (targetNear()) want(Hint::Targets);
    }
  }
  advanceShown(dt);
}

void RideHints::onRide(const play::RideNote& note) {
  if (!active_) return;
  // What the player has just done needs no hint.
  if (note.kind == play::RideNote::Kind::Crush) end(Hint::Targets);
  if (note.kind == play::RideNote::Kind::Flip) end(Hint::Flip);
}

std::string_view RideHints::showing() const {
  for (int i = 0; i < kHints; ++i)
    if (hints_[static_cast<std::size_t>(i)].shownMs >= 0) return controlOf(static_cast<Hint>(i));
  return {};
}

}  // namespace stuntline::shell
