#pragma once

#include <box2d/box2d.h>

#include <span>
#include <vector>

#include "world/shapes/point.hpp"

namespace stuntline::world {

/// Prepares a polygon (metres) for b2PolygonShape::Set, which aborts on
/// degenerate input in this build: drops vertices the engine would weld and
/// says whether what is left is a convex polygon of 3 to 8 vertices with a
/// real area. A polygon that fails makes no fixture.
bool physicsReadyPolygon(std::vector<b2Vec2>& points);

/// The same check in place, with no allocation: `points` holds `count`
/// vertices; returns how many of them are kept at its front, ready for
/// b2PolygonShape::Set, or 0 when they make no fixture (the points are then
/// left in no useful order).
int physicsReadyPolygon(b2Vec2* points, int count);

/// Sets `shape` up from a polygon in pixels, turned into metres at `scale`
/// and checked as above. False, with `shape` untouched, when the polygon
/// makes no fixture.
bool setPhysicsPolygon(std::span<const shapes::Point> pixels, float scale, b2PolygonShape& shape);

}  // namespace stuntline::world
