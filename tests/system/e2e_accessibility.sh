#!/usr/bin/env bash
# Runs the real notepad in a private X session (tests/support/xsession.py)
# with its own D-Bus session and accessibility bus, and reads its windows
# through AT-SPI as a screen reader would: e2e_accessibility.py, or the
# script named second.
set -euo pipefail
exe=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Never the real home's: each case ends the notepad with a kill, and the
# recovery journals it leaves would be offered at the next case's start.
export XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache
export ONOTEPAD_RECOVERY=off
cd "$work"
# The system's python, where the AT-SPI bindings live.
dbus-run-session -- /usr/bin/python3 "$here/${2:-e2e_accessibility.py}" "$exe"
