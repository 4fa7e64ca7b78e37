#!/usr/bin/env bash
# Lays the papers of the Windows application folder beside its programs, for the zip and the
# MSI alike: README.txt (Japanese), THIRD-PARTY-NOTICES.txt with the written offer for the
# source, licenses/ (the full text of every licence involved, and licenses/debian/ with the
# Debian copyright file of every source package, which holds each copyright notice), source/
# (the SDK's build script and what it changes besides Debian's patches), and FFmpeg's own
# notices in ffmpeg/. Every text file is UTF-8 with a byte-order mark and CR LF line ends, as
# Notepad expects them.
# Usage: scripts/windows-papers.sh APPLICATION_FOLDER   (KOVALIN_WINDOWS_SDK: the SDK)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sdk="${KOVALIN_WINDOWS_SDK:-/opt/kovalin-windows-sdk}"
app="$1"
papers="$root/packaging/windows"
debian_copyright="$sdk/share/licenses"
common=/usr/share/common-licenses

# The Debian source packages whose programs and libraries the folder holds, by the name of their
# copyright file in the SDK: licenses/debian/NAME.txt.
declare -A copyright_files=(
    [ffmpeg]=ffmpeg [x264]=x264 [qt6-base]=qt6-base [taglib]=taglib [freetype]=freetype
    [harfbuzz]=harfbuzz [libjpeg-turbo]=libjpeg-turbo [libspng]=libspng [icu]=icu
    [libz-mingw-w64]=libz-mingw-w64 [gcc-mingw-w64]=gcc-mingw-w64-base [mingw-w64]=mingw-w64-common)

fail() {
    echo "windows-papers: $*" >&2
    exit 1
}

# Text as Windows' Notepad reads it best: a byte-order mark and CR LF.
windows_text() {
    printf '\xef\xbb\xbf'
    sed 's/\r$//; s/$/\r/'
}

# The text of the first "License: NAME" paragraph of a Debian copyright file that carries one:
# its indented lines, a line " ." being an empty one.
licence_paragraph() {
    awk -v name="$2" '
        found && /^[ \t]/ { line = $0; sub(/^[ \t]/, "", line); if (line == ".") line = ""; print line; printed = 1; next }
        found { if (printed) exit; found = 0 }
        $0 == "License: " name { found = 1; printed = 0 }' "$1"
}

# licenses/FILE from a Debian copyright file's licence paragraph, with a line saying where it
# comes from; fails when the paragraph is missing or empty.
licence_from_debian() {
    local file="$1" package="$2" name="$3" text
    text="$(licence_paragraph "$debian_copyright/$package/copyright" "$name")"
    [ "$(wc -l <<<"$text")" -ge 4 ] || fail "no licence text '$name' in the copyright file of $package"
    {
        echo "The text of the licence \"$name\" as in the Debian copyright file of $package"
        echo "(licenses/debian). The copyright notices of each component are in that folder."
        echo
        echo "$text"
    } | windows_text >"$app/licenses/$file"
}

rm -rf "$app/licenses" "$app/source"
mkdir -p "$app/licenses/debian" "$app/source" "$app/ffmpeg"

# The licences that Debian keeps whole in /usr/share/common-licenses.
for pair in GPL-2:GPL-2.0 GPL-3:GPL-3.0 LGPL-2.1:LGPL-2.1 LGPL-3:LGPL-3.0 MPL-1.1:MPL-1.1 CC0-1.0:CC0-1.0; do
    [ -s "$common/${pair%%:*}" ] || fail "$common/${pair%%:*} is missing"
    windows_text <"$common/${pair%%:*}" >"$app/licenses/${pair#*:}.txt"
done
# The others, from the copyright files of the packages that use them.
licence_from_debian FTL.txt freetype FTL
licence_from_debian MIT.txt mingw-w64-common expat
licence_from_debian MIT-HarfBuzz.txt harfbuzz MIT
licence_from_debian BSD-2-Clause.txt libspng BSD-2-Clause
licence_from_debian BSD-3-Clause.txt libjpeg-turbo BSD-3-clause
licence_from_debian IJG.txt libjpeg-turbo BSD-BY-LC-NE
licence_from_debian ICU.txt icu MIT
licence_from_debian Unicode.txt qt6-base Unicode
licence_from_debian Zlib.txt libz-mingw-w64 Zlib
licence_from_debian libpng-2.0.txt libspng libpng-2.0
licence_from_debian ISC.txt qt6-base ISC
licence_from_debian ZPL-2.1.txt mingw-w64-common ZPL-2.1
licence_from_debian ICC.txt qt6-base ICC
licence_from_debian brg-endian.txt qt6-base brg-endian
sed -n '/^GCC RUNTIME LIBRARY EXCEPTION$/,/requirements of the license of GCC\.$/p' \
    "$debian_copyright/gcc-mingw-w64-base/copyright" | windows_text >"$app/licenses/GCC-Runtime-Library-Exception-3.1.txt"
[ "$(wc -l <"$app/licenses/GCC-Runtime-Library-Exception-3.1.txt")" -ge 50 ] ||
    fail "no GCC Runtime Library Exception in the copyright file of gcc-mingw-w64"

for package in "${!copyright_files[@]}"; do
    source_file="$debian_copyright/${copyright_files[$package]}/copyright"
    [ -s "$source_file" ] || fail "$source_file is missing"
    windows_text <"$source_file" >"$app/licenses/debian/$package.txt"
done

# The written offer names the contact of the project's packages.
contact="$(sed -n 's/.*CPACK_PACKAGE_CONTACT "\(.*\)")$/\1/p' "$root/cmake/package.cmake")"
[ -n "$contact" ] || fail "no CPACK_PACKAGE_CONTACT in cmake/package.cmake"
sed "s|@CONTACT@|$contact|g" "$papers/THIRD-PARTY-NOTICES.txt" | windows_text >"$app/THIRD-PARTY-NOTICES.txt"
windows_text <"$papers/README.txt" >"$app/README.txt"

windows_text <"$papers/source-README.txt" >"$app/source/README.txt"
cp "$root/scripts/windows-sdk.sh" "$app/source/windows-sdk.sh"

# The FFmpeg box of the Help menu sends the user to the ffmpeg folder for FFmpeg's licence.
windows_text <"$debian_copyright/ffmpeg/copyright" >"$app/ffmpeg/copyright-ffmpeg.txt"
windows_text <"$debian_copyright/x264/copyright" >"$app/ffmpeg/copyright-x264.txt"
cp "$app/licenses/GPL-2.0.txt" "$app/ffmpeg/GPL-2.0.txt"
