#!/usr/bin/env bash
# The papers of the Windows application folder (the zip's, which the MSI installs as it is):
# the Japanese README.txt, THIRD-PARTY-NOTICES.txt naming every program and library of the
# folder and FFmpeg as ffmpeg.exe reports itself, with the written offer; the full licence texts
# in licenses/, the Debian copyright files in licenses/debian/, source/ with the SDK's script.
# Usage: tests/windows/papers_test.sh APPLICATION_FOLDER   (with Wine's prefix in WINEPREFIX)
set -euo pipefail
app="$1"
failures=0
fail() {
    echo "papers test: $*" >&2
    failures=$((failures + 1))
}

# Text files as Notepad reads them: UTF-8 with a byte-order mark, CR LF.
for text in README.txt THIRD-PARTY-NOTICES.txt source/README.txt licenses/GPL-2.0.txt; do
    [ -s "$app/$text" ] || { fail "no $text"; continue; }
    [ "$(head -c 3 "$app/$text" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "$text has no byte-order mark"
    ! grep -q $'[^\r]$' "$app/$text" || fail "$text has lines without CR LF"
done
grep -q 'メイリオ' "$app/README.txt" && grep -q '展開' "$app/README.txt" &&
    grep -q 'Brelmoth\\Kovalin\\logs' "$app/README.txt" && grep -q 'licenses' "$app/README.txt" ||
    fail "README.txt does not tell about the font, extracting, the logs and the licences"

# Full texts, not pointers to a folder of Debian's.
for licence in GPL-2.0 GPL-3.0 LGPL-2.1 LGPL-3.0 MPL-1.1 FTL MIT MIT-HarfBuzz BSD-2-Clause BSD-3-Clause IJG ICU \
    Zlib libpng-2.0 GCC-Runtime-Library-Exception-3.1; do
    file="$app/licenses/$licence.txt"
    [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" -gt 700 ] || fail "licenses/$licence.txt is missing or short"
done
grep -q 'GNU GENERAL PUBLIC LICENSE' "$app/licenses/GPL-2.0.txt" && grep -q 'Version 2, June 1991' "$app/licenses/GPL-2.0.txt" ||
    fail "licenses/GPL-2.0.txt is not the GPL version 2"
grep -q 'The FreeType Project LICENSE' "$app/licenses/FTL.txt" || fail "licenses/FTL.txt is not the FreeType licence"
for package in ffmpeg x264 qt6-base taglib freetype harfbuzz libjpeg-turbo libspng icu libz-mingw-w64 \
    gcc-mingw-w64 mingw-w64; do
    [ -s "$app/licenses/debian/$package.txt" ] || fail "no Debian copyright file of $package"
done
[ -s "$app/source/windows-sdk.sh" ] && grep -q 'step_ffmpeg()' "$app/source/windows-sdk.sh" ||
    fail "source/ lacks the SDK's build script"

notices="$(tr -d '\r' <"$app/THIRD-PARTY-NOTICES.txt")"
# Every program and library of the folder, by its file name.
while IFS= read -r binary; do
    grep -qF "$(basename "$binary")" <<<"$notices" || fail "THIRD-PARTY-NOTICES.txt does not name $binary"
done < <(cd "$app" && find . -type f \( -iname '*.dll' -o -iname '*.exe' \) | sed 's|^\./||')
# FFmpeg as the bundled program reports itself.
version="$(wine "$app/ffmpeg/ffmpeg.exe" -version 2>/dev/null | head -n 1 | tr -d '\r' | sed -n 's/^ffmpeg version \([^ ]*\).*/\1/p')"
[ -n "$version" ] && grep -q "^1\. FFmpeg $version\$" <<<"$notices" ||
    fail "THIRD-PARTY-NOTICES.txt does not name FFmpeg $version, the bundled one"
for fact in 'GPL-2.0-or-later' 'LGPL-3.0-only' 'Written offer for source code' 'three years' \
    'ffmpeg 7:5.1.9-0+deb12u1' 'x264 2:0.164.3095+gitbaee400-3' 'qt6-base 6.4.2+dfsg-10'; do
    grep -qF -- "$fact" <<<"$notices" || fail "THIRD-PARTY-NOTICES.txt lacks '$fact'"
done
grep -qE '^  [^ @]+ <[^ >]+@[^ >]+>$' <<<"$notices" && ! grep -q '@CONTACT@' <<<"$notices" ||
    fail "the written offer names no address"

[ "$failures" = 0 ] || exit 1
echo "papers test passed"
