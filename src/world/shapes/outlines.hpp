#pragma once

#include <span>
#include <string_view>

#include "world/shapes/point.hpp"

namespace stuntline::world::shapes {

/// The collision outline of one piece class: convex polygons in the piece's
/// own pixels, or a circle about the registration point when `radius` > 0.
struct ClassOutline {
  std::string_view cls;
  std::span<const std::span<const Point>> polygons;
  float radius = 0;
  bool isCircle() const { return radius > 0; }
};

/// The outline of a class, or nullptr for a class this game does not know.
/// Terrain classes `terrainN`, `terrainNa` and `terrainNaa` share level N's outline.
const ClassOutline* findOutline(std::string_view cls);

/// How many outlines findOutline can return, and how many polygons they hold together.
inline constexpr int kOutlineSlots = 39;
inline constexpr int kOutlinePolygons = 105;

/// A number 0..kOutlineSlots-1 of its own for each outline findOutline
/// returns (the terrain classes of one level share theirs), or -1 for any
/// other outline.
int outlineSlot(const ClassOutline& outline);

/// Level number 1..10 of a terrain class, or 0 when `cls` is no terrain class.
int terrainLevel(std::string_view cls);

/// Signed area in the x-right, y-down frame (positive: clockwise on screen).
double signedArea(std::span<const Point> polygon);

}  // namespace stuntline::world::shapes
