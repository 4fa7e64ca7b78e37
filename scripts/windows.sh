#!/usr/bin/env bash
# Cross-compiles Kovalin for 64-bit Windows with MinGW-w64 against the Kovalin Windows SDK
# (scripts/windows-sdk.sh) into build-windows/, and makes the application folder
# build-windows/Kovalin-1.0.0-windows-x64/, its zip build-windows/Kovalin-1.0.0-windows-x64.zip
# (the portable form) and the installer build-windows/Kovalin-1.0.0-x64.msi (wixl): Kovalin.exe,
# kovalin-cli.exe, the DLLs they load, the Qt plugins (platforms, styles, imageformats), assets/,
# ffmpeg/ffmpeg.exe, ICU's data file, and the papers (scripts/windows-papers.sh: README.txt,
# THIRD-PARTY-NOTICES.txt, licenses/, source/). The test programs are built as well
# (build-windows/tests).
# Installs the packages it needs and unpacks the prebuilt SDK first, when they are missing.
# Settings (environment): KOVALIN_WINDOWS_SDK (default /opt/kovalin-windows-sdk), JOBS (default 2).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sdk="${KOVALIN_WINDOWS_SDK:-/opt/kovalin-windows-sdk}"
build="$root/build-windows"
jobs="${JOBS:-2}"
name="Kovalin-1.0.0-windows-x64"
cross=x86_64-w64-mingw32

bash "$root/scripts/install_packages.sh" "$root/scripts/packages.txt" "$root/scripts/packages-windows.txt"

SDK_PREFIX="$sdk" bash "$root/scripts/windows-sdk.sh" --prebuilt

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
export PKG_CONFIG_LIBDIR="$sdk/deps/lib/pkgconfig:$sdk/icu/lib/pkgconfig:/usr/$cross/lib/pkgconfig"
# -O2 as on Linux; the executables carry no debugging information.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_TOOLCHAIN_FILE="$sdk/qt6/lib/cmake/Qt6/qt.toolchain.cmake" -DKOVALIN_WINDOWS_SDK="$sdk" \
    -DCMAKE_PREFIX_PATH="$sdk/deps" \
    -DKOVALIN_SYSTEM_FFMPEG="$sdk/ffmpeg/bin/ffmpeg.exe" -DKOVALIN_FFPROBE="$sdk/ffmpeg/bin/ffprobe.exe" \
    -DKOVALIN_BUILD_BENCHMARKS=OFF "${launcher[@]}"
cmake --build "$build" --parallel "$jobs"

# The application folder, from what the build laid out in build-windows/bin.
app="$build/$name"
rm -rf "$app" "$build/$name.zip"
mkdir -p "$app/ffmpeg" "$app/platforms" "$app/styles" "$app/imageformats"
cp "$build/bin/Kovalin.exe" "$build/bin/kovalin-cli.exe" "$build/bin/"icudt*.dat "$app/"
cp -r "$build/bin/assets" "$app/"
cp "$sdk/ffmpeg/bin/ffmpeg.exe" "$app/ffmpeg/"
cp "$sdk/qt6/plugins/platforms/qwindows.dll" "$app/platforms/"
cp "$sdk/qt6/plugins/styles/"*.dll "$app/styles/"
cp "$sdk/qt6/plugins/imageformats/"*.dll "$app/imageformats/"
KOVALIN_WINDOWS_SDK="$sdk" bash "$root/scripts/windows-papers.sh" "$app"
"$cross-strip" --strip-unneeded "$app/Kovalin.exe" "$app/kovalin-cli.exe"

# Every DLL that the executables and plugins load, and the DLLs those load, from the SDK.
dll_folders=("$sdk/qt6/bin" "$sdk/deps/bin" "$sdk/runtime/bin")
imports() { "$cross-objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
queue=("$app"/*.exe "$app"/*/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
    file="${queue[0]}"
    queue=("${queue[@]:1}")
    for dll in $(imports "$file"); do
        [ -e "$app/$dll" ] && continue
        for folder in "${dll_folders[@]}"; do
            if [ -f "$folder/$dll" ]; then
                cp "$folder/$dll" "$app/"
                queue+=("$app/$dll")
                break
            fi
        done # a DLL found nowhere here is one of Windows' own
    done
done

(cd "$build" && cmake -E tar cf "$name.zip" --format=zip "$name")
echo "$build/$name.zip: $(stat -c %s "$build/$name.zip") bytes"
bash "$root/scripts/windows-msi.sh" "$app" "$build/Kovalin-1.0.0-x64.msi"
