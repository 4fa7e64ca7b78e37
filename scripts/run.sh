#!/usr/bin/env bash
# Installs what Kovalin needs, builds it and starts the application.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" "$root/build"
exec "$root/build/bin/Kovalin" "$@"
