#!/usr/bin/env bash
# Makes the Windows Installer package of an application folder with wixl (Debian's msitools):
# packaging/windows/kovalin.wxs with every file of the folder, and the marker of an installed
# copy (the application then keeps its logs in the user's own folder).
# Usage: scripts/windows-msi.sh APPLICATION_FOLDER OUTPUT.msi [VERSION]   (VERSION: 1.0.0)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
app="$(realpath "$1")"
output="$(realpath -m "$2")"
version="${3:-1.0.0}"
marker=installed-system-wide # KOVALIN_SYSTEM_WIDE_MARKER of CMakeLists.txt

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The folder as installed: the application folder's files (linked, not copied) and the marker.
cp -al "$app" "$work/files" 2>/dev/null || cp -a "$app" "$work/files"
: >"$work/files/$marker"
# wixl takes the files' paths relative to the folder it runs in.
cp "$root/packaging/windows/kovalin.wxs" "$work/"
cd "$work"
find files -type f | LC_ALL=C sort |
    wixl-heat -p files/ --directory-ref INSTALLDIR --component-group ApplicationFiles --var var.AppDir --win64 \
        >files.wxs
wixl -a x64 -D Version="$version" -D AppDir=files -D Win64=yes -o "$output" kovalin.wxs files.wxs
# wixl (msitools 0.101) stores no text outside ASCII: the Japanese message that refuses to put an
# older version over a newer one is written afterwards, in the Japanese code page.
message="$(sed -n 's/.*DowngradeErrorMessage="\([^"]*\)".*/\1/p' kovalin.wxs)"
printf '\r\n\r\n932\t_ForceCodepage\r\n' >_ForceCodepage.idt
msibuild "$output" -i _ForceCodepage.idt
msibuild "$output" -q "UPDATE \`LaunchCondition\` SET \`Description\` = '$message' WHERE \`Condition\` = 'NOT WIX_DOWNGRADE_DETECTED'"
echo "$output: $(stat -c %s "$output") bytes"
