#!/usr/bin/env python3
"""Keys typed while a long open runs are held and act after it, in order, as
if typed then: characters into the text, a shortcut's command, and the keys
after one that opens a dialog into that dialog. Enter does not cancel the
open; Escape does. Each row opens one big file, types its keys while the
progress box shows, and reads what they did: the text's first lines through
the clipboard, or the bytes of the file saved."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xsession import XSession, wait_until  # noqa: E402

MAIN = "Ombri's notepad v1.1"
QUESTION = 'Ombri"s Notepad Message'
MIB = 800  # opens in about two seconds here: time to type a name while its box shows

LINES = [b"line %06d of a text long enough to take a while to open\r\n" % i for i in range(10000)]
BLOCK = b"".join(LINES)
COUNT = MIB * 1024 * 1024 // len(BLOCK) + 1
SIZE = COUNT * len(BLOCK)
FIRST_TWO = LINES[0] + LINES[1]

# keys: what is typed while the box shows, ("key", name) or ("type", text);
# early: typed at once, before the box shows. Then either text: the first
# two lines of the text after it, or saved: (name, the bytes before the
# file's text) and dialog: a dialog it leaves open, with the name to type.
ROWS = [
    dict(name="letters", keys=[("type", "abc")], text=b"abc" + FIRST_TWO),
    dict(name="Enter and a letter before the box shows, another while it shows",
         early=[("key", "Return"), ("type", "Q")], keys=[("type", "x")], text=b"\r\nQx" + LINES[0]),
    dict(name="Ctrl+A, then a letter over the whole text", keys=[("key", "ctrl+a"), ("type", "z")], text=b"z"),
    dict(name="Save As, a name past the name box's completions, Enter",
         keys=[("type", "Q"), ("key", "ctrl+alt+s"), ("key", "ctrl+a"), ("type", "bigger copy.txt"),
               ("key", "Return")],
         saved=("bigger copy.txt", b"Q")),
    dict(name="Escape cancels; a letter and Save after it ask for a name",
         keys=[("key", "Escape"), ("type", "w"), ("key", "ctrl+s")], dialog=("Save As", "after escape.txt"),
         saved=("after escape.txt", b"w"), whole=True),
    dict(name="Save writes the opened file", keys=[("type", "k"), ("key", "ctrl+s")], saved=("big.txt", b"k")),
]


def windows(s, name):
    return s.xdotool("search", "--onlyvisible", "--name", "^" + name + "$").split()


def press(s, keys):
    for kind, what in keys:
        if kind == "key":
            s.key(what)
        else:
            s.type(what)


def clipboard(s):
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=s.env, capture_output=True,
                          timeout=10).stdout


def first_lines(s):
    """The text's first two lines, copied by keys typed after the row's own."""
    s.key("ctrl+Home")
    s.key("shift+Down")
    s.key("shift+Down")
    s.key("ctrl+c")


def holds(path, prefix, whole):
    """The file is prefix, then (unless whole) the big file's bytes."""
    try:
        size = os.path.getsize(path)
        with open(path, "rb") as f:
            if whole:
                return f.read() == prefix
            if size != len(prefix) + SIZE:
                return False
            head = f.read(len(prefix) + len(BLOCK))
            f.seek(-len(BLOCK), os.SEEK_END)
            return head == prefix + BLOCK and f.read() == BLOCK
    except OSError:
        return False


def open_big(s, big):
    s.key("ctrl+o")
    wait_until(lambda: windows(s, "Open") or windows(s, QUESTION), "the Open dialog or the question")
    if windows(s, QUESTION):
        s.wait_window(QUESTION)
        s.key("n")  # the text typed by the row before is not kept
    s.wait_window("Open")
    s.type(big)
    s.key("Return")


def run_row(s, row, main_window, big):
    print("row:", row["name"], flush=True)
    open_big(s, big)
    press(s, row.get("early", []))
    box = wait_until(lambda: [w for w in windows(s, MAIN) if w != main_window], "the progress box", 60)[0]
    cancels = ("key", "Escape") in row["keys"]
    if cancels:
        # Escape goes to the box only once it has the focus.
        wait_until(lambda: s.xdotool("getactivewindow") == box, "the progress box to be active")
    press(s, row["keys"])
    assert cancels or box in windows(s, MAIN), "the open ended before the keys were typed: %s" % row["name"]
    if "dialog" in row:
        title, name = row["dialog"]
        s.wait_window(title, timeout=60)
        s.type(s.path(name))
        s.key("Return")
    if "text" in row:
        first_lines(s)
        try:
            wait_until(lambda: clipboard(s).replace(b"\r\n", b"\n") == row["text"].replace(b"\r\n", b"\n"),
                       "the text's first lines", 60)
        except AssertionError:
            raise AssertionError("%s: the text begins %r, not %r" % (row["name"], clipboard(s), row["text"]))
    if "saved" in row:
        name, prefix = row["saved"]
        path = s.path(name)
        try:
            wait_until(lambda: holds(path, prefix, row.get("whole", False)), "the file saved", 120)
        except AssertionError:
            raise AssertionError("%s: %s not saved as expected; the folder holds %s"
                                 % (row["name"], name, sorted(os.listdir(s.dir))))
        # The progress box of the save has gone: the next row's keys are its own.
        wait_until(lambda: windows(s, MAIN) == [main_window], "the save to end", 60)
    shown = {n for n in os.listdir(s.dir) if not n.startswith(".")}
    made = shown - {"big.txt", "o-ini.ini"} - {r["saved"][0] for r in ROWS if "saved" in r}
    assert not made, "%s: files made: %s" % (row["name"], sorted(made))


def new_session(binary):
    s = XSession(binary)
    main_window = s.start()
    with open(s.path("big.txt"), "wb") as f:
        for _ in range(COUNT):
            f.write(BLOCK)
    return s, main_window


def main(binary):
    failed = []
    s, main_window = new_session(binary)
    try:
        for row in ROWS:
            try:
                run_row(s, row, main_window, s.path("big.txt"))
            except AssertionError as e:
                # Every row is tried: the next ones in a session of their own.
                print("FAIL:", e, flush=True)
                failed.append(row["name"])
                s.close()
                s, main_window = new_session(binary)
    finally:
        s.close()
    assert not failed, "failed: %s" % failed
    print("e2e_heldkeys: passed")


if __name__ == "__main__":
    main(sys.argv[1])
