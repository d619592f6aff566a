#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/services.hpp"

namespace stuntline::progress {

/// The best finished run of a made-up course with one vehicle.
struct CourseBest {
  std::int32_t timeMs = 0;  ///< the race clock's count
  std::uint32_t score = 0;  ///< the run's score, without the finish bonus
  int stars = 1;
  bool operator==(const CourseBest&) const = default;
};

/// Best runs of made-up courses, one store record per course and vehicle
/// named by the hash of the course's content ("coursebest-HASH-bike"), so the
/// same course shared by a link finds its records again and no course ever
/// touches the unlock records of the game's own levels. A record is written
/// and flushed only when a finished run beats it; one that holds values of the
/// wrong kind counts as none until a finish replaces it.
class CourseBests {
 public:
  explicit CourseBests(runtime::Store& store) : store_(store) {}

  /// `hash`: 16 hex digits (editor::courseHash); anything else has no record.
  static std::optional<std::string> recordName(const std::string& hash, bool truck);
  std::optional<CourseBest> best(const std::string& hash, bool truck);
  /// A finished run: keeps the faster time, the higher score and the more
  /// stars, each on its own; true when it beat anything (a first finish beats all).
  bool finish(const std::string& hash, bool truck, const CourseBest& run);

 private:
  runtime::Store& store_;
};

}  // namespace stuntline::progress
