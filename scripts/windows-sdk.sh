#!/usr/bin/env bash
# The Kovalin Windows SDK (x86-64, MinGW-w64 GCC 12, posix threads) that scripts/windows.sh
# builds against: Qt 6.4 (Core, Gui, Widgets, Test; windows and offscreen platforms), TagLib,
# libspng, libjpeg-turbo, FreeType, HarfBuzz, ICU (common), GoogleTest, and ffmpeg.exe /
# ffprobe.exe with libx264, all from Debian 12 (bookworm) source packages with their patches.
#
# Run as root on Debian 12.
#   scripts/windows-sdk.sh               # the SDK in $SDK_PREFIX: unpacks the prebuilt archive
#                                        # when there is one, else builds it (about an hour on
#                                        # two cores, mostly Qt; needs deb-src entries in APT).
#                                        # An SDK whose share/sdk-stamp is not the archive's is
#                                        # replaced by the archive's.
#   scripts/windows-sdk.sh --prebuilt    # only the fast path: never builds; exit status 3,
#                                        # after one line saying so, when no SDK can be had
#   scripts/windows-sdk.sh taglib ffmpeg # only the named build steps
# Settings (environment):
#   SDK_PREFIX   install prefix of the SDK          (default /opt/kovalin-windows-sdk)
#   SDK_ARCHIVE  the prebuilt SDK                    (default ../shared/windows/kovalin-windows-sdk.tar.xz
#                                                     beside the project folder)
#   BUILD_ROOT   sources, build trees, logs          (default /opt/kovalin-windows-sdk-build)
#   OUT_DIR      where the step "pack" writes the archive (default $BUILD_ROOT/out)
#   JOBS         parallel jobs                       (default 2)
# Keep SDK_PREFIX and BUILD_ROOT on neutral paths: both end up in configure strings and
# __FILE__ strings of the binaries.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SDK_PREFIX=${SDK_PREFIX:-/opt/kovalin-windows-sdk}
SDK_ARCHIVE=${SDK_ARCHIVE:-$ROOT/../shared/windows/kovalin-windows-sdk.tar.xz}
BUILD_ROOT=${BUILD_ROOT:-/opt/kovalin-windows-sdk-build}
OUT_DIR=${OUT_DIR:-$BUILD_ROOT/out}
JOBS=${JOBS:-2}
export SDK_PREFIX BUILD_ROOT OUT_DIR JOBS

SELF=$(readlink -f "${BASH_SOURCE[0]}")
SRC=$BUILD_ROOT/src
BLD=$BUILD_ROOT/build
LOGS=$BUILD_ROOT/logs
TC=$SDK_PREFIX/cmake/mingw-w64-x86_64.cmake
DEPS=$SDK_PREFIX/deps
FF=$SDK_PREFIX/ffmpeg
CROSS=x86_64-w64-mingw32
MINGW_GCC_DIR=/usr/lib/gcc/$CROSS/12-posix
MINGW_SYSROOT=/usr/$CROSS
export WINEPREFIX=${WINEPREFIX:-$BUILD_ROOT/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}   # no Mono/Gecko install prompts

ALL_STEPS="packages sources toolchain qtbase taglib libspng libjpeg-turbo freetype harfbuzz icu googletest x264 ffmpeg test-ffmpeg finish test-qt check pack"
SOURCE_PACKAGES="qt6-base taglib libspng libjpeg-turbo freetype harfbuzz icu googletest x264 ffmpeg"

# The version of ffmpeg.exe's component list (step ffmpeg); an SDK with an older one lacks what
# the project and its tests need (MP2/AAC/WAV input, md5 and null muxers, psnr).
FFMPEG_COMPONENTS=2

