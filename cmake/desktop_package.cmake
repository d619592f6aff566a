# The game as a desktop application and a Debian package: the desktop entry,
# the icon theme's icons, the manual page, the AppStream data, the licence
# and changelog, and CPack's settings for `cpack -G DEB` (see scripts/package).
# Everything made here is the same bytes on every build.

set(STUNTLINE_APP_ID "io.github.stuntline.Stuntline")
set(STUNTLINE_HOMEPAGE_URL "https://example.com/stuntline" CACHE STRING
  "The game's home page (http or https); the AppStream data names the README's screenshots under <address>/screenshots/")
set(STUNTLINE_MAINTAINER "The Stuntline developers <stuntline@example.com>" CACHE STRING
  "Maintainer of the .deb, as 'Name <address>'")
if(NOT STUNTLINE_HOMEPAGE_URL MATCHES "^https?://[^ \t\"<>&\\\\]+[^/ \t\"<>&\\\\]$")
  message(FATAL_ERROR "STUNTLINE_HOMEPAGE_URL must be an http or https address without spaces, quotes, <, > or &, and without a closing /, got '${STUNTLINE_HOMEPAGE_URL}'")
endif()
if(NOT STUNTLINE_MAINTAINER MATCHES "^[^<>\n]+ <[^<>@ \n]+@[^<>@ \n]+>$")
  message(FATAL_ERROR "STUNTLINE_MAINTAINER must read 'Name <address>', got '${STUNTLINE_MAINTAINER}'")
endif()

# The release date comes from the changelog's newest entry, whose version must be the project's.
set(stuntline_changelog "${CMAKE_SOURCE_DIR}/dist/changelog")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${stuntline_changelog}")
file(READ "${stuntline_changelog}" stuntline_changelog_text)
if(NOT stuntline_changelog_text MATCHES "^stuntline \\(([^)]+)\\)")
  message(FATAL_ERROR "${stuntline_changelog}: the first line must read 'stuntline (VERSION) ...'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${stuntline_changelog}: the newest entry is version ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}: add an entry for the release")
