#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/display.hpp"

namespace stuntline::runtime {

/// The four drive directions a keyboard can hold, in the order of the level
/// screen's drive buttons.
enum class DriveKey { Up, Down, Left, Right };

/// Keyboard driving on a desktop: each held key is a finger of its own on
/// one of the shown level screen's drive buttons. A key going down presses
/// its button as a finger would; a key going up lifts that finger only, so
/// letting go of one key leaves the other keys, fingers and the mouse
/// driving. A release of the mouse anywhere stops every drive action, the
/// keys' too; the keys still held then press their buttons again
/// (`pressHeldAgain`). Off a level screen the keys reach nothing.
///
/// Several sources may hold keys (the keyboard, each gamepad): a direction
/// is held while any source holds it, and goes up when the last one lets go.
class DriveKeys {
 public:
  /// Who holds a key: the keyboard is 0, the others pick numbers below kSources.
  using Source = unsigned;
  static constexpr Source kKeyboard = 0;
  static constexpr Source kSources = 32;

  /// The instance name of the shown screen's drive button for a key, or an
  /// empty string when the shown screen has none.
  using ControlFor = std::function<std::string(DriveKey)>;

  /// `stage` must outlive this object.
  DriveKeys(Stage& stage, ControlFor controlFor)
      : stage_(stage), controlFor_(std::move(controlFor)) {}

  /// A key goes down; a key that is already held changes nothing.
  void press(DriveKey key) { press(key, kKeyboard); }
  /// A key goes up; a key that is not held changes nothing.
  void release(DriveKey key) { release(key, kKeyboard); }
  /// The same for one source: its press of a direction another source holds
  /// already presses nothing more, and its release of one that another still
  /// holds releases nothing.
  void press(DriveKey key, Source source);
  void release(DriveKey key, Source source);
  /// Every key of `source` goes up at once (a gamepad pulled out).
  void releaseSource(Source source);
  /// Every key of every source counts as released (the window lost the keyboard).
  void releaseAll();
  /// The pointer a key presses with: one of its own, apart from the mouse and every finger.
  static PointerId pointerOf(DriveKey key) { return kMouse - 1 - static_cast<PointerId>(key); }
  /// The pointer went up, which stopped the held keys' actions too: press
  /// their buttons again.
  void pressHeldAgain();

  bool held(DriveKey key) const { return held_[index(key)] != 0; }
  bool anyHeld() const;

 private:
  static std::size_t index(DriveKey key) { return static_cast<std::size_t>(key); }
  void pressButton(DriveKey key);

  Stage& stage_;
  ControlFor controlFor_;
  std::array<std::uint32_t, 4> held_{};  // per direction, a bit per source holding it
};

}  // namespace stuntline::runtime
