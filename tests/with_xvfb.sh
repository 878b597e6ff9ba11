#!/bin/sh
# Runs a command on an X server of its own: with_xvfb.sh SCREEN COMMAND...,
# SCREEN as WIDTHxHEIGHTxDEPTH. Xvfb picks a free display number itself and
# tells it (-displayfd), so tests started together never take the same one,
# as two runs of xvfb-run -a looking for a free number at once can. Only
# clients holding the cookie of the run's own authority file get in.
set -u
[ $# -ge 2 ] || { echo "usage: with_xvfb.sh SCREEN COMMAND..." >&2; exit 2; }
screen=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb.XXXXXX") || exit 1
server=
trap 'if [ -n "$server" ]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; fi; rm -rf "$dir"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
XAUTHORITY=$dir/authority
export XAUTHORITY
# One entry for every display (family ffff, no address, no number), as the
# number is known only once the server runs.
cookie=$(mcookie) &&
  echo "ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 $cookie" |
  xauth -q -f "$XAUTHORITY" nmerge - 2>/dev/null || {
  echo "with_xvfb: could not write the authority file" >&2
  exit 1
}
: >"$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -auth "$XAUTHORITY" 3>>"$dir/display" >"$dir/log" 2>&1 &
server=$!
# The number comes, ending in a newline, once the server takes clients.
waited=0
until read -r number <"$dir/display" 2>/dev/null && [ -n "$number" ]; do
  if ! kill -0 "$server" 2>/dev/null || [ $waited -ge 600 ]; then
    cat "$dir/log" >&2
    echo "with_xvfb: Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.05
  waited=$((waited + 1))
done
DISPLAY=:$number
export DISPLAY
"$@"
