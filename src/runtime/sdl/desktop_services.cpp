#include "runtime/sdl/desktop_services.hpp"

#include <SDL.h>

#include <algorithm>
#include <stdexcept>

namespace stuntline::runtime::sdl {

int SilentAudio::play(const std::string&, int, int) { return next_++; }

void SilentAudio::stop(int) {}

void SilentAudio::setVolume(double volume) { volume_ = std::clamp(volume, 0.0, 1.0); }

void DesktopAds::unsupported() {
  throw std::runtime_error("this build has no advertising service");
}

void DesktopSystem::openUrl(const std::string& address, const std::string&) {
  // Only web addresses leave the game; anything else is not ours to open.
  if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0) return;
  SDL_OpenURL(address.c_str());
}

void DesktopSystem::keepAwake() { SDL_DisableScreenSaver(); }

}  // namespace stuntline::runtime::sdl
