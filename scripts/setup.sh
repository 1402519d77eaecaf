#!/usr/bin/env bash
# Installs what a new Debian machine lacks to build and test Zarn (run as root or with sudo).
# espeak-ng and the music-on-hold recordings are the audio encoder harness's speech and music;
# the demo movie (scripts/make_demo.sh) is made from mate-backgrounds' photographs (read with
# libjpeg), a DejaVu font (drawn with FreeType) and a line spoken by espeak-ng.
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
# libtheora-dev serves the encoder benchmark only (its anchor); libjpeg-dev and
# mate-backgrounds serve it and the demo movie (the photographs both are made from).
for p in g++ cmake ninja-build googletest libgtest-dev libgmock-dev libbenchmark-dev libpng-dev \
         libsdl2-dev libyuv-dev pkg-config g++-mingw-w64-i686 wine wine32:i386 xvfb xauth \
         espeak-ng asterisk-moh-opsound-wav libtheora-dev libjpeg-dev mate-backgrounds \
         libfreetype-dev fonts-dejavu-core; do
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
