"""The menus' keys typed into the editor reach the key listeners of assistive
technologies as a press and a release, as every other key does, and each runs
its command once: a key listener on the accessibility bus (a process of its
own, as a screen reader is) logs the keys, the text is read back through
AT-SPI after each."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xsession import XSession, wait_until  # noqa: E402

import pyatspi  # noqa: E402

MAIN = "Ombri's notepad v1.1"
CONTROL = 1 << pyatspi.MODIFIER_CONTROL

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


def main(exe):
    session = XSession(exe, accessible=True, window_manager=False)
    listener = notepad = None
    try:
        os.environ.update(session.env)
        os.chdir(session.dir)
        pyatspi.Registry.getDesktop(0).childCount  # the registry up before anyone registers
        listener = subprocess.Popen([sys.executable, __file__, "--listen"], stdout=subprocess.PIPE, text=True)
        listener.stdout.readline()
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
        notepad.kill()
        notepad.wait()
        listener.terminate()
        heard = [line.split() for line in listener.communicate(timeout=30)[0].splitlines()]
        with_ctrl = [(kind, int(keysym)) for kind, keysym, modifiers in heard if int(modifiers) & CONTROL]
        expected = [(kind, ord(key)) for key, _ in STEPS for kind in ("press", "release")]
        if with_ctrl != expected:
            fail(f"the listener heard {with_ctrl}, not {expected}")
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
