#!/usr/bin/env python3
"""Drives the notepad of process PID with xdotool: optionally switches word wrap
off through the Edit menu, then opens FILE through Ctrl+O and the dialog.
Polls every 20 ms so that the notepad never sits idle waiting for it."""

import subprocess
import sys
import time


def xdo(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def windows(pid, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = xdo("search", "--onlyvisible", "--pid", pid)
        if found:
            return found
        time.sleep(0.02)
    sys.exit("no window of process %s" % pid)


def main(pid, wrap, path):
    main_window = windows(pid)[0]
    xdo("windowfocus", "--sync", main_window)
    if wrap == "off":
        xdo("key", "--window", main_window, "alt+e", "w")
    xdo("key", "--window", main_window, "ctrl+o")
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        dialogs = [w for w in windows(pid) if w != main_window]
        if dialogs:
            break
        time.sleep(0.02)
    else:
        sys.exit("no Open dialog")
    xdo("windowfocus", "--sync", dialogs[0])
    xdo("type", "--delay", "2", path)
    xdo("key", "Return")


if __name__ == "__main__":
    main(*sys.argv[1:4])
