#!/bin/sh
# The core's names that the window module's code uses, so the program can
# keep and export them for the module instead of the module carrying a copy
# of the core. Writes a dynamic list (what the program exports) and a linker
# script (which keeps those names' code in the program).
# usage: module_exports.sh NM LIST SCRIPT CORE_ARCHIVE USER_FILE...
set -eu
nm=$1 list=$2 script=$3 core=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$nm" -g --defined-only "$core" | awk 'NF == 3 && $2 != "U" { print $3 }' | LC_ALL=C sort -u >"$work/defined"
"$nm" -u "$@" | awk 'NF == 2 && $1 == "U" { print $2 }' | LC_ALL=C sort -u >"$work/used"
LC_ALL=C comm -12 "$work/defined" "$work/used" >"$work/names"
if [ ! -s "$work/names" ]; then
  echo "module_exports.sh: the window module uses nothing of $core" >&2
  exit 1
fi
{
  echo '{'
  sed 's/.*/  &;/' "$work/names"
  echo '};'
} >"$list.new"
{
  echo '/* The core code the window module uses, kept in the program. */'
  sed 's/.*/EXTERN(&)/' "$work/names"
} >"$script.new"
# Left alone when unchanged, so the program is not linked again for nothing.
for f in "$list" "$script"; do
  if cmp -s "$f.new" "$f"; then rm -f "$f.new"; else mv "$f.new" "$f"; fi
done
