#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runtime/display.hpp"
#include "runtime/signal.hpp"
#include "world/level_data.hpp"
#include "world/shapes/point.hpp"

class b2Body;
class b2Fixture;

namespace stuntline::world {

class LevelWorld;

struct Vec2 {
  float x = 0;
  float y = 0;
};

/// Where a piece is drawn: position in world pixels, rotation in degrees in
/// (-180, 180], clockwise on screen.
struct Transform {
  float x = 0;
  float y = 0;
  float rotation = 0;
};

/// The transform `alpha` (0..1) of the way from `from` to `to`. The rotation
/// turns the short way round, so 170 to -170 passes through 180, not 0.
Transform interpolate(const Transform& from, const Transform& to, float alpha);

/// The linear part of a placement (scale and skew, no rotation) that maps the
/// class's own pixels to the placed outline: x' = a x + b y, y' = c x + d y.
struct PlacedMatrix {
  float a = 1, b = 0, c = 0, d = 1;
};

/// A piece's collision outline as placed: scaled and skewed, not rotated, in
/// the piece's own pixels. Either polygons or a circle about the origin.
/// Where the placement changes nothing the polygons are the class's own
/// table; otherwise they lie in room their world keeps for its whole life.
struct PieceOutline {
  std::span<const std::span<const shapes::Point>> polygons;
  float radius = 0;  ///< > 0 for a circle
  bool isCircle() const { return radius > 0; }
};

/// One placed piece of a level world, bound to its own rigid body.
/// Owned by its LevelWorld and valid for the world's whole life, also after
/// it has been removed from the world (it then has no body).
class Piece {
 public:
  Piece(const Piece&) = delete;
  Piece& operator=(const Piece&) = delete;

  const std::string& className() const { return cls_; }
  /// Instance name; empty for unnamed pieces.
  const std::string& name() const { return name_; }

  /// Display only: hidden pieces still collide.
  bool visible() const { return visible_ && !removed_; }
  void setVisible(bool visible) { visible_ = visible; }
  void show() { visible_ = true; }
  void hide() { visible_ = false; }

  /// Drawn position in world pixels and rotation in degrees in (-180, 180],
  /// clockwise on screen. Follows the body after every step unless static.
  float x() const { return x_; }
  float y() const { return y_; }
  float rotation() const { return rotation_; }
  Transform transform() const { return {x_, y_, rotation_}; }
  /// The drawn transform as it was before the latest world step, for drawing
  /// in between two steps. Equal to transform() until the first step.
  Transform previousTransform() const { return previous_; }
  /// The placement's scale and skew, which the outline already carries.
  const PlacedMatrix& placedMatrix() const { return matrix_; }

  bool isStatic() const;
  /// Makes the body static where it stands; repeating it changes nothing.
  /// Inside a step the switch waits until the step has ended.
  void setStatic();

  /// Linear velocity in metres per second (y down); zero once removed.
  Vec2 linearVelocity() const;
  /// Angular velocity in radians per second, clockwise on screen.
  float angularVelocity() const;
  /// Whether the piece touches something solid (the ground, an obstacle, a
  /// block) as the last step left it; a sensor it overlaps does not count.
  bool touchingSolid() const;
  /// Sets the horizontal velocity at once, keeping the vertical one. No
  /// effect on a static body.
  void setLinearVelocityX(float vx);
  void setLinearVelocity(float vx, float vy);
  /// Impulse in newton-seconds at the centre of mass; wakes the body.
  void applyLinearImpulseAtCenter(float ix, float iy);
  /// Torque in newton-metres for the next step; positive turns clockwise.
  void applyTorque(float torque);

  /// The axis-aligned rectangle around the outline under the drawn transform,
  /// moved by the world's offset (screen space of the level screen).
  runtime::Rect screenBounds() const;

  const PieceOutline& outline() const { return outline_; }
  /// Raised from inside a world step when one of this piece's fixtures starts
  /// touching another piece; carries the other piece. Only pieces placed to
  /// report contacts raise it.
  runtime::Signal<Piece&>& beginContact() { return beginContact_; }
  bool reportsContacts() const { return reportsContacts_; }

  /// Taken out of the world (crushed target); the object stays valid.
  bool removed() const { return removed_; }
  /// The physics body, or nullptr once removed. Fixed sensors (targets)
  /// share one static body of the world, holding their fixtures where their
  /// own would stand.
  b2Body* body() const { return body_; }
  /// Fixtures made from the outline (zero-area polygons make none).
  int fixtureCount() const;

 private:
  friend class LevelWorld;
  Piece(LevelWorld& world, const PieceData& data, const PlacedMatrix& matrix, PieceOutline outline);
  void syncFromBody(float scale);

  LevelWorld& world_;
  std::string cls_;
  std::string name_;
  bool visible_ = true;
  bool removed_ = false;
  bool reportsContacts_ = false;
  bool vehiclePiece_ = false;  // named as a piece of a vehicle
  float x_ = 0, y_ = 0, rotation_ = 0;
  Transform previous_;
  PlacedMatrix matrix_;
  PieceOutline outline_;
  // The outline's extent about the origin at the rotation it was worked out for.
  struct Extent {
    float minX, minY, maxX, maxY;
  };
  mutable Extent extent_{};
  mutable std::uint32_t extentTurn_ = 0;
  mutable bool extentValid_ = false;
  b2Body* body_ = nullptr;
  bool sharesBody_ = false;        // a fixed sensor on the world's shared static body
  b2Fixture* fixtures_ = nullptr;  // the newest of its fixtures; the others follow it in the list
  int ownFixtures_ = 0;
  runtime::Signal<Piece&> beginContact_;
};

/// Degrees in (-180, 180].
float normalizeDegrees(float degrees);

}  // namespace stuntline::world
