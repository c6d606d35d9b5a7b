#!/usr/bin/env bash
# The real program under Xvfb with a window manager: the first run's error
# report before the window, File > Exit's settings file and exit code, the
# window size round trip through real window decorations, and a maximised
# window remembered as a normal window of that size.
# Usage: e2e_settings.sh path/to/onotepad
set -euo pipefail

app=$(realpath "$1")
for tool in Xvfb openbox xdotool xwininfo xprop wmctrl; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# Polls a command until it succeeds, for at most 20 seconds.
until_ok() {
    local i
    for i in $(seq 200); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "timed out waiting for: $*"
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
until_ok test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
until_ok wmctrl -m

mkdir "$work/run"
settings="$work/run/o-ini.ini"
main_title="^Ombri's notepad v1.1\$"
report_title="^Ombri's Notepad v1.0\$"

start() {
    (cd "$work/run" && QT_QPA_PLATFORM=xcb exec "$app") &
    app_pid=$!
}

# Prints the id of the visible window whose title matches $1.
window() {
    xdotool search --onlyvisible --name "$1" | head -n1
}

wait_window() {
    until_ok window "$1"
    until_ok test -n "$(window "$1")"
    window "$1"
}

client_size() {
    xwininfo -id "$1" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'
}

# File > Exit through the keyboard; the program must end with code 0.
exit_by_menu() {
    local wid=$1
    xdotool windowactivate --sync "$wid"
    xdotool key --clearmodifiers alt+f
    xdotool key x
    local i
    for i in $(seq 200); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "the program did not end after File > Exit"
    local rc=0
    wait "$app_pid" || rc=$?
    [ "$rc" -eq 0 ] || fail "exit code $rc"
    xdotool keyup ctrl alt shift
}

# First run: "File not found." is shown before the main window appears.
start
report=$(wait_window "$report_title")
[ -z "$(window "$main_title")" ] || fail "the main window appeared before the error report"
xdotool windowactivate --sync "$report"
xdotool key Return
wid=$(wait_window "$main_title")
[ "$(client_size "$wid")" = 595x572 ] || fail "first run size $(client_size "$wid")"
exit_by_menu "$wid"
printf 'Arial\r\n11\r\n0\r\n16777215\r\n595\r\n572\r\n' > "$work/expected"
cmp "$settings" "$work/expected" || fail "first run wrote $(od -c "$settings")"

# Start, Exit, start, Exit: the same bytes each time, through the decorations.
printf 'Courier New\r\n14\r\n255\r\n65280\r\n640\r\n480\r\n' > "$settings"
cp "$settings" "$work/expected"
for run in 1 2; do
    start
    wid=$(wait_window "$main_title")
    [ -z "$(window "$report_title")" ] || fail "an error was reported at start $run"
    [ "$(client_size "$wid")" = 640x480 ] || fail "run $run opened at $(client_size "$wid")"
    exit_by_menu "$wid"
    cmp "$settings" "$work/expected" || fail "run $run wrote $(od -c "$settings")"
done

# A maximised window writes its maximised size; the next start is a normal window of that size.
start
wid=$(wait_window "$main_title")
wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz
until_ok sh -c "xprop -id $wid _NET_WM_STATE | grep -q MAXIMIZED_HORZ"
until_ok sh -c "[ \"\$(xwininfo -id $wid | awk '/Width:/ {print \$2}')\" != 640 ]"
maximised=$(client_size "$wid")
exit_by_menu "$wid"
written=$(sed -n '5p;6p' "$settings" | tr -d '\r' | paste -sd x)
[ "$written" = "$maximised" ] || fail "maximised window $maximised written as $written"
start
wid=$(wait_window "$main_title")
xprop -id "$wid" _NET_WM_STATE | grep -q MAXIMIZED && fail "the next start opened maximised"
[ "$(client_size "$wid")" = "$maximised" ] || fail "the next start opened at $(client_size "$wid"), not $maximised"
exit_by_menu "$wid"
echo "PASS"
