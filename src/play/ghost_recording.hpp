#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "world/piece.hpp"

namespace stuntline::play {

/// The poses of one vehicle's pieces (chassis, wheels, rider), one set per
/// displayed frame of a run from its first frame on: a ghost to race.
///
/// Positions are kept to 1/16 pixel and rotations to 1/65536 of a turn, so a
/// replayed pose lies within 1/32 pixel of the recorded one. As bytes
/// (`encode`) a recording is a versioned header, then per frame and piece
/// the change of each pose's change (zig-zag varints: a steady motion costs
/// one byte a value) and a checksum: level 1's 20.4 s bike run (615 frames
/// of 7 pieces) takes 15.6 KB, its 21.5 s truck run (6 pieces) 14.2 KB.
class GhostRecording {
 public:
  static constexpr int kVersion = 1;
  static constexpr int kStepsPerPixel = 16;
  static constexpr int kStepsPerTurn = 65536;
  static constexpr int kMaxParts = 8;
  /// Twenty minutes of frames at 30 a second; a longer run is not kept.
  static constexpr int kMaxFrames = 20 * 60 * 30;
  /// The most bytes a recording can take.
  static constexpr std::size_t kMaxBytes =
      32 + static_cast<std::size_t>(kMaxFrames) * kMaxParts * 3 * 5;

  GhostRecording() = default;
  GhostRecording(int level, bool truck, int parts);

  int level() const { return level_; }
  bool truck() const { return truck_; }
  int parts() const { return parts_; }
  int frames() const { return parts_ == 0 ? 0 : static_cast<int>(poses_.size()) / (3 * parts_); }
  /// What the recorded run ended with (kept with it).
  std::int32_t timeMs() const { return timeMs_; }
  std::uint32_t score() const { return score_; }
  void setResult(std::int32_t timeMs, std::uint32_t score) {
    timeMs_ = timeMs;
    score_ = score;
  }

  /// Room for `frames` frames, so recording them allocates nothing more.
  void reserve(int frames) { poses_.reserve(static_cast<std::size_t>(frames) * 3 * parts_); }
  /// Adds one frame's poses, one per part; false once the recording is full.
  bool add(std::span<const world::Transform> poses);
  /// The poses of `frame` (held at the last frame past the end).
  void posesAt(int frame, std::span<world::Transform> out) const;
  world::Transform pose(int frame, int part) const;

  std::vector<std::uint8_t> encode() const;
  /// The recording in `bytes`, or why they are not one.
  static std::variant<GhostRecording, std::string> decode(std::span<const std::uint8_t> bytes);
  /// Whether `bytes` are a whole, undamaged recording of another version.
  static bool isOtherVersion(std::span<const std::uint8_t> bytes);

 private:
  int level_ = 0;
  bool truck_ = false;
  int parts_ = 0;
  std::int32_t timeMs_ = 0;
  std::uint32_t score_ = 0;
  // Per frame, per part: x and y in 1/16 px, rotation in 1/65536 turn (0 to 65535).
  std::vector<std::int32_t> poses_;
};

}  // namespace stuntline::play
