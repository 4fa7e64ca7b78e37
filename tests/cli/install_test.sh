#!/usr/bin/env bash
# Installs the built application into a temporary prefix and runs it from there: it must find
# its FFmpeg and assets through the installed folder, and a user who cannot write into the
# application folder gets the conversion logs in the per-user data folder.
set -euo pipefail
build="$1"
ffmpeg="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
prefix="$tmp/app"

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in Kovalin kovalin-cli assets/Kovalin_Official.png assets/Kovalin_Official.ico \
         share/applications/kovalin.desktop share/icons/hicolor/256x256/apps/kovalin.png \
         share/icons/hicolor/48x48/apps/kovalin.png share/man/man1/kovalin.1.gz; do
    [ -e "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done
[ "$(readlink "$prefix/ffmpeg/ffmpeg")" = "$ffmpeg" ] || { echo "ffmpeg link wrong"; exit 1; }
[ "$(readlink "$prefix/bin/kovalin")" = "$prefix/Kovalin" ] || { echo "launcher link wrong"; exit 1; }
grep -qx "Exec=$prefix/Kovalin %F" "$prefix/share/applications/kovalin.desktop" || { echo "desktop Exec wrong"; exit 1; }
desktop-file-validate "$prefix/share/applications/kovalin.desktop" || { echo "desktop entry invalid"; exit 1; }
[ ! -e "$prefix/share/doc" ] || { echo "package documents in a hand installation"; exit 1; }
grep -qx "Name=Kovalin" "$prefix/share/applications/kovalin.desktop" || { echo "desktop Name wrong"; exit 1; }

mkdir -p "$tmp/work/music" "$tmp/home"
"$ffmpeg" -loglevel error -f lavfi -i "sine=frequency=440:duration=1" -ac 2 "$tmp/work/music/song.mp3"
"$ffmpeg" -loglevel error -f lavfi -i "color=c=red:s=64x64" -frames:v 1 "$tmp/work/music/song.png"
chmod -R a+rwX "$tmp/work" "$tmp/home"

# Run through the launcher link, from another current folder, as a user who cannot write
# into the application folder.
run_as_user=()
if [ "$(id -u)" = 0 ]; then
    run_as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
    chmod a-w "$prefix"
fi
(cd / && env HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data" "${run_as_user[@]}" \
    "$prefix/bin/kovalin-cli" convert "$tmp/work/music/song.mp3" --profile SD) > "$tmp/out.txt" 2>&1 \
    || { cat "$tmp/out.txt"; echo "conversion from the installed folder failed"; exit 1; }
chmod u+w "$prefix" 2>/dev/null || true

[ -s "$tmp/work/music/song_SD.mp4" ] || { echo "no MP4"; exit 1; }
logs=("$tmp"/home/data/Brelmoth/Kovalin/logs/*.log)
[ -s "${logs[0]}" ] || { cat "$tmp/out.txt"; echo "no log in the per-user folder"; exit 1; }
[ ! -e "$prefix/logs" ] || { echo "logs written into the application folder"; exit 1; }
grep -q "結果：成功" "${logs[0]}" || { echo "log content wrong"; exit 1; }
echo "install test passed"
