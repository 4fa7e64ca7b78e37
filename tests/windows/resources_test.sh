#!/usr/bin/env bash
# The resources that Windows reads from Kovalin.exe and kovalin-cli.exe before they run: the
# manifest, the version information and the icon in every size that Explorer asks for; and no
# FFmpeg version of someone else's build named in the application.
# Usage: tests/windows/resources_test.sh SOURCE_DIR EXECUTABLE...
set -euo pipefail
source_dir="$1"
shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "resources test: $*" >&2
    failures=$((failures + 1))
}

# The About box's copyright line, as windres writes it back (the © as an octal escape).
copyright="$(grep -o 'Copyright © [^"]*' "$source_dir/window/main_window_help.cpp" | sed 's/©/\\251/')"
[ -n "$copyright" ] || fail "no copyright line in the About box"

for exe in "$@"; do
    name="$(basename "$exe")"
    wrestool -x --raw --type=24 --name=1 "$exe" >"$work/manifest.xml" || true
    for fact in 'level="asInvoker"' 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' \
        '>true</longPathAware>' '>PerMonitorV2</dpiAwareness>' \
        'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'; do
        grep -qF "$fact" "$work/manifest.xml" || fail "$name: the manifest lacks $fact"
    done

    wrestool -x --type=14 "$exe" >"$work/icon.ico" || true
    sizes="$(icotool -l "$work/icon.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\1 --bit-depth=32.*/\1/p' | sort -n | tr '\n' ' ')"
    [ "$sizes" = "16 24 32 48 64 256 " ] || fail "$name: icon sizes are '$sizes'"

    x86_64-w64-mingw32-windres -i "$exe" -O rc 2>/dev/null | sed -n '/VERSIONINFO/,/^END/p' >"$work/version.rc"
    for fact in ' FILEVERSION 1, 0, 0, 0' ' PRODUCTVERSION 1, 0, 0, 0' \
        'VALUE "ProductName", "Kovalin"' 'VALUE "CompanyName", "Brelmoth"' \
        'VALUE "FileVersion", "1.0.0.0"' 'VALUE "ProductVersion", "1.0.0.0"' \
        "VALUE \"OriginalFilename\", \"$name\"" "VALUE \"LegalCopyright\", L\"$copyright\""; do
        grep -qF "$fact" "$work/version.rc" || fail "$name: the version information lacks $fact"
    done
    grep -q 'VALUE "FileDescription", L\?"Kovalin' "$work/version.rc" || fail "$name: no file description"
done

for exe in "$@"; do
    if grep -q '8\.1\.2' "$exe"; then
        fail "$(basename "$exe") names FFmpeg 8.1.2"
    fi
done

[ "$failures" = 0 ] || exit 1
echo "resources test passed: $*"
