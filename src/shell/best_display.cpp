/*
 * Turns the numbers of a finished run and the stored bests into text and star pictures on named
 * controls. The win screen's function works from the report it is handed, while the level select's
 * function asks the best store itself, level by level. A control the layout lacks is skipped.
 */
#include "shell/best_display.hpp"

#include <string>

#include "play/race_clock.hpp"

namespace stuntline::shell {

namespace {

// Any count below two, zero included, gives the one-star picture.
const char* starsArt(int stars) { return stars >= 3 ? "stars3" : stars == 2 ? "stars2" : "stars1"; }

}  // namespace

std::string breakdownText(const WinReport& r) {
  // The escapes are the UTF-8 multiplication sign and middle dot.
  return "TARGETS " + std::to_string(r.targets) + " \xc3\x97 10  \xc2\xb7  FLIPS " +
         std::to_string(r.flipFrames) + " \xc3\x97 20  \xc2\xb7  BONUS " + std::to_string(r.bonus);
}

std::string bestText(const WinReport& r) {
  if (!r.before) return "FIRST FINISH";
  return std::string(r.beaten.any() ? "BEST WAS " : "BEST ") + play::toTimeCode(r.before->timeMs) +
         "  \xc2\xb7  " + std::to_string(r.before->score);
}

void showWinReport(runtime::Screen& screen, const WinReport& r) {
  if (runtime::Node* n = screen.find("scorebreakdown")) n->setText(breakdownText(r));
  if (runtime::Node* n = screen.find("bestrun")) n->setText(bestText(r));
  if (runtime::Node* n = screen.find("beststars")) {
    if (r.before) n->setArt(starsArt(r.before->stars));
    // Hidden on a first finish, so the layout's own stars never pass for a best.
    n->setVisible(r.before.has_value());
  }
  if (runtime::Node* badge = screen.find("newbest")) badge->setVisible(r.beaten.any());
}

void showLevelBests(runtime::Screen& screen, progress::BestRuns& bests, bool truck, int open) {
  for (int level = 1; level <= 10; ++level) {
    runtime::Node* time = screen.find("lbest" + std::to_string(level));
    runtime::Node* stars = screen.find("lbeststars" + std::to_string(level));
    // A level above open isn't looked up, so its controls are hidden.
    const std::optional<progress::BestRun> best =
        level <= open ? bests.best(level, truck) : std::nullopt;
    if (time != nullptr) {
      if (best) time->setText(play::toTimeCode(best->timeMs));
      time->setVisible(best.has_value());
    }
    if (stars != nullptr) {
      if (best) stars->setArt(starsArt(best->stars));
      stars->setVisible(best.has_value());
    }
  }
}

}  // namespace stuntline::shell
