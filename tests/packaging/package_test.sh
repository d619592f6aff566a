#!/usr/bin/env bash
# The .deb as a distribution would take it: builds it with scripts/package,
# checks it with lintian, unpacks it with dpkg -x into a temporary root,
# validates the desktop entry, the AppStream data and the manual page found
# there with Debian's tools, and plays the installed game from that root:
# the README's headless example, byte for byte, and a screenshot.
# Run by scripts/test; needs what scripts/install-deps installs.
set -uo pipefail
cd "$(dirname "$0")/../.."
here=tests/packaging
app_id=io.github.stuntline.Stuntline
version=$(sed -n 's/^project(stuntline VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

work=$(mktemp -d "${TMPDIR:-/tmp}/stuntline-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root

passed=0
failed=0
# check NAME COMMAND...: the command's output is shown when it fails.
check() {
  local name=$1 out
  shift
  if out=$("$@" 2>&1); then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
    printf '%s\n' "$out" | sed 's/^/     /'
  fi
}

# Width and height from a PNG's header, or nothing when it is not a PNG.
png_size() {
  [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || return 1
  local hex
  hex=$(od -An -tx1 -j16 -N8 "$1" | tr -d ' \n')
  echo "$((16#${hex:0:8}))x$((16#${hex:8:8}))"
}

if ! deb=$(scripts/package "$work/deb" | tail -n 1) || [ ! -f "$deb" ]; then
  echo "FAIL scripts/package made no .deb"
  echo "package: 0 passed, 1 failed"
  exit 1
fi
echo "made $deb"

control_fields() {
  local field
  for field in Package Version Section Architecture Maintainer Homepage Depends; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || { echo "no $field"; return 1; }
  done
  [ "$(dpkg-deb -f "$deb" Package)" = stuntline ] || return 1
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "version is not $version"; return 1; }
  [ "$(dpkg-deb -f "$deb" Section)" = games ] || return 1
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  # The font is declared by hand; the libraries come from dpkg-shlibdeps.
  for p in fonts-dejavu-core libsdl2-2.0-0 libsdl2-mixer-2.0-0 libbox2d2 libc6; do
    [[ ", $depends," == *", $p"[\ ,]* ]] || { echo "Depends lacks $p"; return 1; }
  done
}
check "control fields: name, version $version, section, shlibdeps and the font" control_fields

lintian_clean() {
  local out
  out=$(lintian --fail-on error,warning "$deb" 2>&1)
  local status=$?
  printf '%s\n' "$out" | grep -v '^running with root privileges is not recommended!$'
  return $status
}
check "lintian: no errors and no warnings" lintian_clean

check "dpkg -x unpacks it" dpkg -x "$deb" "$root"

installed_files() {
  local f missing=0
  for f in usr/games/stuntline usr/lib/games/stuntline/stuntline_window.so \
    usr/share/games/stuntline/layouts/screens.json usr/share/games/stuntline/art/manifest.json \
    usr/share/games/stuntline/levels/level1.json usr/share/games/stuntline/icons/stuntline.svg \
    usr/share/games/stuntline/sounds/mymusic1.ogg usr/share/games/stuntline/sounds/CrashCar.wav \
    "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
    "usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
    usr/share/man/man6/stuntline.6.gz \
    usr/share/doc/stuntline/copyright usr/share/doc/stuntline/changelog.gz; do
    [ -f "$root/$f" ] || { echo "missing /$f"; missing=1; }
  done
  [ -x "$root/usr/games/stuntline" ] || { echo "/usr/games/stuntline is not executable"; missing=1; }
  # The music ships compressed only.
  [ ! -e "$root/usr/share/games/stuntline/sounds/mymusic1.wav" ] || { echo "a WAV of the music is installed"; missing=1; }
  # Debian's games layout: nothing of the game's own directly in /usr/share or /usr/lib.
  local stray
  stray=$(cd "$root" && ls -d usr/share/stuntline usr/lib/stuntline usr/lib/*-linux-gnu usr/bin 2>/dev/null)
  [ -z "$stray" ] || { echo "outside the games layout: $stray"; missing=1; }
  return $missing
}
check "files where a Debian game keeps them" installed_files

icons() {
  local size png got bad=0
  for size in 48 64 128 256 512; do
    png=$root/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png
    got=$(png_size "$png") || { echo "$png is not a PNG"; bad=1; continue; }
    [ "$got" = "${size}x$size" ] || { echo "$png is $got"; bad=1; }
  done
  return $bad
}
check "hicolor icons: 48 to 512 pixels square" icons

data_size() {
  local bytes
  bytes=$(du -sb "$root/usr/share" | cut -f1)
  echo "installed data: $bytes bytes"
  [ "$bytes" -le 1500000 ] || { echo "more than 1.5 MB"; return 1; }
}
check "installed data (du -sb /usr/share) at most 1.5 MB" data_size

desktop=$root/usr/share/applications/$app_id.desktop
desktop_entry() {
  local out
  out=$(desktop-file-validate "$desktop" 2>&1) || { echo "$out"; return 1; }
  [ -z "$out" ] || { echo "$out"; return 1; }
  grep -qx 'Exec=stuntline' "$desktop" || { echo "Exec is not the installed binary's name"; return 1; }
  grep -qx "Icon=$app_id" "$desktop" || { echo "Icon is not $app_id"; return 1; }
  grep -qx 'Categories=Game;ArcadeGame;' "$desktop" || return 1
  [ "$(grep -c '^Comment\[' "$desktop")" -ge 3 ] || { echo "fewer than three translations"; return 1; }
}
check "desktop-file-validate: the entry is clean, names the binary and the icon" desktop_entry

metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
appstream() {
  appstreamcli validate --no-net --no-color "$metainfo" || return 1
  grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" || { echo "no release $version"; return 1; }
  grep -q '<content_rating type="oars-1.1">' "$metainfo" || return 1
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || return 1
  # Every screenshot is one of the README's, at the size it has there.
  local line url name w h shots=0
  while read -r line; do
    w=$(sed -n 's/.*width="\([0-9]*\)".*/\1/p' <<<"$line")
    h=$(sed -n 's/.*height="\([0-9]*\)".*/\1/p' <<<"$line")
    url=$(sed -n 's/.*>\(https\{0,1\}:[^<]*\)<.*/\1/p' <<<"$line")
    name=${url##*/}
    [ -f "docs/screenshots/$name" ] || { echo "$url: no docs/screenshots/$name"; return 1; }
    [ "$(png_size "docs/screenshots/$name")" = "${w}x$h" ] || { echo "$name is not ${w}x$h"; return 1; }
    grep -q "(docs/screenshots/$name)" README.md || { echo "$name is not in the README"; return 1; }
    shots=$((shots + 1))
  done < <(grep '<image' "$metainfo")
  [ "$shots" -ge 1 ] || { echo "no screenshots"; return 1; }
}
check "appstreamcli validate --no-net: clean, release $version, the README's screenshots" appstream

man_page() {
  zcat "$root/usr/share/man/man6/stuntline.6.gz" > "$work/stuntline.6" || return 1
  local out
  out=$(groff -ww -z -man "$work/stuntline.6" 2>&1)
  [ -z "$out" ] || { echo "groff: $out"; return 1; }
  # As lintian renders manual pages.
  out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$work/stuntline.6" 2>&1 >/dev/null)
  [ -z "$out" ] || { echo "man: $out"; return 1; }
  local text flag missing=0
  text=$(MANWIDTH=200 man -l "$work/stuntline.6" 2>/dev/null | col -b)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES ENVIRONMENT "EXIT STATUS"; do
    grep -qx "$section" <<<"$text" || { echo "no $section section"; missing=1; }
  done
  for word in XDG_DATA_HOME XDG_CONFIG_HOME HOME SDL_VIDEODRIVER /usr/share/games/stuntline \
    /usr/lib/games/stuntline window.json --version F11 Escape gamepad; do
    grep -q -- "$word" <<<"$text" || { echo "$word is not mentioned"; missing=1; }
  done
  # Every flag that --help and the README's headless synopsis name.
  for flag in $( (
    "$root/usr/games/stuntline" --help
    grep '^stuntline --headless' README.md
  ) | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$flag" <<<"$text" || { echo "$flag is not in the manual page"; missing=1; }
  done
  return $missing
}
check "manual page: groff -ww and man --warnings quiet, every flag, keys, files, environment" man_page

game=$root/usr/games/stuntline
readme_trace() {
  # The script is the README's example, as its command line spells it.
  local example
  example="printf '$(awk '{printf "%s\\n", $0}' "$here/readme_example.script")' | build/release/stuntline --headless --seed 1"
  grep -qF -- "$example" README.md || { echo "the README's example is not: $example"; return 1; }
  "$game" --headless --seed 1 < "$here/readme_example.script" > "$work/trace.txt" || return 1
  cmp "$work/trace.txt" "$here/readme_example.trace" || diff "$here/readme_example.trace" "$work/trace.txt"
}
check "the installed game plays the README's headless example, byte for byte" readme_trace

own_data() {
  # A damaged layout in a copy of the root is what that copy's game reports:
  # the game reads its data from beside itself, not from the build tree.
  cp -a "$root" "$work/damaged" || return 1
  echo '{"screens": [' > "$work/damaged/usr/share/games/stuntline/layouts/screens.json"
  local out status
  out=$("$work/damaged/usr/games/stuntline" --headless < "$here/readme_example.script" 2>&1 >/dev/null)
  status=$?
  echo "$out"
  [ "$status" -eq 2 ] && [[ "$out" == *"$work/damaged/usr/"*screens.json* ]]
}
check "the installed game reads the data installed beside it" own_data

own_module() {
  # The window side comes from the root the game was unpacked in too.
  local out
  out=$(LD_DEBUG=files env -u DISPLAY -u WAYLAND_DISPLAY "$game" --screenshot "$work/module.png" \
    --screen - 2>&1) || { echo "$out" | tail -n 20; return 1; }
  grep -q "file=$root/usr/lib/games/stuntline/stuntline_window.so " <<<"$out" ||
    { grep 'stuntline_window' <<<"$out"; return 1; }
}
check "the installed game loads the window module installed beside it" own_module

no_build_paths() {
  # Only relative paths and the configured install places are in the
  # installed binaries: never the source or build tree they were made in.
  local f found=0
  for f in usr/games/stuntline usr/lib/games/stuntline/stuntline_window.so; do
    if strings -a "$root/$f" | grep -F -e "$PWD" -e "/build/package"; then
      echo "/$f names the tree it was built in"
      found=1
    fi
  done
  # Whole and NUL-ended: strings(1) would run it into a neighbouring text.
  LC_ALL=C grep -qaP '/usr/share/games/stuntline\x00' "$root/usr/games/stuntline" ||
    { echo "the configured data directory is not in the binary"; found=1; }
  return $found
}
check "no path of the source or build tree in the installed binaries" no_build_paths

command_line() {
  local out
  out=$("$game" --version) || return 1
  [ "$out" = "stuntline $version" ] || { echo "--version: $out"; return 1; }
  out=$("$game" --headless --version) || return 1
  [ "$out" = "stuntline $version" ] || { echo "--headless --version: $out"; return 1; }
  out=$("$game" --headless --help) || { echo "--headless --help failed"; return 1; }
  for flag in --script --data-dir --config-dir --seed --fps --autoplay --level --vehicle; do
    grep -q -- "$flag" <<<"$out" || { echo "--headless --help lacks $flag"; return 1; }
  done
  # --flag=value is --flag value.
  "$game" --headless --seed=1 --script="$here/readme_example.script" > "$work/trace-eq.txt" || return 1
  cmp "$work/trace-eq.txt" "$here/readme_example.trace" || return 1
  local status
  out=$("$game" --headless --fps=0 </dev/null 2>&1)
  status=$?
  [ "$status" -eq 2 ] && [[ "$out" == *--fps* ]] || { echo "--fps=0: status $status: $out"; return 1; }
}
check "--version, --headless --help and --flag=value" command_line

screenshot() {
  local out
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$game" --screenshot "$work/menu.png" --screen play 2>&1) || { echo "$out"; return 1; }
  echo "$out"
  [ "$(png_size "$work/menu.png")" = 1280x768 ] || return 1
  [[ "$out" == *"screen play after 45 frames"* ]]
}
check "the installed game draws a --screenshot without a display" screenshot

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
