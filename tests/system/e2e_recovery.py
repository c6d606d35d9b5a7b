#!/usr/bin/env python3
"""End to end with real key events: the recovery journal.

- Kills: the notepad is killed (SIGKILL) at a random moment while keys are
  typed, pasted and undone; the next start offers the text, which is saved
  and must be one of the states the text went through, and no older than the
  last key sent well before the kill. Texts start empty or from a file of up
  to a few MiB, and once from a file of 1 GiB.
- Two notepads in one home: a live notepad's journal is never offered, a dead
  one's is offered by one notepad only.
- The X server goes away under a modified text: the next session offers it.
- End signals: SIGINT with a saved text and SIGHUP with a modified one end
  cleanly; SIGTERM waits for the start-up's error box.

The draw of the kills is printed; E2E_RECOVERY_DRAW runs that draw again."""

import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xsession import XSession, wait_until  # noqa: E402

MAIN = "Ombri's notepad v1.1"
QUESTION = 'Ombri"s Notepad Message'
REPORT = "Ombri's Notepad v1.0"
OPEN = "Open"
SAVE_AS = "Save As"

KILLS = 50
# A key sent this long before the kill was handled, so its edit must be back.
HANDLED_AFTER = 1.5


# --- the session and its notepads -------------------------------------------

def journal_dir(home):
    return os.path.join(home, ".local", "state", "onotepad")


def journal_files(home):
    try:
        return sorted(os.listdir(journal_dir(home)))
    except FileNotFoundError:
        return []


def journal_of(home, pid):
    """The full name of the journal notepad pid holds, or None."""
    for name in journal_files(home):
        if name.startswith("%d-" % pid) and name.endswith(".journal"):
            return os.path.join(journal_dir(home), name)
    return None


def size_of(path):
    try:
        return os.path.getsize(path)
    except OSError:
        return -1


def launch(s):
    """Starts another notepad in the session, without waiting for anything."""
    app = subprocess.Popen([s.binary], cwd=s.dir, env=s.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(app)  # ended by close() should the test fail
    return app


def windows(s, name, app):
    """The visible windows called name of the notepad app (several notepads share the session)."""
    return s.xdotool("search", "--all", "--onlyvisible", "--pid", str(app.pid), "--name", "^%s$" % name).split()


def activate(s, wid):
    s.xdotool("windowactivate", "--sync", wid)
    s.xdotool("windowfocus", "--sync", wid)


def wait_window_of(s, name, app, timeout=20):
    wid = wait_until(lambda: windows(s, name, app), "%r of notepad %d" % (name, app.pid), timeout)[-1]
    activate(s, wid)
    return wid


def wait_main(s, app, timeout=20):
    """The main window of app, once it is its only window (no question, dialog or progress box)."""
    def alone():
        ids = s.xdotool("search", "--onlyvisible", "--pid", str(app.pid)).split()
        main = windows(s, MAIN, app)
        return main if len(main) == 1 and len(ids) == 1 else None
    wid = wait_until(alone, "the main window of notepad %d alone" % app.pid, timeout)[0]
    activate(s, wid)
    return wid


def wait_offer(s, app, dead_journal, timeout=60):
    """Waits until app either asks about dead_journal or drops it unasked; True when it asks."""
    wait_until(lambda: windows(s, MAIN, app), "the main window of notepad %d" % app.pid)
    return wait_until(lambda: "asked" if windows(s, QUESTION, app) else
                      "dropped" if not os.path.exists(dead_journal) else None,
                      "notepad %d to offer %s or drop it" % (app.pid, dead_journal), timeout) == "asked"


def exit_cleanly(s, app, timeout=60):
    wait_main(s, app, timeout)
    s.key("alt+F4")
    code = app.wait(timeout=timeout)
    assert code == 0, code


def save_as(s, path):
    s.wait_window(SAVE_AS)
    s.type(path)
    s.key("Return")
    s.wait_file(path)


def offer_clipboard(s, text):
    """xclip owns the clipboard with text (the last owner goes when it loses it)."""
    data = text.encode()
    p = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"], env=s.env,
                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(p)
    p.stdin.write(data)
    p.stdin.close()
    wait_until(lambda: subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=s.env,
                                      capture_output=True, timeout=20).stdout == data, "xclip to offer the clipboard")
    s.procs[:] = [q for q in s.procs if q.poll() is None]


