#!/bin/sh
# Test play with the debug window, on a real X display (run under Xvfb):
# the debug window holds the input focus (given back to it whenever it is
# shown) while F3 closes and opens it again; the game must go on all the same,
# as the program stays active while any of its own windows has the focus.
# A frozen game never reaches its last frame and is stopped by the time-out.
set -eu
demo_game=$1
player=$2
here=$(dirname "$0")
export VUDAV_GRAPHICS=software SDL_VIDEODRIVER=x11
dir=$(mktemp -d "${TMPDIR:-/tmp}/vdfocusXXXXXX")
trap 'rm -rf "$dir"' EXIT
"$demo_game" "$dir/game" >/dev/null
# F3 (key 61) at frames 100 and 160: the window closes, then opens again.
printf '100 key 61 1\n102 key 61 0\n160 key 61 1\n162 key 61 0\n' >"$dir/input.txt"
python3 "$here/x_focus.py" hold "デバッグウィンドウ" 100 "$dir/focus.txt" &
holder=$!
status=0
(cd "$dir" && VUDAV_EXIT_AFTER_FRAMES=300 VUDAV_INPUT_SCRIPT="$dir/input.txt" \
  timeout -s KILL 90 "$player" --game "$dir/game" Test_Of_Main Use_Debug_Window >"$dir/out.txt" 2>&1) || status=$?
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
[ "$status" -eq 0 ] || { cat "$dir/out.txt"; echo "the player ended with $status (137: it froze)"; exit 1; }
grep -q "^player: 301 frames" "$dir/out.txt" || { cat "$dir/out.txt"; echo "the game did not run all its frames"; exit 1; }
# The debug window had the focus, before it was closed and after it opened again.
opened=$(grep -c "^デバッグウィンドウ$" "$dir/focus.txt" || true)
[ "$opened" -ge 2 ] || { cat "$dir/focus.txt"; echo "the debug window had the focus $opened times, not 2"; exit 1; }
echo "player: the game ran while its debug window had the focus"
