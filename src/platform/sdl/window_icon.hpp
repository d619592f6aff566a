#pragma once

#include <SDL.h>

#include <filesystem>
#include <string>

#include "platform/runtime_names.hpp"
#include "render/art_cache.hpp"

namespace stuntline::platform::sdl {

/// The game's icon picture among the assets (the same one the desktop's icon theme gets).
std::filesystem::path iconFile(const std::filesystem::path& assetDir);

/// The icon drawn `size` pixels square, or null with `problem` naming the
/// file and what is wrong. The caller frees the surface.
SDL_Surface* loadIcon(const std::filesystem::path& assetDir, int size, std::string& problem);

/// Gives `window` the game's icon, for task bars and window switchers that
/// take it from the window rather than the desktop entry. Returns what went
/// wrong (the window keeps the system's icon), or an empty string. With a
/// cache the icon drawn once is kept there for the next start.
std::string setWindowIcon(SDL_Window* window, const std::filesystem::path& assetDir,
                          render::ArtCache* cache = nullptr);

}  // namespace stuntline::platform::sdl
