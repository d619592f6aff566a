#include "platform/sdl/window_icon.hpp"

#include <SDL_image.h>

#include "platform/runtime_names.hpp"

namespace stuntline::platform::sdl {

namespace {

// Window managers scale the one picture a window gives them; 128 pixels stays
// sharp in a task bar and an Alt-Tab switcher alike.
constexpr int kWindowIconSize = 128;

}  // namespace

std::filesystem::path iconFile(const std::filesystem::path& assetDir) {
  return assetDir / "icons" / "stuntline.svg";
}

SDL_Surface* loadIcon(const std::filesystem::path& assetDir, int size, std::string& problem) {
  const std::string file = iconFile(assetDir).string();
  SDL_RWops* in = SDL_RWFromFile(file.c_str(), "rb");
  if (in == nullptr) {
    problem = "no window icon: cannot open " + file + ": " + SDL_GetError();
    return nullptr;
  }
  SDL_Surface* icon = IMG_LoadSizedSVG_RW(in, size, size);
  SDL_RWclose(in);
  if (icon == nullptr) {
    problem = "no window icon: " + file + " is not an SVG picture: " + IMG_GetError();
    return nullptr;
  }
  if (icon->w != size || icon->h != size) {
    problem = "no window icon: " + file + " is not square";
    SDL_FreeSurface(icon);
    return nullptr;
  }
  return icon;
}

std::string setWindowIcon(SDL_Window* window, const std::filesystem::path& assetDir) {
  std::string problem;
  SDL_Surface* icon = loadIcon(assetDir, kWindowIconSize, problem);
  if (icon == nullptr) return problem;
  SDL_SetWindowIcon(window, icon);  // SDL keeps a copy
  SDL_FreeSurface(icon);
  return {};
}

}  // namespace stuntline::platform::sdl
