#!/usr/bin/env bash
# Runs the notepad under the screen reader Orca (tests/system/e2e_orca.py) in
# its own D-Bus session, with its own accessibility bus.
set -euo pipefail
exe=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$work"
# The system's python, where the AT-SPI bindings live.
dbus-run-session -- /usr/bin/python3 "$here/e2e_orca.py" "$exe"
