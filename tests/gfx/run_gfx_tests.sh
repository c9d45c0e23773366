#!/usr/bin/env bash
# Renders the picture test scene with the real program under a virtual X
# display, once on OpenGL 3.3 and once on OpenGL ES 3.0, and checks each PNG.
# usage: run_gfx_tests.sh <wobble-binary> <source-dir>
set -uo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 <wobble-binary> <source-dir>" >&2
    exit 2
fi
binary=$1
source_dir=$2
scene="$source_dir/data/scenes/gfx_test.json"
checker="$source_dir/tests/gfx/check_png.py"

for need in xvfb-run python3; do
    if ! command -v "$need" >/dev/null; then
        echo "gfx: '$need' is not installed (needed to render under a virtual display)" >&2
        exit 1
    fi
done
if [[ ! -x $binary ]]; then
    echo "gfx: no program at $binary" >&2
    exit 1
fi

# Under AddressSanitizer, the system's GL driver and D-Bus keep small
# allocations to the end of the process; they are not this program's leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

out=$(mktemp -d "${TMPDIR:-/tmp}/wobble-gfx.XXXXXX")
failed=0
for api in gl gles; do
    flags=()
    [[ $api == gles ]] && flags=(--gles)
    png="$out/$api.png"
    # No sound card is needed for pictures; the dummy driver keeps the log quiet.
    if ! SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x1400x24" \
        "$binary" --scene-file "$scene" --screenshot "$png" --at 0.5 --window 540x1170 \
        --data-dir "$out/data-$api" "${flags[@]}" >"$out/$api.log" 2>&1; then
        echo "gfx [$api]: the program failed; its output:" >&2
        cat "$out/$api.log" >&2
        failed=1
        continue
    fi
    if ! python3 "$checker" "$png" --label "$api"; then
        failed=1
    fi
done

# The same scene with a frame-rate meter whose floor no frame reaches: by
# 5 s it has lowered the resolution to its floor, half the native width.
# The window then draws fewer pixels of the same picture and stretches them:
# every check above still holds, with less fine detail than at full size.
# The meter asks for fullscreen with its first lowered resolution, so the
# window goes fullscreen once; on a screen of the window's own size that
# keeps the picture's size.
lowered="$out/lowered.json"
python3 - "$scene" "$lowered" <<'PY'
import json, sys
scene = json.load(open(sys.argv[1]))
scene["objects"].append({"name": "Frame Meter", "components": [{"type": "SetResolution", "fields": {
    "timer": 1000, "refresh": 1000, "avgFramerate": 0, "minFPS": 1000}}]})
json.dump(scene, open(sys.argv[2], "w"))
PY
if ! SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 540x1170x24" \
    "$binary" --scene-file "$lowered" --screenshot "$out/lowered.png" --at 5 --window 540x1170 \
    --data-dir "$out/data-lowered" >"$out/lowered.log" 2>&1; then
    echo "gfx [lowered]: the program failed; its output:" >&2
    cat "$out/lowered.log" >&2
    failed=1
elif ! python3 "$checker" "$out/lowered.png" --label lowered --softer-than "$out/gl.png"; then
    failed=1
elif [[ $(grep -c 'window: fullscreen on as the display was asked' "$out/lowered.log") -ne 1 ]]; then
    echo "gfx [lowered]: the window did not go fullscreen exactly once at the meter's request; its output:" >&2
    cat "$out/lowered.log" >&2
    failed=1
fi

if [[ $failed -ne 0 ]]; then
    echo "gfx: FAILED; pictures and logs kept in $out" >&2
    exit 1
fi
rm -rf "$out"
echo "gfx: 3 passed, 0 failed"
