#!/usr/bin/env bash
# Runs the real notepad under Xvfb with its own D-Bus session and accessibility
# bus, and reads its windows through AT-SPI as a screen reader would.
set -euo pipefail
exe=$(realpath "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own, away from the low numbers that desktops and other
# test runs take by default.
for _ in $(seq 20); do
    n=$((200 + RANDOM % 700))
    : >"$work/display"
    # NOTE: without -noreset the server resets whenever its last client leaves
    # (the accessibility bus launcher does, at start), refusing connections meanwhile.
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
[ -n "$xvfb" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$n

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$work"
# The system's python, where the AT-SPI bindings live.
dbus-run-session -- /usr/bin/python3 "$here/e2e_accessibility.py" "$exe"
