#!/usr/bin/env python3
"""Keys typed while a long open runs are held and act after it, in order, as
if typed then: characters into the text, then a shortcut's command. Enter
does not cancel the open."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xsession import XSession, wait_until  # noqa: E402

MAIN = "Ombri's notepad v1.1"


def big_file(path, mib):
    """Lines of text, enough that the open shows its progress box."""
    block = b"".join(b"line %06d of a text long enough to take a while to open\n" % i for i in range(10000))
    with open(path, "wb") as f:
        for _ in range(mib * 1024 * 1024 // len(block) + 1):
            f.write(block)
    return os.path.getsize(path), block


def main(binary):
    s = XSession(binary)
    try:
        s.start()
        size, block = big_file(s.path("big.txt"), 600)
        target = s.path("big.txt")
        s.key("ctrl+o")
        s.wait_window("Open")
        s.type(target)
        s.key("Return")
        # Typed on at once, before the progress box shows: Enter (which must
        # not cancel the open) and a character.
        s.key("Return")
        s.type("Q")
        # Then while the box shows (it has the window's caption too): another
        # character and Save, which writes the opened file.
        wait_until(lambda: len(s.xdotool("search", "--onlyvisible", "--name", "^" + MAIN + "$").split()) >= 2,
                   "the progress box", 60)
        s.type("x")
        s.key("ctrl+s")
        expected = b"\r\nQx" + block[:100].replace(b"\n", b"\r\n")

        def saved():
            with open(target, "rb") as f:
                return f.read(len(expected)) == expected

        wait_until(saved, "the text saved with the keys typed during its open", 120)
        wait_until(lambda: os.path.getsize(target) > size, "the whole text saved", 120)
        print("e2e_heldkeys: passed")
    finally:
        s.close()


if __name__ == "__main__":
    main(sys.argv[1])
