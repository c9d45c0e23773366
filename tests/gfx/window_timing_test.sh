#!/usr/bin/env bash
# Scripted input, recordings and replays act at the same game time in a
# window as headless: the same seeded run with the same script prints the
# same event stream either way, a run recorded in a window replays headless,
# and a headless recording replays in a window (a replay exits 3 when its
# summary differs from the recorded one).
# usage: window_timing_test.sh <wobble-binary>
set -uo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: $0 <wobble-binary>" >&2
    exit 2
fi
binary=$1
if ! command -v xvfb-run >/dev/null; then
    echo "window timing: 'xvfb-run' is not installed" >&2
    exit 1
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export SDL_AUDIODRIVER=dummy

out=$(mktemp -d "${TMPDIR:-/tmp}/wobble-window-timing.XXXXXX")
failed=0
fail() {
    echo "window timing: $*" >&2
    failed=1
}
windowed() {
    xvfb-run -a -s "-screen 0 540x1170x24" "$binary" --window 540x1170 "$@"
}

# Two lane changes after the count-in, the second back into the middle lane.
printf 'at 4.0 swipe left\nat 5.0 swipe right\n' >"$out/script.txt"
run=(--seed 1 --scene "Jelly GamePlay" --input-script "$out/script.txt" --events --seconds 6)

"$binary" --headless "${run[@]}" --data-dir "$out/headless" >"$out/headless.txt" 2>"$out/headless.err" ||
    fail "the headless run failed: $(cat "$out/headless.err")"
windowed "${run[@]}" --data-dir "$out/window" >"$out/window.txt" 2>"$out/window.err" ||
    fail "the windowed run failed: $(cat "$out/window.err")"
changes=$(grep -c '"event":"laneChange"' "$out/headless.txt")
[[ $changes -eq 2 ]] || fail "the script should change lane twice headless, changed $changes times"
if ! diff -u "$out/headless.txt" "$out/window.txt" >"$out/events.diff"; then
    fail "the windowed run's events differ from the headless run's:"
    head -20 "$out/events.diff" >&2
fi

# A recording made in a window replays headless, and one made headless
# replays in a window, each to the summary it recorded.
windowed "${run[@]}" --data-dir "$out/rec-window" --record "$out/window.replay" >/dev/null 2>"$out/rec.err" ||
    fail "recording in a window failed: $(cat "$out/rec.err")"
"$binary" --headless --replay "$out/window.replay" >/dev/null 2>"$out/replay-headless.err" ||
    fail "the window's recording does not replay headless: $(cat "$out/replay-headless.err")"
"$binary" --headless "${run[@]}" --data-dir "$out/rec-headless" --record "$out/headless.replay" >/dev/null 2>&1 ||
    fail "recording headless failed"
windowed --replay "$out/headless.replay" >/dev/null 2>"$out/replay-window.err" ||
    fail "the headless recording does not replay in a window: $(cat "$out/replay-window.err")"

if [[ $failed -ne 0 ]]; then
    echo "window timing: FAILED; files kept in $out" >&2
    exit 1
fi
rm -rf "$out"
echo "window timing: passed"
