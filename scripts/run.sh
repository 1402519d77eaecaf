#!/usr/bin/env bash
# Sets up the machine, builds Zarn and runs the main job: `zrn info` describes the sample
# movie, then ZarnPlay plays it: in a window when there is a display (Esc shows the
# playback summary), otherwise headless on SDL's offscreen video driver, quitting with Esc
# after the last frame so that the summary is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
sample=build/release/sample.zrn
build/release/tests/fixtures/zarn_write_sample "$sample"
build/release/tools/zrn info "$sample"
echo
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Playing $sample in a window (Space pauses, Esc quits and shows the summary)."
  build/release/player/ZarnPlay /S "$sample"
else
  frames=$(build/release/tools/zrn info "$sample" | awk '$1 == "frames" { print $2; exit }')
  echo "No display: playing $sample headless (SDL's offscreen video driver; without a sound"
  echo "device it plays silently at its own rate), quitting after frame $frames for the summary."
  SDL_VIDEODRIVER=offscreen ZARNPLAY_KEYS="$frames:esc" build/release/player/ZarnPlay /S "$sample"
fi
