#!/usr/bin/env bash
# CPU time of the notepad per typed key and per jump while an assistive
# technology listens: Xvfb, a private D-Bus session with its own accessibility
# bus, a pyatspi listener registered for text and caret events, and the real
# program opening 1, 10 and 100 MiB texts through Ctrl+O and its dialog.
#   bench/accessibility/run.sh [BINARY] [--sizes 1,10,100,10line] [--keys N] [--key-delay MS]
#                              [--no-listener | --orca [--orca-details] | --sayall SECONDS | --calls N]
#                              [--orca-log FILE] [--orca-user]
# --orca: the screen reader Orca reads it instead of the listener; --sayall:
# Orca's say-all alone; --calls: the CPU of each kind of call (see measure.py).
# Orca runs once per user: where another runs, run this as a user of its own.
# BINARY defaults to build/onotepad.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exe=$(realpath "${1:-$here/../../build/onotepad}")
[ $# -gt 0 ] && shift

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

for _ in $(seq 20); do
    n=$((200 + RANDOM % 700))
    : >"$work/display"
    # Without -noreset the server resets when the bus launcher, its first
    # client, leaves.
    Xvfb ":$n" -noreset -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
    done
    [ -s "$work/display" ] && break
    kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true
    xvfb=
done
[ -n "$xvfb" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$n
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export XDG_RUNTIME_DIR=$work/runtime
# Each run ends the notepad with a kill: its recovery journal goes here, not
# into the home, where the next start would offer it back.
export XDG_STATE_HOME=$work/state
mkdir -m 700 "$XDG_RUNTIME_DIR"
data=${BENCH_DATA:-/tmp/onotepad-a11y-bench}
mkdir -p "$data"
cd "$work"
dbus-run-session -- /usr/bin/python3 "$here/measure.py" "$exe" "$data" "$@"
