#pragma once

#include <box2d/box2d.h>

#include <span>

#include "world/shapes/outlines.hpp"

namespace stuntline::world {

/// A class outline's polygons set up as fixtures take them: in metres at
/// `scale`, checked, and through the engine's own shape set-up, one for each
/// polygon that makes a fixture, in the outline's order. Every placement that
/// leaves the class outline as it is shares them, so each class's are set up
/// once per process, for the first scale they are asked for. Empty for a
/// circle. False when they are not kept for this scale (or are being set up
/// on another thread this moment): the caller sets its shapes up itself.
bool classShapes(const shapes::ClassOutline& cls, float scale,
                 std::span<const b2PolygonShape>& shapes);

}  // namespace stuntline::world
