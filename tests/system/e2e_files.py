#!/usr/bin/env python3
"""End to end with real key events: type, save through the Save As dialog, and
answer the save-changes question of New."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xsession import XSession  # noqa: E402


def save_as_typed_path(s, name):
    s.wait_window("Save As")
    s.type(s.path(name))
    s.key("Return")
    s.wait_file(s.path(name))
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

        s.key("alt+F4")
        code = s.wait_exit()
        assert code == 0, code
        assert open(s.path("o-ini.ini"), "rb").read().startswith(b"Arial\r\n")
        print("e2e_files: passed")
    finally:
        s.close()


if __name__ == "__main__":
    main(sys.argv[1])
