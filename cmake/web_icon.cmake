# cmake -DLOGO=splashlogo.svg -DOUT=icon.svg -P web_icon.cmake
# The game's emblem centred on a square tile: the page's and the installed app's icon.
file(READ "${LOGO}" logo)
string(REGEX MATCH "viewBox=\"[^\"]*\"" box "${logo}")
string(REGEX REPLACE "^[^<]*<svg[^>]*>" "" inner "${logo}")
string(REGEX REPLACE "</svg>[^<]*$" "" inner "${inner}")
if(box STREQUAL "" OR inner STREQUAL logo)
  message(FATAL_ERROR "${LOGO}: not an SVG picture with a viewBox")
endif()
file(WRITE "${OUT}.new" "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\" viewBox=\"0 0 512 512\">
<defs><linearGradient id=\"tile\" x1=\"0%\" y1=\"0%\" x2=\"0%\" y2=\"100%\"><stop offset=\"0\" stop-color=\"#7CC8FF\"/><stop offset=\"1\" stop-color=\"#2A62D4\"/></linearGradient></defs>
<rect x=\"0\" y=\"0\" width=\"512\" height=\"512\" rx=\"96\" ry=\"96\" fill=\"url(#tile)\"/>
<svg x=\"16\" y=\"86\" width=\"480\" height=\"320\" ${box}>${inner}</svg>
</svg>
")
file(RENAME "${OUT}.new" "${OUT}")
