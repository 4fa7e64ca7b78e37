#!/usr/bin/env bash
# Installs the Debian packages named in the given lists (one per line, # comments) that are
# not installed yet; does nothing when all are there.
# Usage: scripts/install_packages.sh LIST...
set -euo pipefail
packages=$(cat "$@" | grep -v '^\s*#' | grep -v '^\s*$' | tr '\n' ' ')
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends $missing
fi
