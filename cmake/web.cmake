# The browser build (Emscripten). scripts/web builds SDL2, SDL2_image,
# SDL2_ttf (with FreeType), SDL2_mixer and Box2D for the browser and names
# their install prefixes in CMAKE_PREFIX_PATH; this file turns them into the
# same imported targets the desktop build gets from Debian's packages, and
# lays out the site: the page, stuntline.js, .wasm and .data, the manifest,
# the icons and the service worker.

set(STUNTLINE_WEB_SITE_DIR "${CMAKE_BINARY_DIR}/site" CACHE PATH
  "Where the browser build's site is written (index.html, stuntline.js/.wasm/.data)")
set(STUNTLINE_WEB_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" CACHE FILEPATH
  "The font packed with the browser build (DejaVu Sans, package fonts-dejavu-core)")

# Every library is linked by its archive's path, so nothing depends on how
# each library's own CMake files export a static build.
function(stuntline_web_library target library header)
  if(TARGET ${target})
    return()
  endif()
  find_library(${target}_archive NAMES ${library} REQUIRED NO_DEFAULT_PATH
    PATHS ${CMAKE_PREFIX_PATH} PATH_SUFFIXES lib)
  find_path(${target}_include NAMES ${header} REQUIRED NO_DEFAULT_PATH
    PATHS ${CMAKE_PREFIX_PATH} PATH_SUFFIXES include/SDL2 include/freetype2 include)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${${target}_archive}"
    INTERFACE_INCLUDE_DIRECTORIES "${${target}_include}"
    INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()

function(stuntline_web_libraries)
  stuntline_web_library(SDL2::SDL2 libSDL2.a SDL.h)
  stuntline_web_library(stuntline::freetype libfreetype.a ft2build.h)
  stuntline_web_library(SDL2_image::SDL2_image libSDL2_image.a SDL_image.h SDL2::SDL2)
  stuntline_web_library(SDL2_ttf::SDL2_ttf libSDL2_ttf.a SDL_ttf.h SDL2::SDL2 stuntline::freetype)
  stuntline_web_library(SDL2_mixer::SDL2_mixer libSDL2_mixer.a SDL_mixer.h SDL2::SDL2)
endfunction()

