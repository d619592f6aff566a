/*
 * Gives each of the ten levels one constant record of what sets it apart: the names of its
 * screens, controls and pieces, its number of targets, its crash rules and its score limits.
 * LevelRun finds controls and pieces by these strings, so each has to match the name used in the
 * screen or world it belongs to. The table fills the records by position, in the order LevelParams
 * declares its fields. A field moved or inserted shifts the values behind it, and as many
 * neighbours share a type, the compiler may not notice.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace stuntline::play {

// The piece of the driven vehicle whose horizontal speed is set to zero when a target is crushed.
enum class BrakePiece { Chassis, Head };
/// The piece beside which a crash places its explosion clip.
enum class CrashEffect { None, Chassis, Head };

/// Everything that differs from one level to the next. One record per level.
struct LevelParams {
  int number;
  // Ends the names of the level's targets: with 'b' and 22 targets they run from bomb1b to
  // bomb22b.
  char letter;
  // An end step acts only while levelScreen is shown; the two relays are where the replay and menu
  // buttons lead.
  std::string_view levelScreen, winScreen, replayRelay, menuRelay;
  std::string_view worldName, worldClass;
  // Must match the world: LevelRun looks up a target for each number from 1 to this and asserts
  // that it exists.
  int targetCount;
  // Piece classes that crash a vehicle when its head touches them, beside the obstacle classes
  // LevelRun knows itself.
  std::array<std::string_view, 3> terrainClasses;
  // Whether obstacle1l also crashes a vehicle by its front wheel; false at level 10 alone.
  bool frontWheelStrike;
  // The score that brings up the turbo button: 50 is five targets at 10 points.
  std::uint32_t turboThreshold;
  float flipEffectOffset;
  BrakePiece crushBrake;
  // When false, as at level 7, leggyg1 is taken out of the truck's crushing pieces.
  bool truckCrushesWithLeggyg1;
  // None leaves out just the explosion clip; the crash otherwise runs its course.
  CrashEffect bikeCrashEffect;
  /// Bike pieces hidden at a bike crash; empty names are unused slots.
  std::array<std::string_view, 5> bikeCrashHides;
  CrashEffect truckCrashEffect;
  // twoStarScore is 10 points for each target in every row (20 targets, 200), and threeStarMin
  // lies 20 above it, or 40 at level 6. A new targetCount therefore calls for new limits.
  std::uint32_t threeStarMin, twoStarScore;
  int unlockMark;  // 0: none
  // The same string as advertInterlude at levels 1 to 9; level 10 has a destination but no
  // interlude.
  std::string_view nextDestination;
  bool grandTotal;
  // Level screen controls.
  std::string_view up, down, left, right, scoreText, timeText, turbo, replay, menu, moreGames;
  // Win screen controls.
  std::string_view shownScoreText, winTimeText, star1, star2, star3, next, selectLevel, winMoreGames;
  std::string_view advertInterlude;  // the interlude after this level; empty for the last
  /// Where a crash's end step goes: the level select for the game's own levels.
  std::string_view crashScreen = "selectl";
};

inline constexpr int kLevelCount = 10;

// Row i holds level i + 1, which levelParams relies on. A missing row would still compile and
// leave a record numbered 0 at the end. The rows stop before crashScreen, so its default applies.
inline constexpr std::array<LevelParams, kLevelCount> kLevels{{
    {1, 'a', "level1", "test1", "failed1", "playbt1", "level1WorldObj", "MyWorld1", 20,
     {"terrain1", "terrain1a", "terrain1aa"}, true, 50, 100, BrakePiece::Chassis, true,
     CrashEffect::Chassis, {"cylin", "leggy", "leggyx", "leggyz", ""}, CrashEffect::Chassis,
     220, 200, 2, "adlevel1", false,
     "upb", "downb", "leftb", "rightb", "score_t", "timer_txt", "trb", "rep1", "play1bt", "more3",
     "score_t1", "timerc1c", "star1w", "star2w", "star3w", "nxt_btn", "select_level", "more4",
     "adlevel1"},
    {2, 'b', "level2", "test2", "failed2", "playbt2", "level2WorldObj", "MyWorld2", 22,
     {"terrain2", "terrain2a", "terrain2aa"}, true, 50, 250, BrakePiece::Chassis, true,
     CrashEffect::Chassis, {"cylin", "leggy", "leggyx", "", ""}, CrashEffect::Chassis,
     240, 220, 3, "adlevel2", false,
     "upb2", "downb2", "leftb2", "rightb2", "score_ta", "timer_txt1", "trb1", "rep2", "play2bt", "more5",
     "score_t1a", "timerc1a", "star1w1", "star2w1", "star3w1", "nxt_btn1", "select_level1", "more6",
     "adlevel2"},
    {3, 'c', "level3", "test3", "failed3", "playbt3", "level3WorldObj", "MyWorld3", 17,
     {"terrain3", "terrain3a", "terrain3aa"}, true, 50, 100, BrakePiece::Chassis, true,
     CrashEffect::Chassis, {"cylin", "leggy", "leggyx", "leggyz", ""}, CrashEffect::Chassis,
     190, 170, 4, "adlevel3", false,
     "upb3", "downb3", "leftb3", "rightb3", "score_tb", "timer_txt2", "trb2", "rep3", "playbt3", "more7",
     "score_t1b", "timerc1b", "star1w2", "star2w2", "star3w2", "nxt_btn4l", "select_level3", "more8",
     "adlevel3"},
    {4, 'd', "level4", "test4", "failed4", "playbt4", "level4WorldObj", "MyWorld4", 18,
     {"terrain4", "terrain4a", "terrain4aa"}, true, 50, 100, BrakePiece::Chassis, true,
     CrashEffect::Chassis, {"", "", "", "", ""}, CrashEffect::Chassis,
     200, 180, 5, "adlevel4", false,
     "upb4", "downb4", "leftb4", "rightb4", "score_tc", "timer_txt3", "trb3", "rep4", "playbt4", "more9",
     "score_t1c", "timerc1d", "star1w3", "star2w3", "star3w3", "nxt_btn4", "select_level4", "more10",
     "adlevel4"},
    {5, 'e', "level5", "test5", "failed5", "playbt5", "level5WorldObj", "MyWorld5", 23,
     {"terrain5", "terrain5a", "terrain5aa"}, true, 50, 100, BrakePiece::Chassis, true,
     CrashEffect::Chassis, {"cylin", "leggy", "leggyx", "leggyz", ""}, CrashEffect::Chassis,
     250, 230, 6, "adlevel5", false,
     "upb5", "downb5", "leftb5", "rightb5", "score_td", "timer_txt4", "trb4", "rep5", "playbt5", "more11",
     "score_t1d", "timerc1e", "star1w4", "star2w4", "star3w4", "nxt_btn6", "select_level6", "more12",
     "adlevel5"},
    {6, 'f', "level6", "test6", "failed6", "playbt6", "level6WorldObj", "MyWorld6", 19,
     {"terrain6", "terrain6a", "terrain6aa"}, true, 40, 100, BrakePiece::Head, true,
     CrashEffect::Head, {"cylin", "leggy", "leggyx", "leggyz", ""}, CrashEffect::Head,
     230, 190, 7, "adlevel6", false,
     "upb6", "downb6", "leftb6", "rightb6", "score_te", "timer_txt5", "trb5", "rep6", "playbt6", "more13",
     "score_t1e", "timerc1f", "star1w5", "star2w5", "star3w5", "nxt_btn7", "select_level7", "more14",
     "adlevel6"},
    {7, 'g', "level7", "test7", "failed7", "playbt7", "level7WorldObj", "MyWorld7", 18,
     {"terrain7", "terrain7a", "terrain7aa"}, true, 50, 100, BrakePiece::Head, false,
     CrashEffect::Chassis, {"cylin", "leggy", "leggyx", "leggyz", "carObj2"}, CrashEffect::Chassis,
     200, 180, 8, "adlevel7", false,
     "upb7", "downb7", "leftb7", "rightb7", "score_tf", "timer_txt6", "trb6", "rep7", "playbt7", "more15",
     "score_t1f", "timerc1g", "star1w6", "star2w6", "star3w6", "nxt_btn8", "select_level8", "more16",
     "adlevel7"},
    {8, 'h', "level8", "test8", "failed8", "playbt8", "level8WorldObj", "MyWorld8", 16,
     {"terrain8", "terrain8a", "terrain8aa"}, true, 50, 100, BrakePiece::Head, true,
     CrashEffect::Chassis, {"cylin", "leggy", "leggyx", "leggyz", ""}, CrashEffect::Chassis,
     180, 160, 9, "adlevel8", false,
     "upb8", "downb8", "leftb8", "rightb8", "score_tg", "timer_txt7", "trb7", "rep8", "playbt8", "more17",
     "score_t1g", "timerc1h", "star1w7", "star2w7", "star3w7", "nxt_btn9", "select_level9", "more18",
     "adlevel8"},
    {9, 'i', "level9", "test9", "failed9", "playbt9", "level9WorldObj", "MyWorld9", 17,
     {"terrain9", "terrain9a", "terrain9aa"}, true, 50, 100, BrakePiece::Head, true,
     CrashEffect::None, {"cylin", "leggy", "leggyx", "leggyz", ""}, CrashEffect::Chassis,
     190, 170, 10, "adlevel9", false,
     "upb9", "downb9", "leftb9", "rightb9", "score_th", "timer_txt8", "trb8", "rep9", "playbt9", "more19",
     "score_t1h", "timerc1i", "star1w8", "star2w8", "star3w8", "nxt_btn10", "select_level10", "more20",
     "adlevel9"},
    {10, 'j', "level10", "test10", "failed10", "playbt10", "level10WorldObj", "MyWorld10", 12,
     {"terrain10", "terrain10a", "terrain10aa"}, false, 40, 100, BrakePiece::Chassis, true,
     CrashEffect::Chassis, {"cylin", "leggy", "leggyx", "leggyz", ""}, CrashEffect::Chassis,
     140, 120, 0, "playbt12", true,
     "upb10", "downb10", "leftb10", "rightb10", "score_ti", "timer_txt9", "trb9", "rep10", "playbt10", "more21",
     "score_t1i", "timerc1j", "star1w9", "star2w9", "star3w9", "playbtf", "select_level11", "more22",
     ""},
}};

/// The record of level `n` (1 to 10).
constexpr const LevelParams& levelParams(int n) { return kLevels[static_cast<std::size_t>(n - 1)]; }

/// The level-10 win screen's extra text for the ten-level total.
inline constexpr std::string_view kGrandTotalText = "score_t1s9";

}  // namespace stuntline::play
