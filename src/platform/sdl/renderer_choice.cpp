/*
 * Gives two hints for choosing a renderer: whether the system shows a GPU device node, found
 * without any window or context, and the name that the current OpenGL context reports for itself.
 */
#include "platform/sdl/renderer_choice.hpp"

#include <SDL_opengl.h>

#include <filesystem>
#include <system_error>

#include "platform/runtime_names.hpp"

namespace stuntline::platform::sdl {

bool mayHaveGpu() {
#ifdef __linux__
  std::error_code ec;
  for (const char* node : {"/dev/nvidiactl", "/dev/nvidia0", "/dev/dxg"})
    if (std::filesystem::exists(node, ec)) return true;
  // The error_code overloads keep a missing or unreadable /dev/dri from throwing: ec ends the loop
  // and the answer is false.
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return true;
  }
  return false;
#else
  return true;
#endif
}

std::string glRendererName(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr)
    return {};
  if (std::string_view(info.name).rfind("opengl", 0) != 0 || SDL_GL_GetCurrentContext() == nullptr)
    return {};
  using GetString = const GLubyte*(APIENTRY*)(GLenum);
  // glGetString is looked up at run time, so nothing here has to link against an OpenGL library.
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return {};
  const GLubyte* name = getString(GL_RENDERER);
  return name != nullptr ? std::string(reinterpret_cast<const char*>(name)) : std::string();
}

}  // namespace stuntline::platform::sdl
