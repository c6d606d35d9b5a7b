"""Reads the running notepad through AT-SPI: the start-up error report as an
alert, every tool button by its hint (the group buttons as toggle buttons that
can be checked and latch), the menus of the menu bar as menus and Word Wrap as
a check item, the editor by its role alone and the status bar by name,
and the info window with its labels; closes the info window through its OK
button's action; the save-changes question as an alert with Yes the default,
and the progress box of a long open with its text, bar and button. Then, for each text of a table, opens it through Ctrl+O and
the dialog, presses keys, and reads back through AT-SPI the text, its count,
the caret, the selection, the rows shown, and the insertions told."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xsession import XSession, wait_until  # noqa: E402
from atspitree import application, walk  # noqa: E402

import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

HINTS = {"Quick Save", "Open", "New text", "Print", "Copy", "Cut", "Paste", "Change Font"}
LATCHING = {"Open", "New text"}
MAIN = "Ombri's notepad v1.1"


def few_mib():
    line = b"".join(b"%07d of a text of a few mebibytes read by a screen reader\r\n" % i for i in range(1000))
    return line * 48


PARAGRAPH = " ".join(f"word{i}" for i in range(60))

# Texts opened through the dialog, the keys then pressed, and what AT-SPI
# then reads. text: the whole text; tail: its end (with count, for big
# texts); caret, selection: offsets; rows: the paragraph after "short\r\n"
# is wrapped into rows that put together give it; inserted: the offsets
# that insertion events tell.
CASES = [
    dict(name="typing at the end of a few MiB", data=few_mib(), keys=["ctrl+End"], typed="xyz",
         count=len(few_mib()) + 3, tail="screen reader\r\nxyz", caret=len(few_mib()) + 3,
         inserted=[len(few_mib()), len(few_mib()) + 1, len(few_mib()) + 2]),
    dict(name="NUL bytes read whole", data=b"ab\0cd\r\n\0\0ef\0", text="ab\u2400cd\r\n\u2400\u2400ef\u2400"),
    dict(name="8-bit text", data=b"caf\xe9 na\xefve \xff\r\n", keys=["ctrl+End"], typed="!",
         text="caf\u00e9 na\u00efve \u00ff\r\n!", caret=15, inserted=[14]),
    dict(name="selection made by keys", data="h\u00e9llo w\U0001F600rld\r\nsecond".encode(),
         keys=["ctrl+Home", "Right", "shift+End"], selection=(1, 12), caret=12),
    dict(name="rows under word wrap", data=("short\r\n" + PARAGRAPH + "\r\nend").encode(), rows=PARAGRAPH),
]
INFO_TEXTS = {"Ombri's Notepad", "Version v1.01"}


def fail(message):
    print("FAIL:", message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, probe, seconds=30):
    return wait_until(probe, what, seconds)


def described(node):
    return f"{node.getRoleName()} {node.name!r}"


def top_level(app, name):
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.name == name \
                and window.getState().contains(pyatspi.STATE_SHOWING):
            return window
    return None


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def xdo(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True).stdout.split()


def editor_of(app):
    window = top_level(app, MAIN)
    if window is None:
        return None
    for n in walk(window):
        if n.getRole() == pyatspi.ROLE_TEXT and n.getState().contains(pyatspi.STATE_SHOWING):
            return n
    return None


def open_through_dialog(path):
    main_window = xdo("search", "--name", "^" + MAIN + "$")[0]
    xdo("windowfocus", "--sync", main_window)
    xdo("key", "ctrl+o")
    dialog = wait_for("the Open dialog", lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^Open$"], capture_output=True, text=True).stdout.split())
    xdo("windowfocus", "--sync", dialog[0])
    xdo("type", "--delay", "2", path)
    xdo("key", "Return")
    wait_for("the Open dialog to close", lambda: not subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^Open$"], capture_output=True, text=True).stdout.split())
    # No window manager gives the focus back.
    xdo("windowfocus", "--sync", main_window)


def rows_of(text, start, end):
    rows = []
    at = start
    while at < end:
        row, s, e = text.getTextAtOffset(at, pyatspi.TEXT_BOUNDARY_LINE_START)
        if e <= at:
            fail(f"no row after offset {at}: {row!r} {s} {e}")
        rows.append((row, s, e))
        at = e
    return rows


def check_text_case(exe, case, inserted):
    path = os.path.abspath("case.txt")
    with open(path, "wb") as f:
        f.write(case["data"])
    notepad = subprocess.Popen([exe])
    try:
        app = wait_for("the notepad on the accessibility bus", lambda: application(notepad.pid))
        wait_for("the main window", lambda: top_level(app, MAIN))
        open_through_dialog(path)
        editor = wait_for("the editor", lambda: editor_of(app))
        text = editor.queryText()
        try:
            count = len(case["data"].decode().encode("utf-16-le")) // 2
        except UnicodeDecodeError:
            count = len(case["data"])
        wait_for("the text loaded", lambda: text.characterCount == count)
        if case.get("keys"):
            xdo("key", *case["keys"])
        inserted.clear()
        if case.get("typed"):
            xdo("type", "--delay", "20", case["typed"])
        if "count" in case:
            wait_for("the count after typing", lambda: text.characterCount == case["count"])
        if "text" in case:
            wait_for("the text", lambda: text.getText(0, -1) == case["text"], seconds=10)
        if "tail" in case:
            n = text.characterCount
            got = text.getText(n - len(case["tail"]), n)
            if got != case["tail"]:
                fail(f"{case['name']}: the text ends {got!r}")
        if "caret" in case:
            wait_for(f"the caret at {case['caret']}", lambda: text.caretOffset == case["caret"], seconds=10)
        if "selection" in case:
            wait_for(f"the selection {case['selection']}",
                     lambda: text.getNSelections() == 1 and tuple(text.getSelection(0)) == case["selection"],
                     seconds=10)
        if "inserted" in case:
            wait_for(f"insertions told at {case['inserted']}",
                     lambda: (pump(), [o for o, _ in inserted] == case["inserted"])[1], seconds=10)
        if "rows" in case:
            start = len("short\r\n")
            end = start + len(case["rows"])
            rows = rows_of(text, start, end)
            if len(rows) < 2 or "".join(r for r, _, _ in rows) != case["rows"]:
                fail(f"{case['name']}: rows {rows}")
            _, y1, _, _ = text.getCharacterExtents(rows[0][1], pyatspi.DESKTOP_COORDS)[:4]
            x2, y2, _, h2 = text.getCharacterExtents(rows[1][1], pyatspi.DESKTOP_COORDS)[:4]
            if not y2 > y1:
                fail(f"{case['name']}: the second row's first character is at y {y2}, the first row's at {y1}")
            # Word wrap off: one row, the whole line.
            xdo("key", "alt+e", "w")
            wait_for("one row for the line", lambda: text.getTextAtOffset(
                rows[1][1], pyatspi.TEXT_BOUNDARY_LINE_START)[0] == case["rows"], seconds=10)
        print(f"text: {case['name']}: ok")
    finally:
        # A modified text would be asked about: the notepad is killed.
        notepad.kill()
        notepad.wait()
        subprocess.run(["xdotool", "keyup", "ctrl", "alt", "shift"], check=False)


def main():
    exe = os.path.abspath(sys.argv[1])
    # No window manager: the program must hand the focus back by itself
    # after a dialog. The session writes the settings file, so that start-up
    # shows the main window without a report; everything here runs in its
    # display and folder.
    session = XSession(exe, accessible=True, window_manager=False)
    try:
        os.environ.update(session.env)
        os.chdir(session.dir)
        run(exe)
    finally:
        os.chdir("/")
        session.close()


def press_through_action(button):
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("press") if "press" in names else 0)


def check_error_report(app):
    """The start-up report of the missing settings file: an alert named by
    its caption, its message its text, with one OK button."""
    box = wait_for("the error report", lambda: top_level(app, "Ombri's Notepad v1.0"))
    if box.getRole() != pyatspi.ROLE_ALERT:
        fail("the error report reads as " + described(box))
    nodes = list(walk(box))
    if not any(n.getRole() == pyatspi.ROLE_LABEL and n.name == "File not found." for n in nodes):
        fail("the error report's text: " + ", ".join(described(n) for n in nodes))
    ok = [n for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "OK"]
    if len(ok) != 1:
        fail("the error report's buttons: " + ", ".join(described(n) for n in nodes))
    print("error report:", described(box))
    press_through_action(ok[0])


QUESTION = 'Ombri"s Notepad Message'
BIG_LINE = b"line of a text long enough to take a few seconds to open\r\n"


def check_question_and_progress(app):
    """The save-changes question is an alert whose text is its question and
    whose Yes is the default; the progress box of a long open a dialog with
    its text, its bar and Cancel."""
    big = os.path.abspath("big.txt")
    with open(big, "wb") as f:
        f.write(BIG_LINE * (600 * 1024 * 1024 // len(BIG_LINE)))
    main_window = xdo("search", "--name", "^" + MAIN + "$")[0]
    xdo("windowfocus", "--sync", main_window)
    xdo("type", "x")
    xdo("key", "ctrl+o")
    box = wait_for("the question", lambda: top_level(app, QUESTION))
    nodes = [n for n in walk(box) if n.getState().contains(pyatspi.STATE_SHOWING)]
    if box.getRole() != pyatspi.ROLE_ALERT:
        fail("the question reads as " + described(box))
    if not any(n.getRole() == pyatspi.ROLE_LABEL and n.name == "File modified. Save changes??" for n in nodes):
        fail("the question's text: " + ", ".join(described(n) for n in nodes))
    buttons = {n.name: set(n.getState().getStates()) for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON}
    if sorted(buttons) != ["Cancel", "No", "Yes"] or pyatspi.STATE_IS_DEFAULT not in buttons["Yes"] \
            or any(pyatspi.STATE_IS_DEFAULT in buttons[b] for b in ("No", "Cancel")):
        fail(f"the question's buttons: {buttons}")
    press_through_action(next(n for n in nodes if n.name == "No"))
    dialog = wait_for("the Open dialog", lambda: subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^Open$"], capture_output=True, text=True).stdout.split())
    xdo("windowfocus", "--sync", dialog[0])
    xdo("type", "--delay", "2", big)
    xdo("key", "Return")
    def progress_box():
        try:
            return next((w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
                         if w is not None and w.name == MAIN and w.getRole() == pyatspi.ROLE_DIALOG), None)
        except GLib.Error:
            return None  # a window gone while it was read: the next look tells
    progress = wait_for("the progress box", progress_box, 60)
    parts = sorted((n.getRoleName(), n.name) for n in walk(progress) if n is not progress)
    if parts != [("label", "Opening " + big), ("progress bar", ""), ("push button", "Cancel")]:
        fail(f"the progress box holds {parts}")
    wait_for("the open to end", lambda: len(subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^" + MAIN + "$"], capture_output=True,
        text=True).stdout.split()) == 1, 120)
    print("question: alert, Yes the default | progress box:", parts)


def run(exe):
    # No settings file: start-up reports it first.
    with open("o-ini.ini", "rb") as f:
        settings = f.read()
    os.remove("o-ini.ini")
    notepad = subprocess.Popen([exe])
    try:
        app = wait_for("the notepad on the accessibility bus", lambda: application(notepad.pid))
        check_error_report(app)
        with open("o-ini.ini", "wb") as f:
            f.write(settings)
        main_window = wait_for("the main window", lambda: top_level(app, "Ombri's notepad v1.1"))

        nodes = [n for n in walk(main_window) if n.getState().contains(pyatspi.STATE_SHOWING)]
        # Every tool button is a button (none a check box): the two that
        # latch toggle buttons that can be checked, the rest push buttons;
        # one of the two, pressed through its action, reads pressed and checked.
        roles = {n.name: n.getRole() for n in nodes if n.getRole() in (pyatspi.ROLE_PUSH_BUTTON,
                                                                        pyatspi.ROLE_TOGGLE_BUTTON)}
        if set(roles) != HINTS:
            fail(f"buttons read as {sorted(roles)}, not {sorted(HINTS)}")
        toggles = {name for name, role in roles.items() if role == pyatspi.ROLE_TOGGLE_BUTTON}
        if toggles != LATCHING:
            fail(f"toggle buttons: {sorted(toggles)}, not {sorted(LATCHING)}")
        # Neither of the two that latch is checked at start; both can be.
        for n in nodes:
            if n.name in LATCHING:
                states = set(n.getState().getStates())
                if pyatspi.STATE_CHECKED in states or pyatspi.STATE_PRESSED in states \
                        or pyatspi.STATE_CHECKABLE not in states:
                    fail(f"{n.name} reads {sorted(str(s) for s in states)}")
        # The menu bar's entries are menus, as GTK's; items with a check mark
        # are check items that can be checked.
        bar = [n for n in nodes if n.getRole() == pyatspi.ROLE_MENU_BAR]
        entries = [(bar[0].getChildAtIndex(i).getRole(), bar[0].getChildAtIndex(i).name)
                   for i in range(bar[0].childCount)] if bar else []
        if not entries or any(role != pyatspi.ROLE_MENU for role, _ in entries):
            fail(f"the menu bar's entries read as {entries}")
        checks = [(n.name, pyatspi.STATE_CHECKABLE in n.getState().getStates())
                  for n in walk(bar[0]) if n.getRole() == pyatspi.ROLE_CHECK_MENU_ITEM]
        if checks != [("Word Wrap", True)]:
            fail(f"check menu items: {checks}")
        # Open, clicked, latches down until the next New (its dialog is cancelled).
        open_button = next(n for n in nodes if n.name == "Open")
        box = open_button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2),
                        "click", "1"], check=True)
        dialog = wait_for("the Open dialog", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Open$"], capture_output=True, text=True).stdout.split())
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog[0], "key", "Escape"], check=True)
        wait_for("Open to read latched", lambda: (open_button.clearCache(), {pyatspi.STATE_PRESSED, pyatspi.STATE_CHECKED}
                 <= set(open_button.getState().getStates()))[1])
        latched = {n.name for n in nodes if n.name in LATCHING
                   and (n.clearCache(), n.getState().contains(pyatspi.STATE_CHECKED))[1]}
        if latched != {"Open"}:
            fail(f"the buttons read latched: {sorted(latched)}")
        status = [n for n in nodes if n.getRole() == pyatspi.ROLE_STATUS_BAR]
        if not status or not status[0].name:
            fail("the status bar has no name: " + ", ".join(described(n) for n in status))
        editors = [n for n in nodes if n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_EDITBAR)
                   or n.getState().contains(pyatspi.STATE_EDITABLE)]
        # Its role says what it is: no name, as the plain edit control.
        if len(editors) != 1 or editors[0].getRole() != pyatspi.ROLE_TEXT or editors[0].name:
            fail("the editor reads as: " + ", ".join(described(n) for n in editors))
        print("main window:", ", ".join(sorted(roles)), "|", ", ".join(name for _, name in entries), "|", described(status[0]), "|", described(editors[0]))

        # Info > Info about program, typed as the user would.
        wid = subprocess.run(["xdotool", "search", "--name", "^Ombri's notepad v1.1$"],
                             check=True, capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)
        subprocess.run(["xdotool", "key", "alt+i"], check=True)
        wait_for("the Info menu", lambda: any(n.getRole() == pyatspi.ROLE_MENU_ITEM
                                               and n.name == "Info about program"
                                               and n.getState().contains(pyatspi.STATE_SHOWING)
                                               for n in walk(app)))
        subprocess.run(["xdotool", "key", "i"], check=True)
        info = wait_for("the info window", lambda: top_level(app, "Info"))

        nodes = list(walk(info))
        labels = [n.name for n in nodes if n.getRole() == pyatspi.ROLE_LABEL]
        if len(labels) != 5 or not INFO_TEXTS <= set(labels):
            fail(f"info window labels read as {labels}")
        ok = [n for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "OK"]
        if not ok:
            fail("no OK button: " + ", ".join(described(n) for n in nodes))
        print("info window:", labels, "| OK")

        press_through_action(ok[0])
        wait_for("the info window to close", lambda: top_level(app, "Info") is None)
        check_question_and_progress(app)
        if notepad.poll() is not None:
            fail("the notepad ended")
    finally:
        notepad.terminate()
        notepad.wait()
        subprocess.run(["xdotool", "keyup", "ctrl", "alt", "shift"], check=False)

    inserted = []

    def on_insert(event):
        inserted.append((event.detail1, event.any_data))

    pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")
    for case in CASES:
        check_text_case(exe, case, inserted)
    print("PASS")


main()
