#!/bin/sh
# Writes the demo game into a scratch folder, runs the player on it in test
# play (which keeps the log) and checks its exit code, the library's lines in
# Log.txt and the Game.ini it leaves; then a second player on the same game is
# refused while the first runs, ends cleanly with its error code and leaves
# the first one's log whole.
set -eu
demo_game=$1
player=$2
# The checks below are those of the software renderer: ask for it by name.
export VUDAV_GRAPHICS=software
dir=$(mktemp -d "${TMPDIR:-/tmp}/vdplayerXXXXXX")
trap 'rm -rf "$dir"' EXIT
"$demo_game" "$dir/game" >/dev/null
# The tileset image is a PNG file.
head -c 8 "$dir/game/Data/MapChip/demo_tiles.png" | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a"
"$player" --game "$dir/game" Test_Of_Main
grep -q "^Start=0" "$dir/game/Game.ini"
grep -q "VUvevivの初期化処理終了" "$dir/game/Log.txt"
# Graphics started on the software renderer, which flips every frame: it
# takes the DirectDraw object for its vertical-blank timing (the Direct3D 9
# device takes one too) and no device object.
grep -q "DirectDraw オブジェクトの取得を行います....  成功" "$dir/game/Log.txt"
if grep -q "IDirect3D9Ex オブジェクト\|ID3D11Device オブジェクト" "$dir/game/Log.txt"; then
  echo "graphics started on a device, not the software renderer"; exit 1
fi
grep -q "ウィンドウ関連の終了処理" "$dir/game/Log.txt"

# A second copy in every mode meets a first one in every test-play mode: it
# is refused with exit code 1 and says why on stderr, and the running copy's
# Log.txt stays whole (its start-up lines kept, no line of the refused copy);
# then the first copy is killed with SIGKILL and the next start runs at once,
# as the kernel dropped its locks with it.
for first_words in "Test_Of_Main" "Test_Of_Main Use_Debug_Window"; do
  for second_words in "" "Test_Of_Main" "Test_Of_Main Use_Debug_Window"; do
    rm -f "$dir/game/Log.txt"
    # shellcheck disable=SC2086
    VUDAV_EXIT_AFTER_FRAMES=1000000 "$player" --game "$dir/game" $first_words >/dev/null 2>&1 &
    first=$!
    for _ in $(seq 600); do
      grep -q "VUvevivの初期化処理終了" "$dir/game/Log.txt" 2>/dev/null && break
      sleep 0.1
    done
    status=0
    # shellcheck disable=SC2086
    (cd "$dir" && "$player" --game "$dir/game" $second_words) >/dev/null 2>"$dir/second.err" || status=$?
    cp "$dir/game/Log.txt" "$dir/first.log"
    kill -9 "$first" 2>/dev/null || true
    wait "$first" 2>/dev/null || true
    what="[$first_words] then [$second_words]"
    [ "$status" -eq 1 ] || { echo "$what: second player exited with $status, not 1"; exit 1; }
    grep -q "already running" "$dir/second.err" || { echo "$what: second player did not say why"; exit 1; }
    head -1 "$dir/first.log" | grep -q ":Main " || { echo "$what: the running copy's log lost its start"; exit 1; }
    grep -q "VUvevivの初期化処理終了" "$dir/first.log" || { echo "$what: the running copy's log was rewritten"; exit 1; }
    if grep -q "二重起動されています" "$dir/first.log"; then echo "$what: the refused copy wrote to the log"; exit 1; fi
    [ ! -e "$dir/Log.txt" ] || { echo "$what: a log was left where the player was started"; exit 1; }
    # The first copy was killed: the next one starts at once.
    "$player" --game "$dir/game" >/dev/null 2>"$dir/next.err" || { cat "$dir/next.err"; echo "$what: the start after a kill -9 failed"; exit 1; }
  done
done
echo "player: demo game ran, a second copy was refused in every mode, and a later one ran"
