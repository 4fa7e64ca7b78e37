#!/usr/bin/env bash
# Installs what Kovalin needs on Debian 12, then configures and builds it.
# Safe to run again: apt-get skips what is already there, CMake builds incrementally.
# Usage: scripts/setup.sh [build-dir]   (default: build beside this script's project)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"

packages=$(grep -v '^\s*#' "$root/scripts/packages.txt" | grep -v '^\s*$' | tr '\n' ' ')
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends $missing
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"
