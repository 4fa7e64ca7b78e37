#!/usr/bin/env bash
# Installs what Kovalin needs on Debian 12, then configures and builds it.
# Safe to run again: apt-get skips what is already there, CMake builds incrementally.
# Usage: scripts/setup.sh [build-dir]   (default: build beside this script's project)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"

bash "$root/scripts/install_packages.sh" "$root/scripts/packages.txt"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"
