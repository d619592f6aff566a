#include "platform/sdl/gamepads.hpp"

#include <algorithm>
#include <cmath>

#include "platform/runtime_names.hpp"

namespace stuntline::platform::sdl {

Gamepads::Gamepads() {
  controllers_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  hapticSystem_ = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
  // Controllers plugged in already arrive as "added" events, like the ones plugged in later.
  if (hapticSystem_) openHaptic();
}

Gamepads::~Gamepads() {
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
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
  for (SDL_GameController* known : open_)
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(known)) == id) {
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
  if (last_ == id)
    last_ =
        open_.empty() ? -1 : SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(open_.front()));
}

std::optional<Key> Gamepads::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      open(e.cdevice.which);
      return std::nullopt;
    case SDL_CONTROLLERDEVICEREMOVED:
      close(e.cdevice.which);
      return std::nullopt;
    case SDL_CONTROLLERBUTTONDOWN:
      last_ = e.cbutton.which;
      if (e.cbutton.button == SDL_CONTROLLER_BUTTON_START) return Key::Pause;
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
  const auto ms = static_cast<Uint32>(std::max(durationMs, 0));
  SDL_GameController* target = nullptr;
  for (SDL_GameController* c : open_) {
    if (SDL_GameControllerHasRumble(c) != SDL_TRUE) continue;
    if (target == nullptr || SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == last_)
      target = c;
  }
  if (target != nullptr) {
    const auto level = static_cast<Uint16>(std::lround(s * 0xFFFF));
    // The low-frequency motor carries the weight of a knock, the high one its edge.
    SDL_GameControllerRumble(target, level, static_cast<Uint16>(level / 2), ms);
    return;
  }
  if (haptic_ != nullptr) SDL_HapticRumblePlay(haptic_, static_cast<float>(s), ms);
}

}  // namespace stuntline::platform::sdl