# What scripts/windows.sh needs of an SDK.
sdk_complete() {
    [ -f "$SDK_PREFIX/qt6/lib/cmake/Qt6/qt.toolchain.cmake" ] && [ -f "$TC" ] &&
        [ -f "$FF/bin/ffmpeg.exe" ] && [ -d "$DEPS/lib/pkgconfig" ] && [ -d "$SDK_PREFIX/icu/share" ]
}

# Which SDK is which: share/sdk-stamp ("kovalin-windows-sdk DATE ffmpeg-components N"), written by
# the step "pack"; SDKs made before it have none.
installed_stamp() { cat "$SDK_PREFIX/share/sdk-stamp" 2>/dev/null || true; }
archive_stamp() { tar -xJOf "$SDK_ARCHIVE" kovalin-windows-sdk/share/sdk-stamp 2>/dev/null || true; }
stamp_components() { sed -n 's/.* ffmpeg-components \([0-9][0-9]*\).*/\1/p' <<<"$1"; }
sdk_current() {
    local components
    components=$(stamp_components "$(installed_stamp)")
    sdk_complete && [ "${components:-0}" -ge "$FFMPEG_COMPONENTS" ]
}

# The fast path: the prebuilt archive holds the top folder kovalin-windows-sdk.
unpack_prebuilt() {
    local parent staging
    if ! command -v xz >/dev/null; then
        apt-get update
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends xz-utils
    fi
    parent=$(dirname "$SDK_PREFIX")
    mkdir -p "$parent"
    staging=$(mktemp -d "$parent/.kovalin-windows-sdk.XXXXXX")
    tar -C "$staging" -xJf "$SDK_ARCHIVE"
    rm -rf "$SDK_PREFIX"
    mv "$staging/kovalin-windows-sdk" "$SDK_PREFIX"
    rm -rf "$staging"
    echo "unpacked $SDK_ARCHIVE into $SDK_PREFIX"
}

# unpacked source directory of a Debian source package, e.g. srcdir freetype -> $SRC/freetype-2.12.1+dfsg
srcdir() {
    local d
    d=$(ls -d "$SRC/$1"-[0-9]*/ 2>/dev/null | head -n1)
    [ -n "$d" ] || { echo "no unpacked source for $1 in $SRC" >&2; exit 1; }
    echo "${d%/}"
}

# configure + build + install one CMake project into $DEPS
cmake_dep() {
    local name=$1 src=$2
    shift 2
    rm -rf "$BLD/$name"
    cmake -S "$src" -B "$BLD/$name" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$TC" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$DEPS" "$@"
    cmake --build "$BLD/$name" --parallel "$JOBS"
    cmake --install "$BLD/$name"
}

# ---------------------------------------------------------------------------------------------
step_packages() {
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        build-essential dpkg-dev ca-certificates time xz-utils perl python3 \
        cmake ninja-build make pkgconf nasm \
        gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
        mingw-w64-x86-64-dev mingw-w64-tools libz-mingw-w64-dev \
        qt6-base-dev qt6-base-dev-tools libutfcpp-dev fonts-dejavu-core \
        wine wine64 ffmpeg
}

