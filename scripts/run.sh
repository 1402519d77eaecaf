#!/usr/bin/env bash
# Sets up the machine, builds Zarn and runs the main job: the demo movie is made by our
# encoder, described, decoded through and exported as WebM (build/release/demo.webm, for a
# browser), and then ZarnPlay plays it: in a window when
# there is a display (Esc shows the playback summary), otherwise headless on SDL's
# offscreen video driver, quitting with Esc after the last frame so that the summary is
# printed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
# The demo movie (photographs, a sprite, titles and a soundtrack, made with our own
# encoder): make it, describe it, and decode it through, which checks it decodes cleanly.
bash scripts/make_demo.sh
build/release/tools/zrn info build/release/demo.zrn
build/release/tools/zrn decode build/release/demo.zrn
# Shared as a file any browser plays: VP9 and Opus in WebM.
build/release/tools/zrn export build/release/demo.zrn -o build/release/demo.webm
echo "Exported build/release/demo.webm ($(stat -c %s build/release/demo.webm) bytes)."

movie=build/release/demo.zrn
echo
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Playing $movie in a window (Space pauses, Esc quits and shows the summary)."
  build/release/player/ZarnPlay /S "$movie"
else
  frames=$(build/release/tools/zrn info "$movie" | awk '$1 == "frames" { print $2; exit }')
  echo "No display: playing $movie headless (SDL's offscreen video driver; without a sound"
  echo "device it plays silently at its own rate), quitting after frame $frames for the summary."
  SDL_VIDEODRIVER=offscreen ZARNPLAY_KEYS="$frames:esc" build/release/player/ZarnPlay /S "$movie"
fi
