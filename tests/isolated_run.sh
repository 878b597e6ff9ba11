#!/bin/sh
# Runs one test command with a temporary folder (TMPDIR) and a runtime folder
# (XDG_RUNTIME_DIR) of its own, both removed afterwards. Windows announce
# themselves to other processes through lock files in the runtime folder, so
# a test sharing it would meet a player, or another test, running on the same
# game. CTest starts every test through this script, however ctest is called.
# Files a test leaves in its temporary folder are named on stderr, and added
# to the file $VUDAV_TEST_LEFTOVERS names when that is set.
#
# It runs for every test, so it starts as few programs as it can: mktemp for
# the test's folder, one mkdir for the three inside it, tee for the output,
# and the shell itself lists what was left. On this machine each program started costs several
# milliseconds of CPU, and a run starts a thousand tests.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/vudav-test.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
# The test's output goes through tee into a file beside its folders, so the
# launcher can read it afterwards; ctest still sees it as it comes.
run() {
  { "$@" 2>&1; echo $? >"$dir/status"; } | tee "$dir/output"
  read -r status <"$dir/status" || status=1
}
fresh() {
  mkdir -m 0700 "$dir/tmp" "$dir/runtime" "$dir/work" || exit 1
  cd "$dir/work" || exit 1
}
fresh
command=$*
TMPDIR=$dir/tmp XDG_RUNTIME_DIR=$dir/runtime
export TMPDIR XDG_RUNTIME_DIR
# Windows on SDL's display-less driver, no sound device, and frames compared
# with exact goldens drawn by the software renderer, unless the caller says
# otherwise (scripts/test says the same): a plain ctest needs no settings.
# The real-display tests name their driver themselves.
: "${SDL_VIDEODRIVER:=dummy}" "${SDL_AUDIODRIVER:=dummy}" "${VUDAV_GRAPHICS:=software}"
export SDL_VIDEODRIVER SDL_AUDIODRIVER VUDAV_GRAPHICS
# The working folder is the test's own too: the library's Log.txt goes to the
# current folder, and a log another process holds is left alone, with none of
# its lines written, so tests sharing the build folder would lose theirs.
# With VUDAV_TIME_LOG naming a file, the test's wall time, CPU time (user,
# system; its child processes included) and command are added to it: CPU
# times hardly depend on the machine's load (docs/build_time.md).
if [ -n "${VUDAV_TIME_LOG:-}" ]; then
  set -- /usr/bin/time -a -o "$VUDAV_TIME_LOG" -f "%e %U %S $*" "$@"
fi
run "$@"
# LeakSanitizer's checker at a program's exit stops every thread and scans
# their stacks and thread-local blocks from a traced child; on a loaded
# machine that child now and then reads a thread's range as it is being
# torn down and dies on signal 11. The program then fails though its tests
# passed and no leak was looked for, let alone found: such a run (and only
# such a run) is made once more, in fresh folders.
if [ "$status" -ne 0 ] && grep -q "^Tracer caught signal" "$dir/output" &&
   grep -q "LeakSanitizer has encountered a fatal error" "$dir/output"; then
  echo "isolated_run: LeakSanitizer's checker crashed at the exit; running the test again"
  cd "$dir" && rm -rf "$dir/tmp" "$dir/runtime" "$dir/work" || exit 1
  fresh
  run "$@"
fi
left=
for file in "$dir/tmp"/* "$dir/tmp"/.[!.]* "$dir/tmp"/..?*; do
  [ -e "$file" ] || [ -L "$file" ] || continue
  left="$left${left:+ }${file##*/}"
done
if [ -n "$left" ]; then
  echo "isolated_run: the test left files in its temporary folder: $left" >&2
  if [ -n "${VUDAV_TEST_LEFTOVERS:-}" ]; then
    printf '%s: %s\n' "$command" "$left" >>"$VUDAV_TEST_LEFTOVERS"
  fi
fi
exit $status
