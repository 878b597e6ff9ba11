#!/bin/sh
# Runs scene_view through one back end and checks what it reports.
#   scene_view_backend.sh SCENE_VIEW BACKEND NAME EXPECT [VAR=VALUE ...]
# BACKEND is the VUDAV_GRAPHICS value, NAME the back end's name as the tool
# reports it. EXPECT: drawn (exit 0, the picture written, drawn through
# NAME); refused (exit not 0, no picture, the refusal naming NAME as the
# one asked for); page3d (as drawn, with --3d: the 3-D page); page3d-refused
# (with --3d: exit not 0, no picture, the plain word that the page is drawn
# on Direct3D 11 only).
set -u
tool=$1 backend=$2 name=$3 expect=$4
shift 4
work=$(mktemp -d "${TMPDIR:-/tmp}/scene_view.XXXXXX")
trap 'rm -rf "$work"' EXIT
page=""
case $expect in page3d*) page=--3d ;; esac
env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VUDAV_GRAPHICS="$backend" "$@" "$tool" $page "$work/scene.png" >"$work/out" 2>&1
status=$?
fail() { echo "scene_view_backend: $*" >&2; cat "$work/out" >&2; exit 1; }
case $expect in
  drawn)
    [ $status -eq 0 ] || fail "exit status $status"
    [ -s "$work/scene.png" ] || fail "no picture written"
    grep -q "drawing through the $name back end" "$work/out" || fail "not drawn through $name" ;;
  refused)
    [ $status -ne 0 ] || fail "exit status 0"
    [ ! -e "$work/scene.png" ] || fail "a picture was written"
    grep -q "the $name back end was asked for but" "$work/out" || fail "no refusal naming $name" ;;
  page3d)
    [ $status -eq 0 ] || fail "exit status $status"
    [ -s "$work/scene.png" ] || fail "no picture written"
    grep -q "drawing the 3-D page through the $name back end" "$work/out" || fail "not drawn through $name" ;;
  page3d-refused)
    [ $status -ne 0 ] || fail "exit status 0"
    [ ! -e "$work/scene.png" ] || fail "a picture was written"
    grep -q "the 3-D page is drawn on Direct3D 11 only" "$work/out" || fail "no plain refusal" ;;
  *) fail "unknown expectation $expect" ;;
esac