def probe_editor(s, app):
    """A key typed in app's main window reaches its editor (its journal grows):
    no question holds the window."""
    journal = wait_until(lambda: journal_of(s.dir, app.pid), "the journal of notepad %d" % app.pid)
    before = size_of(journal)
    wid = windows(s, MAIN, app)[0]
    activate(s, wid)
    s.type("p")
    wait_until(lambda: size_of(journal) > before, "the key to reach notepad %d's journal" % app.pid)


def assert_no_journals(home, what):
    left = journal_files(home)
    assert not left, "%s: journals left %s" % (what, left)


# --- the texts a trial goes through -----------------------------------------

class Base:
    """The text a trial starts from: empty, or a file of one block of CR LF
    lines repeated, opened through the Open dialog."""

    def __init__(self, path=None, block=b"", count=0):
        self.path, self.block, self.count = path, block, count
        self.size = len(block) * count

    @staticmethod
    def file(path, size, tag):
        lines = []
        n = 0
        while sum(map(len, lines)) < 4096:
            lines.append(("%s line %d: Grüße, %s\r\n" % (tag, n, "x" * (n * 7 % 61))).encode())
            n += 1
        block = b"".join(lines)
        base = Base(path, block, max(1, size // len(block)))
        chunk = block * max(1, (16 << 20) // len(block))
        with open(path, "wb") as f:
            left = base.count
            while left > 0:
                times = min(left, len(chunk) // len(block))
                f.write(chunk if times * len(block) == len(chunk) else block * times)
                left -= times
        return base

    def stat(self):
        st = os.stat(self.path)
        return st.st_ino, st.st_mtime_ns, st.st_size

    def tail_in(self, path):
        """What follows this base in the file at path, or None when the file does not start with it."""
        chunk = self.block * max(1, (16 << 20) // max(1, len(self.block)))
        with open(path, "rb") as f:
            left = self.size
            while left > 0:
                want = chunk[:min(left, len(chunk))]
                if f.read(len(want)) != want:
                    return None
                left -= len(want)
            return f.read()


class TextModel:
    """The states of the text while keys are sent with the caret at the end:
    the base, then a tail that the steps change. Every state is kept, with the
    step that made it."""

    def __init__(self):
        self.tail = ""
        self.states = [("", -1)]  # (tail, step)
        self.pasted = None  # (before, after) of the last paste, while undo may toggle it
        self.undos = 0

    def _add(self, step):
        self.states.append((self.tail, step))

    def nearest(self, got):
        """Where got differs from the state it shares the longest start with, for a failure's message."""
        def shared(tail):
            tail = tail.encode()
            n = 0
            while n < min(len(tail), len(got)) and tail[n] == got[n]:
                n += 1
            return n
        k = max(range(len(self.states)), key=lambda k: shared(self.states[k][0]))
        tail, n = self.states[k][0].encode(), shared(self.states[k][0])
        return "after the base, %d bytes; state %d (of step %d, %d bytes) differs from byte %d: %r there, not %r" % (
            len(got), k, self.states[k][1], len(tail), n, got[max(0, n - 20):n + 40], tail[max(0, n - 20):n + 40])

    def can_backspace(self):
        # Not into the base, and not over a line break (CR LF goes as a unit).
        return self.tail != "" and self.tail[-1] not in "\r\n"

    def can_undo(self):
        return self.pasted is not None and self.undos < 2

    def type(self, step, text):
        for c in text:
            self.tail += c
            self._add(step)
        self.pasted = None

    def ret(self, step):
        self.tail += "\r\n"
        self._add(step)
        self.pasted = None

    def backspace(self, step):
        self.tail = self.tail[:-1]
        self._add(step)
        self.pasted = None

    def paste(self, step, text):
        before = self.tail
        self.tail += text.replace("\n", "\r\n")
        self._add(step)
        self.pasted, self.undos = (before, self.tail), 0

    def undo(self, step):
        before, after = self.pasted
        self.tail = before if self.tail == after else after
        self._add(step)
        self.undos += 1


WORD_CHARS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;-"
PASTE_PIECES = ["grün", "€", "中文", "\U0001d11e", "naïve", "line", " ", "\n", "\n\n", "tab\there"]


def paste_text(rng):
    if rng.random() < 0.12:
        # Big: up to a MiB of lines.
        line = "%s pasted line ü€ %s\n" % (rng.choice(WORD_CHARS.strip()), "y" * rng.randint(0, 90))
        return line * (rng.randint(100 << 10, 1 << 20) // len(line.encode()))
    return "".join(rng.choice(PASTE_PIECES) for _ in range(rng.randint(1, 30)))


def plan_steps(rng, model, count):
    """count random steps (kind, argument, pause before it), applied to model as planned."""
    steps = []
    for i in range(count):
        kinds = ["type"] * 4 + ["return"] * 2 + ["paste"] * 3
        if model.can_backspace():
            kinds += ["backspace"] * 2
        if model.can_undo():
            kinds += ["undo"] * 4
        kind = rng.choice(kinds)
        if kind == "type":
            arg = "".join(rng.choice(WORD_CHARS) for _ in range(rng.randint(1, 12)))
            model.type(i, arg)
        elif kind == "paste":
            arg = paste_text(rng)
            model.paste(i, arg)
        else:
            arg = None
            getattr(model, {"return": "ret", "backspace": "backspace", "undo": "undo"}[kind])(i)
        steps.append((kind, arg, rng.uniform(0, 0.5)))
    return steps


def rough_duration(steps):
    """About how long sending steps takes, to kill while they are sent."""
    each = {"type": lambda arg: 0.04 + 0.022 * len(arg), "paste": lambda arg: 0.15 + len(arg) / 2e6}
    return sum(pause + each.get(kind, lambda arg: 0.06)(arg) for kind, arg, pause in steps)


def send_step(s, kind, arg):
    if kind == "type":
        s.type(arg)
    elif kind == "return":
        s.key("Return")
    elif kind == "backspace":
        s.key("BackSpace")
    elif kind == "paste":
        s.key("ctrl+v")
    elif kind == "undo":
        s.key("ctrl+z")


class Killer:
    """SIGKILLs a notepad after a delay, from a thread of its own."""

    def __init__(self, app, delay):
        self.app = app
        self.fired = threading.Event()
        self.time = None
        self.timer = threading.Timer(delay, self._kill)

    def _kill(self):
        self.time = time.monotonic()
        os.kill(self.app.pid, signal.SIGKILL)  # the main thread reaps it only after this
        self.fired.set()

    def start(self):
        self.began = time.monotonic()
        self.timer.start()

    def cancel(self):
        self.timer.cancel()


# --- the kills --------------------------------------------------------------

def open_file(s, app, base):
    s.key("ctrl+o")
    s.wait_window(OPEN)
    s.type(base.path)
    s.key("Return")
    wait_until(lambda: not windows(s, OPEN, app), "the Open dialog to close")
    # Open again and cancel: the dialog shows only once the load is over (a
    # Ctrl+O that comes while the load runs is held until then; one sent
    # again after the load would open a second dialog over the first).
    s.key("ctrl+o")
    wait_window_of(s, OPEN, app, timeout=180)
    s.key("Escape")
    wait_main(s, app)
    s.key("ctrl+End")


def wait_for_journal(journal, killer, changed=None, quiet=None, timeout=120):
    """Waits until the journal's size passes changed(size), or has not moved
    for quiet seconds; False once the kill has come instead."""
    deadline = time.monotonic() + timeout
    last, since = size_of(journal), time.monotonic()
    while time.monotonic() < deadline:
        if killer.fired.is_set():
            return False
        now = size_of(journal)
        if changed is not None and changed(now):
            return True
        if now != last:
            last, since = now, time.monotonic()
        elif quiet is not None and time.monotonic() - since >= quiet:
            return True
        time.sleep(0.01)
    raise AssertionError("timed out waiting for the journal to settle")


def kill_trial(s, rng, number, base):
    """Keys sent, a kill, the text recovered and saved: it must be a state
    the model went through, no older than a key sent HANDLED_AFTER before the kill."""
    app = s.app = launch(s)
    wait_main(s, app)
    wait_until(lambda: journal_of(s.dir, app.pid), "the journal of notepad %d" % app.pid)
    if base.path:
        open_file(s, app, base)
    model = TextModel()
    steps = plan_steps(rng, model, rng.randint(4, 12))
    # Mostly late in the steps, so that many kills come after keys that must be back.
    killer = Killer(app, max(0.05, rng.random() ** 0.5 * rough_duration(steps)))
    sent = []  # (began, done) per step sent
    journal = journal_of(s.dir, app.pid)
    pasted_at = None  # the journal's size when the last paste's key was sent, its earlier keys handled
    try:
        killer.start()
        for kind, arg, pause in steps:
            if kind == "paste":
                # A paste takes the clipboard when its key is handled, which
                # may be late after a big one: a new text offered before then
                # would be the one pasted.
                if pasted_at is not None and not wait_for_journal(journal, killer, lambda n: n != pasted_at):
                    break
                offer_clipboard(s, arg)
            if killer.fired.wait(pause):
                break
            if kind == "paste" and not wait_for_journal(journal, killer, quiet=0.15):
                break
            began = time.monotonic()
            if kind == "paste":
                pasted_at = size_of(journal)
            send_step(s, kind, arg)
            sent.append((began, time.monotonic()))
        killer.fired.wait(timeout=60)
    finally:
        killer.cancel()
    assert killer.fired.is_set(), "the kill never came"
    app.wait(timeout=20)
    kill_at = killer.time
    started = [i for i, (began, _) in enumerate(sent) if began < kill_at]
    handled = [i for i, (_, done) in enumerate(sent) if done < kill_at - HANDLED_AFTER]
    # The text may be in any state made by a step begun before the kill, but
    # not older than the last state of the last step handled for sure.
    reachable = [k for k, (_, step) in enumerate(model.states) if step <= max(started, default=-1)]
    oldest = max(k for k, (_, step) in enumerate(model.states) if step <= max(handled, default=-1))

    dead = journal_of(s.dir, app.pid)
    assert dead, "trial %d: the killed notepad left no journal" % number
    app = s.app = launch(s)
    asked = wait_offer(s, app, dead, timeout=180)
    if not asked:
        # No edit reached the journal, or a new text was typed and deleted again.
        got = max(k for k in reachable if k == 0 or (not base.path and model.states[k][0] == ""))
        assert got >= oldest, "trial %d: nothing offered, but step %d was sent %.1f s before the kill" % (
            number, max(handled), kill_at - sent[max(handled)][1])
        if base.path:
            assert base.tail_in(base.path) == b"", "trial %d: the opened file changed" % number
    else:
        wait_window_of(s, QUESTION, app)
        s.key("alt+y")
        wait_main(s, app, timeout=180)
        if base.path:
            before = base.stat()
            s.key("ctrl+s")  # no dialog: the recovered text keeps its file's name
            wait_until(lambda: base.stat() != before, "the recovered text to be written to its file", 180)
            saved = base.path
        else:
            s.key("ctrl+s")
            saved = s.path("trial%d.txt" % number)
            save_as(s, saved)
        tail = base.tail_in(saved)
        assert tail is not None, "trial %d: the recovered text lost the start of the opened file" % number
        assert base.path or tail, "trial %d: a new text typed and deleted again was offered" % number
        matches = [k for k in reachable if model.states[k][0].encode() == tail]
        assert matches, "trial %d: the recovered text is no state the text had: %s" % (
            number, model.nearest(tail))
        got = max(matches)
        assert got >= oldest, "trial %d: state %d recovered, but state %d was made more than %.1f s before the kill" % (
            number, got, oldest, HANDLED_AFTER)
        if not base.path:
            os.remove(saved)
    exit_cleanly(s, app)
    assert_no_journals(s.dir, "trial %d" % number)
    print("%d of %d steps sent, kill at %.2f s, %s state %d (at least %d, of %d)" % (
        len(started), len(steps), kill_at - killer.began, "recovered" if asked else "nothing offered:",
        got, oldest, len(reachable) - 1), end="", flush=True)
    return len(started) < len(steps) or sent[-1][1] > kill_at, oldest > 0


def check_kills(binary, draw):
    rng = random.Random(draw)
    print("kills: draw %d" % draw, flush=True)
    s = XSession(binary)
    mid_sending = bound = 0
    try:
        huge = rng.randrange(KILLS)
        for number in range(KILLS):
            base = Base()
            what = "unnamed"
            r = rng.random()
            if number == huge:
                base = Base.file(s.path("huge.txt"), 1 << 30, "huge")
                what = "1 GiB file"
            elif r < 0.15:
                base = Base.file(s.path("small%d.txt" % number), rng.randint(1, 64 << 10), "t%d" % number)
                what = "%d-byte file" % base.size
            elif r < 0.45:
                base = Base.file(s.path("big%d.txt" % number), rng.randint(1 << 20, 6 << 20), "t%d" % number)
                what = "%.1f MiB file" % (base.size / (1 << 20))
            print("kill %d, %s: " % (number, what), end="", flush=True)
            t = time.monotonic()
            during, bounded = kill_trial(s, rng, number, base)
            print(" (%.1f s)" % (time.monotonic() - t), flush=True)
            mid_sending += during
            bound += bounded
            if base.path:
                os.remove(base.path)
    finally:
        s.close()
    print("kills: %d of %d while keys were sent, %d with a state that had to be back" % (mid_sending, KILLS, bound),
          flush=True)


# --- two notepads at once ---------------------------------------------------

def check_two_notepads(binary):
    s = XSession(binary)
    try:
        a = s.app = launch(s)
        wait_main(s, a)
        s.type("text of A")
        probe_editor(s, a)  # A's edits are in its journal: a B that took it for dead would ask
        journal_a = journal_of(s.dir, a.pid)

        # B while A runs: A's journal is held, B does not ask about it.
        b = launch(s)
        wait_until(lambda: windows(s, MAIN, b), "B's main window")
        probe_editor(s, b)
        assert not windows(s, QUESTION, b), "B asked about the live A's text"
        assert a.poll() is None and os.path.exists(journal_a)
        s.key("alt+F4")
        wait_window_of(s, QUESTION, b)  # B's own probe key: save it? No
        s.key("alt+n")
        assert b.wait(timeout=20) == 0

        a.kill()
        a.wait()
        c = launch(s)
        assert wait_offer(s, c, journal_a), "C did not offer the dead A's text"
        # D while C asks: C holds the journal, D leaves it alone.
        d = launch(s)
        wait_until(lambda: windows(s, MAIN, d), "D's main window")
        probe_editor(s, d)
        assert not windows(s, QUESTION, d), "D asked about the text C is asking about"
        assert windows(s, QUESTION, c) and os.path.exists(journal_a)
        wait_window_of(s, QUESTION, c)
        s.key("alt+n")
        wait_until(lambda: not os.path.exists(journal_a), "C to delete the refused journal")
        # E after C's No: nothing is left to offer.
        e = launch(s)
        wait_until(lambda: windows(s, MAIN, e), "E's main window")
        probe_editor(s, e)
        assert not windows(s, QUESTION, e), "E asked about a refused text"
        # C asked once.
        probe_editor(s, c)
        assert not windows(s, QUESTION, c), "C asked twice"
        for app in (c, d, e):
            wait_main(s, app)
            s.key("alt+F4")
            wait_window_of(s, QUESTION, app)  # the probe key made the text modified
            s.key("alt+n")
            assert app.wait(timeout=20) == 0
        assert_no_journals(s.dir, "two notepads")
        print("two notepads: a live journal is never offered, a dead one once", flush=True)
    finally:
        s.close()


# --- the X server goes away -------------------------------------------------

def check_lost_display(binary):
    home = tempfile.mkdtemp(prefix="onotepad-e2e-home-")
    text = "before the display went\nzwei \u00fc\u20ac\n"
    try:
        s = XSession(binary, home=home)
        try:
            s.start()
            s.type("typed line")
            s.key("Return")
            offer_clipboard(s, text)
            s.key("ctrl+v")
            journal = journal_of(home, s.app.pid)
            assert journal, "no journal"
            time.sleep(HANDLED_AFTER)
            s.procs[0].kill()  # Xvfb
            assert s.wait_exit() != 0
            assert os.path.exists(journal), "the notepad's journal went with the display"
        finally:
            s.close()

        s = XSession(binary, home=home)
        try:
            app = s.app = launch(s)
            assert wait_offer(s, app, journal), "the text of the lost display was not offered"
            wait_window_of(s, QUESTION, app)
            s.key("alt+y")
            wait_main(s, app)
            s.key("ctrl+s")
            save_as(s, s.path("lost.txt"))
            with open(s.path("lost.txt"), "rb") as f:
                got = f.read()
            expected = ("typed line\r\n" + text.replace("\n", "\r\n")).encode()
            assert got == expected, got
            exit_cleanly(s, app)
            assert_no_journals(home, "lost display")
        finally:
            s.close()
        print("lost display: the text came back in the next session", flush=True)
    finally:
        shutil.rmtree(home, ignore_errors=True)


# --- end signals ------------------------------------------------------------

def check_signals(binary):
    s = XSession(binary)
    try:
        # SIGINT with the text saved: it ends at once, journal gone.
        s.start()
        s.type("saved before the signal")
        s.key("ctrl+s")
        save_as(s, s.path("saved.txt"))
        s.wait_window(MAIN)
        s.app.send_signal(signal.SIGINT)
        assert s.wait_exit() == 0
        assert_no_journals(s.dir, "SIGINT")

        # SIGHUP with a modified text: the close question, then a clean end.
        s.start()
        probe_editor(s, s.app)  # modified, and the key handled before the signal comes
        s.app.send_signal(signal.SIGHUP)
        wait_window_of(s, QUESTION, s.app)
        s.key("alt+n")
        assert s.wait_exit() == 0
        assert_no_journals(s.dir, "SIGHUP")
    finally:
        s.close()

    # SIGTERM while the start-up's error box shows: the box is answered first.
    s = XSession(binary, settings=False)
    try:
        app = s.app = launch(s)
        wait_window_of(s, REPORT, app)
        app.send_signal(signal.SIGTERM)
        time.sleep(1)
        assert app.poll() is None, "SIGTERM ended the notepad under its error box"
        assert windows(s, REPORT, app), "SIGTERM took the error box away"
        wait_window_of(s, REPORT, app)
        s.key("Return")
        assert s.wait_exit() == 0
        assert_no_journals(s.dir, "SIGTERM")
    finally:
        s.close()
    print("signals: SIGINT, SIGHUP and SIGTERM end cleanly", flush=True)


def main(binary):
    draw = int(os.environ.get("E2E_RECOVERY_DRAW", random.SystemRandom().randrange(1 << 32)))
    began = time.monotonic()
    check_signals(binary)
    check_two_notepads(binary)
    check_lost_display(binary)
    check_kills(binary, draw)
    print("kills: draw %d; all checks in %.0f s" % (draw, time.monotonic() - began))
    print("e2e_recovery: passed")


if __name__ == "__main__":
    main(sys.argv[1])
