#!/usr/bin/env bash
# Installs what Kovalin needs, builds the two programs it starts (the application and the
# command-line tool, with the files they need beside them; no test or benchmark) and starts the
# application.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" "$root/build" Kovalin kovalin-cli

# The window needs a display. Without one Qt only says that it could not load its platform plugin
# and that reinstalling might help, which it would not.
no_display() {
    cat >&2 <<TEXT
Kovalin is built (build/bin/Kovalin), but it cannot open its window: $1.
- On a desktop, run this script from a terminal of that desktop.
- Over ssh, connect with X forwarding: ssh -X HOST, then run it again.
- On a machine without any screen, start it on a virtual display:
      xvfb-run -a bash scripts/run.sh
  (nothing is visible then; build/bin/kovalin-cli converts without any display).
TEXT
    exit 1
}
if [ -z "${QT_QPA_PLATFORM:-}" ]; then
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        no_display "no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)"
    fi
    if [ -n "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xdotool >/dev/null &&
        ! xdotool getdisplaygeometry >/dev/null 2>&1; then
        no_display "the display DISPLAY=$DISPLAY does not answer"
    fi
fi
exec "$root/build/bin/Kovalin" "$@"
