#!/usr/bin/env bash
# Installs what a new Debian machine lacks to build and test Zarn (run as root or with sudo).
# espeak-ng and the music-on-hold recordings are the audio encoder harness's speech and music;
# help2man makes the manual pages; the desktop and mime tools check the installed package.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for p in g++ cmake ninja-build googletest libgtest-dev libgmock-dev libbenchmark-dev libpng-dev \
         libsdl2-dev libyuv-dev pkg-config g++-mingw-w64-i686 wine wine32:i386 xvfb xauth \
         espeak-ng asterisk-moh-opsound-wav \
         help2man man-db desktop-file-utils xdg-utils libfile-mimeinfo-perl; do
  have "$p" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
fi
