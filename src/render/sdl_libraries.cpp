#include "render/sdl_libraries.hpp"

namespace stuntline::render {

LateLibrary& imageLibrary() {
  static LateLibrary library(STUNTLINE_SDL_IMAGE_SONAME);
  return library;
}

LateLibrary& fontLibrary() {
  static LateLibrary library(STUNTLINE_SDL_TTF_SONAME);
  return library;
}

const ImageFunctions& sdlImage() {
  static const ImageFunctions functions = [] {
    ImageFunctions f;
#define STUNTLINE_LOOKUP(name) STUNTLINE_LATE_LOOKUP(imageLibrary(), f, name)
    STUNTLINE_IMAGE_FUNCTIONS(STUNTLINE_LOOKUP)
#undef STUNTLINE_LOOKUP
    return f;
  }();
  return functions;
}

const FontFunctions& sdlFont() {
  static const FontFunctions functions = [] {
    FontFunctions f;
#define STUNTLINE_LOOKUP(name) STUNTLINE_LATE_LOOKUP(fontLibrary(), f, name)
    STUNTLINE_FONT_FUNCTIONS(STUNTLINE_LOOKUP)
#undef STUNTLINE_LOOKUP
    return f;
  }();
  return functions;
}

}  // namespace stuntline::render
