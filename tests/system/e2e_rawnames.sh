#!/usr/bin/env bash
# Runs e2e_rawnames.py with its own D-Bus session and accessibility bus: the
# dialog's rows are found through AT-SPI, as a screen reader finds them.
set -euo pipefail
exe=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache
export ONOTEPAD_RECOVERY=off
cd "$work"
# The system's python, where the AT-SPI bindings live.
dbus-run-session -- /usr/bin/python3 "$here/e2e_rawnames.py" "$exe"
