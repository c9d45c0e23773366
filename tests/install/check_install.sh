#!/usr/bin/env bash
# Installs the build into a temporary prefix and plays a headless run of the
# installed program from an unrelated working directory: it must find its
# data beside itself, not in the source tree or the current folder.
set -euo pipefail
build_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

fail() { echo "install check: $*" >&2; exit 1; }
[ -x "$prefix/bin/wobble" ] || fail "no program in bin/"
[ -f "$prefix/share/wobble-lanes/data/scenes/main_menu.json" ] || fail "no data in share/wobble-lanes/data"
desktop="$prefix/share/applications/wobble-lanes.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
grep -qx 'Categories=Game;ArcadeGame;' "$desktop" || fail "the desktop entry is not in the Game category"
grep -qx 'Icon=wobble-lanes' "$desktop" || fail "the desktop entry names no icon"
[ -f "$prefix/share/icons/hicolor/scalable/apps/wobble-lanes.svg" ] || fail "no icon"

mkdir -p "$work/elsewhere"
cd "$work/elsewhere"
summary="$(env -u WOBBLE_DATA "$prefix/bin/wobble" --headless --autoplay --seconds 8 --seed 2 \
  --data-dir "$work/store" 2>/dev/null | tail -n 1)"
echo "$summary" | grep -q '"scene":"Jelly GamePlay"' || fail "the installed program did not reach a run: $summary"

# Proof that it read the installed data: without its installed scenes it
# must refuse to start, although the source tree is still there.
rm "$prefix/share/wobble-lanes/data/scenes/main_menu.json"
if env -u WOBBLE_DATA "$prefix/bin/wobble" --headless --seconds 1 --data-dir "$work/store" >/dev/null 2>&1; then
  fail "the installed program ran without its installed main menu"
fi
echo "install check: ok"
