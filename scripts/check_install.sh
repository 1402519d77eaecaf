#!/usr/bin/env bash
# Installs a release build into a temporary prefix, then builds the example program
# against it twice (CMake package and pkg-config) and runs it on the sample movie.
#   scripts/check_install.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
"$build/tests/fixtures/zarn_write_sample" "$work/sample.zrn" >/dev/null

cmake -S examples -B "$work/example" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/example" >/dev/null
"$work/example/zarn_frames" "$work/sample.zrn" "$work/last.ppm"
test -s "$work/last.ppm"

pc=$(dirname "$(find "$work/prefix" -name zarn.pc | head -1)")
cc -o "$work/zarn_frames_pc" examples/zarn_frames.c $(PKG_CONFIG_PATH="$pc" pkg-config --cflags --libs zarn)
"$work/zarn_frames_pc" "$work/sample.zrn" | grep -q "decoded 45 frames"
echo "install check: the example builds against the installed package and plays the sample"
