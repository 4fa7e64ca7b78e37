#!/usr/bin/env bash
# Builds the Windows version (scripts/windows.sh) and tests it under Wine: the engine,
# command-line and window test programs (offscreen) with the SDK's ffmpeg.exe, then the zipped
# application itself (tests/windows/package_test.sh: kovalin-cli.exe convert, Kovalin.exe on a
# virtual X display with the windows platform, a second instance passing its paths).
# Wine runs in a prefix of its own, build-windows/wine, made on the first run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sdk="${KOVALIN_WINDOWS_SDK:-/opt/kovalin-windows-sdk}"
build="$root/build-windows"

bash "$root/scripts/windows.sh"

export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="$sdk/qt6/bin;$sdk/deps/bin;$sdk/runtime/bin"
if [ ! -d "$WINEPREFIX/drive_c" ]; then
    wineboot --init >/dev/null 2>&1
fi
wineserver -w

cd "$build"
ctest --output-on-failure -j"${JOBS:-2}" --timeout 900
bash "$root/tests/windows/package_test.sh" "$build/Kovalin-1.0.0-windows-x64.zip"
wineserver -k || true
