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
