#!/usr/bin/env bash
# Kovalin.exe driven as a user drives it, under Wine on a virtual X display with the windows
# platform: real mouse clicks (xdotool) on its buttons, its boxes answered from the keyboard. It
# runs as a user who cannot write into the application folder, so every log must land in
# %LOCALAPPDATA%\Brelmoth\Kovalin\logs (as root: the user nobody, with a copy of Wine's prefix;
# otherwise the folder is made read-only).
# 1. Started with a song, "MP4へ変換" clicked: ffprobe finds the video the profile describes; the
#    window with its finished box goes to build-windows/clicks/single-finished.png.
# 2. Started with a folder of three songs, "一括変換を開始" clicked: three videos.
# 3. A second start half a second after the first, with another song of the first's folder: it
#    is told that Kovalin runs, and the two songs reach the window as one drop (batch mode with
#    their folder). Then the session ends while that batch converts: the conversion is
#    cancelled and logged, the work area removed, the settings saved, the process gone.
# 4. A later start whose running instance hangs is told that its song did not arrive.
# 5. kovalin-cli.exe as that user: its log in %LOCALAPPDATA% too, and the end of the session
#    cleans up as Ctrl-C does.
# Usage: tests/windows/clicks_test.sh APPLICATION_FOLDER BUILD_DIR   (Wine's prefix in WINEPREFIX)
set -euo pipefail
if [ -z "${KOVALIN_CLICKS_TEST_ON_XVFB:-}" ]; then
    # -ac: the test's user may use the display too.
    KOVALIN_CLICKS_TEST_ON_XVFB=1 exec xvfb-run -a -s "-ac -screen 0 1280x1024x24" bash "$0" "$@"
fi
source_app="$(realpath "$1")"
build="$(realpath "$2")"
shots="$build/clicks"
started=$SECONDS

export LC_ALL=C.UTF-8
unset WINEPATH WINEQT_QPA_PLATFORM # the application folder holds every DLL it needs
work="$(mktemp -d)"
chmod 755 "$work"
pids=()
user_prefix=""
cleanup() {
    for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
    [ -z "$user_prefix" ] || as_user wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "clicks test: $*" >&2
    [ ! -s "$work/out.txt" ] || cat "$work/out.txt" >&2
    exit 1
}

# The application folder and the helper belong to root (or are read-only): the user cannot write there.
app="$work/app"
cp -r "$source_app" "$app"
cp "$build/tests/windows_test_helper.exe" "$work/helper.exe"
music="$work/music"
mkdir -p "$music/single" "$music/album" "$music/pair" "$music/hang" "$music/cli"
tone() { # FILE SECONDS TITLE
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:duration=$2" -ac 2 -c:a libmp3lame \
        -metadata title="$3" -metadata artist="山田 花子" "$1"
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc=size=320x240" -frames:v 1 "${1%.mp3}.jpg"
}
tone "$music/single/夜明けの歌.mp3" 2 "夜明けの歌"
for name in 一曲目 "two songs" трети; do tone "$music/album/$name.mp3" 1 "$name"; done
tone "$music/pair/A面.mp3" 20 "A面"
tone "$music/pair/B面.mp3" 20 "B面"
tone "$music/hang/待つ.mp3" 1 "待つ"
tone "$music/cli/長い 曲.mp3" 20 "長い 曲"

# Wine for the test's user: nobody, in a copy of the prefix of its own, when the test runs as root.
run_as=()
prefix="$WINEPREFIX"
home="$HOME"
scratch="$work" # a folder the test's user may write
if [ "$(id -u)" = 0 ]; then
    wineserver -k 2>/dev/null || true
    user_prefix="$work/prefix"
    cp -a "$WINEPREFIX" "$user_prefix"
    # Where root's Wine server lives, which the user cannot enter: the user's Wine makes its own.
    rm -f "$user_prefix/wineserver"
    mkdir -p "$work/home"
    chown -R nobody: "$user_prefix" "$work/home" "$music"
    run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    prefix="$user_prefix"
    home="$work/home"
    scratch="$home"
else
    chmod -R a-w "$app"
fi
user_env=(env HOME="$home" WINEPREFIX="$prefix" WINEDEBUG=-all LC_ALL=C.UTF-8
    WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    WINEQT_QPA_PLATFORM="windows:fontengine=freetype" DISPLAY="$DISPLAY")
