/*
 * Turns the poses of a vehicle's pieces into whole steps, frame after frame in one flat list, and
 * that list into checksummed bytes and back. Rounding happens once, in add; encode and decode work
 * on the steps alone, so a trip through bytes loses nothing more. The two mirror each other: both
 * go through the frames in order and, within a frame, through x, y and rotation of each part, and
 * both predict a value from the two frames before it. A change to the layout or the prediction has
 * to be made in both and calls for a new kVersion.
 */
#include "play/ghost_recording.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace stuntline::play {

namespace {

constexpr char kMagic[4] = {'S', 'L', 'G', 'H'};
// Magic, version, level, truck flag, parts, a zero byte, frames, time and score make 22 bytes.
// decode reads them at fixed offsets, which must follow a change here.
constexpr std::size_t kHeaderBytes = 4 + 2 + 1 + 1 + 1 + 1 + 4 + 4 + 4;

/// FNV-1a over `bytes`: a damaged file shows.
std::uint32_t checksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t h = 2166136261u;
  for (std::uint8_t b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The lowest byte comes first whatever the machine's own order. Each byte is widened before its
// shift, since a promoted int could overflow at 24.
std::uint32_t getU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Seven bits go in a byte, lowest first, with the top bit set on each byte but the last. -64
// becomes 127 and takes one byte; 64 becomes 128 and takes two.
void putVarint(std::vector<std::uint8_t>& out, std::int64_t v) {
  auto z = static_cast<std::uint64_t>((v << 1) ^ (v >> 63));  // zig-zag: small either way is short
  while (z >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(z | 0x80));
    z >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(z));
}

/// The next varint at `at`, moving it on; false when the bytes end first or it runs too long.
bool getVarint(std::span<const std::uint8_t> in, std::size_t& at, std::int64_t& v) {
  std::uint64_t z = 0;
  // The shift has to stay below 64, so ten bytes are the most a number may take; a tenth that
  // still promises more ends in false.
  for (int shift = 0; shift < 64; shift += 7) {
    if (at >= in.size()) return false;
    const std::uint8_t b = in[at++];
    z |= static_cast<std::uint64_t>(b & 0x7f) << shift;
    if ((b & 0x80) == 0) {
      // Undoes the zig-zag: 5 gives 2 ^ -1, which is -3.
      v = static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
      return true;
    }
  }
  return false;
}

std::int32_t toSteps(float pixels) {
  const double v = std::round(static_cast<double>(pixels) * GhostRecording::kStepsPerPixel);
  // A quarter of the int32 range lies well inside the half range that decode accepts.
  constexpr double kLimit = std::numeric_limits<std::int32_t>::max() / 4;
  return static_cast<std::int32_t>(std::clamp(v, -kLimit, kLimit));
}

std::int32_t toTurnSteps(float degrees) {
  const long v = std::lround(static_cast<double>(degrees) / 360.0 * GhostRecording::kStepsPerTurn);
  // The % operator keeps the sign of its left side, hence the added turn: -90 degrees are -16384
  // steps and become 49152.
  return static_cast<std::int32_t>(
      ((v % GhostRecording::kStepsPerTurn) + GhostRecording::kStepsPerTurn) %
      GhostRecording::kStepsPerTurn);
}

/// A change of rotation in turn steps, the short way round.
std::int64_t wrapTurn(std::int64_t d) {
  // From 65530 to 4 the difference is -65526, which becomes 10. Half a turn comes out as 32768,
  // never -32768, so encode and decode settle on the same value.
  d %= GhostRecording::kStepsPerTurn;
  if (d > GhostRecording::kStepsPerTurn / 2) d -= GhostRecording::kStepsPerTurn;
  if (d <= -GhostRecording::kStepsPerTurn / 2) d += GhostRecording::kStepsPerTurn;
  return d;
}

}  // namespace

GhostRecording::GhostRecording(int level, bool truck, int parts)
    : level_(level), truck_(truck), parts_(std::clamp(parts, 0, kMaxParts)) {}

bool GhostRecording::add(std::span<const world::Transform> poses) {
  if (parts_ == 0 || frames() >= kMaxFrames) return false;
  for (int p = 0; p < parts_; ++p) {
    // Missing poses are filled with default ones, because frames and pose count on exactly three
    // values for each part in a frame.
    const world::Transform t = p < static_cast<int>(poses.size()) ? poses[p] : world::Transform{};
    poses_.push_back(toSteps(t.x));
    poses_.push_back(toSteps(t.y));
    poses_.push_back(toTurnSteps(t.rotation));
  }
  return true;
}

world::Transform GhostRecording::pose(int frame, int part) const {
  const int n = frames();
  if (n == 0 || part < 0 || part >= parts_) return {};
  frame = std::clamp(frame, 0, n - 1);
  const std::size_t at = (static_cast<std::size_t>(frame) * parts_ + part) * 3;
  // Stored rotations run from 0 to 65535; 49152 gives 270 degrees and is handed out as -90.
  float degrees = static_cast<float>(poses_[at + 2]) * 360.0f / kStepsPerTurn;
  if (degrees > 180) degrees -= 360;
  return {static_cast<float>(poses_[at]) / kStepsPerPixel,
          static_cast<float>(poses_[at + 1]) / kStepsPerPixel, degrees};
}

