#!/usr/bin/env bash
# The zipped Windows application as a user gets it, run under Wine without the SDK's DLL folders:
# unpacked into a folder whose name has Japanese characters and a blank,
# - its papers are complete (papers_test.sh);
# - kovalin-cli.exe converts a song named with Japanese characters, a blank and "%" through
#   ffmpeg\ffmpeg.exe, and the Linux ffprobe finds the MP4 the SD profile describes;
# - Kovalin.exe shows its main window on a virtual X display with the windows platform;
# - a second Kovalin.exe started with the song passes it to the running window and ends with 0
#   after its box; the running window loads the song and, when closed, saves it in its settings.
# Screenshots of the window go to build-windows/smoke/.
# Usage: tests/windows/package_test.sh ZIP   (with Wine's prefix in WINEPREFIX)
set -euo pipefail
zip="$(realpath "$1")"
shots="$(dirname "$zip")/smoke"

if [ -z "${KOVALIN_PACKAGE_TEST_ON_XVFB:-}" ]; then
    KOVALIN_PACKAGE_TEST_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

export LC_ALL=C.UTF-8 WINEDEBUG=-all
unset WINEPATH WINEQT_QPA_PLATFORM # the folder must hold every DLL it needs
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "package test: $*" >&2
    exit 1
}

folder="$work/アプリ フォルダー"
mkdir -p "$folder"
(cd "$folder" && cmake -E tar xf "$zip")
app="$folder/$(basename "$zip" .zip)"
[ -f "$app/Kovalin.exe" ] && [ -f "$app/kovalin-cli.exe" ] && [ -f "$app/ffmpeg/ffmpeg.exe" ] ||
    fail "the zip lacks an executable"
bash "$(dirname "${BASH_SOURCE[0]}")/papers_test.sh" "$app" || fail "the zip's papers are incomplete"

song="$work/曲 100% テスト.mp3"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:duration=2" -ac 2 -c:a libmp3lame \
    -metadata title="夜明けの歌" -metadata artist="山田 花子" "$song"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc=size=400x300" -frames:v 1 "${song%.mp3}.jpg"

# kovalin-cli.exe convert: the cover beside the song, the MP4 beside it too.
wine "$app/kovalin-cli.exe" convert "$song" --profile SD || fail "kovalin-cli.exe convert failed"
video="${song%.mp3}_SD.mp4"
probe="$(ffprobe -v error -show_entries stream=codec_name,width,height:format=duration -of default=nw=1 "$video")"
echo "$probe"
for fact in codec_name=h264 codec_name=aac width=720 height=480; do
    grep -qx "$fact" <<<"$probe" || fail "the MP4 has no $fact"
done
duration="$(sed -n 's/^duration=//p' <<<"$probe")"
awk -v d="$duration" 'BEGIN { exit !(d > 1.8 && d < 2.3) }' || fail "the MP4 lasts $duration s"

# Kovalin.exe: the main window appears after the splash. Wine's DirectWrite leaves the text of
# Qt's line edits undrawn, so Qt draws with FreeType here; Windows itself needs no such choice.
export WINEQT_QPA_PLATFORM="windows:fontengine=freetype"
rm -rf "$shots"
mkdir -p "$shots"
wine reg delete 'HKCU\Software\Brelmoth\Kovalin' /f >/dev/null 2>&1 || true # no song of an earlier run
wine "$app/Kovalin.exe" &
pids+=($!)
first=$!
window="$(timeout 60 xdotool search --sync --onlyvisible --name '^Kovalin  Ver\.1\.0$' | head -n 1)" ||
    fail "no main window"
sleep 2
import -window "$window" "$shots/main-window.png"

# A second instance passes the song to the running window and ends after its box.
wine "$app/Kovalin.exe" "$song" &
pids+=($!)
second=$!
box="$(timeout 30 xdotool search --sync --onlyvisible --name '^Kovalin$' | head -n 1)" || fail "no box"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/second-instance.png"
xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box"
xdotool key --clearmodifiers Return
timeout 30 tail --pid="$second" -f /dev/null || fail "the second instance did not end"
wait "$second" || fail "the second instance ended with $?"
sleep 1
import -window "$window" "$shots/song-loaded.png"

# Closing the window saves the loaded song in the settings (the registry, exported as UTF-16).
wine taskkill /im Kovalin.exe >/dev/null 2>&1 || true
timeout 30 tail --pid="$first" -f /dev/null || fail "Kovalin.exe did not close"
wine reg export 'HKCU\Software\Brelmoth\Kovalin' "Z:$work/settings.reg" /y >/dev/null 2>&1 ||
    fail "no settings were saved"
settings="$(iconv -f UTF-16 -t UTF-8 "$work/settings.reg" | tr -d '\r')"
grep -qF '"single_mp3_file"="Z:\\' <<<"$settings" && grep -qF '曲 100% テスト.mp3"' <<<"$settings" ||
    fail "the song was not loaded: $settings"
echo "package test passed; screenshots in $shots"
