#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>

#include "platform/runtime_names.hpp"

namespace stuntline::platform::sdl {

/// What a written picture holds.
struct PictureInfo {
  int width = 0, height = 0;
  std::size_t colours = 0;  ///< distinct pixel values: 1 means a blank picture
};

/// Reads the renderer's drawn (not yet presented) output and writes it to
/// `file` as a PNG. Returns an empty string, or what went wrong.
std::string writeRendererPng(SDL_Renderer* renderer, const std::string& file, PictureInfo& info);

}  // namespace stuntline::platform::sdl
