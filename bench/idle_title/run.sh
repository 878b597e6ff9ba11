#!/usr/bin/env bash
# The player idling at the demo game's title beside a bare SDL loop that
# shows a 640 x 480 picture 60 times a second, on one Xvfb server, in
# alternating pairs. For each program: the processor time it used over the
# measured seconds (user and system, every thread) and the period between
# its presents (mean and standard deviation, from the present stamps the
# preloaded library writes). Prints each pair, the medians, the median of the
# paired CPU ratios and the machine's load.
#   run.sh PLAYER DEMO_GAME_WRITER BARE_LOOP PRESENT_STAMPS_LIBRARY [PAIRS] [SECONDS]
# VUDAV_GRAPHICS picks the player's renderer (software by default).
set -euo pipefail
player=$1 writer=$2 bare=$3 stamps_lib=$4 pairs=${5:-3} seconds=${6:-10}
warm=3  # start-up and the frame loop's move to its tight timing, unmeasured

work=$(mktemp -d "${TMPDIR:-/tmp}/idle_title.XXXXXX")
xvfb="" running=""
cleanup() {
  [ -n "$running" ] && kill "$running" 2>/dev/null && wait "$running" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
"$writer" "$work/demo" >/dev/null
mkdir -m 0700 "$work/runtime"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 TMPDIR=$work XDG_RUNTIME_DIR=$work/runtime
export VUDAV_GRAPHICS=${VUDAV_GRAPHICS:-software}
exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
hz=$(getconf CLK_TCK)

# Processor ticks (user + system) of a process and all its threads.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
lines() { wc -l < "$1"; }
# Runs one program (its command in the arguments) and prints: CPU seconds
# over the measured window, the period's mean and standard deviation (ms).
measure() {
  local stamps=$work/stamps.$RANDOM c0 c1 l0 l1
  : > "$stamps"
  LD_PRELOAD=$stamps_lib PRESENT_STAMPS=$stamps "$@" >/dev/null 2>"$work/err" &
  running=$!
  sleep "$warm"
  kill -0 "$running" 2>/dev/null || { echo "idle_title: $1 ended early:" >&2; cat "$work/err" >&2; exit 1; }
  c0=$(ticks "$running"); l0=$(lines "$stamps")
  sleep "$seconds"
  c1=$(ticks "$running"); l1=$(lines "$stamps")
  kill "$running" 2>/dev/null; wait "$running" 2>/dev/null || true
  running=""
  sed -n "$((l0 + 1)),${l1}p" "$stamps" | awk -v cpu=$(((c1 - c0))) -v hz="$hz" '
    NR > 1 { d = ($1 - last) / 1e6; n++; s += d; q += d * d }
    { last = $1 }
    END { m = n ? s / n : 0; v = n ? q / n - m * m : 0; if (v < 0) v = 0
          printf "%.2f %.3f %.3f %d\n", cpu / hz, m, sqrt(v), n }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-5s %-28s %-28s %s\n' pair "player cpu-s mean sd frames" "bare cpu-s mean sd frames" "cpu ratio"
: > "$work/results"
for i in $(seq "$pairs"); do
  p=$(measure "$player" --game "$work/demo")
  b=$(measure "$bare" $((warm + seconds + 5)))
  r=$(awk -v p="${p%% *}" -v b="${b%% *}" 'BEGIN { printf "%.3f", (b > 0 ? p / b : 0) }')
  printf '%-5s %-28s %-28s %s\n' "$i" "$p" "$b" "$r"
  echo "$p $b $r" >> "$work/results"
done
col() { awk -v c="$1" '{ print $c }' "$work/results" | median; }
colmin() { awk -v c="$1" '{ print $c }' "$work/results" | sort -g | head -n1; }
echo "median player: cpu $(col 1) s, period $(col 2) ms, sd $(col 3) ms"
echo "median bare:   cpu $(col 5) s, period $(col 6) ms, sd $(col 7) ms"
echo "cpu ratio player/bare over ${seconds} s: median $(col 9), min $(colmin 9)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
