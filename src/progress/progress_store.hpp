#pragma once

#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "runtime/services.hpp"

namespace stuntline::progress {

/// The unlock marks: one store record per level 2 to 10, each holding its
/// own level number once that level is open. Level 1 is always open.
class ProgressStore {
 public:
  struct Mark {
    int level;
    std::string_view record;
    std::string_view key;
  };
  static constexpr std::array<Mark, 9> kMarks{{
      {2, "userdata", "lscoreT"},
      {3, "userdata3", "lscoreT3"},
      {4, "userdata4", "lscoreT4"},
      {5, "userdata5", "lscoreT5"},
      {6, "userdata6", "lscoreT6"},
      {7, "userdata7", "lscoreT7"},
      {8, "userdata8", "lscoreT8"},
      {9, "userdata9", "lscoreT9"},
      {10, "userdata10", "lscoreT10"},
  }};

  explicit ProgressStore(runtime::Store& store) : store_(store) {}

  /// Opens the record of `level` (2 to 10) ahead of writing it.
  runtime::Record& open(int level);
  /// Sets the mark of `level` to `level` and flushes its record at once.
  /// The mark holds in memory for the rest of the run either way; false
  /// when the flush did not reach the device (the store reports why).
  bool writeMark(int level);
  /// The nine stored values in record order (`tS`, `tS3` ... `tS10`); a
  /// missing key or a value that is not a number reads as NaN.
  std::array<double, 9> readMarks();
  /// Removes all nine records, so only level 1 is open again; false when one
  /// of them could not be removed (the store reports why).
  bool removeAll();

  /// The open levels for the given values: 1 up to the highest value that
  /// equals its own level number.
  static int highestOpen(const std::array<double, 9>& values);

 private:
  static const Mark& markOf(int level);
  runtime::Store& store_;
};

}  // namespace stuntline::progress
