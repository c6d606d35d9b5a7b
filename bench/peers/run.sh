#!/bin/bash
# Side-by-side run: this notepad and the peers measured by ../shared/bench-peers,
# in one run on this machine, then the tables. Run as root (the harness drops
# the editors to user nobody). Usage:
#   bench/peers/run.sh [PEERS...]      # default: featherpad mousepad l3afpad; "none": only this notepad
# Knobs: REPS (5), OUT (results file), SIZES ("10m 100m 10m-oneline"),
#        HARNESS (the harness folder, default ../shared/bench-peers).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
HARNESS=${HARNESS:-$(cd "$root/../shared/bench-peers" && pwd)}
REPS=${REPS:-5}
OUT=${OUT:-/tmp/onotepad-peers.jsonl}
SIZES=${SIZES:-"10m 100m 10m-oneline"}
DATA=${DATA:-/tmp/peerbench-data}
peers=("$@")
[ ${#peers[@]} -eq 0 ] && peers=(featherpad mousepad l3afpad)
[ "${peers[*]}" = none ] && peers=()

# The harness's own needs, the peers, and the notepad built.
source "$root/tools/setup.sh"
install_missing xvfb xdotool x11-utils imagemagick dbus python3 ${peers[@]+"${peers[@]}"}
build_onotepad
chmod -R o+rX "$root/build" "$here"

python3 "$HARNESS/gen_files.py" "$DATA" >/dev/null
: > "$OUT"
pb() { python3 "$HARNESS/peerbench.py" --out "$OUT" --reps "$REPS" "$@"; }

# This notepad: its settings file is written before each launch, and files
# are opened through Ctrl+O and the dialog.
me="$here/onotepad-open.sh"
prep="sh $here/onotepad-settings.sh"
pb --name onotepad --cmd "$me" --prep "$prep" start
for s in $SIZES; do
    pb --name onotepad --variant "wrap=on" --cmd "$me" --prep "$prep" open "$DATA/big/$s.txt"
    [ "$s" = 10m-oneline ] && pb --name onotepad --variant "wrap=off" --cmd "$me --wrap-off" --prep "$prep" open "$DATA/big/$s.txt"
done
pb --name onotepad --cmd "$me" --prep "$prep" save "$DATA/big/10m.txt"

# The peers, with word wrap switched on through each one's own settings, as
# the harness measured them before.
for p in ${peers[@]+"${peers[@]}"}; do
    case $p in
        mousepad) won="sh $HARNESS/preps/mousepad-wrap-on.sh"; woff="" ;;
        l3afpad) won="sh $HARNESS/preps/l3afpad-wrap-on.sh"; woff="" ;;
        featherpad) won=""; woff="sh $HARNESS/preps/featherpad-wrap-off.sh" ;;
        *) won=""; woff="" ;;
    esac
    pb --name "$p" --cmd "$p" start
    for s in $SIZES; do
        pb --name "$p" --variant "wrap=on" --cmd "$p" ${won:+--prep "$won"} open "$DATA/big/$s.txt"
        [ "$s" = 10m-oneline ] && pb --name "$p" --variant "wrap=off" --cmd "$p" ${woff:+--prep "$woff"} open "$DATA/big/$s.txt"
    done
    pb --name "$p" --cmd "$p" save "$DATA/big/10m.txt"
done

python3 "$HARNESS/summarize.py" "$OUT"
