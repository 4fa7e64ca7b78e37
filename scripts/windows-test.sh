#!/usr/bin/env bash
# Builds the Windows version (scripts/windows.sh) and tests it under Wine: the engine,
# command-line and window test programs (offscreen) with the SDK's ffmpeg.exe and the
# executables' resources, then the zipped application itself (tests/windows/package_test.sh: its
# papers, kovalin-cli.exe convert, Kovalin.exe on a virtual X display with the windows platform,
# a second instance passing its paths), then the installer (tests/windows/msi_test.sh: install,
# convert from the installed folder, upgrade, uninstall), then the application driven by mouse
# clicks as a user who cannot write into its folder (tests/windows/clicks_test.sh: one song, a
# batch, a second start, the end of the session, a failed hand-off).
# Wine runs in a prefix of its own, build-windows/wine, made on the first run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sdk="${KOVALIN_WINDOWS_SDK:-/opt/kovalin-windows-sdk}"
build="$root/build-windows"

bash "$root/scripts/windows.sh"

# Wine takes file names and arguments in the locale's encoding: UTF-8, for Japanese names.
export LC_ALL=C.UTF-8
export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="$sdk/qt6/bin;$sdk/deps/bin;$sdk/runtime/bin"
# Meiryo is not on this machine: the programs started as a user starts them (kovalin-cli.exe,
# Kovalin.exe) find Noto Sans CJK at its place, and Wine's own dialogs (the box of a second
# instance) draw Japanese with it too. The test programs name the font through their test seam.
prepare_prefix() {
    if [ ! -d "$WINEPREFIX/drive_c/windows/Fonts" ]; then
        wineboot --init && wineserver -w || return 1
    fi
    ln -sf /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc \
        "$WINEPREFIX/drive_c/windows/Fonts/meiryo.ttc" || return 1
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Tahoma /d 'Noto Sans CJK JP' /f
}
# A prefix whose making fails is made once more from nothing; a second failure shows what Wine said.
if ! prepare_prefix >"$build/wine-prefix.log" 2>&1; then
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    if ! prepare_prefix >"$build/wine-prefix.log" 2>&1; then
        echo "Wine's prefix could not be made:" >&2
        cat "$build/wine-prefix.log" >&2
        exit 1
    fi
fi

cd "$build"
ctest --output-on-failure -j"${JOBS:-2}" --timeout 900
bash "$root/tests/windows/package_test.sh" "$build/Kovalin-1.0.0-windows-x64.zip"
bash "$root/tests/windows/msi_test.sh" "$build/Kovalin-1.0.0-x64.msi" "$build/Kovalin-1.0.0-windows-x64"
bash "$root/tests/windows/clicks_test.sh" "$build/Kovalin-1.0.0-windows-x64" "$build"
wineserver -k || true
