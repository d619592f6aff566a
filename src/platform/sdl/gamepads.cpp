/*
 * Follows controllers through SDL events and sends vibration to one device at a time. handle()
 * opens and closes pads as they come and go, and passes their buttons and axes on to the
 * PadDriving. It shares the list of open pads and last_, the id of the pad to prefer, with
 * pulse(), which picks its target from them and falls back to the separate haptic device.
 */
#include "platform/sdl/gamepads.hpp"

#include <algorithm>
#include <cmath>

#include "platform/runtime_names.hpp"

namespace stuntline::platform::sdl {

Gamepads::Gamepads(Start when) {
  if (when == Start::Now) start();
}

void Gamepads::start() {
  if (started_) return;
  // Set before the subsystems are tried, so a failed start isn't tried again. Each is tried on its
  // own: without haptics the controllers still work, and the other way round.
  started_ = true;
  controllers_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  hapticSystem_ = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
  // Controllers plugged in already arrive as "added" events, like the ones plugged in later.
  if (hapticSystem_) openHaptic();
}

Gamepads::~Gamepads() {
  // Devices close before the subsystems they belong to, and only a subsystem that started here is
  // quit, since SDL counts starts and quits.
  for (SDL_GameController* c : open_) SDL_GameControllerClose(c);
  if (haptic_ != nullptr) SDL_HapticClose(haptic_);
  if (hapticSystem_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  if (controllers_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Gamepads::openHaptic() {
  for (int i = 0; i < SDL_NumHaptics() && haptic_ == nullptr; ++i) {
    // A controller's own rumble goes through the controller.
    SDL_Haptic* h = SDL_HapticOpen(i);
    if (h == nullptr) continue;
    if (SDL_HapticRumbleSupported(h) == SDL_TRUE && SDL_HapticRumbleInit(h) == 0)
      haptic_ = h;
    else
      SDL_HapticClose(h);
  }
}

void Gamepads::open(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
  if (c == nullptr) return;
  // A device index shifts as pads come and go; the instance id stays with the pad while it is
  // plugged in, and its later events carry that id.
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
  for (SDL_GameController* known : open_)
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(known)) == id) {
      // SDL hands back the same controller with its count raised when it is open already, so this
      // close only undoes the second open.
      SDL_GameControllerClose(c);
      return;
    }
  open_.push_back(c);
  if (last_ < 0) last_ = id;
}

void Gamepads::close(SDL_JoystickID id) {
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) != id) continue;
    SDL_GameControllerClose(*it);
    open_.erase(it);
    break;
  }
  // Runs after the erase, so front() is a pad still open. With pads 3 and 5 open and 3 preferred,
  // pulling out 3 makes it 5.
  if (last_ == id)
    last_ =
        open_.empty() ? -1 : SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(open_.front()));
}

namespace {

std::optional<PadButton> buttonOf(Uint8 b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A:
      return PadButton::A;
    case SDL_CONTROLLER_BUTTON_B:
      return PadButton::B;
    case SDL_CONTROLLER_BUTTON_X:
      return PadButton::X;
    case SDL_CONTROLLER_BUTTON_Y:
      return PadButton::Y;
    case SDL_CONTROLLER_BUTTON_BACK:
      return PadButton::Back;
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return PadButton::Guide;
    case SDL_CONTROLLER_BUTTON_START:
      return PadButton::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return PadButton::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return PadButton::RightStick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return PadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return PadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return PadButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return PadButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return PadButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return PadButton::DpadRight;
    default:
      return std::nullopt;  // paddles, touchpads and the like
  }
}

std::optional<PadAxis> axisOf(Uint8 a) {
  switch (a) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      return PadAxis::LeftX;
    case SDL_CONTROLLER_AXIS_LEFTY:
      return PadAxis::LeftY;
    case SDL_CONTROLLER_AXIS_RIGHTX:
      return PadAxis::RightX;
    case SDL_CONTROLLER_AXIS_RIGHTY:
      return PadAxis::RightY;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
      return PadAxis::LeftTrigger;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      return PadAxis::RightTrigger;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<PadButton> Gamepads::handle(const SDL_Event& e, PadDriving& drive) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      open(e.cdevice.which);
      return std::nullopt;
    case SDL_CONTROLLERDEVICEREMOVED:
      // A controller pulled out mid-ride lets go of whatever it held.
      drive.removed(e.cdevice.which);
      close(e.cdevice.which);
      return std::nullopt;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      // Only a press moves the preference, not a release or a stick, and it counts even for a
      // button that buttonOf() doesn't know.
      if (down) last_ = e.cbutton.which;
      const std::optional<PadButton> button = buttonOf(e.cbutton.button);
      if (!button) return std::nullopt;
      drive.button(e.cbutton.which, *button, down);
      // Start and Back go to the PadDriving as well as to the caller, which hears of the press but
      // not the release.
      if (down && (*button == PadButton::Start || *button == PadButton::Back)) return button;
      return std::nullopt;
    }
    // Dividing by 32767 takes -32768 just past -1, so the clamp brings it back into range.
    case SDL_CONTROLLERAXISMOTION:
      // SDL gives -32768 to 32767 (triggers 0 to 32767).
      if (const std::optional<PadAxis> axis = axisOf(e.caxis.axis))
        drive.axis(e.caxis.which, *axis, std::clamp(e.caxis.value / 32767.0, -1.0, 1.0));
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

bool Gamepads::available() const {
  for (SDL_GameController* c : open_)
    if (SDL_GameControllerHasRumble(c) == SDL_TRUE) return true;
  return haptic_ != nullptr;
}

void Gamepads::pulse(double strength, int durationMs) {
  const double s = std::clamp(strength, 0.0, 1.0);
  // A negative duration would wrap to a huge unsigned one.
  const auto ms = static_cast<Uint32>(std::max(durationMs, 0));
  SDL_GameController* target = nullptr;
  for (SDL_GameController* c : open_) {
    if (SDL_GameControllerHasRumble(c) != SDL_TRUE) continue;
    // The first pad that can rumble holds the place until the preferred one turns up: with pads 3,
    // 5 and 7 and last_ at 5, the target goes from 3 to 5, and 7 leaves it there.
    if (target == nullptr || SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == last_)
      target = c;
  }
  if (target != nullptr) {
    // Strength 0.5 gives 32767.5, rounded to 32768, and the high motor then gets 16384.
    const auto level = static_cast<Uint16>(std::lround(s * 0xFFFF));
    // The low-frequency motor carries the weight of a knock, the high one its edge.
    SDL_GameControllerRumble(target, level, static_cast<Uint16>(level / 2), ms);
    return;
  }
  if (haptic_ != nullptr) SDL_HapticRumblePlay(haptic_, static_cast<float>(s), ms);
}

}  // namespace stuntline::platform::sdl
