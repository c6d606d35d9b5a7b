"""Files whose names are not UTF-8, through the real dialogs: listed (with
U+FFFD) and opened with a double click, with a click and Return, by typing
the name as it is shown, and in a folder the dialog goes to; saved in place,
saved over through Save As after the replace question, and saved as a new
name made from it; the bytes of every name and file compared on disk."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xsession import XSession, wait_until  # noqa: E402
from atspitree import application, walk  # noqa: E402

import pyatspi  # noqa: E402

MAIN = "Ombri's notepad v1.1"
RAW = b"\xe9t\xe9.txt"
SHOWN = "\ufffdt\ufffd.txt"


def showing(app, name):
    """The nodes named name in the application's showing windows."""
    found = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is None or not window.getState().contains(pyatspi.STATE_SHOWING):
            continue
        found += [n for n in walk(window) if n.name == name and n.getState().contains(pyatspi.STATE_SHOWING)
                  and on_screen(n.parent)]
    return found


def on_screen(node):
    # The dialog's hidden view still tells its rows as showing, at made-up places.
    return node is not None and node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).width > 0


def text_in(app, part):
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.getState().contains(pyatspi.STATE_SHOWING):
            if any(part in (n.name or "") for n in walk(window)):
                return True
    return False


def type_shown(s, text):
    """Types text, U+FFFD among it, into the focused name box."""
    # NOTE: xdotool types U+FFFD through a keysym it maps for the purpose, and
    # the first key after that mapping is lost: one is spent, then replaced.
    s.key("0x100fffd")
    s.key("ctrl+a")
    for part in text.split("\ufffd")[:-1]:
        s.type(part)
        s.key("0x100fffd")
    s.type(text.split("\ufffd")[-1])


class Run:
    def __init__(self, s):
        self.s = s
        self.dir = os.fsencode(s.dir)
        self.app = wait_until(lambda: application(s.app.pid), "the notepad on the accessibility bus")

    def bytes_of(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def wait_bytes(self, name, want):
        try:
            wait_until(lambda: os.path.exists(os.path.join(self.dir, name)) and self.bytes_of(name) == want,
                       "%r to hold %r" % (name, want))
        except AssertionError:
            print("%r holds %r" % (name, self.bytes_of(name)), file=sys.stderr)
            raise

    def dialog(self, keys, title):
        self.s.key(keys)
        self.s.wait_window(title)

    def dialog_closed(self, title):
        wait_until(lambda: not self.s.xdotool("search", "--onlyvisible", "--name", "^%s$" % title),
                   "the %s dialog to close" % title)
        self.s.wait_window(MAIN)

    def names(self):
        return sorted(n for n in os.listdir(self.dir) if n.endswith(b".txt"))


def main(binary):
    s = XSession(binary, accessible=True)
    os.environ.update(s.env)
    try:
        folder = os.fsencode(s.dir)
        with open(os.path.join(folder, RAW), "wb") as f:
            f.write(b"caf\xe9\r\n")
        with open(os.path.join(folder, b"plain.txt"), "wb") as f:
            f.write(b"plain\r\n")
        os.mkdir(os.path.join(folder, b"sub"))
        with open(os.path.join(folder, b"sub/\xff.txt"), "wb") as f:
            f.write(b"sub\r\n")
        s.start()
        r = Run(s)

        # Listed as it can be shown, and opened with the mouse.
        r.dialog("ctrl+o", "Open")
        row = wait_until(lambda: showing(r.app, SHOWN), "the row %r in the Open dialog" % SHOWN)[0]
        box = row.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        s.xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1",
                  "sleep", "0.1", "click", "--repeat", "2", "1")
        r.dialog_closed("Open")
        s.key("ctrl+End")
        s.type("!")
        s.key("ctrl+s")  # in place, under the name it was opened by
        r.wait_bytes(RAW, b"caf\xe9\r\n!")
        assert r.names() == [b"plain.txt", RAW], r.names()

        # Typed as shown, after New has emptied the editor and the save name.
        s.key("ctrl+n")
        s.wait_window(MAIN)
        r.dialog("ctrl+o", "Open")
        type_shown(s, SHOWN)
        s.key("Return")
        r.dialog_closed("Open")
        s.key("ctrl+End")
        s.type("?")
        s.key("ctrl+s")  # a failed open would have left no name: Save As would show
        r.wait_bytes(RAW, b"caf\xe9\r\n!?")

        # Chosen in the list with a click, taken with Return there.
        s.key("ctrl+n")
        s.wait_window(MAIN)
        r.dialog("ctrl+o", "Open")
        row = wait_until(lambda: showing(r.app, SHOWN), "the row %r in the Open dialog" % SHOWN)[0]
        box = row.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        s.xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1")
        s.key("Return")
        r.dialog_closed("Open")
        s.key("ctrl+End")
        s.type("%")
        s.key("ctrl+s")
        r.wait_bytes(RAW, b"caf\xe9\r\n!?%")

        # In a folder the dialog goes to: its own such rows, not the last folder's.
        s.key("ctrl+n")
        s.wait_window(MAIN)
        r.dialog("ctrl+o", "Open")
        wait_until(lambda: showing(r.app, SHOWN), "the row %r in the Open dialog" % SHOWN)
        s.type("sub")
        s.key("Return")
        row = wait_until(lambda: showing(r.app, "\ufffd.txt"), "the row for sub/\\xff.txt")[0]
        assert not showing(r.app, SHOWN)
        box = row.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        s.xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1",
                  "sleep", "0.1", "click", "--repeat", "2", "1")
        r.dialog_closed("Open")
        s.key("ctrl+End")
        s.type("~")
        s.key("ctrl+s")
        r.wait_bytes(b"sub/\xff.txt", b"sub\r\n~")
        # Back, by its whole name typed as shown from there.
        r.dialog("ctrl+o", "Open")
        type_shown(s, os.path.join(s.dir, SHOWN))
        s.key("Return")
        r.dialog_closed("Open")
        s.key("ctrl+End")
        s.type("%")
        s.key("ctrl+s")
        r.wait_bytes(RAW, b"caf\xe9\r\n!?%%")

        # Save As over it: the replace question names it as shown.
        s.type("#")
        r.dialog("ctrl+alt+s", "Save As")
        s.key("Return")
        wait_until(lambda: text_in(r.app, SHOWN + " already exists"), "the replace question")
        s.key("alt+y")
        r.dialog_closed("Save As")
        r.wait_bytes(RAW, b"caf\xe9\r\n!?%%#")

        # Save As a new name made from it, in the name box.
        s.type("+")
        r.dialog("ctrl+alt+s", "Save As")
        s.key("ctrl+a", "Home")
        s.type("new-")
        s.key("Return")
        r.dialog_closed("Save As")
        r.wait_bytes(b"new-" + RAW, b"caf\xe9\r\n!?%%#+")
        assert r.bytes_of(RAW) == b"caf\xe9\r\n!?%%#"
        assert r.names() == [b"new-" + RAW, b"plain.txt", RAW], r.names()
        print("e2e_rawnames: passed")
    finally:
        s.close()


if __name__ == "__main__":
    main(sys.argv[1])
