#!/usr/bin/env bash
# The Windows Installer package under Wine, as a user without administrator rights meets it:
# 1. msiexec /i /qn installs every file of the application folder, with the marker of an
#    installed copy, into %LOCALAPPDATA%\Programs\Kovalin, the Start-menu shortcut, "Open with"
#    for .mp3 and one entry in the installed programs (publisher, version, icon);
# 2. kovalin-cli.exe from the installed folder converts a song, and its log goes to
#    %LOCALAPPDATA%\Brelmoth\Kovalin\logs, never into the installed folder;
# 3. a later version (made here from the same folder) replaces it in place: still one entry;
# 4. msiexec /x /qn removes every file, shortcut and key it made; the logs and settings stay.
# Usage: tests/windows/msi_test.sh PACKAGE.msi APPLICATION_FOLDER   (with Wine's prefix in WINEPREFIX)
set -euo pipefail
msi="$(realpath "$1")"
app="$(realpath "$2")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

export LC_ALL=C.UTF-8 WINEDEBUG=-all
# Wine's menu builder would copy the shortcut and the file types into the host's desktop menus.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPATH WINEQT_QPA_PLATFORM # the installed folder must hold every DLL it needs
work="$(mktemp -d)"
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "MSI test: $*" >&2
    exit 1
}

