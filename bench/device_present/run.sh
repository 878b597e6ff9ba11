#!/usr/bin/env bash
# The device back ends' presentation beside the software renderer's: the
# player on the demo game in a real window of an Xvfb server started here,
# from the title into the first map and 600 frames walking on it, through
# Direct3D 11, Direct3D 9 and software, in the demo's 640 x 480 window and
# at twice its size (F4 on the title: the demo is written with
# the window size step allowed, which it leaves off for players;
# BENCH_SCALES="1" or "2" runs one size; BENCH_APIS="d3d11 d3d9" leaves
# out the software renderer). The headless frame clock lets
# every frame run at once, so the time of a frame is the run's time less a
# run that stops where the 600 frames begin, divided by 600; CPU time the
# same from user plus system time. Prints one line per back end and size,
# with the GL read-backs of the run when the host says (VUDAV_GL_READ_BACK=1
# in the environment measures the read-back road instead), and under it what
# a device back end asked GL for per frame over those 600 frames (the GL
# layer's counts of the long run less the short one's): draws, clears,
# render-target switches, framebuffer copies and their pixels, texture and
# buffer uploads with their bytes, the presentation's own quads and pixels.
#   run.sh PLAYER DEMO_GAME_WRITER [ROUNDS]
set -euo pipefail
player=$1 writer=$2 rounds=${3:-3}

work=$(mktemp -d "${TMPDIR:-/tmp}/device_present.XXXXXX")
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
"$writer" --window-size-step "$work/demo" >/dev/null
mkdir -m 0700 "$work/runtime"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 TMPDIR=$work XDG_RUNTIME_DIR=$work/runtime
exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"

# The title's New game, the name prompt, the name and the greeting closed
# (frames 130-341, as the save test walks them); at scale 2, F4 held on the
# title (frames 60-65; a press on the map at frame 360 is not taken);
# then from frame 400 on, up and down the map in turns.
walk() {
  local scale=$1
  [ "$scale" = 2 ] && printf '60 key 0x3E\n66 key 0x3E 0\n'
  printf '130 key 0x1C\n131 key 0x1C 0\n250 key 0x1C\n251 key 0x1C 0\n280 key 0x1C\n281 key 0x1C 0\n'
  printf '310 key 0x1C\n311 key 0x1C 0\n340 key 0x1C\n341 key 0x1C 0\n'
  local f
  for f in 400 520 640 760 880; do
    printf '%d key 0xC8\n%d key 0xC8 0\n%d key 0xD0\n%d key 0xD0 0\n' $f $((f + 50)) $((f + 60)) $((f + 110))
  done
}

# Seconds of wall and CPU time of one run of FRAMES frames.
run() {
  local api=$1 frames=$2 script=$3 t0 t1 cpu
  t0=$(date +%s%N)
  cpu=$( { /usr/bin/env TIMEFORMAT='%U %S' bash -c "time VUDAV_GL_COUNTS=1 VUDAV_GRAPHICS=$api VUDAV_INPUT_SCRIPT=$script \
      VUDAV_EXIT_AFTER_FRAMES=$frames '$player' --game '$work/demo' >'$work/out' 2>'$work/err'"; } 2>&1 ) ||
    { echo "device_present: the player failed ($api):" >&2; cat "$work/err" >&2; exit 1; }
  t1=$(date +%s%N)
  echo "$(( (t1 - t0) / 1000 )) $(echo "$cpu" | tail -n1 | awk '{ printf "%d", ($1 + $2) * 1000000 }')"
}
# The numbers of the GL layer's counts line of the last run (none: empty).
counts() { { grep -o 'gl counts: .*' "$work/err" || true; } | tail -n1 | { grep -oE '[0-9]+(\.[0-9]+)?' || true; } | tr '\n' ' '; }
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

echo "device_present: $(uptime | sed 's/.*load average/load average/')"
apis=${BENCH_APIS:-d3d11 d3d9 software}
for scale in ${BENCH_SCALES:-1 2}; do
  walk $scale > "$work/walk$scale.txt"
  for api in $apis; do
    # Warm: files and shaders in the caches; the exit capture shows the
    # window's size, which must be the one measured.
    VUDAV_EXIT_CAPTURE=$work/shot.png run "$api" 400 "$work/walk$scale.txt" >/dev/null
    size=$(od -An -tu1 -j16 -N8 "$work/shot.png" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }')
    [ "$size" = "$((640 * scale))x$((480 * scale))" ] ||
      { echo "device_present: the window is $size at scale $scale ($api)" >&2; exit 1; }
    : > "$work/times-$api"
  done
  # The back ends take turns in every round, so a change in the machine's
  # load falls on all of them alike.
  for _ in $(seq "$rounds"); do
    for api in $apis; do
      read -r shortWall shortCpu < <(run "$api" 400 "$work/walk$scale.txt")
      shortCounts=$(counts)
      read -r longWall longCpu < <(run "$api" 1000 "$work/walk$scale.txt")
      echo "$(( (longWall - shortWall) / 600 )) $(( (longCpu - shortCpu) / 600 ))" >> "$work/times-$api"
      echo "$shortCounts" > "$work/counts-short-$api"
      counts > "$work/counts-long-$api"
      grep -c "cannot be drawn into directly" "$work/err" > "$work/direct-$api" || true
    done
  done
  for api in $apis; do
    wall=$(awk '{ print $1 }' "$work/times-$api" | median)
    cpu=$(awk '{ print $2 }' "$work/times-$api" | median)
    cpuMin=$(awk '{ print $2 }' "$work/times-$api" | sort -n | head -n1)
    printf 'scale %d  %-8s  frame %6d us  cpu %6d us (min %d)  (read-back road lines: %s)\n' "$scale" "$api" "$wall" \
      "$cpu" "$cpuMin" "$(cat "$work/direct-$api")"
    # Each count is given per frame over the whole run: back to totals, the
    # short run's taken away, per frame of the 600.
    longCounts=$(cat "$work/counts-long-$api") shortCounts=$(cat "$work/counts-short-$api")
    [ -n "$longCounts" ] && [ -n "$shortCounts" ] && awk -v l="$longCounts" -v s="$shortCounts" 'BEGIN {
      nl = split(l, L, " "); split(s, S, " ")
      t = "draws clears target-switches blits blit-px tex-uploads tex-bytes buf-uploads buf-bytes present-quads present-px read-backs"
      split(t, N, " "); n = L[1] - S[1]; line = "          per frame:"
      for (i = 2; i <= nl; ++i) line = line sprintf(" %s %.1f", N[i - 1], n > 0 ? (L[i] * L[1] - S[i] * S[1]) / n : 0)
      print line }'
  done
done
