"""The menus' keys typed into the editor reach the key listeners of assistive
technologies as a press and a release, as every other key does, and each runs
its command once: a key listener on the accessibility bus (a process of its
own, as a screen reader is) logs the keys, the text is read back through
AT-SPI after each. Keys typed while a long open runs are heard as they are
typed, while it runs, and go into the text after it."""
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xsession import XSession, wait_until  # noqa: E402

import pyatspi  # noqa: E402

MAIN = "Ombri's notepad v1.1"
QUESTION = 'Ombri"s Notepad Message'
CONTROL = 1 << pyatspi.MODIFIER_CONTROL
BIG_LINE = b"line of a text long enough to take a few seconds to open\r\n"
BIG_MIB = 800
SLOW = "slow-listener"  # while this file is in the test's folder the listener takes its time
STREAM = "abcdefghijklmnopqrstuvw"  # typed over and over

# Keys with Ctrl, typed in turn into "abc", and the text after each: a
# command run twice would paste twice or undo its own undo.
STEPS = [
    ("a", "abc"),     # Select All
    ("x", ""),        # Cut
    ("v", "abc"),     # Paste
    ("v", "abcabc"),  # Paste
    ("z", "abc"),     # Undo
]


def listen():
    """Logs every key press and release the bus tells of, until ended."""
    from gi.repository import GLib

    def on_key(event):
        kind = "press" if event.type == pyatspi.KEY_PRESSED_EVENT else "release"
        print(kind, event.id, event.modifiers, flush=True)
        if os.path.exists(SLOW):
            time.sleep(0.05)  # a screen reader's time for a key: the key waits for the answer
        return False

    pyatspi.Registry.registerKeystrokeListener(on_key, mask=[0, CONTROL],
                                               kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
                                               synchronous=True, preemptive=True)
    # The toolkit's bridge tells of keys only while someone listens to its windows, as a screen reader does.
    pyatspi.Registry.registerEventListener(lambda event: None, "window:activate", "window:deactivate")
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, lambda: pyatspi.Registry.stop())
    print("listening", flush=True)
    pyatspi.Registry.start()


def fail(message):
    print("FAIL:", message, file=sys.stderr)
    sys.exit(1)


def editor_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:
            continue
        stack = [app]
        while stack:
            node = stack.pop()
            if node.getRole() == pyatspi.ROLE_TEXT:
                return node
            stack.extend(c for c in (node.getChildAtIndex(k) for k in range(node.childCount)) if c is not None)
    return None


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)


def windows(name):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"],
                          capture_output=True, text=True).stdout.split()


def typed_during_open(session, heard, text, main_window):
    """Letters typed while the progress box of a long open shows are heard
    before the open ends, and begin the text once it has; so do those typed
    on across its end, while a slow listener holds each a moment."""
    big = session.path("big.txt")
    with open(big, "wb") as f:
        f.write(BIG_LINE * (BIG_MIB * 1024 * 1024 // len(BIG_LINE)))
    session.key("ctrl+o")
    wait_until(lambda: windows("Open") or windows(QUESTION), "the Open dialog or the question")
    if windows(QUESTION):
        session.wait_window(QUESTION)
        session.key("n")
    session.wait_window("Open")
    session.type(big)
    session.key("Return")
    # The listener hears a key a moment after it is typed: what it hears next is the open's.
    wait_until(lambda: ["press", str(0xff0d), "0"] in heard, "Return to be heard")
    mark = len(heard)
    box = wait_until(lambda: [w for w in windows(MAIN) if w != main_window], "the progress box", 60)[0]
    wait_until(lambda: session.xdotool("getactivewindow") == box, "the progress box to be active")
    session.type("xyz")
    presses = lambda: [int(keysym) for kind, keysym, modifiers in heard[mark:] if kind == "press"]
    try:
        wait_until(lambda: presses() == [ord(c) for c in "xyz"], "x, y and z to be heard", 10)
    except AssertionError:
        fail(f"while the open ran the listener heard {heard[mark:]}")
    if box not in windows(MAIN):
        fail("the open ended before the keys were heard: the test proves nothing")
    # Letter after letter until the open has ended, and a few after: one of
    # them is on its way through the listener as the progress box goes.
    open(SLOW, "w").close()
    stream = ""
    after = 0
    while after < 5 and len(stream) < 500:
        stream += STREAM[len(stream) % len(STREAM)]
        session.xdotool("type", stream[-1])
        after += box not in windows(MAIN)
    begins = "xyz" + stream + BIG_LINE.decode()[:-1]
    try:
        wait_until(lambda: text.getText(0, len(begins)) == begins, "the text to begin with the typed letters", 30)
    except AssertionError:
        fail(f"the text begins {text.getText(0, len(begins))!r}, not {begins!r}")


def main(exe):
    session = XSession(exe, accessible=True)
    listener = notepad = None
    try:
        os.environ.update(session.env)
        os.chdir(session.dir)
        pyatspi.Registry.getDesktop(0).childCount  # the registry up before anyone registers
        listener = subprocess.Popen([sys.executable, __file__, "--listen"], stdout=subprocess.PIPE, text=True)
        listener.stdout.readline()
        heard = []
        reader = threading.Thread(target=lambda: heard.extend(line.split() for line in listener.stdout), daemon=True)
        reader.start()
        notepad = subprocess.Popen([exe])
        text = wait_until(lambda: editor_of(notepad.pid), "the editor on the accessibility bus", 30).queryText()
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + MAIN + "$"],
                                check=True, capture_output=True, text=True).stdout.split()[0]
        xdo("windowfocus", "--sync", window)
        xdo("type", "--delay", "30", "abc")
        wait_until(lambda: text.getText(0, -1) == "abc", "the typed text")
        for key, after in STEPS:
            # Ctrl held long enough to be seen down, as a person holds it.
            xdo("keydown", "ctrl")
            time.sleep(0.05)
            xdo("key", "--delay", "50", key)
            time.sleep(0.05)
            xdo("keyup", "ctrl")
            try:
                wait_until(lambda: text.getText(0, -1) == after, f"{after!r} after Ctrl+{key.upper()}", 10)
            except AssertionError:
                fail(f"Ctrl+{key.upper()} left {text.getText(0, -1)!r}, not {after!r}")
            if key == "a" and text.getSelection(0)[:2] != (0, 3):
                fail(f"Ctrl+A selected {text.getSelection(0)[:2]}")
            time.sleep(0.3)  # nothing more comes
            if text.getText(0, -1) != after:
                fail(f"Ctrl+{key.upper()} ran again: {text.getText(0, -1)!r}")
        time.sleep(0.3)  # the last release heard
        with_ctrl = [(kind, int(keysym)) for kind, keysym, modifiers in heard if int(modifiers) & CONTROL]
        expected = [(kind, ord(key)) for key, _ in STEPS for kind in ("press", "release")]
        if with_ctrl != expected:
            fail(f"the listener heard {with_ctrl}, not {expected}")
        typed_during_open(session, heard, text, window)
        notepad.kill()
        notepad.wait()
        listener.terminate()
        reader.join(30)
        print("e2e_menukeys: passed")
    finally:
        for process in (notepad, listener):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
        subprocess.run(["xdotool", "keyup", "ctrl", "alt", "shift"], check=False)
        os.chdir("/")
        session.close()


if __name__ == "__main__":
    if sys.argv[1] == "--listen":
        listen()
    else:
        main(os.path.abspath(sys.argv[1]))
