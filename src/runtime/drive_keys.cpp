#include "runtime/drive_keys.hpp"

#include <algorithm>
#include <cassert>

namespace stuntline::runtime {

namespace {
constexpr std::array<DriveKey, 4> kKeys{DriveKey::Up, DriveKey::Down, DriveKey::Left,
                                        DriveKey::Right};
}  // namespace

bool DriveKeys::anyHeld() const {
  return std::any_of(held_.begin(), held_.end(), [](std::uint32_t h) { return h != 0; });
}

void DriveKeys::pressButton(DriveKey key) {
  const std::string name = controlFor_(key);
  // The same way a pointer press reaches a control: a hidden or absent one gets nothing.
  if (!name.empty()) stage_.pressNamed(name, pointerOf(key));
}

void DriveKeys::press(DriveKey key, Source source) {
  assert(source < kSources);
  std::uint32_t& holders = held_[index(key)];
  const std::uint32_t bit = std::uint32_t{1} << source;
  if ((holders & bit) != 0) return;
  const bool wasHeld = holders != 0;
  holders |= bit;
  if (!wasHeld) pressButton(key);
}

void DriveKeys::release(DriveKey key, Source source) {
  assert(source < kSources);
  std::uint32_t& holders = held_[index(key)];
  const std::uint32_t bit = std::uint32_t{1} << source;
  if ((holders & bit) == 0) return;
  holders &= ~bit;
  // The key's finger lifts once no source holds it any more.
  if (holders == 0) stage_.lift(pointerOf(key));
}

void DriveKeys::releaseSource(Source source) {
  assert(source < kSources);
  const std::uint32_t bit = std::uint32_t{1} << source;
  for (DriveKey key : kKeys)
    if ((held_[index(key)] & bit) != 0) release(key, source);
}

void DriveKeys::releaseAll() {
  // Every source lets go at once: each key held lifts its finger.
  for (DriveKey key : kKeys) {
    if (held_[index(key)] == 0) continue;
    held_[index(key)] = 0;
    stage_.lift(pointerOf(key));
  }
}

void DriveKeys::pressHeldAgain() {
  for (DriveKey key : kKeys)
    if (held_[index(key)]) pressButton(key);
}

}  // namespace stuntline::runtime
