/*
 * Keeps the best parts of finished runs under a name built from a course hash. Both best() and
 * finish() go through recordName() first, so a malformed hash never opens a record.
 */
#include "progress/course_bests.hpp"

namespace stuntline::progress {

std::optional<std::string> CourseBests::recordName(const std::string& hash, bool truck) {
  // Capital hex digits are refused as well, so one hash can't name two records.
  if (hash.size() != 16) return std::nullopt;
  for (char c : hash)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  return "coursebest-" + hash + (truck ? "-truck" : "-bike");
}

std::optional<CourseBest> CourseBests::best(const std::string& hash, bool truck) {
  const auto name = recordName(hash, truck);
  if (!name) return std::nullopt;
  runtime::Record& r = store_.open(*name);
  const auto time = r.get("timeMs"), score = r.get("score"), stars = r.get("stars");
  // The score must be stored as unsigned, so a negative number or 12.0 makes the whole record
  // count as none.
  if (!time || !score || !stars || !time->is_number_integer() || !score->is_number_unsigned() ||
      !stars->is_number_integer())
    return std::nullopt;
  CourseBest b{time->get<std::int32_t>(), score->get<std::uint32_t>(), stars->get<int>()};
  if (b.timeMs < 0 || b.stars < 1 || b.stars > 3) return std::nullopt;
  return b;
}

bool CourseBests::finish(const std::string& hash, bool truck, const CourseBest& run) {
  const auto name = recordName(hash, truck);
  if (!name) return false;
  const std::optional<CourseBest> old = best(hash, truck);
  // On a first finish this is the run itself and `beat` is already true, so the three comparisons
  // are skipped.
  CourseBest kept = old.value_or(run);
  bool beat = !old;
  if (old && run.timeMs < kept.timeMs) kept.timeMs = run.timeMs, beat = true;
  if (old && run.score > kept.score) kept.score = run.score, beat = true;
  if (old && run.stars > kept.stars) kept.stars = run.stars, beat = true;
  if (!beat) return false;
  runtime::Record& r = store_.open(*name);
  r.set("timeMs", kept.timeMs);
  r.set("score", kept.score);
  r.set("stars", kept.stars);
  r.flush();
  return true;
}

}  // namespace stuntline::progress
