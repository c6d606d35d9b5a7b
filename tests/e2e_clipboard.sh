#!/usr/bin/env bash
# End-to-end: real key events into the real program under Xvfb.
#   Ctrl+V pastes, exactly once, text that xclip put on the X clipboard;
#   Ctrl+C puts the selection where xclip reads it;
#   the middle button pastes the X selection through the same route.
# The pasted text is checked byte for byte through File > Save As.
# Usage: e2e_clipboard.sh path/to/onotepad
set -euo pipefail

program="$(realpath "$1")"
for tool in Xvfb xdotool xclip openbox; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
    local pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid="${pids[i]}"
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    [ -s "$work/onotepad.log" ] && sed 's/^/onotepad: /' "$work/onotepad.log"
    xwininfo -root -tree 2>&1 | grep -E '^ +0x' | head -n 20 || true
    exit 1
}
trap 'fail "line $LINENO: $BASH_COMMAND"' ERR

# The first window of the program whose title matches $1, once it is shown.
window_named() {
    local ids
    ids="$(xdotool search --all --onlyvisible --pid "$app" --name "$1" 2>/dev/null)" || return 1
    echo "${ids%%$'\n'*}"
}

# Gives a window the keyboard focus and waits until it has it.
focus() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
    xdotool windowfocus --sync "$1"
    wait_for has_focus "$1"
}
has_focus() { [ "$(xdotool getwindowfocus)" = "$1" ]; }

# Polls until "$@" succeeds, for at most 40 seconds (the machine may be busy).
wait_for() {
    local tries=400
    until "$@" >/dev/null 2>&1; do
        ((--tries > 0)) || fail "timed out waiting for: $*"
        sleep 0.1
    done
}

# A display of its own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
wait_for xdpyinfo

# A window manager gives the focus back to the main window after a dialog.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for xprop -root _NET_SUPPORTING_WM_CHECK

# Start in a folder of its own, with the settings the window is designed with.
mkdir "$work/run"
printf 'Arial\r\n11\r\n0\r\n16777215\r\n595\r\n572\r\n' >"$work/run/o-ini.ini"
(cd "$work/run" && exec "$program") >"$work/onotepad.log" 2>&1 &
app=$!
pids+=($app)
wait_for window_named "notepad"
window="$(window_named "notepad")"
focus "$window"

# Paste: exactly once, line break made CR LF, every character kept.
printf 'one\ntwo \xc3\xbc\xe2\x82\xac' >"$work/clip.txt"
xclip -quiet -selection clipboard -i "$work/clip.txt" >/dev/null 2>&1 &
pids+=($!)
wait_for xclip -o -selection clipboard
xdotool key --clearmodifiers ctrl+v

out="$work/pasted.txt"
xdotool key --clearmodifiers ctrl+alt+s
wait_for window_named "^Save As$"
focus "$(window_named "^Save As$")"
xdotool type --delay 10 "$out"
xdotool key Return
xdotool keyup ctrl alt shift
wait_for test -e "$out"
printf 'one\r\ntwo \xc3\xbc\xe2\x82\xac' >"$work/expected.txt"
cmp "$work/expected.txt" "$out" || fail "pasted text differs: $(od -c "$out" | head -n3)"

# Copy: the selection as the X clipboard hands it to another program.
wait_for test -z "$(window_named "^Save As$")"
focus "$window"
xdotool key --clearmodifiers ctrl+a
xdotool key --clearmodifiers ctrl+c
copied_ok() { [ "$(xclip -o -selection clipboard | od -An -tx1)" = "$(od -An -tx1 <"$work/expected.txt")" ]; }
wait_for copied_ok

# The middle button pastes the X selection, once, at the end below the text.
printf ' mid \xe2\x82\xac' >"$work/primary.txt"
xclip -quiet -selection primary -i "$work/primary.txt" >/dev/null 2>&1 &
pids+=($!)
primary_ok() { [ "$(xclip -o -selection primary)" = "$(cat "$work/primary.txt")" ]; }
wait_for primary_ok
xdotool mousemove --window "$window" 300 400 click 2
xdotool key --clearmodifiers ctrl+s
printf 'one\r\ntwo \xc3\xbc\xe2\x82\xac mid \xe2\x82\xac' >"$work/expected.txt"
saved_ok() { cmp -s "$work/expected.txt" "$out"; }
wait_for saved_ok

kill -0 "$app" || fail "the program ended"
echo "PASS: Ctrl+V and the middle button pasted once, Ctrl+C copied to the X clipboard"
