#!/usr/bin/env bash
# Builds the Debian package from a release build, installs it on this machine as a user
# would (apt install ./zarn_*.deb), checks what it installed, and removes it again.
#   scripts/check_package.sh BUILD_DIR        (needs root or sudo)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
work=$(mktemp -d)
# Whatever happens, the package does not stay installed and the folder goes.
trap '$SUDO env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q zarn >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB >/dev/null)
deb=$(ls "$work"/zarn_*.deb)
echo "package: $(basename "$deb")"
dpkg-deb --field "$deb" Depends
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall "$deb" >/dev/null
dpkg -L zarn | sort > "$work/files"

fail() { echo "package check: $*" >&2; exit 1; }
command -v zrn >/dev/null || fail "zrn is not on the PATH"
zrn --help | grep -q "commands:" || fail "zrn --help"
man -w zrn >/dev/null 2>&1 || fail "man zrn finds no page"
man zrn 2>/dev/null | grep -q "zrn decode" || fail "the manual page lacks the commands"
[ -f /usr/share/bash-completion/completions/zrn ] || fail "no bash completion"
pkg-config --exists zarn || fail "pkg-config does not know zarn"

# A movie named without its extension is still known by its signature.
"$build/tests/fixtures/zarn_write_sample" "$work/sample" >/dev/null
type=$(xdg-mime query filetype "$work/sample")
[ "$type" = video/x-zrn ] || fail "xdg-mime says '$type' for a movie without its extension"
cp "$work/sample" "$work/renamed.zrn"
type=$(xdg-mime query filetype "$work/renamed.zrn")
[ "$type" = video/x-zrn ] || fail "xdg-mime says '$type' for a .zrn file"

if [ -f /usr/share/applications/ZarnPlay.desktop ]; then
  desktop-file-validate /usr/share/applications/ZarnPlay.desktop || fail "the desktop file is not valid"
  command -v ZarnPlay >/dev/null || fail "ZarnPlay is not on the PATH"
  [ "$(xdg-mime query default video/x-zrn)" = ZarnPlay.desktop ] || fail "movies do not open in ZarnPlay"
  man -w ZarnPlay >/dev/null 2>&1 || fail "man ZarnPlay finds no page"
  [ -f /usr/share/icons/hicolor/48x48/apps/zarnplay.png ] || fail "no icon in the theme"
  # What a double-click does: ZarnPlay with the movie (headless here), every frame shown.
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZARNPLAY_TRACE="$work/trace" ZarnPlay /F "$work/sample" \
    || fail "the installed ZarnPlay did not play the movie"
  [ "$(grep -c '^frame ' "$work/trace")" = 45 ] || fail "the installed ZarnPlay did not show every frame"
fi

# The example program builds against the installed package alone.
cmake -S examples -B "$work/example" -G Ninja >/dev/null
cmake --build "$work/example" >/dev/null
"$work/example/zarn_frames" "$work/sample" | grep -q "decoded 45 frames" || fail "the example did not play"

$SUDO env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q zarn >/dev/null
left=""
while read -r path; do
  if [ -f "$path" ] || [ -L "$path" ]; then left="$left $path"; fi
done < "$work/files"
[ -z "$left" ] || fail "removing the package left:$left"
echo "package check: installs, works from the installed paths, and removes cleanly"
