#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "runtime/services.hpp"

namespace stuntline::progress {

/// The best a player has done on one level with one vehicle. Each part is
/// the best of its own: the fastest time, the highest run score and the most
/// stars may come from different runs.
struct BestRun {
  std::int32_t timeMs = 0;  ///< the race clock's count, a multiple of 100
  std::uint32_t score = 0;  ///< the run's score (without the win screen's bonus)
  int stars = 1;            ///< 1 to 3
  bool operator==(const BestRun&) const = default;
};

/// What a finished run beat.
struct Beaten {
  bool time = false, score = false, stars = false;
  bool any() const { return time || score || stars; }
};

/// The best runs of every level and vehicle, one store record each
/// ("best1bike" ... "best10truck"), apart from the nine unlock records. A
/// record is written and flushed only when a finished run beats it. One that
/// can't be read, or holds a value of the wrong kind, counts as none (said
/// once) until a finished run replaces it.
class BestRuns {
 public:
  using Reporter = std::function<void(const std::string& message)>;
  static constexpr int kVersion = 1;

  BestRuns(runtime::Store& store, Reporter report);

  /// The record's name for a level (1 to 10) and vehicle.
  static std::string recordName(int level, bool truck);
  /// The best so far, or none.
  std::optional<BestRun> best(int level, bool truck);
  /// A finished run: keeps whatever it beat and flushes the record then
  /// (nothing is written when it beat nothing). Every part counts as beaten
  /// on a first finish.
  Beaten finish(int level, bool truck, const BestRun& run);

 private:
  runtime::Store& store_;
  Reporter report_;
  // Records found damaged, said once each.
  std::array<std::array<bool, 2>, 10> said_{};
};

}  // namespace stuntline::progress
