#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/drive_keys.hpp"
#include "runtime/services.hpp"

namespace stuntline::runtime {

/// A gamepad's buttons and axes, in the layout every mapped controller
/// shares (A at the bottom of the four face buttons, B to its right); their
/// names are the ones SDL's controller mappings use ("a", "dpleft",
/// "lefttrigger", ...).
enum class PadButton {
  A,
  B,
  X,
  Y,
  Back,
  Guide,
  Start,
  LeftStick,
  RightStick,
  LeftShoulder,
  RightShoulder,
  DpadUp,
  DpadDown,
  DpadLeft,
  DpadRight
};
enum class PadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };

std::optional<PadButton> padButtonNamed(std::string_view name);
std::optional<PadAxis> padAxisNamed(std::string_view name);
std::string_view nameOf(PadButton button);
std::string_view nameOf(PadAxis axis);
/// Triggers go from 0 (let go) to 1; sticks from -1 (left, up) to 1.
bool isTrigger(PadAxis axis);

/// The keys a gamepad's menu buttons stand for: start pauses (and resumes)
/// a level being played and is the back key elsewhere; back is what Escape
/// is on a keyboard, the back key and then the pause key. None for the
/// other buttons.
std::vector<Key> padKeys(PadButton button, bool levelPlayed);

/// Gamepads driving a level, each one a finger of its own as the keyboard's
/// keys are: A or the right trigger holds up, B or the left trigger holds
/// down, the left stick or the d-pad leans left or right (the d-pad's up and
/// down are up and down too). A direction is held while any of its pad's
/// inputs holds it; a stick or trigger holds from half way and lets go below
/// three tenths, so a shaking thumb neither flickers nor sticks.
class PadDriving {
 public:
  /// `keys` must outlive this object. While `covered` says so (a full-screen
  /// advert over the game) an input that would press a button presses none.
  explicit PadDriving(DriveKeys& keys, std::function<bool()> covered = {});

  /// A button of pad `pad` (any number naming the pad) goes down or up.
  void button(int pad, PadButton button, bool down);
  /// An axis of `pad` moves to `value` (-1 to 1; triggers 0 to 1).
  void axis(int pad, PadAxis axis, double value);
  /// The pad is gone: whatever it held lets go.
  void removed(int pad);

 private:
  struct Pad {
    DriveKeys::Source source = 0;
    std::array<bool, 15> buttons{};
    bool leanLeft = false, leanRight = false;     // the left stick
    bool upTrigger = false, downTrigger = false;  // the right and left triggers
    std::array<bool, 4> held{};                   // per direction, as last told to the keys
  };
  Pad* padFor(int pad);
  void update(Pad& pad);

  DriveKeys& keys_;
  std::function<bool()> covered_;
  std::map<int, Pad> pads_;
};

}  // namespace stuntline::runtime
