#!/usr/bin/env bash
# Installs what is missing, builds, and starts the notepad.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tools/setup.sh"

install_missing "${ONOTEPAD_RUN_PACKAGES[@]}"
build_program

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display (DISPLAY is not set); the notepad was built at $ONOTEPAD_BUILD/onotepad" >&2
    echo "run.sh: start it from a desktop session, or under Xvfb: xvfb-run $ONOTEPAD_BUILD/onotepad" >&2
    exit 1
fi
exec "$ONOTEPAD_BUILD/onotepad"
