#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "play/ghost_recording.hpp"
#include "play/level_run.hpp"
#include "runtime/services.hpp"
#include "world/level_world.hpp"

namespace stuntline::shell {

/// The ghost of the best run of each level and vehicle. Every run is
/// recorded frame by frame; the fastest finish is kept as a file of its own
/// beside the records ("ghost3truck.bin", replaced whole like a record), and
/// later runs of that level with that vehicle show it translucent, frame for
/// frame from their start. A file that is not a ghost recording of its level
/// and vehicle is said once and removed.
class GhostRider {
 public:
  using Reporter = std::function<void(const std::string& message)>;
  /// `blobs` null: nothing is kept beyond the run.
  GhostRider(runtime::BlobStore* blobs, Reporter report);

  static std::string fileName(int level, bool truck);
  /// The pieces a ghost is made of, in the recording's order: chassis,
  /// front wheel, rear wheel, head, then the other rider pieces.
  static std::vector<world::Piece*> partsOf(const world::VehicleAssembly& v);

  /// A level was entered and `run` set up on `world`: recording starts, and
  /// the kept ghost of the level and vehicle is shown when `show`.
  void enterLevel(world::LevelWorld& world, const play::LevelRun& run, bool show);
  void leaveScreen();
  /// One displayed frame of the run: its poses are recorded and the ghost
  /// moves on to the poses of the same frame of its run.
  void frame();
  /// Keeps the run last recorded as the ghost of its level and vehicle;
  /// false when it could not be kept (too long, or not saved).
  bool keep(std::int32_t timeMs, std::uint32_t score);

  /// The ghost shown now, or null.
  const play::GhostRecording* shown() const { return shown_ ? &*shown_ : nullptr; }
  /// The frame of the ghost's run shown now.
  int shownFrame() const { return frame_ - 1; }
  /// The run recorded last (it goes on while its level is shown).
  const play::GhostRecording& recording() const { return recording_; }
  /// The kept ghost of a level and vehicle, read once (then kept in memory).
  const std::optional<play::GhostRecording>& kept(int level, bool truck);

 private:
  runtime::BlobStore* blobs_;
  Reporter report_;
  // Per level and vehicle: whether the file was read yet, and what it held.
  std::array<std::array<bool, 2>, 10> read_{};
  std::array<std::array<std::optional<play::GhostRecording>, 2>, 10> kept_{};
  play::GhostRecording recording_;
  std::optional<play::GhostRecording> shown_;
  world::LevelWorld* world_ = nullptr;
  const play::LevelRun* run_ = nullptr;
  std::vector<world::Piece*> parts_;
  std::vector<world::Transform> poses_;  // one frame's, kept for its room
  int frame_ = 0;
  bool recording_full_ = false;
};

}  // namespace stuntline::shell
