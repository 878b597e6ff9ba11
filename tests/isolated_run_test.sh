#!/bin/sh
# Checks the test launcher (tests/isolated_run.sh, the first argument): a test
# gets temporary, runtime and working folders of its own (mode 0700), gone
# afterwards; its exit status passes through; files it leaves in its
# temporary folder are named; a run failed only by the leak checker's crash
# is made again.
set -u
launcher=$1
base=$(mktemp -d "${TMPDIR:-/tmp}/launcher-test.XXXXXX") || exit 1
trap 'rm -rf "$base"' EXIT
fail() {
  echo "isolated_run_test: $*" >&2
  exit 1
}
report='echo "$TMPDIR|$XDG_RUNTIME_DIR|$PWD|$(stat -c %a "$TMPDIR" "$XDG_RUNTIME_DIR" "$PWD" | tr "\n" " ")"'

# Own folders, the status passed through, nothing left behind.
out=$(TMPDIR=$base sh "$launcher" sh -c "$report; exit 7")
[ $? -eq 7 ] || fail "the exit status did not pass through"
IFS='|' read -r tmp runtime work modes <<END
$out
END
own=${tmp%/tmp}
[ "$runtime" = "$own/runtime" ] && [ "$work" = "$own/work" ] || fail "folders not of one test's own: $out"
case $own in "$base"/vudav-test.*) ;; *) fail "not under TMPDIR: $own" ;; esac
[ "$modes" = "700 700 700 " ] || fail "modes $modes"
[ -z "$(ls -A "$base")" ] || fail "left in TMPDIR: $(ls -A "$base")"

# Leftovers named on stderr and in $VUDAV_TEST_LEFTOVERS; the folder goes anyway.
err=$(TMPDIR=$base VUDAV_TEST_LEFTOVERS=$base.list sh "$launcher" sh -c 'touch "$TMPDIR/a" "$TMPDIR/.b"' 2>&1 >/dev/null)
case $err in *"left files in its temporary folder: a .b"*) ;; *) fail "leftovers not named: $err" ;; esac
grep -q "sh -c .*: a .b" "$base.list" || fail "leftovers not listed: $(cat "$base.list")"
rm -f "$base.list"
[ -z "$(ls -A "$base")" ] || fail "left in TMPDIR: $(ls -A "$base")"
# A run that failed only because LeakSanitizer's checker died at the exit is
# made once more; any other failure is not.
count=$base.count
flaky='n=$(cat "$1" 2>/dev/null || echo 0); echo $((n + 1)) >"$1"
[ "$n" -ge 1 ] && exit 0
echo "Tracer caught signal 11: addr=0x21c0" >&2
echo "==1==LeakSanitizer has encountered a fatal error." >&2
exit 1'
TMPDIR=$base sh "$launcher" sh -c "$flaky" - "$count" >/dev/null
[ $? -eq 0 ] && [ "$(cat "$count")" = 2 ] || fail "a run whose leak checker crashed was not made again"
rm -f "$count"
TMPDIR=$base sh "$launcher" sh -c 'n=$(cat "$1" 2>/dev/null || echo 0); echo $((n + 1)) >"$1"; exit 1' - "$count" >/dev/null
[ $? -eq 1 ] && [ "$(cat "$count")" = 1 ] || fail "a failed run was made again"
rm -f "$count"
echo "isolated_run_test: passed"
