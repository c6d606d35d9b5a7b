#!/usr/bin/env python3
"""End to end with real key events: type, save through the Save As dialog, and
answer the save-changes question of New; Save As onto an existing file asks
first, and only Yes replaces it."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xsession import XSession, wait_until  # noqa: E402

# Save As onto an existing file: the key that answers the dialog's question,
# whether the file is then replaced, and (if not) the dialog is back.
REPLACE_ROWS = [
    ("Yes replaces the file", "alt+y", True),
    ("No returns to the dialog", "alt+n", False),
    ("Enter takes the default, No", "Return", False),
    ("Escape is No", "Escape", False),
]


def save_as_typed_path(s, name):
    s.wait_window("Save As")
    s.type(s.path(name))
    s.key("Return")
    s.wait_file(s.path(name))
    s.wait_window("Ombri's notepad v1.1")


def windows(s, name):
    return s.xdotool("search", "--onlyvisible", "--name", "^" + name + "$").split()


def save_as_onto_an_existing_file(s):
    for i, (name, answer, replaced) in enumerate(REPLACE_ROWS):
        old = b"old bytes of a file kept unless Yes %d\r\n" % i
        path = s.path("existing %d.txt" % i)
        with open(path, "wb") as f:
            f.write(old)
        typed = "text of row %d" % i
        s.key("ctrl+a")
        s.type(typed)
        s.key("ctrl+alt+s")
        dialog = s.wait_window("Save As")
        s.key("ctrl+a")
        s.type(path)
        s.key("Return")
        question = wait_until(lambda: [w for w in windows(s, "Save As") if w != dialog], "the question: " + name)[0]
        s.xdotool("windowactivate", "--sync", question)
        s.key(answer)
        wait_until(lambda: question not in windows(s, "Save As"), "the question to go: " + name)
        if replaced:
            wait_until(lambda: open(path, "rb").read() == typed.encode(), "the file replaced: " + name)
            wait_until(lambda: not windows(s, "Save As"), "the dialog to close: " + name)
        else:
            assert windows(s, "Save As") == [dialog], (name, "the dialog is not back")
            s.xdotool("windowactivate", "--sync", dialog)
            s.key("Escape")
            wait_until(lambda: not windows(s, "Save As"), "the dialog to close: " + name)
            with open(path, "rb") as f:
                assert f.read() == old, (name, "the file was written")
        made = sorted(n for n in os.listdir(s.dir) if n.startswith("existing") and n != os.path.basename(path))
        assert len(made) == i, (name, "files made", made)
        s.wait_window("Ombri's notepad v1.1")


def main(binary):
    s = XSession(binary)
    try:
        s.start()
        s.type("hello world")
        s.key("Return")
        s.type("second line")
        s.key("ctrl+s")
        save_as_typed_path(s, "first.txt")
        with open(s.path("first.txt"), "rb") as f:
            got = f.read()
        assert got == b"hello world\r\nsecond line", got

        s.type("!")
        s.key("ctrl+n")
        s.wait_window('Ombri"s Notepad Message')
        s.key("alt+n")  # No: the text is discarded
        s.wait_window("Ombri's notepad v1.1")
        s.key("ctrl+s")  # New emptied the save name: Save goes through Save As
        save_as_typed_path(s, "second.txt")
        assert os.path.getsize(s.path("second.txt")) == 0
        with open(s.path("first.txt"), "rb") as f:
            assert f.read() == b"hello world\r\nsecond line"

        save_as_onto_an_existing_file(s)

        s.key("alt+F4")
        s.wait_window('Ombri"s Notepad Message')  # the last row's text was not saved
        s.key("alt+n")
        code = s.wait_exit()
        assert code == 0, code
        assert open(s.path("o-ini.ini"), "rb").read().startswith(b"Arial\r\n")
        print("e2e_files: passed")
    finally:
        s.close()


if __name__ == "__main__":
    main(sys.argv[1])