as_user() { "${run_as[@]}" "${user_env[@]}" "$@"; }
as_user touch "$app/probe" 2>/dev/null && fail "the test's user can write into the application folder"
windows_path() { as_user winepath -w "$1" 2>/dev/null | tr -d '\r'; }
local_app_data="$(as_user winepath -u "$(as_user wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")"
logs="$local_app_data/Brelmoth/Kovalin/logs"
rm -rf "$shots"
mkdir -p "$shots"

# Starts Kovalin.exe as the user with the arguments; sets started_pid, the process that becomes
# Kovalin.exe (each command execs the next), not a subshell of this script.
start_kovalin() {
    "${run_as[@]}" "${user_env[@]}" wine "$app/Kovalin.exe" "$@" >>"$work/out.txt" 2>&1 &
    started_pid=$!
    pids+=("$started_pid")
}
# A search fails now and then when a window goes while xdotool looks at it: it is made again.
find_window() { # TITLE-REGEX -> the newest visible X window of that title, if any
    { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; } | tail -n 1
}
wait_for_window() { # TITLE-REGEX -> the X window
    local found
    for _ in $(seq 300); do
        found="$(find_window "$1")"
        [ -z "$found" ] || { echo "$found"; return 0; }
        sleep 0.2
    done
    return 1
}
ended() { timeout "${2:-30}" tail --pid="$1" -f /dev/null; }
# Answers the box with a key (Return: its default button).
answer() { # WINDOW KEY
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
    xdotool key --clearmodifiers "$2"
}
# Clicks the window's primary button ("MP4へ変換", "一括変換を開始"), found by its colour.
click_primary() {
    import -window "$1" "$work/window.png"
    local w h x y
    read -r w h x y < <(convert "$work/window.png" -fill black +opaque '#0F6CBD' -fill white -opaque '#0F6CBD' \
        -trim -format '%w %h %X %Y\n' info:)
    [ "$w" -gt 40 ] && [ "$h" -gt 10 ] || fail "no primary button in the window"
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove --sync $((X + ${x#+} + w / 2)) $((Y + ${y#+} + h / 2)) click 1
}
# The main window once it has settled: it centres itself 200 ms after it shows, and Wine may give
# it a new X window meanwhile.
main_window() {
    wait_for_window '^Kovalin  Ver\.1\.0$' >/dev/null || fail "no main window"
    sleep 1.5
    find_window '^Kovalin  Ver\.1\.0$'
}
close_kovalin() { # PID
    as_user wine taskkill /im Kovalin.exe >/dev/null 2>&1 || true
    ended "$1" || fail "Kovalin.exe did not close"
}
registry() { # the settings, as text (written where the user may write)
    as_user wine reg export 'HKCU\Software\Brelmoth\Kovalin' "$(windows_path "$scratch")\\settings.reg" /y >/dev/null 2>&1 ||
        return 1
    iconv -f UTF-16 -t UTF-8 "$scratch/settings.reg" | tr -d '\r'
}
probe_video() { # FILE WIDTH HEIGHT
    local facts
    facts="$(ffprobe -v error -show_entries stream=codec_name,width,height -of default=nw=1 "$1")" ||
        fail "no video $1"
    for fact in codec_name=h264 codec_name=aac "width=$2" "height=$3"; do
        grep -qx "$fact" <<<"$facts" || fail "$1 has no $fact"
    done
}
log_count() { find "$logs" -name '*.log' 2>/dev/null | wc -l; }

# 1. One song.
start_kovalin "$music/single/夜明けの歌.mp3"
first=$started_pid
window="$(main_window)"
click_primary "$window"
box="$(wait_for_window '^変換完了$')" || fail "no box after the conversion"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/single-finished.png"
answer "$box" Return
probe_video "$music/single/夜明けの歌_FHD.mp4" 1920 1080
[ "$(log_count)" = 1 ] || fail "no log in $logs"
[ ! -e "$app/logs" ] || fail "logs in the application folder"
close_kovalin "$first"
echo "clicks test: one song converted ($((SECONDS - started)) s)"

# 2. A folder of three songs, its output folder made automatically.
as_user wine reg add 'HKCU\Software\Brelmoth\Kovalin' /v auto_output_folder /t REG_SZ /d true /f >/dev/null 2>&1
start_kovalin "$music/album"
first=$started_pid
window="$(main_window)"
click_primary "$window"
answer "$(wait_for_window '^一括変換の確認$')" y
answer "$(wait_for_window '^一括変換完了$')" Return
for name in 一曲目 "two songs" трети; do probe_video "$music/album_MP4/${name}_FHD.mp4" 1920 1080; done
[ "$(log_count)" = 2 ] || fail "the batch wrote no log in $logs"
close_kovalin "$first"
echo "clicks test: three songs converted ($((SECONDS - started)) s)"

# 3. A second start half a second after the first, then the end of the session during a batch.
start_kovalin "$music/pair/A面.mp3"
first=$started_pid
sleep 0.5
start_kovalin "$music/pair/B面.mp3"
second=$started_pid
# Its box is found as a dialog of that title (the first's splash may be up) and answered with OK.
text="$(as_user wine "$work/helper.exe" box-text Kovalin ok | tr -d '\r')"
[ "$text" = 'Kovalinは既に起動しています。' ] || fail "the second start's box says: $text"
ended "$second" || fail "the second start did not end"
wait "$second" || fail "the second start ended with $?"
window="$(main_window)"
click_primary "$window"
answer "$(wait_for_window '^一括変換の確認$')" y
for _ in $(seq 300); do
    find "$music/pair_MP4/temp" -name 'ffmpeg_*.mp4' 2>/dev/null | grep -q . && break
    sleep 0.1
done
find "$music/pair_MP4/temp" -name 'ffmpeg_*.mp4' | grep -q . || fail "the batch of the two songs did not start"
as_user wine "$work/helper.exe" end-session Kovalin.exe >"$work/session.txt" 2>&1 || fail "session end: $(cat "$work/session.txt")"
ended "$first" 10 || fail "Kovalin.exe outlived the session"
[ ! -e "$music/pair_MP4/temp" ] || fail "the work area outlived the session"
! find "$music/pair_MP4" -name '*.__converting__.lock' | grep -q . || fail "a lock outlived the session"
newest_log="$(ls -t "$logs"/*.log | head -n 1)"
grep -q '結果：キャンセル' "$newest_log" || fail "the session's end logged no cancellation: $newest_log"
settings="$(registry)" || fail "no settings were saved"
grep -qx '"conversion_mode"="batch"' <<<"$settings" &&
    grep -qF "\"batch_input_folder\"=\"$(windows_path "$music/pair" | sed 's/\\/\\\\/g')\"" <<<"$settings" ||
    fail "the two songs did not arrive as one drop: $settings"
echo "clicks test: second start and end of the session ($((SECONDS - started)) s)"

# 4. A later start while the running instance hangs.
start_kovalin
first=$started_pid
window="$(main_window)"
kill -STOP "$first"
start_kovalin "$music/hang/待つ.mp3"
second=$started_pid
text="$(as_user wine "$work/helper.exe" box-text Kovalin ok | tr -d '\r')"
grep -qF '次のファイルを起動中のKovalinに渡せませんでした。' <<<"$text" &&
    grep -qF "$(windows_path "$music/hang/待つ.mp3")" <<<"$text" || fail "the failed hand-off was not told: $text"
ended "$second" || fail "the later start did not end"
kill -CONT "$first"
close_kovalin "$first"
echo "clicks test: a failed hand-off is told ($((SECONDS - started)) s)"

# 5. kovalin-cli.exe: its log per user, and the end of the session during a conversion.
as_user wine "$app/kovalin-cli.exe" convert "$music/single/夜明けの歌.mp3" --profile SD >"$work/out.txt" 2>&1 ||
    fail "kovalin-cli.exe convert failed"
probe_video "$music/single/夜明けの歌_SD.mp4" 720 480
[ "$(log_count)" = 4 ] || fail "kovalin-cli.exe wrote no log in $logs"
"${run_as[@]}" "${user_env[@]}" wine "$app/kovalin-cli.exe" convert "$music/cli/長い 曲.mp3" >"$work/out.txt" 2>&1 &
cli=$!
pids+=("$cli")
for _ in $(seq 300); do
    find "$music/cli/temp" -name 'ffmpeg_*.mp4' 2>/dev/null | grep -q . && break
    sleep 0.1
done
as_user wine "$work/helper.exe" end-session kovalin-cli.exe >"$work/session.txt" 2>&1 ||
    fail "session end of kovalin-cli.exe: $(cat "$work/session.txt")"
ended "$cli" 10 || fail "kovalin-cli.exe outlived the session"
[ ! -e "$music/cli/temp" ] || fail "kovalin-cli.exe left its work area"
[ ! -e "$music/cli/長い 曲_FHD.mp4" ] || fail "kovalin-cli.exe left an MP4"
! find "$music/cli" -name '*.__converting__.lock' | grep -q . || fail "kovalin-cli.exe left its lock"
grep -q '結果：キャンセル' "$(ls -t "$logs"/*.log | head -n 1)" || fail "kovalin-cli.exe logged no cancellation"
[ ! -e "$app/logs" ] || fail "logs in the application folder"
echo "clicks test passed in $((SECONDS - started)) s; screenshots in $shots"
