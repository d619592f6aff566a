#pragma once

#include <span>
#include <vector>

#include "world/piece.hpp"

namespace stuntline::world {

/// A vehicle drawn where a recorded run had it, translucent: the ghost of a
/// best run. It stands outside the physics (it never collides, crushes or
/// scores); the level world carries it only so it is drawn with the world.
/// Each part is drawn as a piece of the world (its class, art, outline and
/// placement) at a pose of its own.
class GhostFigure {
 public:
  struct Part {
    const Piece* like = nullptr;
    Transform previous;
    Transform current;
  };

  /// The parts, drawn like `pieces` in this order, all at their placed transforms.
  void setParts(std::span<Piece* const> pieces) {
    parts_.clear();
    for (const Piece* p : pieces) parts_.push_back({p, p->transform(), p->transform()});
  }
  const std::vector<Part>& parts() const { return parts_; }
  /// Moves part i to `poses[i]`; the poses it leaves are kept for drawing in between.
  void moveTo(std::span<const Transform> poses) {
    for (std::size_t i = 0; i < parts_.size() && i < poses.size(); ++i) {
      parts_[i].previous = parts_[i].current;
      parts_[i].current = poses[i];
    }
  }
  bool shown() const { return shown_ && !parts_.empty(); }
  void setShown(bool shown) { shown_ = shown; }
  /// How opaque it is drawn, 0 to 1.
  float opacity() const { return opacity_; }
  void setOpacity(float opacity) { opacity_ = opacity; }

 private:
  std::vector<Part> parts_;
  bool shown_ = false;
  float opacity_ = 0.55f;
};

}  // namespace stuntline::world
