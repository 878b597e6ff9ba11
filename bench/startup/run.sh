#!/usr/bin/env bash
# Start-up beside its floor: the player to its first presented frame of the
# demo game, and a bare SDL window that reads the same files and presents one
# frame, run in turns (paired) on the same video driver. Prints each median,
# the ratio of the medians and the median of the paired ratios, with the
# machine's load.
#   run.sh PLAYER DEMO_GAME_WRITER BARE_WINDOW [PAIRS]
# STARTUP_DRIVER picks the video driver: dummy (the default) or x11, which
# runs both programs on one Xvfb server started here.
set -euo pipefail
player=$1 writer=$2 bare=$3 pairs=${4:-9}
driver=${STARTUP_DRIVER:-dummy}

work=$(mktemp -d "${TMPDIR:-/tmp}/startup.XXXXXX")
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
"$writer" "$work/demo" >/dev/null

# A runtime folder of its own: a player of the same game elsewhere on the
# machine (a test, another run) would otherwise count as this one's first
# copy and refuse it.
mkdir -m 0700 "$work/runtime"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=$driver TMPDIR=$work XDG_RUNTIME_DIR=$work/runtime
if [ "$driver" = x11 ]; then
  exec 3<> "$work/display"
  Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$work/display")"
fi

now() { date +%s%N; }
# Microseconds from a run's start to its first presented frame, as the
# program stamps it; a failed run stops the measurement.
run_player() {
  local t0 stamp
  t0=$(now)
  VUDAV_EXIT_AFTER_FRAMES=1 VUDAV_STAMP_FIRST_FRAME=1 "$player" --game "$work/demo" >/dev/null 2>"$work/player.err" ||
    { echo "startup: the player failed:" >&2; cat "$work/player.err" >&2; exit 1; }
  stamp=$(sed -n 's/^player: first frame at \([0-9]*\) ns$/\1/p' "$work/player.err")
  [ -n "$stamp" ] || { echo "startup: the player presented no frame" >&2; exit 1; }
  echo $(((stamp - t0) / 1000))
}
run_bare() {
  local t0 stamp
  t0=$(now)
  stamp=$("$bare" "$work/demo" | sed -n 's/^first frame at \([0-9]*\) ns$/\1/p') ||
    { echo "startup: the bare window failed" >&2; exit 1; }
  [ -n "$stamp" ] || { echo "startup: the bare window presented no frame" >&2; exit 1; }
  echo $(((stamp - t0) / 1000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One run of each first, unmeasured: the files are in the page cache after it.
run_player >/dev/null
run_bare >/dev/null
: > "$work/pairs"
for i in $(seq "$pairs"); do
  # The order alternates, so neither side always runs right after the other.
  if [ $((i % 2)) -eq 0 ]; then p=$(run_player); b=$(run_bare); else b=$(run_bare); p=$(run_player); fi
  echo "$p $b" >> "$work/pairs"
done
pm=$(cut -d' ' -f1 "$work/pairs" | median)
bm=$(cut -d' ' -f2 "$work/pairs" | median)
rm_=$(awk '{ printf "%.4f\n", $1 / $2 }' "$work/pairs" | median)
echo "start-up to the first presented frame ($driver driver, $pairs pairs, load $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores usable)"
awk -v p="$pm" -v b="$bm" -v r="$rm_" 'BEGIN {
  printf "  player to its first frame   %8.1f ms (median)\n", p / 1000
  printf "  bare SDL window, one frame  %8.1f ms (median)\n", b / 1000
  printf "  ratio of medians %.2fx, median of paired ratios %.2fx\n", p / b, r }'
