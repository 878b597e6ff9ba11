#!/bin/sh
# Checks the test launcher (tests/isolated_run.sh, the first argument): a test
# gets temporary, runtime and working folders of its own (mode 0700), gone
# afterwards; its exit status passes through; files it leaves in its
# temporary folder are named.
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
echo "isolated_run_test: passed"