endif()
if(NOT stuntline_changelog_text MATCHES "\n -- [^\n]+>  [A-Z][a-z][a-z], ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "${stuntline_changelog}: the newest entry has no ' -- Name <address>  Day, DD Mon YYYY ...' line")
endif()
set(stuntline_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND stuntline_months "${CMAKE_MATCH_2}" stuntline_month)
if(stuntline_month LESS 0)
  message(FATAL_ERROR "${stuntline_changelog}: '${CMAKE_MATCH_2}' is not a month")
endif()
math(EXPR stuntline_month "${stuntline_month} + 1")
string(LENGTH "${CMAKE_MATCH_1}" stuntline_day_digits)
set(stuntline_day "${CMAKE_MATCH_1}")
if(stuntline_day_digits EQUAL 1)
  set(stuntline_day "0${stuntline_day}")
endif()
if(stuntline_month LESS 10)
  set(stuntline_month "0${stuntline_month}")
endif()
set(STUNTLINE_RELEASE_DATE "${CMAKE_MATCH_3}-${stuntline_month}-${stuntline_day}")

find_program(STUNTLINE_GZIP gzip REQUIRED)
set(STUNTLINE_DIST_DIR "${CMAKE_BINARY_DIR}/dist")
set(STUNTLINE_FULL_DATA_DIR "${STUNTLINE_FULL_DATADIR}")

# gzip -n keeps the file's name and time out of the archive, so it is the same every build.
function(stuntline_gzip source output)
  add_custom_command(OUTPUT "${output}"
    COMMAND "${STUNTLINE_GZIP}" -9 -n -c "${source}" > "${output}"
    DEPENDS "${source}"
    COMMENT "Compressing ${source}"
    VERBATIM)
endfunction()

# The manual page names the window module where the build makes one.
if(STUNTLINE_WINDOW_MODULE)
  set(STUNTLINE_MAN_MODULE_FILE ".TP
.I ${STUNTLINE_FULL_MODULEDIR}/stuntline_window.so
The window side of the game (SDL and the drawing), loaded only when a
window opens: from beside the binary in a build tree, else from
.I ${STUNTLINE_RELATIVE_MODULEDIR}
relative to the binary's directory, else from here.")
else()
  set(STUNTLINE_MAN_MODULE_FILE ".\\\" The window side is linked into the binary in this build.")
endif()
configure_file(dist/stuntline.6.in "${STUNTLINE_DIST_DIR}/stuntline.6" @ONLY)
configure_file(dist/${STUNTLINE_APP_ID}.metainfo.xml.in "${STUNTLINE_DIST_DIR}/${STUNTLINE_APP_ID}.metainfo.xml" @ONLY)
stuntline_gzip("${STUNTLINE_DIST_DIR}/stuntline.6" "${STUNTLINE_DIST_DIR}/stuntline.6.gz")
stuntline_gzip("${stuntline_changelog}" "${STUNTLINE_DIST_DIR}/changelog.gz")

# The icon theme's PNG sizes, drawn from the icon's SVG by a tool of ours.
add_executable(stuntline_icons tools/make_icons.cpp)
target_link_libraries(stuntline_icons PRIVATE SDL2::SDL2 SDL2_image::SDL2_image)
set(STUNTLINE_ICON_SIZES 48 64 128 256 512)
set(STUNTLINE_ICON_THEME_DIR "${CMAKE_BINARY_DIR}/icons/hicolor")
set(stuntline_icon_svg "${CMAKE_SOURCE_DIR}/assets/icons/stuntline.svg")
set(stuntline_icon_pngs "")
foreach(size IN LISTS STUNTLINE_ICON_SIZES)
  list(APPEND stuntline_icon_pngs "${STUNTLINE_ICON_THEME_DIR}/${size}x${size}/apps/${STUNTLINE_APP_ID}.png")
endforeach()
add_custom_command(OUTPUT ${stuntline_icon_pngs}
  COMMAND stuntline_icons "${stuntline_icon_svg}" "${STUNTLINE_ICON_THEME_DIR}" "${STUNTLINE_APP_ID}" ${STUNTLINE_ICON_SIZES}
  DEPENDS stuntline_icons "${stuntline_icon_svg}"
  COMMENT "Drawing the icon theme's icons")

add_custom_target(stuntline_desktop_files ALL DEPENDS
  ${stuntline_icon_pngs} "${STUNTLINE_DIST_DIR}/stuntline.6.gz" "${STUNTLINE_DIST_DIR}/changelog.gz")

install(FILES dist/${STUNTLINE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES "${STUNTLINE_DIST_DIR}/${STUNTLINE_APP_ID}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES "${stuntline_icon_svg}" DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps
  RENAME "${STUNTLINE_APP_ID}.svg")
foreach(size IN LISTS STUNTLINE_ICON_SIZES)
  install(FILES "${STUNTLINE_ICON_THEME_DIR}/${size}x${size}/apps/${STUNTLINE_APP_ID}.png"
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES "${STUNTLINE_DIST_DIR}/stuntline.6.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES dist/copyright "${STUNTLINE_DIST_DIR}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})

# `cpack -G DEB` in the build directory makes the .deb (scripts/package).
set(CPACK_PACKAGE_NAME "stuntline")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Stuntline developers")
set(CPACK_PACKAGE_CONTACT "${STUNTLINE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${STUNTLINE_HOMEPAGE_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "side-on physics stunt driving game")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR "DEB")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# Directories CPack makes itself (usr, usr/share ...) get the usual modes, whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${STUNTLINE_MAINTAINER}")
# The libraries the binary links come from dpkg-shlibdeps; the font is opened
# by name, and so are SDL_image, SDL_ttf and SDL_mixer when the window side is
# a module (each at the version that brought the newest function it takes).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
if(STUNTLINE_WINDOW_MODULE)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libsdl2-image-2.0-0 (>= 2.6.0)"
    ", libsdl2-ttf-2.0-0 (>= 2.0.18), libsdl2-mixer-2.0-0 (>= 2.6.0)")
endif()
# CPack puts the summary above this as the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Pick a bike or a truck and ride it across ten levels of ground slabs, ramps,
dips and blocks. Flatten the standing targets for points, earn more for every
moment spent upside down, and touch the finish block to win. Levels open one
after another and progress is kept between runs.
.
The game is played with the mouse, a touch screen or the keyboard, in a
window or on the full screen. It also runs headless on simulated time,
driven by a replay script, and draws screenshots without a display.")
include(CPack)
