/*
 * Turns gamepad input into presses and releases on the shared DriveKeys. The button and axis
 * handlers record raw state in the pad's entry, then update folds it into four directions and
 * passes on what changed. Each pad presses under a source number of its own, claimed at its first
 * input and given back by removed. The name lookups and padKeys stand apart and touch no pad
 * state.
 */
#include "runtime/pad_driving.hpp"

#include <algorithm>

namespace stuntline::runtime {

namespace {

// Must stay in PadButton's order: the lookups cast an index to the enumerator and back, so a
// misplaced name would silently swap buttons.
constexpr std::array<std::string_view, 15> kButtonNames{"a",
                                                        "b",
                                                        "x",
                                                        "y",
                                                        "back",
                                                        "guide",
                                                        "start",
                                                        "leftstick",
                                                        "rightstick",
                                                        "leftshoulder",
                                                        "rightshoulder",
                                                        "dpup",
                                                        "dpdown",
                                                        "dpleft",
                                                        "dpright"};
constexpr std::array<std::string_view, 6> kAxisNames{"leftx",  "lefty",       "rightx",
                                                     "righty", "lefttrigger", "righttrigger"};

// From here a stick or trigger holds its direction, and below the second it lets go.
constexpr double kHoldFrom = 0.5;
// A trigger read as 0.4, 0.5, 0.4, 0.29 is off, held, still held, then let go.
constexpr double kLetGoBelow = 0.3;

// The first sources after the keyboard's.
constexpr DriveKeys::Source kFirstPadSource = 1;

std::size_t at(PadButton b) { return static_cast<std::size_t>(b); }

/// A held input's new state on `value`, with the hysteresis above.
bool holds(bool held, double value) { return held ? value >= kLetGoBelow : value >= kHoldFrom; }

}  // namespace

std::optional<PadButton> padButtonNamed(std::string_view name) {
  for (std::size_t i = 0; i < kButtonNames.size(); ++i)
    if (kButtonNames[i] == name) return static_cast<PadButton>(i);
  return std::nullopt;
}

std::optional<PadAxis> padAxisNamed(std::string_view name) {
  for (std::size_t i = 0; i < kAxisNames.size(); ++i)
    if (kAxisNames[i] == name) return static_cast<PadAxis>(i);
  return std::nullopt;
}

std::string_view nameOf(PadButton button) { return kButtonNames[at(button)]; }
std::string_view nameOf(PadAxis axis) { return kAxisNames[static_cast<std::size_t>(axis)]; }

bool isTrigger(PadAxis axis) {
  return axis == PadAxis::LeftTrigger || axis == PadAxis::RightTrigger;
}

std::vector<Key> padKeys(PadButton button, bool levelPlayed) {
  if (button == PadButton::Start) return {levelPlayed ? Key::Pause : Key::Back};
  if (button == PadButton::Back) return {Key::Back, Key::Pause};
  return {};
}

PadDriving::PadDriving(DriveKeys& keys, std::function<bool()> covered)
    : keys_(keys), covered_(std::move(covered)) {}

PadDriving::Pad* PadDriving::padFor(int pad) {
  if (auto it = pads_.find(pad); it != pads_.end()) return &it->second;
  // A source of its own, the lowest one no pad still has.
  for (DriveKeys::Source s = kFirstPadSource; s < DriveKeys::kSources; ++s) {
    // A source given back is handed out again: if the pad on 1 leaves while another has 2, the
    // next newcomer gets 1.
    const bool taken = std::any_of(pads_.begin(), pads_.end(),
                                   [s](const auto& p) { return p.second.source == s; });
    if (taken) continue;
    // The entry is made once a free source is known, so a refused pad leaves none behind and is
    // tried again at its next input.
    Pad& p = pads_[pad];
    p.source = s;
    return &p;
  }
  return nullptr;  // more pads than fingers: the extra ones drive nothing
}

void PadDriving::button(int pad, PadButton button, bool down) {
  Pad* p = padFor(pad);
  if (p == nullptr) return;
  p->buttons[at(button)] = down;
  update(*p);
}

void PadDriving::axis(int pad, PadAxis axis, double value) {
  Pad* p = padFor(pad);
  if (p == nullptr) return;
  switch (axis) {
    case PadAxis::LeftX:
      // One axis feeds both leans: at -0.6 the left sees 0.6 and holds, while the right sees -0.6
      // and lets go. A jump from one side to the other swaps them in a single call.
      p->leanLeft = holds(p->leanLeft, -value);
      p->leanRight = holds(p->leanRight, value);
      break;
    case PadAxis::RightTrigger:
      p->upTrigger = holds(p->upTrigger, value);
      break;
    case PadAxis::LeftTrigger:
      p->downTrigger = holds(p->downTrigger, value);
      break;
    default:
      return;  // the left stick's up and down, and the right stick, drive nothing
  }
  update(*p);
}

void PadDriving::removed(int pad) {
  const auto it = pads_.find(pad);
  if (it == pads_.end()) return;
  // Copied out first, because erasing destroys the entry that holds it.
  const DriveKeys::Source source = it->second.source;
  pads_.erase(it);
  keys_.releaseSource(source);
}

void PadDriving::update(Pad& p) {
  const auto& b = p.buttons;
  // Same order as kKeys and held, which share the index below. Letting go of A while the right
  // trigger is still down keeps up held.
  const std::array<bool, 4> now{
      b[at(PadButton::A)] || b[at(PadButton::DpadUp)] || p.upTrigger,
      b[at(PadButton::B)] || b[at(PadButton::DpadDown)] || p.downTrigger,
      b[at(PadButton::DpadLeft)] || p.leanLeft,
      b[at(PadButton::DpadRight)] || p.leanRight,
  };
  constexpr std::array<DriveKey, 4> kKeys{DriveKey::Up, DriveKey::Down, DriveKey::Left,
                                          DriveKey::Right};
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] == p.held[i]) continue;
    // Recorded even when the press is withheld below, so a direction held as the cover goes away
    // stays unpressed until it is let go and held again. Releases are passed on whether covered or
    // not.
    p.held[i] = now[i];
    if (!now[i])
      keys_.release(kKeys[i], p.source);
    else if (!covered_ || !covered_())
      keys_.press(kKeys[i], p.source);
  }
}

}  // namespace stuntline::runtime
