#!/usr/bin/env bash
# kovalin-cli.exe in a console under Wine, with the real ffmpeg.exe. Wine gives a program started
# on a terminal a console of its own, whose Ctrl-C comes as the console event; `script` makes that
# terminal. Checked:
# - Japanese messages appear as such in the console (written as UTF-16, not as bytes in the
#   console's code page);
# - Ctrl-C while FFmpeg encodes stops the run like the window's cancel button: exit 130, the
#   cancellation message, no __converting__ file, no MP4, no work area left;
# - kovalin-cli.exe killed outright takes FFmpeg with it (the job object);
# - the console's terminal escapes, which kovalin-cli.exe turns on for its status line, are off
#   again when it ends (the console is the shell's);
# - Kovalin.exe --help, a window program without a console of its own, answers on the console of
#   the program that started it.
# Usage: tests/windows/console_test.sh BUILD_DIR   (build-windows; Wine's environment from
# scripts/windows-test.sh)
set -euo pipefail
build="$(realpath "$1")"
export LC_ALL=C.UTF-8
work="$(mktemp -d)"
runner=""
cleanup() {
    [ -z "$runner" ] || kill "$runner" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "console test: $*" >&2
    exit 1
}

# A private application folder, so that the logs stay in the temporary folder.
app="$work/app"
mkdir -p "$app/ffmpeg"
cp "$build/bin/kovalin-cli.exe" "$build/bin/Kovalin.exe" "$build/bin/"icudt*.dat "$app/"
cp "$build/bin/ffmpeg/ffmpeg.exe" "$app/ffmpeg/"
songs="$work/曲 フォルダー"
mkdir -p "$songs"
song="$songs/長い 曲.mp3"
cp "$build/tests/fixtures/tone_20s.mp3" "$song"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc=size=400x300" -frames:v 1 "${song%.mp3}.jpg"

# Runs a command line on a terminal of its own; standard input goes to the terminal. With -e,
# script ends with the command's exit status.
on_terminal() {
    script -qfec "$1" /dev/null
}

help="$(on_terminal "wine '$app/kovalin-cli.exe' --help" </dev/null | tr -d '\r')"
grep -qF '使い方: kovalin-cli <コマンド> [オプション]' <<<"$help" || fail "no Japanese help on the console: $help"
grep -qF '終了コード: 0 問題なく完了' <<<"$help" || fail "help cut short: $help"

# The output's lock (named like the MP4) comes first; FFmpeg then writes the video in this
# process's own folder of the work area.
converting() { find "$songs" -name '*__converting__*' | grep -q .; }
wait_for_converting() {
    for _ in $(seq 300); do
        find "$songs" -path '*/temp/process_*/ffmpeg_*.mp4' | grep -q . && return 0
        sleep 0.1
    done
    return 1
}

# Ctrl-C on the terminal while FFmpeg encodes. The program replaces the shell that script starts:
# a shell left waiting may die of the same Ctrl-C (dash does) before it could report a status.
mkfifo "$work/keys"
on_terminal "exec wine '$app/kovalin-cli.exe' convert '$song' --profile FHD" \
    <"$work/keys" >"$work/interrupted.txt" 2>&1 &
runner=$!
exec 3>"$work/keys"
wait_for_converting || fail "FFmpeg did not start: $(cat "$work/interrupted.txt")"
sleep 1
printf '\003' >&3
timeout 30 tail --pid="$runner" -f /dev/null || fail "kovalin-cli.exe did not stop"
status=0
wait "$runner" || status=$?
exec 3>&-
runner=""
output="$(tr -d '\r' <"$work/interrupted.txt")"
[ "$status" -eq 130 ] || fail "Ctrl-C gave exit status $status, not 130: $output"
grep -qF '変換をキャンセルしました。' <<<"$output" || fail "no cancellation message: $output"
! converting || fail "an unfinished MP4 is left"
[ ! -e "${song%.mp3}_FHD.mp4" ] || fail "an MP4 was written"
[ ! -e "$songs/temp" ] || fail "the work area is left"

# Killed outright: FFmpeg goes with it.
wine "$app/kovalin-cli.exe" convert "$song" --profile SD >"$work/killed.txt" 2>&1 &
runner=$!
wait_for_converting || fail "FFmpeg did not start: $(cat "$work/killed.txt")"
# Wine starts a process on its own, not as a child: FFmpeg is found by this test's folder.
ffmpeg_pids="$(pgrep -f "$(basename "$work").app.ffmpeg.ffmpeg\.exe" || true)"
[ -n "$ffmpeg_pids" ] || fail "no FFmpeg process found"
kill -KILL "$runner"
runner=""
for _ in $(seq 100); do
    alive=""
    for pid in $ffmpeg_pids; do
        kill -0 "$pid" 2>/dev/null && alive="$alive $pid"
    done
    [ -z "$alive" ] && break
    sleep 0.1
done
[ -z "$alive" ] || fail "FFmpeg outlived kovalin-cli.exe:$alive"
# The terminal escapes of the status line, turned off by the program that starts kovalin-cli.exe.
helper="$(winepath -w "$build/tests/windows_test_helper.exe" 2>/dev/null)"
album="$work/アルバム"
mkdir -p "$album"
for name in 一 二; do
    cp "$build/tests/fixtures/tone_1s.mp3" "$album/$name.mp3"
    cp "${song%.mp3}.jpg" "$album/$name.jpg"
done
# The helper's verdict goes to a file: on a console without escapes, Wine draws every character
# with escapes of its own.
modes="$(on_terminal "wine '$helper' run-in-console '$(winepath -w "$app/kovalin-cli.exe" 2>/dev/null)' batch '$album' --auto-out >'$work/modes.txt'" </dev/null | tr -d '\r')"
grep -q '2/2' <<<"$modes" || fail "no status line: $modes"
verdict="$(tr -d '\r' <"$work/modes.txt")"
grep -qx 'escapes off' <<<"$verdict" || fail "the console's escapes stayed on: $verdict"

# Kovalin.exe --help on the console of the program that started it.
# Read as the terminal shows it: Wine's cursor moves become spaces, its other escapes go.
help="$(on_terminal "wine '$helper' run-in-console '$(winepath -w "$app/Kovalin.exe" 2>/dev/null)' --help" </dev/null |
    tr -d '\r' | perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g')"
grep -qF '使い方: kovalin [ファイルまたはフォルダー ...]' <<<"$help" || fail "Kovalin.exe --help printed: $help"
grep -qF '変換ログの保存先：' <<<"$help" || fail "Kovalin.exe --help cut short: $help"
echo "console test passed"
