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
# the test's folder, one mkdir for the three inside it, and the shell itself
# lists what was left. On this machine each program started costs several
# milliseconds of CPU, and a run starts a thousand tests.
set -u
dir=$(mktemp -d "${TMPDIR:-/tmp}/vudav-test.XXXXXX") || exit 1
trap 'rm -rf "$dir"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
mkdir -m 0700 "$dir/tmp" "$dir/runtime" "$dir/work" || exit 1
TMPDIR=$dir/tmp XDG_RUNTIME_DIR=$dir/runtime
export TMPDIR XDG_RUNTIME_DIR
# The working folder is the test's own too: the library's Log.txt goes to the
# current folder, and a log another process holds is left alone, with none of
# its lines written, so tests sharing the build folder would lose theirs.
cd "$dir/work" || exit 1
# With VUDAV_TIME_LOG naming a file, the test's wall time, CPU time (user,
# system; its child processes included) and command are added to it: CPU
# times hardly depend on the machine's load (docs/build_time.md).
if [ -n "${VUDAV_TIME_LOG:-}" ]; then
  /usr/bin/time -a -o "$VUDAV_TIME_LOG" -f "%e %U %S $*" "$@"
else
  "$@"
fi
status=$?
left=
for file in "$dir/tmp"/* "$dir/tmp"/.[!.]* "$dir/tmp"/..?*; do
  [ -e "$file" ] || [ -L "$file" ] || continue
  left="$left${left:+ }${file##*/}"
done
if [ -n "$left" ]; then
  echo "isolated_run: the test left files in its temporary folder: $left" >&2
  if [ -n "${VUDAV_TEST_LEFTOVERS:-}" ]; then
    printf '%s: %s\n' "$*" "$left" >>"$VUDAV_TEST_LEFTOVERS"
  fi
fi
exit $status
