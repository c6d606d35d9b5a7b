#!/bin/bash
# The start beside l3afpad's: both launched with no file, in rounds that take
# turns (so that a busy spell on the machine falls on both), each round a
# fresh Xvfb with openbox, measured by the harness in ../shared/bench-peers
# (CPU from launch to idle, peak RSS). Run as root (the harness drops the
# editors to user nobody). Usage:
#   bench/peers/start.sh [PEER]          # default: l3afpad; "none": only this notepad
# Knobs: ROUNDS (5), REPS per round (2), OUT (results file),
#        ONOTEPAD_BINARY (default build/onotepad), HARNESS.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
HARNESS=${HARNESS:-$(cd "$root/../shared/bench-peers" && pwd)}
ROUNDS=${ROUNDS:-5}
REPS=${REPS:-2}
OUT=${OUT:-/tmp/onotepad-start.jsonl}
peer=${1:-l3afpad}
[ "$peer" = none ] && peer=

source "$root/tools/setup.sh"
install_missing xvfb xdotool x11-utils imagemagick dbus python3 openbox $peer
# The harness gives the editor an environment of its own: the binary goes on
# the command line.
me="$here/onotepad-open.sh"
if [ -n "${ONOTEPAD_BINARY:-}" ]; then
    me="env ONOTEPAD_BINARY=$(realpath "$ONOTEPAD_BINARY") $me"
else
    build_program
fi
chmod -R o+rX "$root/build" "$here"

: > "$OUT"
pb() { python3 "$HARNESS/peerbench.py" --out "$OUT" --reps "$REPS" --wm openbox "$@" start >/dev/null; }
for ((round = 0; round < ROUNDS; round++)); do
    pb --name onotepad --cmd "$me" --prep "sh $here/onotepad-settings.sh"
    [ -n "$peer" ] && pb --name "$peer" --cmd "$peer"
done

python3 "$HARNESS/summarize.py" "$OUT"
