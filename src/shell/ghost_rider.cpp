/*
 * Records the poses of a ride frame by frame and replays an earlier recording beside it.
 * enterLevel must come first: it picks the pieces, empties the recording and loads the kept ghost.
 * Each call of frame then adds one pose set and moves the ghost by the same frame counter, so both
 * stay in step. keep turns the last recording into the ghost for that level and vehicle.
 */
#include "shell/ghost_rider.hpp"

#include <variant>

namespace stuntline::shell {

namespace {
// A minute of frames is reserved when a run starts, so recording allocates nothing in play.
constexpr int kReservedFrames = 60 * 30;
}  // namespace

GhostRider::GhostRider(runtime::BlobStore* blobs, Reporter report)
    : blobs_(blobs), report_(std::move(report)) {}

std::string GhostRider::fileName(int level, bool truck) {
  return "ghost" + std::to_string(level) + (truck ? "truck" : "bike");
}

// Null pieces are left out, so the number of parts depends on the vehicle; a recording can be
// replayed only on a vehicle that yields the same count.
std::vector<world::Piece*> GhostRider::partsOf(const world::VehicleAssembly& v) {
  std::vector<world::Piece*> parts;
  for (world::Piece* p : {v.chassis, v.frontWheel, v.rearWheel, v.head})
    if (p != nullptr) parts.push_back(p);
  for (world::Piece* p : v.riders) parts.push_back(p);
  return parts;
}

const std::optional<play::GhostRecording>& GhostRider::kept(int level, bool truck) {
  const auto l = static_cast<std::size_t>(level - 1), t = static_cast<std::size_t>(truck);
  std::optional<play::GhostRecording>& kept = kept_[l][t];
  if (read_[l][t] || blobs_ == nullptr) return kept;
  // Set before the read, so a missing or bad file is tried and reported only once.
  read_[l][t] = true;
  const std::string name = fileName(level, truck);
  runtime::BlobStore::Read r = blobs_->readBlob(name, play::GhostRecording::kMaxBytes);
  std::string problem = r.problem;
  bool drop = false;
  if (r.found) {
    auto decoded = play::GhostRecording::decode(r.bytes);
    if (auto* g = std::get_if<play::GhostRecording>(&decoded)) {
      // The level and vehicle stored in the recording must match those asked for, since a file
      // under the right name may hold another ride.
      if (g->level() == level && g->truck() == truck)
        kept = std::move(*g);
      else
        problem = blobs_->blobLocation(name) + " is the ghost of another level or vehicle";
    } else {
      problem = blobs_->blobLocation(name) + " " + std::get<std::string>(decoded);
    }
    // What can't be a ghost of this level is dropped, so it is never read
    // again; a whole recording of another version (a newer game's) is left
    // as it is, for the game that wrote it.
    drop = !problem.empty() && !play::GhostRecording::isOtherVersion(r.bytes);
    if (drop) blobs_->removeBlob(name);
  }
  if (!problem.empty() && report_)
    report_(problem + (drop ? "; the ghost of that level is dropped until a run beats its best time"
                            : "; it is left as it is and no ghost rides until a run beats the "
                              "best time"));
  return kept;
}

void GhostRider::enterLevel(world::LevelWorld& world, const play::LevelRun& run, bool show) {
  world_ = &world;
  run_ = &run;
  const int level = run.params().number;
  parts_ =
      partsOf(world.vehicle(run.truck() ? world::VehicleKind::Truck : world::VehicleKind::Bike));
  poses_.resize(parts_.size());
  recording_ = play::GhostRecording(level, run.truck(), static_cast<int>(parts_.size()));
  recording_.reserve(kReservedFrames);
  recording_full_ = false;
  frame_ = 0;
  shown_.reset();
  world.ghost().setShown(false);
  if (!show) return;
  const std::optional<play::GhostRecording>& ghost = kept(level, run.truck());
  if (!ghost || ghost->parts() != static_cast<int>(parts_.size())) return;
  // A copy, because keep may overwrite the kept slot while this ghost is still riding.
  shown_ = *ghost;
  world.ghost().setParts(parts_);
  shown_->posesAt(0, poses_);
  world.ghost().moveTo(poses_);
  world.ghost().moveTo(poses_);
  world.ghost().setShown(true);
}

// The recording stays, so keep still works after this.
void GhostRider::leaveScreen() {
  world_ = nullptr;
  run_ = nullptr;
  parts_.clear();
}

void GhostRider::frame() {
  if (world_ == nullptr || run_ == nullptr || !run_->running()) return;
  // poses_ serves twice: the rider's poses must be recorded before the ghost's overwrite them.
  for (std::size_t i = 0; i < parts_.size(); ++i) poses_[i] = parts_[i]->transform();
  // Once a frame is refused, recording stops for good and keep turns the run down.
  if (!recording_full_) recording_full_ = !recording_.add(poses_);
  if (shown_) {
    shown_->posesAt(frame_, poses_);
    world_->ghost().moveTo(poses_);
  }
  ++frame_;
}

// Compares no times: the caller decides whether the run deserves to replace the ghost.
bool GhostRider::keep(std::int32_t timeMs, std::uint32_t score) {
  if (recording_.frames() == 0 || recording_full_) return false;
  recording_.setResult(timeMs, score);
  const int level = recording_.level();
  const bool truck = recording_.truck();
  kept_[static_cast<std::size_t>(level - 1)][truck] = recording_;
  // Marks the slot as read, so kept does not load an older file over this run. The ghost stays in
  // memory even when the write below fails.
  read_[static_cast<std::size_t>(level - 1)][truck] = true;
  if (blobs_ == nullptr) return false;
  return blobs_->writeBlob(fileName(level, truck), recording_.encode());
}

}  // namespace stuntline::shell
