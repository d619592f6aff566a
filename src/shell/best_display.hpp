#pragma once

#include <cstdint>
#include <optional>

#include "progress/best_runs.hpp"
#include "runtime/display.hpp"

namespace stuntline::shell {

/// What a win screen adds under its score and time for a finished run.
struct WinReport {
  int targets = 0;          ///< targets crushed: 10 points each
  int flipFrames = 0;       ///< frames the flip bonus paid: 20 points each
  std::uint32_t bonus = 0;  ///< the random bonus in the shown score
  /// The best of the level and vehicle before this run; none on a first finish.
  std::optional<progress::BestRun> before;
  progress::Beaten beaten;  ///< what this run beat ("NEW BEST" when anything)
};

/// The score's parts as the win screen writes them under the score.
std::string breakdownText(const WinReport& report);
/// The best beside this run: the standing best, the one this run beat, or a first finish.
std::string bestText(const WinReport& report);

/// Fills the win screen's additions: the breakdown under the score, the
/// best beside this run with its stars, and the NEW BEST badge.
void showWinReport(runtime::Screen& screen, const WinReport& report);

/// Under each open level (1 to `open`) of the level select, the best stars
/// and time with the chosen vehicle; nothing under a level never finished.
void showLevelBests(runtime::Screen& screen, progress::BestRuns& bests, bool truck, int open);

}  // namespace stuntline::shell
