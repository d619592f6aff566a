#pragma once

#include <box2d/box2d.h>

#include <vector>

namespace stuntline::world {

/// Prepares a polygon (metres) for b2PolygonShape::Set, which aborts on
/// degenerate input in this build: drops vertices the engine would weld and
/// says whether what is left is a convex polygon of 3 to 8 vertices with a
/// real area. A polygon that fails makes no fixture.
bool physicsReadyPolygon(std::vector<b2Vec2>& points);

}  // namespace stuntline::world
