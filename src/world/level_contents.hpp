#pragma once

#include <array>
#include <span>
#include <string_view>

namespace stuntline::world {

/// How many pieces of one class a level places.
struct ClassCount {
  std::string_view cls;
  int count;
};

/// What every level's world must hold besides its three terrain slabs and the
/// three vehicles: world class, blocks, obstacles and targets.
struct LevelContents {
  int level;
  char letter;
  std::string_view worldClass;
  int targets;
  /// block, block1 and the obstacle classes, in this order; classes absent here occur 0 times.
  std::array<ClassCount, 11> counts;
  /// Every placed item: slabs, blocks, obstacles, targets and the 34 vehicle items.
  int itemsInAll;
};

inline constexpr int kLevelCount = 10;
/// Pieces, joints and flames of the three vehicles together.
inline constexpr int kVehicleItems = 34;

inline constexpr std::array<LevelContents, kLevelCount> kLevelContents{{
    {1, 'a', "MyWorld1", 20,
     {{{"block", 2}, {"block1", 1}, {"obstacle1a", 1}, {"obstacle1b", 2}, {"obstacle1c", 3},
       {"obstacle1d", 0}, {"obstacle1e", 8}, {"obstacle1f", 0}, {"obstacle1i", 1},
       {"obstacle1j", 1}, {"obstacle1l", 2}}},
     78},
    {2, 'b', "MyWorld2", 22,
     {{{"block", 2}, {"block1", 1}, {"obstacle1a", 2}, {"obstacle1b", 1}, {"obstacle1c", 0},
       {"obstacle1d", 0}, {"obstacle1e", 14}, {"obstacle1f", 2}, {"obstacle1i", 2},
       {"obstacle1j", 0}, {"obstacle1l", 4}}},
     87},
    {3, 'c', "MyWorld3", 17,
     {{{"block", 2}, {"block1", 1}, {"obstacle1a", 2}, {"obstacle1b", 1}, {"obstacle1c", 0},
       {"obstacle1d", 0}, {"obstacle1e", 15}, {"obstacle1f", 0}, {"obstacle1i", 1},
       {"obstacle1j", 0}, {"obstacle1l", 1}}},
     77},
    {4, 'd', "MyWorld4", 18,
     {{{"block", 2}, {"block1", 1}, {"obstacle1a", 0}, {"obstacle1b", 2}, {"obstacle1c", 0},
       {"obstacle1d", 0}, {"obstacle1e", 6}, {"obstacle1f", 0}, {"obstacle1i", 4},
       {"obstacle1j", 0}, {"obstacle1l", 3}}},
     73},
    {5, 'e', "MyWorld5", 23,
     {{{"block", 2}, {"block1", 1}, {"obstacle1a", 1}, {"obstacle1b", 2}, {"obstacle1c", 0},
       {"obstacle1d", 0}, {"obstacle1e", 0}, {"obstacle1f", 0}, {"obstacle1i", 2},
       {"obstacle1j", 0}, {"obstacle1l", 2}}},
     70},
    {6, 'f', "MyWorld6", 19,
     {{{"block", 2}, {"block1", 1}, {"obstacle1a", 3}, {"obstacle1b", 0}, {"obstacle1c", 0},
       {"obstacle1d", 1}, {"obstacle1e", 17}, {"obstacle1f", 0}, {"obstacle1i", 0},
       {"obstacle1j", 0}, {"obstacle1l", 2}}},
     82},
    {7, 'g', "MyWorld7", 18,
     {{{"block", 2}, {"block1", 1}, {"obstacle1a", 0}, {"obstacle1b", 3}, {"obstacle1c", 0},
       {"obstacle1d", 0}, {"obstacle1e", 8}, {"obstacle1f", 0}, {"obstacle1i", 2},
       {"obstacle1j", 0}, {"obstacle1l", 3}}},
     74},
    {8, 'h', "MyWorld8", 16,
     {{{"block", 2}, {"block1", 1}, {"obstacle1a", 3}, {"obstacle1b", 1}, {"obstacle1c", 0},
       {"obstacle1d", 0}, {"obstacle1e", 7}, {"obstacle1f", 0}, {"obstacle1i", 2},
       {"obstacle1j", 0}, {"obstacle1l", 3}}},
     72},
    {9, 'i', "MyWorld9", 17,
     {{{"block", 2}, {"block1", 1}, {"obstacle1a", 1}, {"obstacle1b", 2}, {"obstacle1c", 0},
       {"obstacle1d", 0}, {"obstacle1e", 4}, {"obstacle1f", 0}, {"obstacle1i", 0},
       {"obstacle1j", 2}, {"obstacle1l", 2}}},
     68},
    {10, 'j', "MyWorld10", 12,
     {{{"block", 2}, {"block1", 1}, {"obstacle1a", 0}, {"obstacle1b", 3}, {"obstacle1c", 0},
       {"obstacle1d", 0}, {"obstacle1e", 3}, {"obstacle1f", 0}, {"obstacle1i", 6},
       {"obstacle1j", 0}, {"obstacle1l", 3}}},
     67},
}};

/// Contents of level 1..10.
inline const LevelContents& levelContents(int level) { return kLevelContents.at(level - 1); }

}  // namespace stuntline::world
