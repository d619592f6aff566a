#pragma once

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "platform/runtime_names.hpp"

namespace stuntline::platform::sdl {

/// Whether an OpenGL renderer string names a software rasteriser (Mesa's
/// llvmpipe, softpipe or swrast and the like). Drawing through one costs
/// far more time and memory than SDL's own software renderer.
inline bool isSoftwareGl(std::string_view glRenderer) {
  std::string lower(glRenderer);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "gdi generic"})
    if (lower.find(soft) != std::string::npos) return true;
  return false;
}

/// Whether the system shows a GPU device that OpenGL could drive. On Linux
/// without any (no /dev/dri, /dev/nvidia*, /dev/dxg) OpenGL can only be a
/// software rasteriser; elsewhere, or where it can't be told, true.
bool mayHaveGpu();

/// GL_RENDERER of the renderer's OpenGL context; empty for a renderer that
/// is not OpenGL.
std::string glRendererName(SDL_Renderer* renderer);

}  // namespace stuntline::platform::sdl
