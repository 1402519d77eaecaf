#!/usr/bin/env bash
# Sets up the machine, builds Zarn and runs the main job: `zrn info` on a sample movie.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
sample=build/release/sample.zrn
build/release/tests/fixtures/zarn_write_sample "$sample"
build/release/tools/zrn info "$sample"

# The demo movie (photographs, a sprite, titles and a soundtrack, made with our own
# encoder): make it, describe it, and decode it through, which checks it decodes cleanly.
bash scripts/make_demo.sh
build/release/tools/zrn info build/release/demo.zrn
build/release/tools/zrn decode build/release/demo.zrn
