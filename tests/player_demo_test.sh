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

rm -f "$dir/game/Log.txt"
VUDAV_EXIT_AFTER_FRAMES=1000000 "$player" --game "$dir/game" Test_Of_Main &
first=$!
for _ in $(seq 600); do
  grep -q "VUvevivの初期化処理終了" "$dir/game/Log.txt" 2>/dev/null && break
  sleep 0.1
done
status=0
"$player" --game "$dir/game" 2>"$dir/second.err" || status=$?
# The refused copy leaves the running copy's log whole and says why itself.
cp "$dir/game/Log.txt" "$dir/first.log"
kill -9 "$first" 2>/dev/null || true
wait "$first" 2>/dev/null || true
[ "$status" -eq 1 ] || { echo "second player exited with $status, not 1"; exit 1; }
grep -q "already running" "$dir/second.err" || { echo "second player did not say why"; exit 1; }
grep -q "VUvevivの初期化処理終了" "$dir/first.log" || { echo "the running copy's log was rewritten"; exit 1; }
if grep -q "二重起動されています" "$dir/first.log"; then echo "the refused copy wrote to the log"; exit 1; fi
# The first copy was killed: the next one starts.
"$player" --game "$dir/game"
echo "player: demo game ran, a second copy was refused, and a later one ran"
