#!/usr/bin/env bash
# Takes the README's screenshots from the real application on a virtual X display: the main
# window in single-song and in batch mode, and the preview dialog. The pictures go to docs/.
# Usage: scripts/screenshots.sh [build-dir]   (default: build; built first when missing)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$root" && realpath -m "${1:-build}")"
app="$build/bin/Kovalin"
docs="$root/docs"

if [ -z "${KOVALIN_SCREENSHOTS_ON_XVFB:-}" ]; then
    [ -x "$app" ] || "$root/scripts/setup.sh" "$build" Kovalin
    # A screen large enough for the plain (unscrolled) layout of the main window.
    KOVALIN_SCREENSHOTS_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$build"
fi

work="$(mktemp -d /tmp/kovalin-demo.XXXXXX)"
app_pid=""
cleanup() {
    if [ -n "$app_pid" ]; then
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# The application's settings and temporary files stay inside the demo folder.
export XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/Brelmoth" "$TMPDIR" "$XDG_RUNTIME_DIR" "$docs"
chmod 700 "$XDG_RUNTIME_DIR"

music="$work/Music"
album="$music/Album"
mkdir -p "$album"
make_song() {
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=$2:duration=2" -c:a libmp3lame \
        -id3v2_version 3 -metadata title="$3" -metadata artist="Brelmoth Ensemble" \
        -metadata album="Kovalin Sampler" "$1"
}
make_song "$music/Sunrise.mp3" 440 "夜明けのメロディ"
make_song "$album/01 Morning.mp3" 523 "朝の光"
make_song "$album/02 Evening.mp3" 659 "夕暮れの街"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "mandelbrot=size=800x800" -frames:v 1 "$music/Sunrise.png"
cp "$music/Sunrise.png" "$album/cover.png"

write_settings() {
    printf '[General]\n%s\n' "$1" >"$XDG_CONFIG_HOME/Brelmoth/Kovalin.conf"
}

# Starts the application and waits for its main window (shown after the 3-second splash).
start_app() {
    "$app" >/dev/null 2>&1 &
    app_pid=$!
    main_window="$(timeout 30 xdotool search --sync --onlyvisible --name 'Kovalin  Ver.1.0' | head -n 1)"
    sleep 1
}

stop_app() {
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

# Saves one window as a small PNG (256 colours).
shoot() {
    import -window "$1" -colors 256 "PNG8:$docs/$2"
    echo "$docs/$2: $(stat -c %s "$docs/$2") bytes"
}

write_settings "conversion_mode=single
output_profile=FHD
single_mp3_file=$music/Sunrise.mp3
single_cover_file=$music/Sunrise.png
single_output_file=$music/Sunrise_FHD.mp4"
start_app
shoot "$main_window" screenshot-single.png

# The preview button is the first of the three action buttons above the progress bar.
eval "$(xdotool getwindowgeometry --shell "$main_window")"
xdotool mousemove --window "$main_window" $((WIDTH / 6)) $((HEIGHT - 60)) click 1
preview="$(timeout 30 xdotool search --sync --onlyvisible --name 'プレビュー - FHD' | head -n 1)"
sleep 1
shoot "$preview" screenshot-preview.png
xdotool key --window "$preview" Escape
stop_app

write_settings "conversion_mode=batch
output_profile=FHD
auto_output_folder=true
batch_input_folder=$album"
start_app
shoot "$main_window" screenshot-batch.png
stop_app
