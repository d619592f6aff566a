#include "platform/sdl/desktop_services.hpp"

#include <SDL.h>

#include <stdexcept>

#include "platform/runtime_names.hpp"

namespace stuntline::platform::sdl {

void DesktopAds::unsupported() {
  throw std::runtime_error("this build has no advertising service");
}

void DesktopSystem::openUrl(const std::string& address, const std::string&) {
  // Only web addresses leave the game; anything else is not ours to open.
  if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0) return;
  if (opener_)
    opener_(address);
  else
    SDL_OpenURL(address.c_str());
}

void DesktopSystem::keepAwake() { SDL_DisableScreenSaver(); }

void DesktopSystem::setTextInput(bool on) {
  if (on) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
  if (textHook_) textHook_(on);
}

}  // namespace stuntline::platform::sdl
