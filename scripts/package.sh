#!/usr/bin/env bash
# Builds Kovalin (installing what it needs first) and makes its Debian package
# build/kovalin_1.0.0_amd64.deb, to be installed with: apt install ./build/kovalin_1.0.0_amd64.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" "$root/build"
cd "$root/build"
cpack -G DEB
