/*
 * Keeps one library handle and one function table each for SDL_image and SDL_ttf, built on first
 * call and then shared by every caller.
 */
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
  // If filling the table throws, the static stays uninitialised and the next call tries again.
  static const ImageFunctions functions =
      STUNTLINE_LATE_TABLE(ImageFunctions, imageLibrary(), STUNTLINE_IMAGE_FUNCTIONS);
  return functions;
}

const FontFunctions& sdlFont() {
  static const FontFunctions functions =
      STUNTLINE_LATE_TABLE(FontFunctions, fontLibrary(), STUNTLINE_FONT_FUNCTIONS);
  return functions;
}

}  // namespace stuntline::render