void GhostRecording::posesAt(int frame, std::span<world::Transform> out) const {
  for (int p = 0; p < parts_ && p < static_cast<int>(out.size()); ++p) out[p] = pose(frame, p);
}

std::vector<std::uint8_t> GhostRecording::encode() const {
  std::vector<std::uint8_t> out(kMagic, kMagic + 4);
  out.push_back(static_cast<std::uint8_t>(kVersion & 0xff));
  out.push_back(static_cast<std::uint8_t>(kVersion >> 8));
  out.push_back(static_cast<std::uint8_t>(level_));
  out.push_back(truck_ ? 1 : 0);
  out.push_back(static_cast<std::uint8_t>(parts_));
  out.push_back(0);
  putU32(out, static_cast<std::uint32_t>(frames()));
  putU32(out, static_cast<std::uint32_t>(timeMs_));
  putU32(out, score_);
  const int n = frames();
  const std::size_t values = static_cast<std::size_t>(parts_) * 3;
  for (int f = 0; f < n; ++f)
    for (std::size_t v = 0; v < values; ++v) {
      const std::size_t at = static_cast<std::size_t>(f) * values + v;
      const std::int64_t now = poses_[at];
      const std::int64_t last = f >= 1 ? poses_[at - values] : 0;
      const std::int64_t before = f >= 2 ? poses_[at - 2 * values] : 0;
      const bool turn = v % 3 == 2;
      // The change of the change: steady motion makes it small.
      const std::int64_t d = turn ? wrapTurn(now - last) : now - last;
      // For x values 160, 176, 192, 210 the changes are 160, 16, 16, 18 and the numbers written
      // 160, -144, 0, 2.
      const std::int64_t dBefore = f == 0 ? 0 : turn ? wrapTurn(last - before) : last - before;
      putVarint(out, turn ? wrapTurn(d - dBefore) : d - dBefore);
    }
  // The sum is worked out before putU32 appends, so it covers header and body but not itself.
  putU32(out, checksum(out));
  return out;
}

bool GhostRecording::isOtherVersion(std::span<const std::uint8_t> in) {
  return in.size() >= kHeaderBytes + 4 && std::memcmp(in.data(), kMagic, 4) == 0 &&
         (in[4] | in[5] << 8) != kVersion &&
         checksum(in.first(in.size() - 4)) == getU32(in.data() + in.size() - 4);
}

std::variant<GhostRecording, std::string> GhostRecording::decode(std::span<const std::uint8_t> in) {
  if (in.size() < kHeaderBytes + 4) return std::string("is too short to be a ghost recording");
  if (std::memcmp(in.data(), kMagic, 4) != 0) return std::string("is not a ghost recording");
  const int version = in[4] | in[5] << 8;
  if (version != kVersion)
    return "is a ghost recording of version " + std::to_string(version) + ", not " +
           std::to_string(kVersion);
  if (checksum(in.first(in.size() - 4)) != getU32(in.data() + in.size() - 4))
    return std::string("is damaged (its checksum does not match)");
  const int level = in[6], parts = in[8];
  if (level < 1 || level > 10 || in[7] > 1 || parts < 1 || parts > kMaxParts || in[9] != 0)
    return std::string("has a header no ghost recording has");
  const std::uint32_t frames = getU32(in.data() + 10);
  // The limit also bounds the resize below: 36000 frames of 8 parts make 864000 values.
  if (frames == 0 || frames > static_cast<std::uint32_t>(kMaxFrames))
    return "holds " + std::to_string(frames) + " frames";
  GhostRecording r(level, in[7] == 1, parts);
  r.timeMs_ = static_cast<std::int32_t>(getU32(in.data() + 14));
  r.score_ = getU32(in.data() + 18);
  const std::span<const std::uint8_t> body = in.subspan(kHeaderBytes, in.size() - kHeaderBytes - 4);
  const std::size_t values = static_cast<std::size_t>(parts) * 3;
  r.poses_.resize(static_cast<std::size_t>(frames) * values);
  // Holds each value's last change from frame to frame, the counterpart of dBefore in encode.
  std::vector<std::int64_t> change(values, 0);
  std::size_t at = 0;
  for (std::uint32_t f = 0; f < frames; ++f)
    for (std::size_t v = 0; v < values; ++v) {
      std::int64_t dd = 0;
      if (!getVarint(body, at, dd)) return std::string("ends before its last frame");
      const bool turn = v % 3 == 2;
      const std::size_t i = static_cast<std::size_t>(f) * values + v;
      const std::int64_t last = f >= 1 ? r.poses_[i - values] : 0;
      change[v] = turn ? wrapTurn(change[v] + dd) : change[v] + dd;
      std::int64_t now = last + change[v];
      if (turn) now = ((now % kStepsPerTurn) + kStepsPerTurn) % kStepsPerTurn;
      if (now < std::numeric_limits<std::int32_t>::min() / 2 ||
          now > std::numeric_limits<std::int32_t>::max() / 2)
        return std::string("holds a pose far outside any course");
      r.poses_[i] = static_cast<std::int32_t>(now);
    }
  if (at != body.size()) return std::string("holds bytes after its last frame");
  return r;
}

}  // namespace stuntline::play
