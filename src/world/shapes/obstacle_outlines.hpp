#pragma once

#include <array>
#include <span>

#include "world/shapes/point.hpp"

// Obstacle, block and target outlines in the piece's own pixels, every
// polygon convex with positive signed area (clockwise on screen, y down).
namespace stuntline::world::shapes::obstacle {

// Authored outlines as closed chains; the convex splits below use only these points.
inline constexpr std::array<Point, 6> kChain1a{
    {{-168.95f, 96}, {-82.95f, 81}, {24, 36}, {122, -36}, {169, -89}, {166, 91}}};
inline constexpr std::array<Point, 6> kChain1b{
    {{-217, 202}, {-117, 170}, {38.95f, 68}, {154.95f, -71}, {217.95f, -188}, {215.95f, 197}}};
inline constexpr std::array<Point, 7> kChain1c{
    {{-225.95f, -87}, {-103, -51}, {54, -45}, {183, -64}, {225, -88}, {223, 90}, {-221.95f, 88}}};
inline constexpr std::array<Point, 6> kChain1d{
    {{-271.95f, -87}, {-145, -58}, {47, -42}, {270, -67}, {269, 88}, {-270.95f, 88}}};
inline constexpr std::array<Point, 5> kChain1e{{{-83, 26}, {-82, 8}, {-71, -26}, {80, -27}, {81, 24}}};
inline constexpr std::array<Point, 7> kChain1g{
    {{-308.95f, -95}, {-147, -55}, {106, -51}, {251, -72}, {308, -97}, {307, 99}, {-308.95f, 100}}};

inline constexpr std::array<Point, 3> k1a1{{{-168.95f, 96}, {-82.95f, 81}, {166, 91}}};
inline constexpr std::array<Point, 3> k1a2{{{-82.95f, 81}, {24, 36}, {166, 91}}};
inline constexpr std::array<Point, 3> k1a3{{{24, 36}, {122, -36}, {166, 91}}};
inline constexpr std::array<Point, 3> k1a4{{{166, 91}, {122, -36}, {169, -89}}};
inline constexpr std::array<std::span<const Point>, 4> k1a{k1a1, k1a2, k1a3, k1a4};

inline constexpr std::array<Point, 3> k1b1{{{-217, 202}, {-117, 170}, {215.95f, 197}}};
inline constexpr std::array<Point, 3> k1b2{{{-117, 170}, {38.95f, 68}, {215.95f, 197}}};
inline constexpr std::array<Point, 3> k1b3{{{38.95f, 68}, {154.95f, -71}, {215.95f, 197}}};
inline constexpr std::array<Point, 3> k1b4{{{215.95f, 197}, {154.95f, -71}, {217.95f, -188}}};
inline constexpr std::array<std::span<const Point>, 4> k1b{k1b1, k1b2, k1b3, k1b4};

inline constexpr std::array<Point, 3> k1c1{{{-225.95f, -87}, {-103, -51}, {-221.95f, 88}}};
inline constexpr std::array<Point, 3> k1c2{{{-103, -51}, {54, -45}, {-221.95f, 88}}};
inline constexpr std::array<Point, 4> k1c3{{{54, -45}, {183, -64}, {223, 90}, {-221.95f, 88}}};
inline constexpr std::array<Point, 3> k1c4{{{223, 90}, {183, -64}, {225, -88}}};
inline constexpr std::array<std::span<const Point>, 4> k1c{k1c1, k1c2, k1c3, k1c4};

inline constexpr std::array<Point, 3> k1d1{{{-271.95f, -87}, {-145, -58}, {-270.95f, 88}}};
inline constexpr std::array<Point, 3> k1d2{{{-145, -58}, {47, -42}, {-270.95f, 88}}};
inline constexpr std::array<Point, 4> k1d3{{{47, -42}, {270, -67}, {269, 88}, {-270.95f, 88}}};
inline constexpr std::array<std::span<const Point>, 3> k1d{k1d1, k1d2, k1d3};

inline constexpr std::array<Point, 5> k1e1{{{-71, -26}, {80, -27}, {81, 24}, {-83, 26}, {-82, 8}}};
inline constexpr std::array<std::span<const Point>, 1> k1e{k1e1};

inline constexpr std::array<Point, 3> k1g1{{{-308.95f, -95}, {-147, -55}, {-308.95f, 100}}};
inline constexpr std::array<Point, 3> k1g2{{{-147, -55}, {106, -51}, {-308.95f, 100}}};
inline constexpr std::array<Point, 4> k1g3{{{106, -51}, {251, -72}, {307, 99}, {-308.95f, 100}}};
inline constexpr std::array<Point, 3> k1g4{{{307, 99}, {251, -72}, {308, -97}}};
inline constexpr std::array<std::span<const Point>, 4> k1g{k1g1, k1g2, k1g3, k1g4};

// Our own outlines for the classes drawn without a table.
/// obstacle1f: a short kicker ramp rising to the right, 160 x 40.
inline constexpr std::array<Point, 4> k1f1{{{-80, 20}, {60, -20}, {80, -20}, {80, 20}}};
inline constexpr std::array<std::span<const Point>, 1> k1f{k1f1};
/// obstacle1h: a flat-topped bump, 200 x 30.
inline constexpr std::array<Point, 4> k1h1{{{-100, 20}, {-50, -10}, {50, -10}, {100, 20}}};
inline constexpr std::array<std::span<const Point>, 1> k1h{k1h1};
/// obstacle1i: a rounded hump, 300 x 45, gentle enough to roll over.
inline constexpr std::array<Point, 6> k1i1{
    {{-150, 25}, {-100, 5}, {-45, -15}, {45, -15}, {100, 5}, {150, 25}}};
inline constexpr std::array<std::span<const Point>, 1> k1i{k1i1};
/// obstacle1j: a plateau with a slope up and a slope down, 400 x 60.
inline constexpr std::array<Point, 4> k1j1{{{-200, 30}, {-110, -30}, {110, -30}, {200, 30}}};
inline constexpr std::array<std::span<const Point>, 1> k1j{k1j1};
/// obstacle1k: a square step, 120 x 40.
inline constexpr std::array<Point, 4> k1k1{{{-60, -20}, {60, -20}, {60, 20}, {-60, 20}}};
inline constexpr std::array<std::span<const Point>, 1> k1k{k1k1};
/// obstacle1l: a strip of three spikes on a base plate, 64 x 26.
inline constexpr std::array<Point, 3> k1lSpike1{{{-30, 8}, {-20, -12}, {-10, 8}}};
inline constexpr std::array<Point, 3> k1lSpike2{{{-10, 8}, {0, -12}, {10, 8}}};
inline constexpr std::array<Point, 3> k1lSpike3{{{10, 8}, {20, -12}, {30, 8}}};
inline constexpr std::array<Point, 4> k1lBase{{{-32, 8}, {32, 8}, {32, 14}, {-32, 14}}};
inline constexpr std::array<std::span<const Point>, 4> k1l{k1lSpike1, k1lSpike2, k1lSpike3, k1lBase};
/// block: the finish block, 80 x 50, low enough that a wheel meets it before any body panel.
inline constexpr std::array<Point, 4> kBlock1{{{-40, -25}, {40, -25}, {40, 25}, {-40, 25}}};
inline constexpr std::array<std::span<const Point>, 1> kBlock{kBlock1};
/// block1: a standing wall, 60 x 160, that closes the course behind the start.
inline constexpr std::array<Point, 4> kBlockWall1{{{-30, -80}, {30, -80}, {30, 80}, {-30, 80}}};
inline constexpr std::array<std::span<const Point>, 1> kBlockWall{kBlockWall1};
/// pointnm: a standing target, 30 x 60, registration point at its feet.
inline constexpr std::array<Point, 4> kTarget1{{{-15, -60}, {15, -60}, {15, 0}, {-15, 0}}};
inline constexpr std::array<std::span<const Point>, 1> kTarget{kTarget1};

}  // namespace stuntline::world::shapes::obstacle
