/*
 * Holds the shapes of vehicle pieces as compile-time tables in two levels: arrays of vertices, and
 * for each piece an array of spans that gathers its polygons. A shape that is not convex is cut
 * into convex parts, which meet by repeating the two vertices of the edge they share. A corner
 * must therefore be moved in each polygon that lists it, or a gap or overlap appears at the seam.
 * The spans copy nothing: they point into the vertex arrays, which live as long as the program.
 * Wheels have no polygon, only a radius.
 */
#pragma once

#include <array>
#include <span>

#include "world/shapes/point.hpp"

// Collision outlines of the vehicle pieces, vertex for vertex as authored:
// convex polygons in the piece's own pixels, each with positive signed area
// in the x-right, y-down frame (clockwise on screen).
namespace stuntline::world::shapes::vehicle {

// The edge from (-13, -11) to (-37, -4) is also an edge of kBzbike2; the bike's other parts join
// on in the same way.
inline constexpr std::array<Point, 4> kBzbike1{{{-85, -16}, {-13, -11}, {-37, -4}, {-85, -8}}};
inline constexpr std::array<Point, 6> kBzbike2{
    {{-13, -11}, {34, -22}, {26, -12}, {-7, -1}, {-46, 8}, {-37, -4}}};
inline constexpr std::array<Point, 3> kBzbike3{{{-24, 23}, {-46, 8}, {-7, -1}}};
inline constexpr std::array<Point, 5> kBzbike4{{{26, -12}, {34, -22}, {47, -18}, {65, -5}, {39, 5}}};
inline constexpr std::array<Point, 4> kBzbike5{{{34, -22}, {25, -42}, {34, -46}, {47, -18}}};
// A new polygon must be added to this list and to the count. A count above the list still compiles
// and leaves empty spans at the end; in a vertex array it would add corners at (0, 0).
inline constexpr std::array<std::span<const Point>, 5> kBzbike{kBzbike1, kBzbike2, kBzbike3,
                                                               kBzbike4, kBzbike5};

// Parts 1, 2, 4, 5 and 7 fan out from the shared corner (-90, -37), so moving that corner changes
// five polygons.
inline constexpr std::array<Point, 4> kBzbike1_1{{{86, -41}, {90, -12}, {71, -13}, {-90, -37}}};
inline constexpr std::array<Point, 3> kBzbike1_2{{{-93, -21}, {-90, -37}, {-77, -11}}};
inline constexpr std::array<Point, 3> kBzbike1_3{{{-77, 15}, {-77, -11}, {-45, 14}}};
inline constexpr std::array<Point, 4> kBzbike1_4{{{-77, -11}, {-90, -37}, {-46, -9}, {-45, 14}}};
inline constexpr std::array<Point, 3> kBzbike1_5{{{-46, -9}, {-90, -37}, {39, -12}}};
inline constexpr std::array<Point, 4> kBzbike1_6{{{41, 13}, {39, -12}, {71, -13}, {71, 12}}};
inline constexpr std::array<Point, 3> kBzbike1_7{{{39, -12}, {-90, -37}, {71, -13}}};
// The plain name kBzbike1 is already taken by the first polygon of kBzbike, a vertex array and not
// a piece.
inline constexpr std::array<std::span<const Point>, 7> kBzbike1Truck{
    kBzbike1_1, kBzbike1_2, kBzbike1_3, kBzbike1_4, kBzbike1_5, kBzbike1_6, kBzbike1_7};

inline constexpr std::array<Point, 5> kBztruckbody3_1{
    {{0, -39.65f}, {16, -39}, {33, -26}, {27, -19}, {-5, -31}}};
inline constexpr std::array<Point, 4> kBztruckbody3_2{{{-61, -29}, {-5, -31}, {-29, -23}, {-49, -20}}};
// This part and kBztruckbody3_5 reach down to about y = 40 as two legs; the space between them
// stays open, which one convex polygon could not express.
inline constexpr std::array<Point, 4> kBztruckbody3_3{{{-46, 35}, {-49, -20}, {-29, -23}, {-29, 38}}};
inline constexpr std::array<Point, 3> kBztruckbody3_4{{{-29, -23}, {-5, -31}, {27, -19}}};
inline constexpr std::array<Point, 4> kBztruckbody3_5{{{34, 41}, {27, -19}, {48, -21}, {47, 40}}};
inline constexpr std::array<Point, 3> kBztruckbody3_6{{{64, -13}, {48, -21}, {55, -27}}};
inline constexpr std::array<Point, 4> kBztruckbody3_7{{{48, -21}, {27, -19}, {33, -26}, {55, -27}}};
inline constexpr std::array<std::span<const Point>, 7> kBztruckbody3{
    kBztruckbody3_1, kBztruckbody3_2, kBztruckbody3_3, kBztruckbody3_4,
    kBztruckbody3_5, kBztruckbody3_6, kBztruckbody3_7};

inline constexpr std::array<Point, 5> kBzbodyex1{{{7, -43}, {-5, -1}, {-10, 16}, {-39, 33}, {-30, -39}}};
inline constexpr std::array<Point, 3> kBzbodyex2{{{-7, 33}, {-39, 33}, {-10, 16}}};
inline constexpr std::array<Point, 4> kBzbodyex3{{{-5, -1}, {38, -1}, {38, 15}, {-10, 16}}};
inline constexpr std::array<std::span<const Point>, 3> kBzbodyex{kBzbodyex1, kBzbodyex2, kBzbodyex3};

inline constexpr std::array<Point, 4> kBzbody1{{{-36, -26}, {-10, -34}, {9, -3}, {-6, 4}}};
inline constexpr std::array<std::span<const Point>, 1> kBzbody{kBzbody1};

inline constexpr std::array<Point, 3> kBzbikesok2_1{{{-26, -25}, {-17.1f, -29.5f}, {6, 32}}};
// Shares the edge from (-17.1, -29.5) to (6, 32) with the triangle before it.
inline constexpr std::array<Point, 4> kBzbikesok2_2{{{-17.1f, -29.5f}, {-9, -34}, {23, 26}, {6, 32}}};
inline constexpr std::array<std::span<const Point>, 2> kBzbikesok2{kBzbikesok2_1, kBzbikesok2_2};

inline constexpr std::array<Point, 4> kBzbikeshok1_1{{{17, -23}, {29, -8}, {-14, 22}, {-30, 9}}};
inline constexpr std::array<std::span<const Point>, 1> kBzbikeshok1{kBzbikeshok1_1};

inline constexpr std::array<Point, 4> kBzextraleg1_1{{{-8.7f, 24}, {-8.7f, -24}, {8.65f, -24}, {8.65f, 24}}};
inline constexpr std::array<std::span<const Point>, 1> kBzextraleg1{kBzextraleg1_1};

// Has the same four corners as kBzextraleg1_1 but is a separate array, so a change to one leg does
// not reach the other.
inline constexpr std::array<Point, 4> kBzlegleg1{{{-8.7f, 24}, {-8.7f, -24}, {8.65f, -24}, {8.65f, 24}}};
inline constexpr std::array<std::span<const Point>, 1> kBzlegleg{kBzlegleg1};

inline constexpr std::array<Point, 4> kFire10_1{{{28, 6}, {6, 9}, {-0.05f, -0.05f}, {27, -2}}};
inline constexpr std::array<std::span<const Point>, 1> kFire10{kFire10_1};

// Outlines of our own for the classes drawn without a table.
/// Truck driver's head and shoulders; stands above the cab so it meets the
/// ground first when the truck overturns.
inline constexpr std::array<Point, 6> kBzbody1Head1{
    {{-12, -30}, {10, -30}, {16, -8}, {12, 20}, {-12, 20}, {-16, -8}}};
inline constexpr std::array<std::span<const Point>, 1> kBzbody1Head{kBzbody1Head1};

/// Wheel radii in pixels; wheels are circles centred on their registration point.
inline constexpr float kBztyreRadius = 25.0f;
inline constexpr float kBztyre1Radius = 28.0f;
inline constexpr float kBztyre3Radius = 22.0f;

}  // namespace stuntline::world::shapes::vehicle
