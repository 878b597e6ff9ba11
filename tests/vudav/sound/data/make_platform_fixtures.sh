#!/usr/bin/env bash
# Makes the committed compressed WAVE and MP3 test sounds (run once; the
# tests read the results and compare with sox's and mpg123's own decoding).
# Needs sox and lame.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

sox -n -r 22050 -c 1 -b 16 "$tmp/mono22.wav" synth 0.3 sine 300-3000 gain -4
sox -n -r 44100 -c 2 -b 16 "$tmp/stereo44.wav" synth 0.25 sine 440 sine 550 gain -3
sox -n -r 44100 -c 1 -b 16 "$tmp/mono44.wav" synth 0.5 sine 1000-200 gain -3
sox -n -r 22050 -c 2 -b 16 "$tmp/stereo22.wav" synth 0.5 sine 220 sine 880 gain -3
# Long enough for loops that go back past the pre-roll's lead.
sox -n -r 22050 -c 1 -b 16 "$tmp/loop22.wav" synth 1.5 sine 100-4000 gain -3

for e in ima-adpcm ms-adpcm a-law u-law; do
  sox "$tmp/mono22.wav" -e "$e" "${e}_mono22.wav"
  sox "$tmp/stereo44.wav" -e "$e" "${e}_stereo44.wav"
done
sox "$tmp/loop22.wav" -e ima-adpcm ima-adpcm_loop22.wav

lame --quiet --noreplaygain -b 128 --id3v2-only --tt "CBR stereo" "$tmp/stereo44.wav" mp3_cbr_stereo44_id3v2.mp3
lame --quiet --noreplaygain -V 6 --id3v1-only --tt "VBR mono" "$tmp/mono22.wav" mp3_vbr_mono22_id3v1.mp3
lame --quiet --noreplaygain -V 4 "$tmp/mono44.wav" mp3_vbr_mono44.mp3
lame --quiet --noreplaygain -b 64 "$tmp/stereo22.wav" mp3_cbr_stereo22.mp3
lame --quiet --noreplaygain -b 32 -m m "$tmp/loop22.wav" mp3_loop22.mp3
