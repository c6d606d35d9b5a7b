#!/usr/bin/env python3
"""End to end with a window manager: the first run's error report before the
window, File > Exit's settings file and exit code, the window size round trip
through real window decorations, and a maximised window remembered as a
normal window of that size, and a command line that changes nothing."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xsession import XSession, wait_until  # noqa: E402

MAIN = "Ombri's notepad v1.1"
REPORT = "Ombri's Notepad v1.0"


def launch(s):
    """Starts the program without waiting for the main window."""
    s.app = subprocess.Popen([s.binary], cwd=s.dir, env=s.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def visible(s, name):
    return s.xdotool("search", "--onlyvisible", "--name", "^" + name + "$") != ""


def own(width, height):
    """The window's own size for an outer size of the settings: less a 4-pixel
    border on each side and a 19-pixel caption."""
    return width - 8, height - 8 - 19


def client_size(s, wid):
    out = subprocess.run(["xwininfo", "-id", wid], env=s.env, capture_output=True, text=True).stdout
    fields = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    return int(fields["Width"]), int(fields["Height"])


def maximised(s, wid):
    out = subprocess.run(["xprop", "-id", wid, "_NET_WM_STATE"], env=s.env, capture_output=True, text=True).stdout
    return "_NET_WM_STATE_MAXIMIZED_HORZ" in out


def exit_by_menu(s, wid):
    s.xdotool("windowactivate", "--sync", wid)
    s.key("alt+f")
    s.key("x")
    code = s.wait_exit()
    assert code == 0, code


def settings(s):
    with open(s.path("o-ini.ini"), "rb") as f:
        return f.read()


def main(binary):
    s = XSession(binary, settings=False)
    try:
        # First run: "File not found." comes before the main window.
        launch(s)
        s.wait_window(REPORT)
        assert not visible(s, MAIN), "the main window appeared before the error report"
        s.key("Return")
        wid = s.wait_window(MAIN)
        assert client_size(s, wid) == own(595, 572), client_size(s, wid)
        exit_by_menu(s, wid)
        assert settings(s) == b"Arial\r\n11\r\n0\r\n16777215\r\n595\r\n572\r\n", settings(s)

        # Start, Exit, start, Exit: the same bytes, through the decorations.
        written = b"Courier New\r\n14\r\n255\r\n65280\r\n640\r\n480\r\n"
        with open(s.path("o-ini.ini"), "wb") as f:
            f.write(written)
        for run in (1, 2):
            wid = s.start()
            assert not visible(s, REPORT), "an error was reported at start %d" % run
            assert client_size(s, wid) == own(640, 480), client_size(s, wid)
            exit_by_menu(s, wid)
            assert settings(s) == written, (run, settings(s))

        # Maximised: its size is written; the next start is a normal window of that size.
        wid = s.start()
        subprocess.run(["wmctrl", "-i", "-r", wid, "-b", "add,maximized_vert,maximized_horz"], env=s.env, check=True)
        wait_until(lambda: maximised(s, wid) and client_size(s, wid)[0] > 640, "the window to be maximised")
        size = client_size(s, wid)
        exit_by_menu(s, wid)
        lines = settings(s).split(b"\r\n")
        assert own(int(lines[4]), int(lines[5])) == size, (lines, size)
        wid = s.start()
        assert not maximised(s, wid), "the next start opened maximised"
        assert client_size(s, wid) == size, (client_size(s, wid), size)
        exit_by_menu(s, wid)

        # The command line is not read: not even the toolkit's own options act.
        toolkit_options = [["-reverse"], ["-qwindowtitle", "Hello"], ["-geometry", "300x200+5+5"],
                           ["-style", "windows"], ["-platform", "offscreen"], ["a-file.txt"]]
        wid = s.start([word for option in toolkit_options for word in option])
        assert client_size(s, wid) == size, ("options changed the size", client_size(s, wid), size)
        assert not visible(s, "Hello"), "the window took a caption from the command line"
        exit_by_menu(s, wid)
        assert not os.path.exists(s.path("a-file.txt")), "an argument was taken for a file"
        print("e2e_settings: passed")
    finally:
        s.close()


if __name__ == "__main__":
    main(sys.argv[1])
