"""Reads the running notepad through AT-SPI: every tool button by its hint, the
editor and the status bar by name, and the info window with its labels; closes
the info window through its OK button's action."""
import os
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xsession import XSession, wait_until  # noqa: E402

HINTS = {"Quick Save", "Open", "New text", "Print", "Copy", "Cut", "Paste", "Change Font"}
INFO_TEXTS = {"Ombri's Notepad", "Version v1.01"}


def fail(message):
    print("FAIL:", message, file=sys.stderr)
    sys.exit(1)


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def described(node):
    return f"{node.getRoleName()} {node.name!r}"


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid and app.childCount > 0:
                return app
        except Exception:
            pass
    return None


def top_level(app, name):
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.name == name \
                and window.getState().contains(pyatspi.STATE_SHOWING):
            return window
    return None


def main():
    s = XSession(sys.argv[1], accessible=True)
    try:
        wid = s.start()
        notepad = s.app
        app = wait_until(lambda: application(notepad.pid), "the notepad on the accessibility bus", 30)
        main_window = wait_until(lambda: top_level(app, "Ombri's notepad v1.1"), "the main window", 30)

        nodes = [n for n in walk(main_window) if n.getState().contains(pyatspi.STATE_SHOWING)]
        # The latching group buttons read as check boxes, the others as push buttons.
        buttons = {n.name for n in nodes
                   if n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON,
                                      pyatspi.ROLE_CHECK_BOX)}
        if buttons != HINTS:
            fail(f"buttons read as {sorted(buttons)}, not {sorted(HINTS)}")
        status = [n for n in nodes if n.getRole() == pyatspi.ROLE_STATUS_BAR]
        if not status or not status[0].name:
            fail("the status bar has no name: " + ", ".join(described(n) for n in status))
        editors = [n for n in nodes if n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_EDITBAR)
                   or n.getState().contains(pyatspi.STATE_EDITABLE)]
        if not editors or not editors[0].name:
            fail("the editor has no name: " + ", ".join(described(n) for n in editors))
        print("main window:", ", ".join(sorted(buttons)), "|", described(status[0]), "|", described(editors[0]))

        # Info > Info about program, typed as the user would.
        s.xdotool("windowfocus", "--sync", wid)
        s.key("alt+i")
        wait_until(lambda: any(n.getRole() == pyatspi.ROLE_MENU_ITEM
                               and n.name == "Info about program"
                               and n.getState().contains(pyatspi.STATE_SHOWING)
                               for n in walk(app)), "the Info menu", 30)
        s.key("i")
        info = wait_until(lambda: top_level(app, "Info"), "the info window", 30)

        nodes = list(walk(info))
        labels = [n.name for n in nodes if n.getRole() == pyatspi.ROLE_LABEL]
        if len(labels) != 5 or not INFO_TEXTS <= set(labels):
            fail(f"info window labels read as {labels}")
        ok = [n for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "OK"]
        if not ok:
            fail("no OK button: " + ", ".join(described(n) for n in nodes))
        print("info window:", labels, "| OK")

        action = ok[0].queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("press") if "press" in names else 0)
        wait_until(lambda: top_level(app, "Info") is None, "the info window to close", 30)
        if notepad.poll() is not None:
            fail("the notepad ended")
        print("PASS")
    finally:
        s.close()


main()