windows_folder() { wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
local_app_data="$(winepath -u "$(windows_folder LOCALAPPDATA)")"
start_menu="$(winepath -u "$(windows_folder APPDATA)")/Microsoft/Windows/Start Menu/Programs"
installed="$local_app_data/Programs/Kovalin"
windows_installed="$(windows_folder LOCALAPPDATA)\\Programs\\Kovalin"
logs="$local_app_data/Brelmoth/Kovalin/logs"
command="\"$windows_installed\\Kovalin.exe\" \"%1\""

# The value of a registry entry ("(Default)" for the key's own), or nothing when it is missing.
registry_value() {
    wine reg query "$1" $([ "$2" = "(Default)" ] && echo /ve || echo /v "$2") 2>/dev/null | tr -d '\r' |
        sed -n "s/^    $(sed 's/[].[\*^$/]/\\&/g' <<<"$2")    REG_[A-Z_]*    \{0,1\}//p"
}
key_exists() { wine reg query "$1" >/dev/null 2>&1; }
# Every uninstall entry named Kovalin, in both registry views of both hives, one line each.
uninstall_entries() {
    local hive view
    for hive in HKCU HKLM; do
        for view in /reg:64 /reg:32; do
            { wine reg query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s $view 2>/dev/null || true; } |
                tr -d '\r' | awk '/^HKEY/ { key = $0 } /^    DisplayName    REG_SZ    Kovalin$/ { print key }'
        done
    done | sort -u
}

# Old runs leave nothing behind that would decide the outcome.
wine reg delete 'HKCU\Software\Brelmoth' /f >/dev/null 2>&1 || true
rm -rf "$logs"

# The message that refuses an older version over a newer one is there, in Japanese.
msiinfo export "$msi" LaunchCondition | grep -q 'NOT WIX_DOWNGRADE_DETECTED.*より新しいバージョンのKovalinがインストールされています。' ||
    fail "the package has no Japanese message for an older version"

# 1. Install.
wine msiexec /i "$msi" /qn || fail "msiexec /i ended with $?"
(cd "$app" && find . -type f | LC_ALL=C sort) >"$work/expected.txt"
echo ./installed-system-wide >>"$work/expected.txt"
LC_ALL=C sort -o "$work/expected.txt" "$work/expected.txt"
(cd "$installed" && find . -type f | LC_ALL=C sort) >"$work/installed.txt" || fail "nothing in $installed"
diff "$work/expected.txt" "$work/installed.txt" || fail "the installed files are not the application folder's"
cmp "$app/Kovalin.exe" "$installed/Kovalin.exe" || fail "Kovalin.exe differs from the built one"

[ -f "$start_menu/Kovalin.lnk" ] || fail "no Start-menu shortcut"
strings -a "$start_menu/Kovalin.lnk" | grep -qF 'Programs\Kovalin\Kovalin.exe' ||
    fail "the shortcut does not start the installed Kovalin.exe"

applications='HKCU\Software\Classes\Applications\Kovalin.exe'
[ "$(registry_value "$applications\\shell\\open\\command" '(Default)')" = "$command" ] || fail "no open command"
key_exists "$applications\\SupportedTypes" && [ -n "$(wine reg query "$applications\\SupportedTypes" /v .mp3 2>/dev/null)" ] ||
    fail "Kovalin.exe does not list .mp3 as a supported type"
[ "$(registry_value 'HKCU\Software\Classes\Kovalin.mp3\shell\open\command' '(Default)')" = "$command" ] ||
    fail "the ProgID has no open command"
wine reg query 'HKCU\Software\Classes\.mp3\OpenWithProgids' /v Kovalin.mp3 >/dev/null 2>&1 ||
    fail ".mp3 does not offer Kovalin"

entries="$(uninstall_entries)"
[ "$(grep -c . <<<"$entries")" = 1 ] || fail "Kovalin is listed $(grep -c . <<<"$entries") times: $entries"
[ "$(registry_value "$entries" Publisher)" = Brelmoth ] || fail "the publisher is not Brelmoth"
[ "$(registry_value "$entries" DisplayVersion)" = 1.0.0 ] || fail "the listed version is not 1.0.0"
product="$(basename "$(tr -d '\r' <<<"$entries" | sed 's/\\/\//g')")"
icon=""
for hive in HKCU HKLM; do
    for key in $({ wine reg query "$hive\\Software\\Microsoft\\Installer\\Products" 2>/dev/null || true; } |
        tr -d '\r' | grep '^HKEY'); do
        [ "$(registry_value "$key" ProductName)" = Kovalin ] && icon="$(registry_value "$key" ProductIcon)"
    done
done
[ -n "$icon" ] && [ -s "$(winepath -u "$icon")" ] || fail "the installed programs show no icon for Kovalin"

# 2. The installed command-line tool converts a song; its log goes to the user's folder.
song="$work/曲 テスト.mp3"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:duration=2" -ac 2 -c:a libmp3lame \
    -metadata title="インストール版" "$song"
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc=size=320x240" -frames:v 1 "${song%.mp3}.jpg"
wine "$installed/kovalin-cli.exe" convert "$song" --profile SD >"$work/convert.txt" 2>&1 ||
    fail "the installed kovalin-cli.exe failed: $(cat "$work/convert.txt")"
[ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "${song%.mp3}_SD.mp4" | tr '\n' ' ')" = "h264 aac " ] ||
    fail "the installed kovalin-cli.exe made no H.264/AAC video"
ls "$logs"/*.log >/dev/null 2>&1 || fail "no log in $logs"
[ ! -e "$installed/logs" ] || fail "the installed copy wrote logs into its own folder"

# 3. A later version replaces this one in place.
bash "$root/scripts/windows-msi.sh" "$app" "$work/Kovalin-1.0.1-x64.msi" 1.0.1 >/dev/null
wine msiexec /i "$work/Kovalin-1.0.1-x64.msi" /qn || fail "the upgrade ended with $?"
entries="$(uninstall_entries)"
[ "$(grep -c . <<<"$entries")" = 1 ] || fail "after the upgrade Kovalin is listed $(grep -c . <<<"$entries") times"
[ "$(registry_value "$entries" DisplayVersion)" = 1.0.1 ] || fail "the upgrade is not the listed version"
[ "$(basename "$(sed 's/\\/\//g' <<<"$entries")")" != "$product" ] || fail "the upgrade kept the old product"
(cd "$installed" && find . -type f | LC_ALL=C sort) | diff "$work/expected.txt" - ||
    fail "the upgrade did not leave the application folder"

# 4. Uninstall: the settings of a run of the application and its logs stay.
wine reg add 'HKCU\Software\Brelmoth\Kovalin' /v conversion_mode /d single /f >/dev/null
wine msiexec /x "$work/Kovalin-1.0.1-x64.msi" /qn || fail "msiexec /x ended with $?"
[ ! -e "$installed" ] || fail "files are left in $installed: $(cd "$installed" && find . | head)"
[ ! -e "$local_app_data/Programs" ] || fail "the per-user Programs folder was left"
[ ! -e "$start_menu/Kovalin.lnk" ] || fail "the shortcut was left"
for key in "$applications" 'HKCU\Software\Classes\Kovalin.mp3' 'HKCU\Software\Brelmoth\Kovalin Installer'; do
    ! key_exists "$key" || fail "the key $key was left"
done
! wine reg query 'HKCU\Software\Classes\.mp3\OpenWithProgids' /v Kovalin.mp3 >/dev/null 2>&1 ||
    fail ".mp3 still offers Kovalin"
[ -z "$(uninstall_entries)" ] || fail "Kovalin is still listed as installed"
[ "$(registry_value 'HKCU\Software\Brelmoth\Kovalin' conversion_mode)" = single ] || fail "the settings went"
ls "$logs"/*.log >/dev/null 2>&1 || fail "the logs went"
wine reg delete 'HKCU\Software\Brelmoth' /f >/dev/null 2>&1 || true
rm -rf "$local_app_data/Brelmoth"
echo "MSI test passed"
