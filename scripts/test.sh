#!/usr/bin/env bash
# Sets up the machine, builds every configuration and runs all tests (ZARN_JOBS=N builds
# with N jobs instead of one a processor):
#   Linux release, Linux ASan+UBSan, Linux TSan (the threaded tests), 32-bit Windows under
#   Wine, WebAssembly (its tests under node), the web player in headless chromium
#   (scripts/web.sh --test), then a short run of every fuzz target (scripts/fuzz.sh).
# With --stress it runs the long stress tests instead: 500 player runs side by side under
# load on Linux and on Windows under Wine (ZARN_PLAYER_STRESS_RUNS and the other settings
# of tests/player/stress/player_stress_test.cpp change that).
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage's heading, with the time it starts; `stage done` also lists how long each
# stage took (CI's time budget is read from that list).
stage_names=() stage_seconds=() stage_began=$SECONDS
stage() {
  if [ ${#stage_names[@]} -gt 0 ]; then stage_seconds+=($((SECONDS - stage_began))); fi
  stage_began=$SECONDS
  echo "=== $1 ($(date +%T))"
  if [ "$1" = done ]; then
    local i total=0
    for i in "${!stage_names[@]}"; do
      printf '%6s  %s\n' "$((stage_seconds[i] / 60)):$(printf '%02d' $((stage_seconds[i] % 60)))" "${stage_names[i]}"
      total=$((total + stage_seconds[i]))
    done
    printf '%6s  %s\n' "$((total / 60)):$(printf '%02d' $((total % 60)))" "in all"
  else
    stage_names+=("$1")
  fi
}

stress=0
for arg in "$@"; do
  case "$arg" in
    --stress) stress=1 ;;
    *) echo "usage: $0 [--stress]" >&2; exit 2 ;;
  esac
done
stage setup
bash scripts/setup.sh

jobs=${ZARN_JOBS:-$(nproc)}
export WINEDEBUG=-all
# A fresh Wine prefix for this run (some 600 MB), removed when the run ends.
if [ -z "${WINEPREFIX:-}" ]; then
  wine_home=$(mktemp -d)
  trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$wine_home"' EXIT
  export WINEPREFIX="$wine_home/wine"
fi
# Some kernels randomise mappings more than TSan accepts; lower it for this run if we may.
if [ -w /proc/sys/vm/mmap_rnd_bits ]; then echo 28 > /proc/sys/vm/mmap_rnd_bits || true; fi

# The thread sanitizer runs the tests of the code that has threads (label threads).
# ZARN_TSAN_ALL=1 gives it the whole suite: some five minutes more on two cores, which
# CI's budget does not have.
tsan_all=${ZARN_TSAN_ALL:-0}

if [ "$stress" = 1 ]; then
  export ZARN_PLAYER_STRESS_RUNS=${ZARN_PLAYER_STRESS_RUNS:-500}
  export ZARN_PLAYER_STRESS_SIDE_BY_SIDE=${ZARN_PLAYER_STRESS_SIDE_BY_SIDE:-12}
  status=0
  for preset in release win32; do
    stage "$preset: stress build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs" --target player_stress_tests
    stage "$preset: stress"
    if [ "$preset" = win32 ]; then
      xvfb-run -a -s "-screen 0 1280x1024x24" bash -c 'wineboot --init >/dev/null 2>&1; wineserver -w; ctest --preset win32 -L player_stress -V' \
        || status=1
    else
      ctest --preset "$preset" -L player_stress -V || status=1
    fi
  done
  stage done
  exit $status
fi

status=0
for preset in release asan tsan win32 wasm; do
  stage "$preset: build"
  cmake --preset "$preset" >/dev/null
  if [ "$preset" = tsan ] && [ "$tsan_all" != 1 ]; then
    cmake --build --preset "$preset" -j "$jobs" --target platform_tests base_tests io_tests core_tests \
      sound_play_tests sound_device_tests convert_thread_tests video_thread_tests player_rules_tests stress_tests \
      api_thread_tests
  else
    cmake --build --preset "$preset" -j "$jobs"
  fi
  stage "$preset: test"
  case "$preset" in
    # The fresh Wine prefix is made once before the tests start in parallel: Wine
    # processes racing to create it fail.
    win32) xvfb-run -a bash -c 'wineboot --init >/dev/null 2>&1; wineserver -w; ctest --preset win32 -j "$0"' "$jobs" \
             || status=1 ;;
    # In the whole suite one display test is left out: under the thread sanitizer's
    # allocator SDL's new window surface after a resize can take the old one's address,
    # which the SDL display device (display/sdl/sdl_surfaces.cpp) takes for the same surface.
    tsan) if [ "$tsan_all" = 1 ]; then
            ctest --preset "$preset" -j "$jobs" -E 'APrimarySurfaceMadeAnewIsRestoredAndConvertedWhole' || status=1
          else
            ctest --preset "$preset" -j "$jobs" -L threads || status=1
          fi ;;
    *) ctest --preset "$preset" -j "$jobs" || status=1 ;;
  esac
  if [ "$preset" = release ]; then
    stage "release: the shared library's binary interface against its record"
    bash scripts/check_abi.sh build/release || status=1
    stage "release: install into a folder and build the examples against it"
    bash scripts/check_install.sh build/release || status=1
    stage "release: the Debian packages, checked, installed and removed"
    # One package check at a time on a machine: each installs and removes the same package.
    flock /tmp/zarn-package.lock bash scripts/check_package.sh build/release || status=1
  fi
done
stage "web: the page in headless chromium against the release build"
bash scripts/web.sh --test || status=1
stage "fuzz: short run"
bash scripts/fuzz.sh || status=1
stage done
exit $status
