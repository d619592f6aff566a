#include "runtime/drive_keys.hpp"

#include <algorithm>

namespace stuntline::runtime {

namespace {
constexpr std::array<DriveKey, 4> kKeys{DriveKey::Up, DriveKey::Down, DriveKey::Left,
                                        DriveKey::Right};
}  // namespace

bool DriveKeys::anyHeld() const {
  return std::any_of(held_.begin(), held_.end(), [](bool h) { return h; });
}

void DriveKeys::pressButton(DriveKey key) {
  const std::string name = controlFor_(key);
  // The same way a pointer press reaches a control: a hidden or absent one gets nothing.
  if (!name.empty()) stage_.pressNamed(name, pointerOf(key));
}

void DriveKeys::press(DriveKey key) {
  if (held_[index(key)]) return;
  held_[index(key)] = true;
  pressButton(key);
}

void DriveKeys::release(DriveKey key) {
  if (!held_[index(key)]) return;
  held_[index(key)] = false;
  stage_.lift(pointerOf(key));
}

void DriveKeys::releaseAll() {
  for (DriveKey key : kKeys) release(key);
}

void DriveKeys::pressHeldAgain() {
  for (DriveKey key : kKeys)
    if (held_[index(key)]) pressButton(key);
}

}  // namespace stuntline::runtime
