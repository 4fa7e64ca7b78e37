#!/usr/bin/env bash
# Makes the Debian package from the build and inspects it: its name, its control fields (the
# Depends that dpkg-shlibdeps found plus FFmpeg and the font), its files and links, the desktop
# entry, and what lintian says about it.
set -euo pipefail
build="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

(cd "$build" && cpack -G DEB -B "$tmp" >"$tmp/cpack.txt" 2>&1) || { cat "$tmp/cpack.txt"; echo "cpack failed"; exit 1; }
deb="$tmp/kovalin_1.0.0_amd64.deb"
[ -f "$deb" ] || { ls "$tmp"; echo "no kovalin_1.0.0_amd64.deb"; exit 1; }

fail() { echo "$1"; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kovalin ] || fail "Package wrong"
[ "$(field Version)" = 1.0.0 ] || fail "Version wrong"
[ "$(field Architecture)" = amd64 ] || fail "Architecture wrong"
depends="$(field Depends)"
for needed in 'ffmpeg' 'fonts-noto-cjk' 'libqt6widgets6 (>= ' 'libqt6gui6 (>= ' 'libtag1v5 (>= ' \
              'libfreetype6 (>= ' 'libharfbuzz0b (>= ' 'libicu72 (>= ' 'libc6 (>= '; do
    [[ ", $depends," == *", $needed"* ]] || fail "Depends lacks $needed: $depends"
done

dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' >"$tmp/contents.txt"
for entry in ./opt/kovalin/Kovalin ./opt/kovalin/kovalin-cli \
             ./opt/kovalin/assets/Kovalin_Official.png ./opt/kovalin/assets/Kovalin_Official.ico \
             './opt/kovalin/ffmpeg/ffmpeg -> /usr/bin/ffmpeg' \
             './usr/bin/kovalin -> /opt/kovalin/Kovalin' './usr/bin/kovalin-cli -> /opt/kovalin/kovalin-cli' \
             ./usr/share/applications/kovalin.desktop \
             ./usr/share/icons/hicolor/256x256/apps/kovalin.png ./usr/share/icons/hicolor/48x48/apps/kovalin.png \
             ./usr/share/man/man1/kovalin.1.gz ./usr/share/man/man1/kovalin-cli.1.gz \
             ./usr/share/doc/kovalin/copyright ./usr/share/doc/kovalin/changelog.gz \
             ./opt/kovalin/installed-system-wide; do
    grep -qxF -- "$entry" "$tmp/contents.txt" || { cat "$tmp/contents.txt"; fail "package lacks $entry"; }
done
! grep -q '^\./usr/local' "$tmp/contents.txt" || fail "package installs into /usr/local"
! grep -q '/logs' "$tmp/contents.txt" || fail "package holds logs"

dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/kovalin.desktop >"$tmp/kovalin.desktop"
grep -qx 'Exec=/opt/kovalin/Kovalin %F' "$tmp/kovalin.desktop" || fail "desktop Exec wrong"
grep -qx 'MimeType=audio/mpeg;inode/directory;' "$tmp/kovalin.desktop" || fail "desktop MimeType wrong"
desktop-file-validate "$tmp/kovalin.desktop" || fail "desktop entry invalid"

lintian --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"
echo "package test passed"
