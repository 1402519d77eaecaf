#!/usr/bin/env bash
# Sets up the machine, builds every configuration and runs all tests:
#   Linux release, Linux ASan+UBSan, Linux TSan, 32-bit Windows under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$(mktemp -d)/wine}"
# Some kernels randomise mappings more than TSan accepts; lower it for this run if we may.
if [ -w /proc/sys/vm/mmap_rnd_bits ]; then echo 28 > /proc/sys/vm/mmap_rnd_bits || true; fi

status=0
for preset in release asan tsan win32; do
  echo "=== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: test"
  if [ "$preset" = win32 ]; then
    xvfb-run -a ctest --preset "$preset" -j "$jobs" || status=1
  else
    ctest --preset "$preset" -j "$jobs" || status=1
  fi
done
exit $status
