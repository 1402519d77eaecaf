#!/usr/bin/env bash
# Makes the demo movie build/release/demo.zrn with our own encoder: zarn_make_demo renders
# 20 seconds of pictures from the photographs of Debian's mate-backgrounds (pans, zooms,
# cross-fades, a cut, a sprite, titles in DejaVu Sans) and a tune with a line spoken by
# espeak-ng; zrn encode makes the movie of them. Needs a release build (scripts/run.sh
# sets up, builds and calls this). Arguments are passed on to zrn encode, e.g.
#   bash scripts/make_demo.sh --preset best
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
work=$build/demo
photos=/usr/share/backgrounds/mate/nature
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
for need in "$build/tools/zrn" "$build/tools/demo/zarn_make_demo" "$photos/Garden.jpg" "$font"; do
  if [ ! -e "$need" ]; then
    echo "make_demo: $need is missing (run scripts/setup.sh and build the release preset)" >&2
    exit 1
  fi
done
mkdir -p "$work"
espeak-ng -s 150 -w "$work/speech.wav" \
  "Welcome to Zarn. Every picture and every sound in this movie was made by our own encoder."
"$build/tools/demo/zarn_make_demo" --photos "$photos" --font "$font" --speech "$work/speech.wav" \
  --video "$work/demo.y4m" --audio "$work/demo.wav"
"$build/tools/zrn" encode "$work/demo.y4m" --audio "$work/demo.wav" -o "$build/demo.zrn" "$@"
