#!/bin/sh
# Launch command for the peer benchmark harness (../shared/bench-peers).
# The notepad reads no command line, so a file given here is opened the way a
# user opens it: Ctrl+O, its path typed into the dialog, Enter. The script
# then becomes the notepad itself (exec), so that the harness measures the
# notepad's own process from launch to idle, dialog included.
#   onotepad-open.sh [--wrap-off] [FILE]
here=$(cd "$(dirname "$0")" && pwd)
binary=${ONOTEPAD_BINARY:-$here/../../build/onotepad}
wrap=on
if [ "${1:-}" = "--wrap-off" ]; then wrap=off; shift; fi
if [ $# -ge 1 ]; then
    python3 "$here/open_through_dialog.py" $$ "$wrap" "$1" &
fi
exec "$binary"
