#!/usr/bin/env python3
"""End to end with real keys: the editor is a plain edit control. Alt+Shift
with the arrow keys makes no block selection, so Ctrl+C copies and Ctrl+X cuts
exactly what is shown selected; the text is saved and compared byte for byte."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xsession import XSession, wait_until  # noqa: E402

MAIN = "Ombri's notepad v1.1"
BLOCK_KEYS = ("S-A-Left", "S-A-Right", "S-A-Up", "S-A-Down")


def clipboard(s):
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=s.env,
                          capture_output=True, timeout=10).stdout


def file_is(path, data):
    try:
        with open(path, "rb") as f:
            return f.read() == data
    except OSError:
        return False


def save_as(s, name):
    s.key("ctrl+alt+s")
    s.wait_window("Save As")
    s.type(name)
    s.key("Return")
    s.wait_window(MAIN)


def main(binary):
    # The window manager's own Alt+Shift+arrow bindings are taken off, so
    # that the keys reach the program as they do under other desktops.
    s = XSession(binary, free_keys=BLOCK_KEYS)
    try:
        s.start()
        for i, line in enumerate(("abcdef", "ghijkl", "mnopqr")):
            if i:
                s.key("Return")
            s.type(line)
        # The caret after "ab", then the keys that draw a block in a code editor.
        s.key("ctrl+Home", "Right", "Right")
        s.key("alt+shift+Down", "alt+shift+Down", "alt+shift+Right", "alt+shift+Right")
        s.key("ctrl+c")
        s.key("ctrl+x")
        saved = s.path("block.txt")
        save_as(s, saved)
        text = b"abcdef\r\nghijkl\r\nmnopqr"
        wait_until(lambda: file_is(saved, text), "the text saved whole")
        assert clipboard(s) == b"", clipboard(s)

        # Shift selects a stream, which Ctrl+X cuts exactly.
        s.key("ctrl+Home", "Right", "Right")
        s.key("shift+Right", "shift+ctrl+End", "shift+Left")
        s.key("ctrl+x")
        s.key("ctrl+s")
        wait_until(lambda: file_is(saved, b"abr"), "the stream cut to be saved")
        wait_until(lambda: clipboard(s) == b"cdef\r\nghijkl\r\nmnopq", "the cut text on the clipboard")

        assert s.app.poll() is None, "the program ended"
        print("e2e_editcontrol: passed")
    finally:
        s.close()


if __name__ == "__main__":
    main(sys.argv[1])
