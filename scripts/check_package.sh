#!/usr/bin/env bash
# Builds the Debian packages from a release build (libzarn1, libzarn-dev, zarn-tools),
# checks them with lintian (no errors), installs them on this machine as a user would
# (apt install ./*.deb), checks what they installed, and removes them again.
#   scripts/check_package.sh BUILD_DIR        (needs root or sudo)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
work=$(mktemp -d)
# Whatever happens, the package does not stay installed and the folder goes.
packages="zarn-tools libzarn-dev libzarn1"
trap '$SUDO env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q $packages >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB >/dev/null)
fail() { echo "package check: $*" >&2; exit 1; }
debs=()
for p in $packages; do
  deb=$(ls "$work"/${p}_*.deb 2>/dev/null) || fail "no package $p"
  echo "package: $(basename "$deb"): depends on $(dpkg-deb --field "$deb" Depends)"
  debs+=("$deb")
done
lintian_ok=1
lintian --fail-on error --tag-display-limit 0 "${debs[@]}" > "$work/lintian" 2>&1 || lintian_ok=0
grep -v "root privileges" "$work/lintian" || true
[ "$lintian_ok" = 1 ] || fail "lintian finds errors in the packages"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall "${debs[@]}" >/dev/null
for p in $packages; do dpkg -L "$p"; done | sort > "$work/files"
[ -e /usr/lib/libzarn.so.1 ] || fail "libzarn1 holds no libzarn.so.1"
dpkg -L libzarn1 | grep -q 'libzarn\.so$' && fail "libzarn1 holds the development link"
dpkg -L libzarn-dev | grep -q 'libzarn\.a$' || fail "libzarn-dev holds no static library"
command -v zrn >/dev/null || fail "zrn is not on the PATH"
zrn --help | grep -q "commands:" || fail "zrn --help"
man -w zrn >/dev/null 2>&1 || fail "man zrn finds no page"
man zrn 2>/dev/null | grep -q "zrn decode" || fail "the manual page lacks the commands"
[ -f /usr/share/bash-completion/completions/zrn ] || fail "no bash completion"
pkg-config --exists zarn zarn-static || fail "pkg-config does not know zarn and zarn-static"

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
  [ -f /usr/share/icons/hicolor/scalable/apps/zarnplay.svg ] || fail "no scalable icon"
  [ -f /usr/share/bash-completion/completions/ZarnPlay ] || fail "no bash completion for ZarnPlay"
  grep -q '^Exec=ZarnPlay %F$' /usr/share/applications/ZarnPlay.desktop || fail "the menu entry does not take several files"
  for page in zrn ZarnPlay; do
    man "$page" 2>/dev/null | grep -q '^EXAMPLES' || fail "the manual page of $page has no examples"
  done
  [ -f /usr/share/doc/zarn-tools/copyright ] || fail "zarn-tools has no copyright file"
  # Several files chosen together, as the menu entry passes them: one playlist.
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZARNPLAY_TRACE="$work/trace2" ZarnPlay /F "$work/sample" "$work/renamed.zrn" \
    || fail "the installed ZarnPlay did not play two files"
  [ "$(grep -c '^movie ' "$work/trace2")" = 2 ] || fail "two files given at once are not a playlist"
  # What a double-click does: ZarnPlay with the movie (headless here), every frame shown.
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ZARNPLAY_TRACE="$work/trace" ZarnPlay /F "$work/sample" \
    || fail "the installed ZarnPlay did not play the movie"
  [ "$(grep -c '^frame ' "$work/trace")" = 45 ] || fail "the installed ZarnPlay did not show every frame"
fi

# The example programs build against the installed packages alone, from the copies the
# development package holds, with the shared and with the static library.
cmake -S /usr/share/doc/libzarn-dev/examples -B "$work/example" -G Ninja >/dev/null
cmake --build "$work/example" >/dev/null
for variant in "" _static; do
  "$work/example/zarn_frames$variant" "$work/sample" | grep -q "decoded 45 frames" \
    || fail "zarn_frames$variant did not play"
done
ldd "$work/example/zarn_frames" | grep -Eq "libzarn\.so\.1 => (/usr)?/lib/libzarn\.so\.1" || fail "zarn_frames is not linked with the package's library"

$SUDO env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q $packages >/dev/null
left=""
while read -r path; do
  if [ -f "$path" ] || [ -L "$path" ]; then left="$left $path"; fi
done < "$work/files"
[ -z "$left" ] || fail "removing the package left:$left"
echo "package check: lintian finds no errors; the packages install, work from the installed paths, and remove cleanly"
