#!/usr/bin/env bash
# Installs a release build into a temporary prefix, then builds the example programs
# against it (the CMake package, shared and static; pkg-config, zarn.pc and
# zarn-static.pc) and runs each on the sample movie (sdl_embed without a screen or a
# sound card).
#   scripts/check_install.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
"$build/tests/fixtures/zarn_write_sample" "$work/sample.zrn" >/dev/null
fail() { echo "install check: $*" >&2; exit 1; }

cmake -S examples -B "$work/example" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/example" >/dev/null
for variant in "" _static; do
  "$work/example/zarn_frames$variant" "$work/sample.zrn" "$work/last.ppm" | grep -q "decoded 45 frames" \
    || fail "zarn_frames$variant did not play the sample"
  test -s "$work/last.ppm" || fail "zarn_frames$variant wrote no picture"
  if [ -x "$work/example/sdl_embed$variant" ]; then
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$work/example/sdl_embed$variant" "$work/sample.zrn" \
      | grep -q "played 45 frames with sound" || fail "sdl_embed$variant did not play the sample with its sound"
  fi
done
ldd "$work/example/zarn_frames" | grep -q "libzarn.so.1 => $work/prefix" || fail "zarn_frames is not linked with libzarn.so.1"
if ldd "$work/example/zarn_frames_static" | grep -q libzarn; then fail "zarn_frames_static uses the shared library"; fi

pc=$(dirname "$(find "$work/prefix" -name zarn.pc | head -1)")
cc -o "$work/zarn_frames_pc" examples/zarn_frames.c $(PKG_CONFIG_PATH="$pc" pkg-config --cflags --libs zarn)
LD_LIBRARY_PATH="$(dirname "$pc")" "$work/zarn_frames_pc" "$work/sample.zrn" | grep -q "decoded 45 frames" \
  || fail "the example built with zarn.pc did not play"
cc -o "$work/zarn_frames_pc_static" examples/zarn_frames.c $(PKG_CONFIG_PATH="$pc" pkg-config --cflags --libs zarn-static)
"$work/zarn_frames_pc_static" "$work/sample.zrn" | grep -q "decoded 45 frames" \
  || fail "the example built with zarn-static.pc did not play"
echo "install check: the examples build against the installed shared and static library and play the sample"
