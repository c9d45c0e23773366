#!/usr/bin/env bash
# The layering rules: the engine core never sees the layers above it (scene
# data among them), the engine never sees the game, the headless layers
# (physics, presentation as data) never see the windowed front end, and the
# game (Android is its target) never sees the desktop front end or SDL/GL
# directly.
set -uo pipefail
root="${1:?source dir}"
cd "$root"
status=0
check() {  # check DIRS... -- PATTERN MESSAGE
  local pattern="$1" message="$2"; shift 2
  local hits
  hits="$(grep -rnE "$pattern" "$@" --include='*.h' --include='*.cpp' 2>/dev/null || true)"
  if [ -n "$hits" ]; then
    echo "layering: $message" >&2
    echo "$hits" >&2
    status=1
  fi
}
check '#include [<"](engine/(physics|present|platform)|game/|app/)' "the engine core includes a layer above it" engine/core engine/scene engine/storage
# Scene data (the registry, templates, scene files) builds on the core; the
# core reaching back up would make the two one library again.
check '#include [<"]engine/scene/' "the engine core includes the scene-data layer above it" engine/core engine/storage
check '#include [<"](game/|app/)' "the engine includes the game or the app" engine
check '#include [<"](engine/platform/|SDL|GL/|GLES|epoxy/|emscripten)' "game code includes the front end, SDL/GL or the browser's API" game
check '#include [<"](SDL|GL/|epoxy/)' "a headless layer includes SDL or GL" engine/core engine/scene engine/storage engine/physics engine/present
check '#include [<"]engine/platform/' "a headless layer includes the windowed front end" engine/physics engine/present
check '#include [<"](engine/services/|curl/)' "game code includes a concrete service instead of its interface" game
# Desktop-only calls (the environment, the process's own files under /proc,
# a shell, SDL itself) belong to the platform layer (engine/platform, app/).
# The one engine file allowed one is named here and in docs/android.md: the
# store's desktop default folder, which a phone build never asks for.
desktop_only='getenv|popen|[^_a-zA-Z.]system\(|/proc/|SDL_[A-Za-z]+\('
hits="$(grep -rnE "$desktop_only" game engine --include='*.h' --include='*.cpp' 2>/dev/null |
  grep -vE '^engine/platform/' | grep -vE '^engine/storage/prefs_store\.cpp:[0-9]+:.*getenv\("(HOME|XDG_DATA_HOME)"\)' || true)"
if [ -n "$hits" ]; then
  echo "layering: a desktop-only call outside the platform layer" >&2
  echo "$hits" >&2
  status=1
fi
if [ $status -eq 0 ]; then echo "layering: ok"; fi
exit $status
