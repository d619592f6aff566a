// Real SDL game controller events, from a virtual controller plugged in and
// pulled out while the game runs, drive the level's buttons.
#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "game_harness.hpp"
#include "platform/sdl/gamepads.hpp"
#include "play/level_params.hpp"

namespace stuntline::testing {
namespace {

// Runs a game without a window and feeds it from one virtual controller. Each helper changes the
// device and then pumps, so the game has seen the change by the time the helper returns.
class VirtualPad : public ::testing::Test {
 protected:
  void SetUp() override {
    // Lets controller input through although no window here has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Built only after SDL is up, and reset before SDL_Quit in TearDown; that is why it is an
    // optional.
    gamepads_.emplace();
    game_.game().startLevel(1, false);
  }
  void TearDown() override {
    // The index is -1 after pullOut, so a device is not detached twice.
    if (device_ >= 0) SDL_JoystickDetachVirtual(device_);
    gamepads_.reset();
    SDL_Quit();
  }
  /// Plugs in a controller SDL maps as a standard one.
  void plugIn() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "stuntline test pad";
    device_ = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device_, 0) << SDL_GetError();
    pump();
    // Attaching gives a device index, which has to be turned into an instance ID first. SDL finds
    // a joystick by that ID only once it is open, so a null here means the event pumped above did
    // not make gamepads_ open it.
    joystick_ = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device_));
    ASSERT_NE(joystick_, nullptr) << "the added controller was not opened";
  }
  void pullOut() {
    SDL_JoystickDetachVirtual(device_);
    device_ = -1;
    joystick_ = nullptr;
    pump();
  }
  void button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
    pump();
  }
  void axis(SDL_GameControllerAxis a, Sint16 value) {
    SDL_JoystickSetVirtualAxis(joystick_, a, value);
    pump();
  }
  /// Delivers SDL's events as the window does; what start and back stand for is kept.
  void pump() {
    // Values set on a virtual joystick become events only in this update, so it has to come before
    // the polling.
    SDL_JoystickUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (const auto menu = gamepads_->handle(e, pads_)) menus_.push_back(*menu);
  }
  bool held(std::string_view name) {
    // A control missing from the current screen counts as not held.
    const runtime::Node* n = game_.rt().stage().screen()->find(std::string(name));
    return n != nullptr && game_.rt().stage().held(*n);
  }

  HeadlessGame game_;
  // Declared after game_ and before pads_: it uses the game's stage, and pads_ is built on it.
  runtime::DriveKeys keys_{game_.rt().stage(),
                           [this](runtime::DriveKey k) { return game_.game().driveControl(k); }};
  runtime::PadDriving pads_{keys_};
  std::optional<platform::sdl::Gamepads> gamepads_;
  std::vector<runtime::PadButton> menus_;
  // -1 while nothing is plugged in.
  int device_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

TEST_F(VirtualPad, PluggedInWhileRunningItDrivesAndPulledOutItLetsGo) {
  const play::LevelParams& lp = play::levelParams(1);
  plugIn();
  button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_TRUE(held(lp.up));
  // The range is -32768 to 32767, so this is nearly full left.
  axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
  EXPECT_TRUE(held(lp.left));
  axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
  EXPECT_TRUE(held(lp.down));
  button(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_FALSE(held(lp.up));
  EXPECT_TRUE(held(lp.left)) << "letting go of A leaves the lean";
  button(SDL_CONTROLLER_BUTTON_START, true);
  button(SDL_CONTROLLER_BUTTON_BACK, true);
  EXPECT_EQ(menus_, (std::vector{runtime::PadButton::Start, runtime::PadButton::Back}));
  pullOut();
  EXPECT_FALSE(held(lp.left));
  EXPECT_FALSE(held(lp.down));
  EXPECT_FALSE(keys_.anyHeld()) << "a pad pulled out holds nothing";
  // Plugged in again, it drives again.
  plugIn();
  button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  EXPECT_TRUE(held(lp.right));
}

}  // namespace
}  // namespace stuntline::testing
