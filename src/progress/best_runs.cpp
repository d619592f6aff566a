/*
 * Merges finished runs into one stored best per level and vehicle, and checks what the store holds
 * before trusting it. finish() gets the old values through best(), takes the better of each part
 * and writes only if one improved. Since best() gives nothing for a damaged record, the next
 * finish overwrites all its parts.
 */
#include "progress/best_runs.hpp"

#include <cassert>
#include <cmath>
#include <vector>

namespace stuntline::progress {

namespace {

// A best time can't be longer than a day of race clock, nor off its 100 ms ticks.
constexpr double kMaxTimeMs = 24.0 * 3600 * 1000;
// The largest 32-bit unsigned value, which a double holds exactly; the bound keeps the score's
// cast in best() in range.
constexpr double kMaxScore = 4294967295.0;

/// The whole number in `v` from `low` to `high`, if it is one.
std::optional<double> whole(const std::optional<nlohmann::json>& v, double low, double high) {
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  // The range test is negated so that NaN, which fails both comparisons, is refused too; a
  // fraction such as 2.5 fails the floor test.
  if (!(d >= low && d <= high) || d != std::floor(d)) return std::nullopt;
  return d;
}

}  // namespace

BestRuns::BestRuns(runtime::Store& store, Reporter report)
    : store_(store), report_(std::move(report)) {}

std::string BestRuns::recordName(int level, bool truck) {
  return "best" + std::to_string(level) + (truck ? "truck" : "bike");
}

std::optional<BestRun> BestRuns::best(int level, bool truck) {
  assert(level >= 1 && level <= 10);
  runtime::Record& record = store_.open(recordName(level, truck));
  const auto time = record.get("time"), score = record.get("score"), stars = record.get("stars");
  // A record never written (or one the store could not read, which it says itself) is none.
  if (!time && !score && !stars) return std::nullopt;
  // From here at least one part exists, so a missing one is damage: whole() gives nothing for it
  // and it is listed.
  std::vector<std::string> bad;
  const auto t = whole(time, 0, kMaxTimeMs);
  // 5300 passes, 5350 leaves 50 and is refused; `!t` comes first because `*t` needs a value.
  if (!t || std::fmod(*t, 100) != 0) bad.push_back("time is not a race time in milliseconds");
  const auto s = whole(score, 0, kMaxScore);
  if (!s) bad.push_back("score is not a whole number from 0 to 4294967295");
  const auto n = whole(stars, 1, 3);
  if (!n) bad.push_back("stars is not 1, 2 or 3");
  if (!bad.empty()) {
    bool& said = said_[static_cast<std::size_t>(level - 1)][truck ? 1 : 0];
    if (!said && report_) {
      std::string message = store_.location(recordName(level, truck)) + ": ";
      for (std::size_t i = 0; i < bad.size(); ++i) message += (i ? "; " : "") + bad[i];
      report_(message + "; the best run of that level counts as none until a run beats it");
    }
    said = true;
    return std::nullopt;
  }
  return BestRun{static_cast<std::int32_t>(*t), static_cast<std::uint32_t>(*s),
                 static_cast<int>(*n)};
}

Beaten BestRuns::finish(int level, bool truck, const BestRun& run) {
  const std::optional<BestRun> before = best(level, truck);
  Beaten beaten;
  BestRun kept = run;
  if (before) {
    // A tie beats nothing. With 5300 ms, 40 points and 2 stars stored, a run of 5200 ms, 30 and 2
    // keeps 5200, 40 and 2, and only time is beaten.
    beaten.time = run.timeMs < before->timeMs;
    beaten.score = run.score > before->score;
    beaten.stars = run.stars > before->stars;
    if (!beaten.time) kept.timeMs = before->timeMs;
    if (!beaten.score) kept.score = before->score;
    if (!beaten.stars) kept.stars = before->stars;
  } else {
    beaten = {true, true, true};
  }
  if (!beaten.any()) return beaten;
  runtime::Record& record = store_.open(recordName(level, truck));
  record.set("version", kVersion);
  record.set("time", kept.timeMs);
  record.set("score", kept.score);
  record.set("stars", kept.stars);
  record.flush();
  return beaten;
}

}  // namespace stuntline::progress
