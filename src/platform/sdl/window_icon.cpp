/*
 * Draws the game's SVG icon into an SDL surface and hands it to a window. setWindowIcon asks the
 * cache first and falls back to loadIcon, which reads and rasterises the file; a picture drawn
 * that way is then stored for later runs. When loadIcon fails, its reason travels back as text and
 * the window is left untouched.
 */
#include "platform/sdl/window_icon.hpp"

#include <stdexcept>

#include "platform/runtime_names.hpp"
#include "render/sdl_libraries.hpp"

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
  SDL_Surface* icon = nullptr;
  try {
    // The stream is not closed by this call, so both the catch below and the normal path close it.
    icon = render::sdlImage().IMG_LoadSizedSVG_RW(in, size, size);
  } catch (const std::runtime_error& e) {
    SDL_RWclose(in);
    problem = std::string("no window icon: ") + e.what();
    return nullptr;
  }
  SDL_RWclose(in);
  if (icon == nullptr) {
    problem = "no window icon: " + file + " is not an SVG picture: " + IMG_GetError();
    return nullptr;
  }
  // The SVG is scaled to fit the box with its proportions kept: a 2:1 picture asked for at 128 by
  // 128 comes out 128 by 64 and is refused here.
  if (icon->w != size || icon->h != size) {
    problem = "no window icon: " + file + " is not square";
    SDL_FreeSurface(icon);
    return nullptr;
  }
  return icon;
}

std::string setWindowIcon(SDL_Window* window, const std::filesystem::path& assetDir,
                          render::ArtCache* cache) {
  std::string problem;
  const std::filesystem::path file = iconFile(assetDir);
  float aspect = 1;
  SDL_Surface* icon = cache != nullptr ? cache->load(file.parent_path(), file.filename().string(),
                                                     kWindowIconSize, kWindowIconSize, aspect)
                                       : nullptr;
  if (icon == nullptr) {
    icon = loadIcon(assetDir, kWindowIconSize, problem);
    if (icon == nullptr) return problem;
    // Kept as the cache keeps pictures, for the next start.
    if (cache != nullptr) {
      // If the conversion fails, only the caching is skipped; the icon is still set below.
      if (SDL_Surface* kept = SDL_ConvertSurfaceFormat(icon, SDL_PIXELFORMAT_ARGB8888, 0)) {
        cache->store(file.parent_path(), file.filename().string(), kWindowIconSize, kWindowIconSize,
                     1.0f, kept);
        SDL_FreeSurface(kept);
      }
    }
  }
  SDL_SetWindowIcon(window, icon);  // SDL keeps a copy
  SDL_FreeSurface(icon);
  return {};
}

}  // namespace stuntline::platform::sdl
