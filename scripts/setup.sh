#!/usr/bin/env bash
# Installs what a new Debian machine lacks to build and test Zarn (run as root or with sudo).
set -euo pipefail

packages=(
  # Building, testing and benchmarking
  g++ cmake ninja-build pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
  # PNG pictures in and out of zrn; SDL2 for the Linux player, display and sound
  libpng-dev libsdl2-dev
  # zrn export and WebM/Matroska input: VP8/VP9, AV1 decoding, Opus, Vorbis, a resampler,
  # Matroska writing and WebM parsing; Chromium plays the exported files in the tests
  libvpx-dev libdav1d-dev libopus-dev libvorbis-dev libsoxr-dev libebml-dev libmatroska-dev libwebm-dev
  chromium python3
  # The 32-bit Windows build and its tests under Wine on a virtual screen
  g++-mingw-w64-i686 wine wine32:i386 xvfb xauth
  # ZarnPlay's desktop tests: a window manager on the virtual screen, and the viewer's
  # keys and mouse; the player draws its text with FreeType in DejaVu Sans
  openbox xdotool libx11-dev
  # Benchmark anchors only: conversion, and the video encoder
  libyuv-dev libtheora-dev
  # The audio encoder harness's speech and music
  espeak-ng asterisk-moh-opsound-wav
  # The demo movie: mate-backgrounds' photographs (read with libjpeg, also by the video
  # encoder benchmark), a DejaVu font drawn with FreeType
  libjpeg-dev mate-backgrounds libfreetype-dev fonts-dejavu-core
  # Manual pages from --help; the tools that check the installed package
  help2man man-db desktop-file-utils xdg-utils libfile-mimeinfo-perl
  # The checks of the packages and of the library's binary interface
  lintian abigail-tools
  # The fuzz targets (the fuzz preset): clang and its runtime libraries
  clang libclang-rt-14-dev
  # The web player: the library in WebAssembly (the wasm preset; node runs its tests) and
  # the page's tests in a headless browser
  emscripten nodejs chromium chromium-driver python3-selenium
)

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for p in "${packages[@]}"; do
  have "$p" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  # Several checkouts may set up at once: one apt at a time.
  $SUDO flock /tmp/zarn-apt.lock apt-get update -q
  $SUDO flock /tmp/zarn-apt.lock env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    --no-install-recommends "${need[@]}"
fi