# Turns the game's executable into the site: the loop and page glue of the
# browser, the assets packed into stuntline.data, and the page beside it.
function(stuntline_web_site target)
  file(GLOB web_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/platform/web/*.cpp")
  target_sources(${target} PRIVATE ${web_sources})

  # JSON lists go through files: no shell ever sees their brackets and dollars.
  set(lists "${CMAKE_BINARY_DIR}/web-link")
  file(MAKE_DIRECTORY "${lists}")
  # SDL's audio resumes the page's audio context from JavaScript it expects
  # the runtime to carry.
  file(WRITE "${lists}/library_functions.json"
    "[\"$autoResumeAudioContext\", \"$dynCall\", \"$stringToNewUTF8\"]\n")
  file(WRITE "${lists}/runtime_methods.json" "[\"UTF8ToString\"]\n")
  file(WRITE "${lists}/functions.json" "[\"_main\", \"_free\"]\n")

  file(GLOB_RECURSE packed CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/assets/*" "${CMAKE_SOURCE_DIR}/src/world/levels/*.json")
  set_target_properties(${target} PROPERTIES
    SUFFIX ".js"
    RUNTIME_OUTPUT_DIRECTORY "${STUNTLINE_WEB_SITE_DIR}"
    LINK_DEPENDS "${packed};${STUNTLINE_SOUNDS};${STUNTLINE_WEB_FONT};${CMAKE_SOURCE_DIR}/src/platform/web/web_glue.js")
  target_link_options(${target} PRIVATE
    -fexceptions
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=67108864
    -sMINIFY_HTML=0
    "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${lists}/library_functions.json"
    "-sEXPORTED_RUNTIME_METHODS=@${lists}/runtime_methods.json"
    "-sEXPORTED_FUNCTIONS=@${lists}/functions.json"
    # The saves directory in IndexedDB, the gestures and the sound: the page's side of the game.
    -lidbfs.js
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/src/platform/web/web_glue.js"
    "SHELL:--preload-file ${STUNTLINE_ASSET_DIR}@/assets"
    "SHELL:--preload-file ${STUNTLINE_WEB_FONT}@/assets/fonts/DejaVuSans.ttf")

  # The page and its manifest; the game's emblem as the icon, drawn at the
  # sizes an installed app needs.
  set(outputs "")
  foreach(entry "src/platform/web/index.html=index.html"
                "src/platform/web/stuntline.webmanifest=stuntline.webmanifest")
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    add_custom_command(OUTPUT "${STUNTLINE_WEB_SITE_DIR}/${to}"
      COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_SOURCE_DIR}/${from}" "${STUNTLINE_WEB_SITE_DIR}/${to}"
      DEPENDS "${CMAKE_SOURCE_DIR}/${from}"
      COMMENT "Copying ${to} to the site")
    list(APPEND outputs "${STUNTLINE_WEB_SITE_DIR}/${to}")
  endforeach()
  set(icon "${STUNTLINE_WEB_SITE_DIR}/icon.svg")
  add_custom_command(OUTPUT "${icon}"
    COMMAND ${CMAKE_COMMAND} -DLOGO=${CMAKE_SOURCE_DIR}/assets/art/splashlogo.svg -DOUT=${icon}
            -P "${CMAKE_SOURCE_DIR}/cmake/web_icon.cmake"
    DEPENDS "${CMAKE_SOURCE_DIR}/assets/art/splashlogo.svg" "${CMAKE_SOURCE_DIR}/cmake/web_icon.cmake"
    COMMENT "Making the icon")
  list(APPEND outputs "${icon}")
  find_program(STUNTLINE_RSVG_CONVERT rsvg-convert REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  foreach(size 192 512)
    add_custom_command(OUTPUT "${STUNTLINE_WEB_SITE_DIR}/icon-${size}.png"
      COMMAND "${STUNTLINE_RSVG_CONVERT}" -w ${size} -h ${size} -o
              "${STUNTLINE_WEB_SITE_DIR}/icon-${size}.png" "${icon}"
      DEPENDS "${icon}"
      COMMENT "Drawing the ${size} px icon")
    list(APPEND outputs "${STUNTLINE_WEB_SITE_DIR}/icon-${size}.png")
  endforeach()
  add_custom_target(stuntline_web_page ALL DEPENDS ${outputs})

  # The service worker lists every file of the site and names its cache after
  # their contents; it runs after everything else is in place.
  set(offline index.html stuntline.webmanifest icon.svg icon-192.png icon-512.png
      stuntline.js stuntline.wasm stuntline.data)
  string(REPLACE ";" "|" offline "${offline}")
  add_custom_target(stuntline_web_service_worker ALL
    COMMAND ${CMAKE_COMMAND} -DSITE=${STUNTLINE_WEB_SITE_DIR}
            -DTEMPLATE=${CMAKE_SOURCE_DIR}/src/platform/web/sw.js.in "-DFILES=${offline}"
            -P "${CMAKE_SOURCE_DIR}/cmake/web_service_worker.cmake"
    COMMENT "Writing the service worker"
    VERBATIM)
  add_dependencies(stuntline_web_service_worker ${target} stuntline_web_page)
endfunction()

# The sound synthesizer, built with this machine's own compiler against its
# libvorbis (libvorbis-dev): it runs during the build. Sets `out` to the program's path.
function(stuntline_web_host_synth out)
  find_program(STUNTLINE_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(program "${CMAKE_BINARY_DIR}/host/stuntline_synth")
  add_custom_command(OUTPUT "${program}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/host"
    COMMAND "${STUNTLINE_HOST_CXX}" -std=c++20 -O2 -Wall -Wextra -Wpedantic
            "${CMAKE_SOURCE_DIR}/tools/sound_synth.cpp" -o "${program}"
            -lvorbisenc -lvorbis -logg
    DEPENDS "${CMAKE_SOURCE_DIR}/tools/sound_synth.cpp"
    COMMENT "Building the sound synthesizer for this machine")
  set(${out} "${program}" PARENT_SCOPE)
endfunction()
