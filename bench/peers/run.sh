#!/bin/bash
# Side-by-side run: this notepad and the peers measured by ../shared/bench-peers,
# in one run on this machine, then the tables. Run as root (the harness drops
# the editors to user nobody). Usage:
#   bench/peers/run.sh [PEERS...]      # default: featherpad mousepad l3afpad; "none": only this notepad
# Knobs: REPS (5), OUT (results file), SIZES ("10m 100m 10m-oneline"; the
#        harness's files, or any NNNm / NNg, e.g. "1g 1900m", written by
#        gen_big.py into $DATA/big when missing), SAVES (sizes saved after one
#        edit, "10m"), TIMEOUT (per launch, the harness's 120 s), DATA
#        (/tmp/peerbench-data), HARNESS (the harness folder, ../shared/bench-peers).
# Sizes other than the harness's are opened by this notepad with wrap on and
# off. A peer that times out or refuses one of them is not given the later
# (larger) ones nor their saves: they would only add the timeout again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
HARNESS=${HARNESS:-$(cd "$root/../shared/bench-peers" && pwd)}
REPS=${REPS:-5}
OUT=${OUT:-/tmp/onotepad-peers.jsonl}
SIZES=${SIZES:-"10m 100m 10m-oneline"}
SAVES=${SAVES:-10m}
TIMEOUT=${TIMEOUT:-120}
DATA=${DATA:-/tmp/peerbench-data}
peers=("$@")
[ ${#peers[@]} -eq 0 ] && peers=(featherpad mousepad l3afpad)
[ "${peers[*]}" = none ] && peers=()

# The harness's own needs, the peers, and the notepad built.
source "$root/tools/setup.sh"
install_missing xvfb xdotool x11-utils imagemagick dbus python3 ${peers[@]+"${peers[@]}"}
build_program
chmod -R o+rX "$root/build" "$here"

python3 "$HARNESS/gen_files.py" "$DATA" >/dev/null
ours=()
for s in $SIZES $SAVES; do
    case $s in 1m|10m|100m|10m-oneline) ;; *) ours+=("$s") ;; esac
done
[ ${#ours[@]} -eq 0 ] || python3 "$here/gen_big.py" "$HARNESS" "$DATA/big" "${ours[@]}"
chmod -R o+rX "$DATA"
: > "$OUT"
pb() { python3 "$HARNESS/peerbench.py" --out "$OUT" --reps "$REPS" --timeout "$TIMEOUT" "$@"; }
ours_size() { case $1 in 1m|10m|100m|10m-oneline) return 1 ;; esac; }
# Whether a peer's last open run recorded finished in time with one window
# whose title names the file: a refusal shows a message box, or leaves the
# window untitled with only a note inside it.
last_open_ok() {
    python3 - "$OUT" <<'PY'
import json, sys
runs = [r for r in map(json.loads, open(sys.argv[1])) if r.get('test') == 'open' and 'rep' in r]
r = runs[-1] if runs else {}
names = r.get('window_names') or []
sys.exit(0 if r and not r.get('timeout') and not r.get('exited') and len(names) == 1
         and r.get('file', '?') in names[0] else 1)
PY
}

# This notepad: its settings file is written before each launch, and files
# are opened through Ctrl+O and the dialog.
me="$here/onotepad-open.sh"
prep="sh $here/onotepad-settings.sh"
pb --name onotepad --cmd "$me" --prep "$prep" start
for s in $SIZES; do
    pb --name onotepad --variant "wrap=on" --cmd "$me" --prep "$prep" open "$DATA/big/$s.txt"
    if [ "$s" = 10m-oneline ] || ours_size "$s"; then
        pb --name onotepad --variant "wrap=off" --cmd "$me --wrap-off" --prep "$prep" open "$DATA/big/$s.txt"
    fi
done
for s in $SAVES; do
    pb --name onotepad --cmd "$me" --prep "$prep" save "$DATA/big/$s.txt"
done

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
    failed="" no_save=" "
    for s in $SIZES; do
        if [ -n "$failed" ] && ours_size "$s"; then
            echo "$p: $s not given (it failed at $failed)" >&2
            no_save+="$s "
            continue
        fi
        pb --name "$p" --variant "wrap=on" --cmd "$p" ${won:+--prep "$won"} open "$DATA/big/$s.txt"
        if ! last_open_ok; then
            no_save+="$s "
            ours_size "$s" && failed=${failed:-$s}
        fi
        if [ "$s" = 10m-oneline ]; then
            pb --name "$p" --variant "wrap=off" --cmd "$p" ${woff:+--prep "$woff"} open "$DATA/big/$s.txt"
        fi
    done
    for s in $SAVES; do
        if ours_size "$s" && [[ "$no_save" == *" $s "* ]]; then
            echo "$p: no save of $s (its open failed)" >&2
            continue
        fi
        pb --name "$p" --cmd "$p" save "$DATA/big/$s.txt"
    done
done

python3 "$HARNESS/summarize.py" "$OUT"
