#pragma once

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstring>

#include "render/late_library.hpp"

// Their names as the system's loader knows them (a packager may name others).
#ifndef STUNTLINE_SDL_IMAGE_SONAME
#define STUNTLINE_SDL_IMAGE_SONAME "libSDL2_image-2.0.so.0"
#endif
#ifndef STUNTLINE_SDL_TTF_SONAME
#define STUNTLINE_SDL_TTF_SONAME "libSDL2_ttf-2.0.so.0"
#endif
#ifndef STUNTLINE_SDL_MIXER_SONAME
#define STUNTLINE_SDL_MIXER_SONAME "libSDL2_mixer-2.0.so.0"
#endif

/// One member of a table of a late library's functions: a pointer of the
/// function's own type, under its own name.
#define STUNTLINE_LATE_MEMBER(name) decltype(&::name) name = nullptr;
#ifdef STUNTLINE_LATE_LIBRARIES
/// Fills a table's member from the library `library` (a LateLibrary).
#define STUNTLINE_LATE_LOOKUP(library, table, name)    \
  {                                                    \
    void* found = (library).function(#name);           \
    std::memcpy(&(table).name, &found, sizeof(found)); \
  }
#else
// Linked with the program: the table holds the functions themselves.
#define STUNTLINE_LATE_LOOKUP(library, table, name) (table).name = &::name;
#endif
/// A table `Type` of every function in `LIST`, filled from `library`.
#define STUNTLINE_LATE_FILL(name) STUNTLINE_LATE_LOOKUP(lateLibrary_, lateTable_, name)
#define STUNTLINE_LATE_TABLE(Type, library, LIST)                                \
  [] {                                                                           \
    Type lateTable_;                                                             \
    [[maybe_unused]] ::stuntline::render::LateLibrary& lateLibrary_ = (library); \
    LIST(STUNTLINE_LATE_FILL)                                                    \
    return lateTable_;                                                           \
  }()

namespace stuntline::render {

#define STUNTLINE_IMAGE_FUNCTIONS(X) \
  X(IMG_Linked_Version)              \
  X(IMG_Init)                        \
  X(IMG_LoadSizedSVG_RW)             \
  X(IMG_SavePNG)
#define STUNTLINE_FONT_FUNCTIONS(X) \
  X(TTF_Init)                       \
  X(TTF_Quit)                       \
  X(TTF_OpenFontDPI)                \
  X(TTF_CloseFont)                  \
  X(TTF_SetFontOutline)             \
  X(TTF_SetFontSizeDPI)             \
  X(TTF_RenderUTF8_Blended)         \
  X(TTF_SizeUTF8)

struct ImageFunctions {
  STUNTLINE_IMAGE_FUNCTIONS(STUNTLINE_LATE_MEMBER)
};
struct FontFunctions {
  STUNTLINE_FONT_FUNCTIONS(STUNTLINE_LATE_MEMBER)
};

/// SDL_image and SDL_ttf, opened when first used: a table's first use opens
/// the library, and throws std::runtime_error naming it when it can't be.
LateLibrary& imageLibrary();
LateLibrary& fontLibrary();
const ImageFunctions& sdlImage();
const FontFunctions& sdlFont();

}  // namespace stuntline::render