step_sources() {
    mkdir -p "$SRC"
    cd "$SRC"
    local p
    for p in $SOURCE_PACKAGES; do
        if ls -d "$p"-[0-9]*/ >/dev/null 2>&1; then
            echo "$p: already unpacked"
        else
            apt-get source "$p"     # downloads and unpacks with the Debian patches applied
        fi
    done
    ls -d "$SRC"/*/
}

step_toolchain() {
    mkdir -p "$SDK_PREFIX/cmake"
    cat > "$TC" <<'EOF'
# CMake toolchain file: Debian 12 mingw-w64 (GCC 12, posix threads) -> x86_64 Windows
# SDK prefix: -DKOVALIN_WINDOWS_SDK=<dir>, or environment KOVALIN_WINDOWS_SDK, or the SDK this
# file lives in (<sdk>/cmake/), else /opt/kovalin-windows-sdk.
if(NOT KOVALIN_WINDOWS_SDK)
  if(DEFINED ENV{KOVALIN_WINDOWS_SDK} AND NOT "$ENV{KOVALIN_WINDOWS_SDK}" STREQUAL "")
    set(KOVALIN_WINDOWS_SDK "$ENV{KOVALIN_WINDOWS_SDK}")
  elseif(EXISTS "${CMAKE_CURRENT_LIST_DIR}/../qt6" OR EXISTS "${CMAKE_CURRENT_LIST_DIR}/../deps")
    get_filename_component(KOVALIN_WINDOWS_SDK "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  else()
    set(KOVALIN_WINDOWS_SDK /opt/kovalin-windows-sdk)
  endif()
endif()
set(KOVALIN_WINDOWS_SDK "${KOVALIN_WINDOWS_SDK}" CACHE PATH "Kovalin Windows SDK prefix")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KOVALIN_WINDOWS_SDK)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${TOOLCHAIN_PREFIX}-windres)
set(CMAKE_AR           /usr/bin/${TOOLCHAIN_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       /usr/bin/${TOOLCHAIN_PREFIX}-ranlib CACHE FILEPATH "")
# Target libraries/headers only from the mingw sysroot and the SDK; programs from the host
set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX} "${KOVALIN_WINDOWS_SDK}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
EOF
    echo "wrote $TC"
}

# Qt 6.4.2 qtbase: Core, Gui, Widgets, Test + windows/offscreen platform plugins.
# -no-feature-tabletevent: Debian removes src/3rdparty/wintab (wintab.h) from its +dfsg source and
# the mingw-w64 headers lack it; the windows plugin includes it for tablet support.
step_qtbase() {
    rm -rf "$BLD/qtbase"
    mkdir -p "$BLD/qtbase"
    cd "$BLD/qtbase"
    "$(srcdir qt6-base)/configure" -prefix "$SDK_PREFIX/qt6" -release -shared \
        -qt-host-path /usr -xplatform win32-g++ -nomake examples -nomake tests \
        -no-opengl -no-dbus -no-icu -no-pkg-config -no-zstd \
        -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion \
        -no-feature-network -no-feature-sql -no-feature-printsupport -no-feature-concurrent \
        -no-feature-xml -no-feature-tabletevent \
        -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TC" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    cmake --build . --parallel "$JOBS"
    cmake --install .
}

# TagLib 1.13: Debian patches it to use the system utf8cpp headers (libutfcpp-dev, header-only,
# /usr/include/utf8cpp), which are not in the mingw sysroot -> add the include dir explicitly.
step_taglib() {
    cmake_dep taglib "$(srcdir taglib)" \
        -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF -DBUILD_EXAMPLES=OFF -DBUILD_BINDINGS=ON \
        -DWITH_ZLIB=ON -DCMAKE_CXX_FLAGS=-I/usr/include/utf8cpp
}

# libspng 0.7.3: upstream installs libspng.pc (Debian ships spng.pc) and puts the DLL in lib/
step_libspng() {
    cmake_dep libspng "$(srcdir libspng)" \
        -DSPNG_SHARED=ON -DSPNG_STATIC=OFF -DBUILD_EXAMPLES=OFF -DENABLE_OPT=ON
}

step_libjpeg_turbo() {
    cmake_dep libjpeg-turbo "$(srcdir libjpeg-turbo)" \
        -DENABLE_SHARED=ON -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON \
        -DREQUIRE_SIMD=OFF -DWITH_JPEG8=OFF -DWITH_JAVA=OFF
}

step_freetype() {
    cmake_dep freetype "$(srcdir freetype)" \
        -DBUILD_SHARED_LIBS=ON -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

step_harfbuzz() {
    cmake_dep harfbuzz "$(srcdir harfbuzz)" \
        -DBUILD_SHARED_LIBS=ON -DCMAKE_PREFIX_PATH="$DEPS" \
        -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF \
        -DHB_HAVE_GLIB=OFF -DHB_HAVE_GOBJECT=OFF -DHB_HAVE_ICU=OFF -DHB_HAVE_GRAPHITE2=OFF \
        -DHB_HAVE_UNISCRIBE=OFF -DHB_HAVE_GDI=OFF -DHB_HAVE_DIRECTWRITE=OFF
}

# ICU 72.1 "common" only, as a static library compiled straight from source/common with the
# stub data library; the real data is loaded at run time from icudt72l.dat (ICU_DATA or
# u_setDataDirectory()). No host ICU build is needed.
icu_cc() { "$CROSS-g++-posix" $ICU_CXXFLAGS -c "$1" -o "$2/$(basename "$1" .cpp).o"; }
step_icu() {
    local s o
    s=$(srcdir icu)/source
    o=$BLD/icu
    rm -rf "$o"
    mkdir -p "$o/obj"
    export CROSS ICU_CXXFLAGS="-O2 -std=c++17 -DNDEBUG -DU_COMMON_IMPLEMENTATION -DU_STATIC_IMPLEMENTATION -DU_ATTRIBUTE_DEPRECATED= -I$s/common"
    export -f icu_cc
    printf '%s\n' "$s"/common/*.cpp "$s"/stubdata/stubdata.cpp |
        xargs -P "$JOBS" -I{} bash -c 'icu_cc "$1" "$2"' _ {} "$o/obj"
    rm -rf "$SDK_PREFIX/icu"
    mkdir -p "$SDK_PREFIX/icu/lib/pkgconfig" "$SDK_PREFIX/icu/include/unicode" "$SDK_PREFIX/icu/share"
    (cd "$o/obj" && "$CROSS-ar" rcs "$SDK_PREFIX/icu/lib/libicuuc.a" $(ls *.o | sort))
    cp "$s"/common/unicode/*.h "$SDK_PREFIX/icu/include/unicode/"
    cp "$s"/data/in/icudt72l.dat "$SDK_PREFIX/icu/share/"
    cat > "$SDK_PREFIX/icu/lib/pkgconfig/icu-uc.pc" <<'EOF'
prefix=${pcfiledir}/../..
libdir=${prefix}/lib
includedir=${prefix}/include

Name: icu-uc
Description: ICU 72.1 common library (static, MinGW-w64); data at run time from share/icudt72l.dat
Version: 72.1
Cflags: -DU_STATIC_IMPLEMENTATION -I${includedir}
Libs: -L${libdir} -licuuc
EOF
}

# GoogleTest 1.12.1 (+ GoogleMock), static; Win32 threading (no pthread flavour mixed in)
step_googletest() {
    cmake_dep googletest "$(srcdir googletest)" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON
}

# x264 (8-bit only), static, only to link into ffmpeg.exe
step_x264() {
    rm -rf "$BLD/x264"
    mkdir -p "$BLD/x264"
    cd "$BLD/x264"
    "$(srcdir x264)/configure" --host=$CROSS --cross-prefix=$CROSS- --prefix="$FF" \
        --bit-depth=8 --enable-static --disable-cli --enable-strip --disable-lavf \
        --disable-swscale --disable-ffms --disable-gpac --disable-lsmash
    make -j"$JOBS"
    make install
}

# FFmpeg 5.1: static ffmpeg.exe + ffprobe.exe. Inputs: every audio kind that turns up under a
# ".mp3" name (MPEG audio layers 1-3, AAC/ADTS, M4A, WAV/PCM, FLAC, Ogg Vorbis/Opus) and the
# picture kinds of covers; the concat demuxer and ffmetadata for videos made of several songs
# (chapters), and the decoded sound of an album as raw 32-bit floats both ways. Outputs: H.264
# (x264) + AAC in MP4. For tests: md5/framemd5/crc/null/rawvideo/wav muxers, PNG and raw
# encoders, psnr/ssim/showinfo filters.
step_ffmpeg() {
    rm -rf "$BLD/ffmpeg"
    mkdir -p "$BLD/ffmpeg"
    cd "$BLD/ffmpeg"
    PKG_CONFIG_LIBDIR="$FF/lib/pkgconfig" "$(srcdir ffmpeg)/configure" \
        --prefix="$FF" --arch=x86_64 --target-os=mingw32 --cross-prefix=$CROSS- \
        --pkg-config=pkg-config --pkg-config-flags=--static \
        --enable-gpl --enable-libx264 --enable-zlib \
        --disable-doc --disable-debug --disable-network --disable-autodetect --disable-ffplay \
        --enable-ffmpeg --enable-ffprobe --disable-everything \
        --enable-protocol=file,pipe,concat \
        --enable-demuxer=mp3,aac,wav,flac,ogg,mov,concat,ffmetadata,pcm_f32le,image2,image2pipe,image_png_pipe,image_jpeg_pipe,image_bmp_pipe,image_webp_pipe,gif \
        --enable-decoder=mp1,mp1float,mp2,mp2float,mp3,mp3float,aac,aac_latm,alac,flac,vorbis,opus,pcm_s16le,pcm_s16be,pcm_s24le,pcm_s32le,pcm_f32le,pcm_u8,pcm_alaw,pcm_mulaw,png,mjpeg,bmp,webp,gif,h264,rawvideo \
        --enable-parser=mpegaudio,aac,aac_latm,flac,vorbis,opus,png,mjpeg,h264 \
        --enable-encoder=libx264,aac,png,rawvideo,pcm_s16le,pcm_f32le \
        --enable-muxer=mp4,mov,ipod,md5,framemd5,crc,framecrc,null,rawvideo,wav,image2,ffmetadata,pcm_f32le \
        --enable-filter=scale,pad,setsar,hstack,vstack,overlay,format,null,anull,aresample,aformat,fps,trim,atrim,copy,acopy,loop,concat,split,asplit,setpts,asetpts,apad,adelay,volume,crop,psnr,ssim,showinfo,ashowinfo \
        --extra-ldflags=-static
    make -j"$JOBS"
    make install
}

# Render a 1920x1080 still-image video from a JPEG cover, a PNG panel and a 3 s MP3 with the
# Windows ffmpeg.exe under Wine, then check the file with the Linux ffprobe.
step_test_ffmpeg() {
    local t=$BLD/test-ffmpeg
    rm -rf "$t"
    mkdir -p "$t"
    cd "$t"
    ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" -ac 2 -c:a libmp3lame -b:a 128k song.mp3
    ffmpeg -v error -y -f lavfi -i "testsrc=size=800x600:rate=1" -frames:v 1 cover.jpg
    ffmpeg -v error -y -f lavfi -i "smptebars=size=480x540:rate=1" -frames:v 1 panel.png
    wine "$FF/bin/ffmpeg.exe" -hide_banner -y -f jpeg_pipe -framerate 1 -i cover.jpg -f png_pipe -i panel.png -i song.mp3 \
        -filter_complex "[0:v]scale=960:960:force_original_aspect_ratio=decrease,pad=960:960:(ow-iw)/2:(oh-ih)/2:black,pad=960:1080:(ow-iw)/2:60:black,setsar=1,loop=loop=-1:size=1[left];[1:v]scale=960:1080,setsar=1[right];[left][right]hstack=inputs=2,format=yuv420p[v]" \
        -map "[v]" -map 2:a:0 -c:v libx264 -preset medium -tune stillimage -r 30 -pix_fmt yuv420p \
        -c:a aac -b:a 192k -ar 44100 -ac 2 -movflags +faststart -shortest out.mp4
    ffprobe -v error -show_entries stream=codec_name,width,height,pix_fmt,sample_rate,channels:format=format_name,duration -of default=nw=1 out.mp4 | tee probe.txt
    grep -qx codec_name=h264 probe.txt
    grep -qx codec_name=aac probe.txt
    grep -qx width=1920 probe.txt
    grep -qx height=1080 probe.txt
    grep -qx pix_fmt=yuv420p probe.txt
    grep -qx sample_rate=44100 probe.txt
    grep -qx channels=2 probe.txt
    wine "$FF/bin/ffprobe.exe" -v error -show_entries format=duration -of default=nw=1 out.mp4 | tr -d '\r' | tee probe-win.txt
    grep -q '^duration=' probe-win.txt
    echo "ffmpeg.exe test passed"
}

# Clean up, make relocatable, add runtime DLLs/fonts/licenses, strip.
step_finish() {
    local f d p
    # Qt: pkg-config files relative to their own location; toolchain path relative to the SDK
    for f in "$SDK_PREFIX"/qt6/lib/pkgconfig/*.pc "$DEPS"/lib/pkgconfig/*.pc "$FF"/lib/pkgconfig/*.pc; do
        [ -f "$f" ] || continue
        grep -q '^prefix=' "$f" || sed -i '1i prefix=${pcfiledir}/../..' "$f"    # gtest*.pc, gmock*.pc
        sed -i -e 's|^prefix=.*|prefix=${pcfiledir}/../..|' \
               -e 's|^exec_prefix=.*|exec_prefix=${prefix}|' \
               -e "s|^libdir=$SDK_PREFIX/[a-z0-9]*/lib/*\$|libdir=\${prefix}/lib|" \
               -e "s|^includedir=$SDK_PREFIX/[a-z0-9]*/include/*\$|includedir=\${prefix}/include|" \
               -e "s|$SDK_PREFIX/[a-z0-9]*/|\${prefix}/|g" "$f"
    done
    # harfbuzz's CMake package names libfreetype.dll.a by absolute path
    sed -i "s|$DEPS/|\${_IMPORT_PREFIX}/|g" "$DEPS/lib/cmake/harfbuzz/harfbuzzConfig.cmake"
    sed -i "s|\"$TC\"|\"\${CMAKE_CURRENT_LIST_DIR}/../../../../cmake/mingw-w64-x86_64.cmake\"|" \
        "$SDK_PREFIX/qt6/lib/cmake/Qt6/qt.toolchain.cmake"
    # offscreen/minimal platform plugins on Windows read fonts from <qt prefix>/lib/fonts
    mkdir -p "$SDK_PREFIX/qt6/lib/fonts"
    cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$SDK_PREFIX/qt6/lib/fonts/"

    # deps: spng.pc name, DLLs in bin/, drop tools/docs not needed to build against
    cp "$DEPS/lib/pkgconfig/libspng.pc" "$DEPS/lib/pkgconfig/spng.pc"
    [ ! -f "$DEPS/lib/libspng.dll" ] || mv "$DEPS/lib/libspng.dll" "$DEPS/bin/"
    rm -f "$DEPS"/bin/*.exe "$DEPS/bin/taglib-config.cmd"
    rm -rf "$DEPS/share/man" "$DEPS/share/doc"
    rmdir "$DEPS/share" 2>/dev/null || true

    # ffmpeg: only ffmpeg.exe and ffprobe.exe are needed
    rm -rf "$FF/lib" "$FF/include" "$FF/share"

    # MinGW runtime DLLs the Qt and deps DLLs import (for Wine and for packaging)
    mkdir -p "$SDK_PREFIX/runtime/bin"
    cp "$MINGW_GCC_DIR/libstdc++-6.dll" "$MINGW_GCC_DIR/libgcc_s_seh-1.dll" \
       "$MINGW_SYSROOT/lib/libwinpthread-1.dll" "$MINGW_SYSROOT/lib/zlib1.dll" "$SDK_PREFIX/runtime/bin/"

    # licenses (Debian copyright files)
    for p in $SOURCE_PACKAGES; do
        d=$(srcdir "$p")
        mkdir -p "$SDK_PREFIX/share/licenses/$p"
        cp "$d/debian/copyright" "$SDK_PREFIX/share/licenses/$p/copyright"
    done
    for p in gcc-mingw-w64-base mingw-w64-common libz-mingw-w64 fonts-dejavu-core; do
        mkdir -p "$SDK_PREFIX/share/licenses/$p"
        cp "/usr/share/doc/$p/copyright" "$SDK_PREFIX/share/licenses/$p/copyright"
    done

    # upstream text that merely mentions /tmp/ (qmake branches for other compilers and
    # platforms, comments), so that the SDK holds no scratch path at all
    sed -i 's| /tmp/fake_| fake_|g' "$SDK_PREFIX/qt6/mkspecs/features/toolchain.prf"
    sed -i 's|/tmp/device_destinations.mk|device_destinations.mk|' "$SDK_PREFIX/qt6/mkspecs/features/uikit/xcodebuild.mk"

    # strip DLLs and executables
    find "$SDK_PREFIX" -type f \( -iname '*.dll' -o -iname '*.exe' \) -print0 |
        xargs -0 "$CROSS-strip" --strip-unneeded
    # FFmpeg's av_tempfile() tries "/tmp/<prefix>XXXXXX" and then, on Windows, "./<prefix>XXXXXX":
    # keep only the latter (same length string, padded with NULs)
    perl -0777 -pi -e 's|/tmp/%sXXXXXX|./%sXXXXXX\0\0\0|g' "$FF/bin/ffmpeg.exe" "$FF/bin/ffprobe.exe"
    du -sh "$SDK_PREFIX"
}

# Build a small Qt Widgets/Test program against the installed SDK (through qt.toolchain.cmake)
# and run it under Wine with the offscreen platform: checks the toolchain file, DLL lookup via
# WINEPATH, plugin lookup and the offscreen fonts.
step_test_qt() {
    local t=$BLD/test-qt
    rm -rf "$t"
    mkdir -p "$t/src"
    cat > "$t/src/CMakeLists.txt" <<'END_CMAKE'
cmake_minimum_required(VERSION 3.16)
project(sdk_qt_test CXX)
set(CMAKE_AUTOMOC ON)
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Test)
add_executable(sdk_qt_test main.cpp)
target_link_libraries(sdk_qt_test PRIVATE Qt6::Widgets Qt6::Test)
END_CMAKE
    cat > "$t/src/main.cpp" <<'END_CPP'
#include <QtTest>
#include <QtWidgets>

class SdkQtTest : public QObject
{
    Q_OBJECT
private slots:
    void offscreenPlatform() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen")); }
    void fontsAvailable() { QVERIFY(!QFontDatabase::families().isEmpty()); }
    void labelDrawsText()
    {
        QLabel label(QStringLiteral("Kovalin"));
        QPalette pal = label.palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, Qt::black);
        label.setPalette(pal);
        label.setAutoFillBackground(true);
        label.resize(200, 60);
        const QImage img = label.grab().toImage();
        bool dark = false;
        for (int y = 0; y < img.height() && !dark; ++y)
            for (int x = 0; x < img.width() && !dark; ++x)
                dark = qGray(img.pixel(x, y)) < 128;
        QVERIFY(dark);
    }
};

QTEST_MAIN(SdkQtTest)
#include "main.moc"
END_CPP
    cmake -S "$t/src" -B "$t/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$SDK_PREFIX/qt6/lib/cmake/Qt6/qt.toolchain.cmake"
    cmake --build "$t/build" --parallel "$JOBS"
    cd "$t/build"
    # Wine does not pass QT_* variables to Windows programs; WINEQT_* arrive as QT_*.
    # QTest output is written to a file: under Wine it does not reach a redirected stdout.
    WINEPATH="$SDK_PREFIX/qt6/bin;$SDK_PREFIX/deps/bin;$SDK_PREFIX/runtime/bin" WINEQT_QPA_PLATFORM=offscreen \
        wine ./sdk_qt_test.exe -o result.txt,txt || { cat result.txt; exit 1; }
    cat result.txt
    echo "Qt test passed"
}

# nothing from build machines' scratch folders may be inside the SDK
step_check() {
    if grep -rl -e /tmp/ "$SDK_PREFIX"; then
        echo "found scratch-folder paths in the SDK" >&2
        exit 1
    fi
    echo "no scratch-folder paths in $SDK_PREFIX"
}

step_pack() {
    mkdir -p "$OUT_DIR" "$SDK_PREFIX/share"
    # which SDK this is: the build date and the version of the component list
    printf 'kovalin-windows-sdk %s ffmpeg-components %s\n' "$(date -u +%Y-%m-%d)" "$FFMPEG_COMPONENTS" \
        > "$SDK_PREFIX/share/sdk-stamp"
    tar -C "$(dirname "$SDK_PREFIX")" --sort=name --owner=0 --group=0 --numeric-owner \
        -cJf "$OUT_DIR/kovalin-windows-sdk.tar.xz" "$(basename "$SDK_PREFIX")"
    ls -l "$OUT_DIR/kovalin-windows-sdk.tar.xz"
}

# ---------------------------------------------------------------------------------------------
if [ "${1:-}" = --step ]; then
    s=${2//-/_}
    "step_$s"
    exit 0
fi

# The SDK in $SDK_PREFIX is used when it is the archive's (same stamp) or, without an archive,
# when it is complete and new enough; another one is replaced by the archive's.
if [ "${1:-}" = --prebuilt ] || [ $# -eq 0 ]; then
    if [ -f "$SDK_ARCHIVE" ]; then
        wanted=$(archive_stamp)
        if sdk_complete && [ -n "$wanted" ] && [ "$(installed_stamp)" = "$wanted" ]; then
            echo "Windows SDK: $SDK_PREFIX ($wanted)"
            exit 0
        fi
        if [ -d "$SDK_PREFIX" ]; then
            echo "the Windows SDK in $SDK_PREFIX ($(installed_stamp || true)) is not the archive's ($wanted): replacing it"
        fi
        unpack_prebuilt
        sdk_current || { echo "the archive $SDK_ARCHIVE did not give a complete, current SDK" >&2; exit 1; }
        exit 0
    fi
    if sdk_current; then
        echo "Windows SDK: $SDK_PREFIX ($(installed_stamp))"
        exit 0
    fi
    if [ "${1:-}" = --prebuilt ]; then
        if sdk_complete; then
            echo "The Windows SDK in $SDK_PREFIX is older than this project needs and $SDK_ARCHIVE does not exist (scripts/windows-sdk.sh builds a new one in about an hour)."
        else
            echo "No Windows SDK: neither $SDK_PREFIX nor $SDK_ARCHIVE exists (scripts/windows-sdk.sh builds one in about an hour)."
        fi
        exit 3
    fi
fi

mkdir -p "$LOGS"
for s in ${*:-$ALL_STEPS}; do
    echo "== $s ($(date -u +%H:%M:%S))"
    rc=0
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f "$s: wall %e s, user %U s, sys %S s" -o "$LOGS/$s.time" \
            bash "$SELF" --step "$s" > "$LOGS/$s.log" 2>&1 || rc=$?
    else
        bash "$SELF" --step "$s" > "$LOGS/$s.log" 2>&1 || rc=$?
    fi
    if [ "$rc" != 0 ]; then
        tail -n 30 "$LOGS/$s.log"
        echo "step $s failed (exit $rc); full log: $LOGS/$s.log" >&2
        exit 1
    fi
    [ ! -f "$LOGS/$s.time" ] || cat "$LOGS/$s.time"
done
