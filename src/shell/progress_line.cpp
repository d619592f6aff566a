/*
 * Turns the position of the front wheel's leading edge into a share of the way from start to
 * finish and sets markers on a line by it. enterLevel has to come first: it finds the nodes and
 * measures both ends once, and frame then converts the wheel's current position. The ghost's
 * position goes through the same conversion, with the radius of the player's own wheel. After
 * leaveScreen has dropped the borrowed pointers, frame does nothing.
 */
#include "shell/progress_line.hpp"

#include <algorithm>
#include <limits>

namespace stuntline::shell {

void ProgressLine::enterLevel(runtime::Screen& screen, const world::LevelWorld& world,
                              const play::LevelRun& run) {
  startCap_ = screen.find("progressstart");
  flag_ = screen.find("progressflag");
  rider_ = screen.find("progressrider");
  ghostMarker_ = screen.find("progressghost");
  run_ = &run;
  const world::VehicleAssembly v =
      world.vehicle(run.truck() ? world::VehicleKind::Truck : world::VehicleKind::Bike);
  wheel_ = v.frontWheel;
  radius_ = wheel_ != nullptr ? wheel_->outline().radius : 0;
  start_ = wheel_ != nullptr ? wheel_->x() + radius_ : 0;
  // The finish is the near face of the first block standing on the course:
  // of the blocks ahead, those lowest down (a block may hang in the sky), the
  // nearest of them.
  const world::Vec2 offset = world.offset();
  // y grows downward, so the lowest block is the one with the largest bottom edge.
  float lowest = -std::numeric_limits<float>::max();
  for (const auto& p : world.placedPieces())
    if (p->className() == "block" && p->screenBounds().x - offset.x > start_)
      lowest = std::max(lowest, p->screenBounds().y + p->screenBounds().h - offset.y);
  constexpr float kSameHeight = 60;  // slopes apart, the blocks of a finish stand alike
  float finish = std::numeric_limits<float>::max();
  // If the lowest bottom is 500, blocks with bottoms from 440 on count, and the smallest left edge
  // among them wins.
  for (const auto& p : world.placedPieces()) {
    if (p->className() != "block") continue;
    const runtime::Rect b = p->screenBounds();
    const float left = b.x - offset.x, bottom = b.y + b.h - offset.y;
    if (left > start_ && bottom >= lowest - kSameHeight) finish = std::min(finish, left);
  }
  // With no block ahead, the extra 1 keeps shareOf from dividing by zero.
  finish_ = finish == std::numeric_limits<float>::max() ? start_ + 1 : finish;
  vehicle_ = 0;
  ghost_.reset();
  if (ghostMarker_ != nullptr) ghostMarker_->hide();
  place(rider_, 0);
}

void ProgressLine::leaveScreen() {
  startCap_ = flag_ = rider_ = ghostMarker_ = nullptr;
  run_ = nullptr;
  wheel_ = nullptr;
}

float ProgressLine::shareOf(float wheelCentreX) const {
  // With start 100, finish 1100 and radius 20, a wheel centre at 580 gives (600 - 100) / 1000 =
  // 0.5.
  return std::clamp((wheelCentreX + radius_ - start_) / (finish_ - start_), 0.0f, 1.0f);
}

void ProgressLine::place(runtime::Node* marker, float share) const {
  if (marker == nullptr || startCap_ == nullptr || flag_ == nullptr) return;
  const float from = startCap_->x() + startCap_->width(), to = flag_->x();
  marker->setPosition(from + share * (to - from) - marker->width() / 2, marker->y());
}

void ProgressLine::frame(std::optional<float> ghostFront) {
  if (run_ == nullptr || wheel_ == nullptr || !run_->running()) return;
  vehicle_ = shareOf(wheel_->x());
  place(rider_, vehicle_);
  // Without a ghost position the marker and ghost_ stay as the last frame left them.
  if (ghostFront) {
    ghost_ = shareOf(*ghostFront);
    place(ghostMarker_, *ghost_);
    if (ghostMarker_ != nullptr) ghostMarker_->show();
  }
}

}  // namespace stuntline::shell
