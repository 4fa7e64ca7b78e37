#!/usr/bin/env bash
# Runs one Windows test program under Wine and prints its report; the exit status is the
# program's. scripts/windows-test.sh sets up Wine's environment (prefix, DLL search path).
set -uo pipefail
program="$1"
shift
# Wine hands no QT_ variable to a Windows program; WINEQT_ ones arrive without the prefix.
export WINEQT_QPA_PLATFORM=offscreen
case "$(basename "$program")" in
window_*)
    # A QtTest report does not reach a pipe under Wine: it goes through a file (Z: is the root).
    report="$(mktemp)"
    wine "$program" -o "Z:$report,txt" "$@"
    status=$?
    cat "$report"
    rm -f "$report"
    exit $status
    ;;
*)
    exec wine "$program" "$@"
    ;;
esac
