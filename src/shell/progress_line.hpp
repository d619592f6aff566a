#pragma once

#include <optional>

#include "play/level_run.hpp"
#include "runtime/display.hpp"
#include "world/level_world.hpp"

namespace stuntline::shell {

/// The thin line along the top of a level screen from the start to the
/// finish block, with a marker for the vehicle and one for the ghost. A
/// marker stands where the front wheel's leading edge is between where it
/// started and the finish block's nearest face: at the line's start when
/// the run begins, at its end when the wheel touches the block.
class ProgressLine {
 public:
  /// A level screen was entered with `run` set up on `world`; the ghost's
  /// marker stays hidden until a ghost is given.
  void enterLevel(runtime::Screen& screen, const world::LevelWorld& world,
                  const play::LevelRun& run);
  void leaveScreen();
  /// Places the markers for this frame; `ghostFront` is the ghost's front
  /// wheel centre (world x), when a ghost rides.
  void frame(std::optional<float> ghostFront);

  /// How far along the vehicle's and the ghost's markers stand, 0 to 1.
  float vehicleShare() const { return vehicle_; }
  std::optional<float> ghostShare() const { return ghost_; }

 private:
  float shareOf(float wheelCentreX) const;
  void place(runtime::Node* marker, float share) const;

  runtime::Node* startCap_ = nullptr;  // the line runs from its right end...
  runtime::Node* flag_ = nullptr;      // ...to this one's left end
  runtime::Node* rider_ = nullptr;
  runtime::Node* ghostMarker_ = nullptr;
  const play::LevelRun* run_ = nullptr;
  const world::Piece* wheel_ = nullptr;
  float radius_ = 0;
  float start_ = 0,
        finish_ = 1;  // world x of the wheel's leading edge at the start, and of the block
  float vehicle_ = 0;
  std::optional<float> ghost_;
};

}  // namespace stuntline::shell
