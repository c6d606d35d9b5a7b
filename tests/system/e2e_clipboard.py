#!/usr/bin/env python3
"""End to end with real key events and the X clipboard: Ctrl+V pastes, exactly
once, text that xclip offers; Ctrl+C offers the selection where xclip reads it;
the middle button pastes the X selection. What was pasted is checked byte for
byte through Save As and Save."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xsession import XSession, wait_until  # noqa: E402

MAIN = "Ombri's notepad v1.1"


def read(s, selection):
    return subprocess.run(["xclip", "-o", "-selection", selection], env=s.env,
                          capture_output=True, timeout=10).stdout


def offer(s, selection, data):
    """Another program owns the selection and offers data, until the session ends."""
    p = subprocess.Popen(["xclip", "-quiet", "-selection", selection, "-i"], env=s.env,
                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(p)
    p.stdin.write(data)
    p.stdin.close()
    wait_until(lambda: read(s, selection) == data, "xclip to offer the " + selection)


def file_is(path, data):
    try:
        with open(path, "rb") as f:
            return f.read() == data
    except OSError:
        return False


def main(binary):
    s = XSession(binary)
    try:
        window = s.start()

        # Ctrl+V: once, the line break made CR LF, every character kept.
        offer(s, "clipboard", "one\ntwo \u00fc\u20ac".encode())
        s.key("ctrl+v")
        s.key("ctrl+alt+s")
        s.wait_window("Save As")
        saved = s.path("pasted.txt")
        s.type(saved)
        s.key("Return")
        expected = "one\r\ntwo \u00fc\u20ac".encode()
        wait_until(lambda: file_is(saved, expected), "the pasted text to be saved")

        # Ctrl+C: the selection as another program reads it.
        window = s.wait_window(MAIN)
        s.key("ctrl+a")
        s.key("ctrl+c")
        wait_until(lambda: read(s, "clipboard") == expected, "the copy on the X clipboard")

        # The middle button, below the text: the X selection at the end, once.
        offer(s, "primary", " mid \u20ac".encode())
        s.xdotool("mousemove", "--window", window, "300", "400", "click", "2")
        s.key("ctrl+s")
        expected += " mid \u20ac".encode()
        wait_until(lambda: file_is(saved, expected), "the middle button's paste to be saved")

        assert s.app.poll() is None, "the program ended"
        print("e2e_clipboard: passed")
    finally:
        s.close()


if __name__ == "__main__":
    main(sys.argv[1])
