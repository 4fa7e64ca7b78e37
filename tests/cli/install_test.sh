#!/usr/bin/env bash
# Installs the built application into temporary prefixes and runs it from there: it must find its
# FFmpeg and assets through the installed folder, and it keeps its conversion logs where the
# installation says. A folder of the user's own keeps them beside the executable (or per user when
# the user cannot write into it); a system-wide installation, marked as such by the installation,
# never writes into its folder: every user, root included, gets them in the per-user data folder.
set -euo pipefail
build="$1"
ffmpeg="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
chmod 755 "$tmp"
prefix="$tmp/app"
fail() { echo "$1"; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in Kovalin kovalin-cli assets/Kovalin_Official.png assets/Kovalin_Official.ico \
         share/applications/kovalin.desktop share/icons/hicolor/256x256/apps/kovalin.png \
         share/icons/hicolor/48x48/apps/kovalin.png share/man/man1/kovalin.1.gz; do
    [ -e "$prefix/$f" ] || fail "missing after install: $f"
done
[ "$(readlink "$prefix/ffmpeg/ffmpeg")" = "$ffmpeg" ] || fail "ffmpeg link wrong"
[ "$(readlink "$prefix/bin/kovalin")" = "$prefix/Kovalin" ] || fail "launcher link wrong"
grep -qx "Exec=$prefix/Kovalin %F" "$prefix/share/applications/kovalin.desktop" || fail "desktop Exec wrong"
desktop-file-validate "$prefix/share/applications/kovalin.desktop" || fail "desktop entry invalid"
[ ! -e "$prefix/share/doc" ] || fail "package documents in a hand installation"
grep -qx "Name=Kovalin" "$prefix/share/applications/kovalin.desktop" || fail "desktop Name wrong"
[ ! -e "$prefix/installed-system-wide" ] || fail "a folder of the user's marked as system-wide"

mkdir -p "$tmp/work/music" "$tmp/home"
"$ffmpeg" -loglevel error -f lavfi -i "sine=frequency=440:duration=1" -ac 2 "$tmp/work/music/song.mp3"
"$ffmpeg" -loglevel error -f lavfi -i "color=c=red:s=64x64" -frames:v 1 "$tmp/work/music/song.png"
chmod -R a+rwX "$tmp/work" "$tmp/home"

# Converts the song with the kovalin-cli of an installation through its launcher link, from
# another current folder, with the per-user data folder in $tmp/home/data.
convert_with() {
    local app="$1"
    shift
    rm -f "$tmp/work/music/song_SD.mp4"
    (cd / && env HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data" "$@" \
        "$app/bin/kovalin-cli" convert "$tmp/work/music/song.mp3" --profile SD) >"$tmp/out.txt" 2>&1 \
        || { cat "$tmp/out.txt"; fail "conversion with $app failed"; }
    [ -s "$tmp/work/music/song_SD.mp4" ] || fail "no MP4 from $app"
}
per_user_logs() { find "$tmp/home/data" -name '*.log' 2>/dev/null | wc -l; }
check_log() { grep -q "結果：成功" "$1" || fail "log content wrong: $1"; }

# A folder of the user's own: the log beside the executable.
convert_with "$prefix"
logs=("$prefix"/logs/*.log)
[ -s "${logs[0]}" ] || { cat "$tmp/out.txt"; fail "no log beside the executable"; }
check_log "${logs[0]}"
[ "$(per_user_logs)" = 0 ] || fail "log of a user's own folder in the per-user folder"
rm -rf "$prefix/logs"

# The same folder, for a user who cannot write into it: the log per user.
run_as_user=()
if [ "$(id -u)" = 0 ]; then
    run_as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
    chmod a-w "$prefix"
fi
convert_with "$prefix" "${run_as_user[@]}"
chmod u+w "$prefix" 2>/dev/null || true
logs=("$tmp"/home/data/Brelmoth/Kovalin/logs/*.log)
[ -s "${logs[0]}" ] || { cat "$tmp/out.txt"; fail "no log in the per-user folder"; }
check_log "${logs[0]}"
[ ! -e "$prefix/logs" ] || fail "logs written into a folder the user cannot write to"
rm -rf "$tmp/home/data"

# A system-wide installation: the per-user folder even for a user (root in CI) who could write
# into the application folder.
system="$tmp/system"
KOVALIN_SYSTEM_WIDE=1 cmake --install "$build" --prefix "$system" >/dev/null
[ -s "$system/installed-system-wide" ] || fail "system-wide installation not marked"
[ -w "$system" ] || fail "test needs a writable application folder"
convert_with "$system"
logs=("$tmp"/home/data/Brelmoth/Kovalin/logs/*.log)
[ -s "${logs[0]}" ] || { cat "$tmp/out.txt"; fail "no per-user log of the system-wide installation"; }
check_log "${logs[0]}"
[ ! -e "$system/logs" ] || fail "logs written into a system-wide application folder"
# Its window program answers --help, naming that folder, without any display.
help="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data" \
    "$system/bin/kovalin" --help)" || fail "kovalin --help failed"
grep -q "^使い方: kovalin" <<<"$help" || fail "kovalin --help printed: $help"
grep -qF "変換ログの保存先：$tmp/home/data/Brelmoth/Kovalin/logs" <<<"$help" || fail "kovalin --help names: $help"
# Installed again as a folder of the user's own, the marker goes.
KOVALIN_SYSTEM_WIDE=0 cmake --install "$build" --prefix "$system" >/dev/null
[ ! -e "$system/installed-system-wide" ] || fail "marker left after an installation as the user's own"

# And --version.
version="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/kovalin" --version)" \
    || fail "kovalin --version failed"
[ "$version" = "Kovalin Ver.1.0" ] || fail "kovalin --version printed: $version"
echo "install test passed"
