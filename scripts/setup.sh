#!/usr/bin/env bash
# Installs what Kovalin needs on Debian 12, then configures and builds it: every program, test
# and benchmark, or only the targets named (with what they need).
# Safe to run again: apt-get skips what is already there, CMake builds incrementally.
# Usage: scripts/setup.sh [build-dir [target...]]   (default: build beside this script's project)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
targets=("${@:2}")

bash "$root/scripts/install_packages.sh" "$root/scripts/packages.txt"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"
else
    cmake --build "$build" -j"$(nproc)"
fi
