#!/usr/bin/env bash
# Makes the committed Ogg Vorbis and Opus test sounds (run once; the tests
# read the results). Needs sox, vorbis-tools and opus-tools.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

sox -n -r 44100 -c 2 -b 16 "$tmp/stereo.wav" synth 0.5 sine 440 sine 660 gain -3
sox -n -r 44100 -c 1 -b 16 "$tmp/mono.wav" synth 0.1 sine 1000 gain -6
sox -n -r 44100 -c 1 -b 16 "$tmp/loud.wav" synth 0.5 sine 1000 gain -1
sox -n -r 48000 -c 2 -b 16 "$tmp/stereo48.wav" synth 0.5 sine 300 sine 500 gain -3
sox -n -r 22050 -c 1 -b 16 "$tmp/long.wav" synth 12 sine 200-2000 gain -3

oggenc -Q -q 2 -c LOOPSTART=44100 -c LOOPLENGTH=88200 -o vorbis_stereo_loop.ogg "$tmp/stereo.wav"
oggenc -Q -q 0 -c LOOPSTART=1000 -o vorbis_start_only.ogg "$tmp/mono.wav"
oggenc -Q -q 0 -c LOOPLENGTH=2000 -o vorbis_length_only.ogg "$tmp/mono.wav"
oggenc -Q -q 0 -c loopstart=10 -c looplength=20 -o vorbis_lower_case.ogg "$tmp/mono.wav"
oggenc -Q -q 0 -c LOOPSTART=5 -c LOOPLENGTH=3 -c LOOPSTART=7 -o vorbis_two_starts.ogg "$tmp/mono.wav"
oggenc -Q -q 0 -c LOOPSTART=9223372036854775000 -c LOOPLENGTH=1000 -o vorbis_loop_overflow.ogg "$tmp/mono.wav"
oggenc -Q -q 0 -o vorbis_no_tags.ogg "$tmp/mono.wav"
# At the output rate of the playback tests, so the mix is the decoded PCM.
oggenc -Q -q 2 -c LOOPSTART=6000 -c LOOPLENGTH=12000 -o vorbis_loop48.ogg "$tmp/stereo48.wav"
# Several audio pages, so the last page's granule position can claim a length.
oggenc -Q -q 0 -o vorbis_pages.ogg "$tmp/long.wav"

opusenc --quiet --bitrate 48 --max-delay 100 "$tmp/loud.wav" opus_mono_44k.opus
opusenc --quiet --bitrate 64 --max-delay 100 "$tmp/stereo48.wav" opus_stereo.opus
