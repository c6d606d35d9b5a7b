"""The screen reader itself, in the caller's X session, D-Bus session and
accessibility bus: Orca with private settings, writing what it would speak to
its debug file (no speech server is reachable, so each utterance is logged as
a SPEECH OUTPUT line), and keys pressed as a user presses them."""

import os
import re
import signal
import subprocess
import time

# Loaded by Orca from its settings folder at start: the debug file line by
# line (so that a test reads each utterance as it is made), nothing but what
# is needed to read it, and no speech server.
CUSTOMIZATIONS = """
import orca.debug
import orca.speech
if orca.debug.debugFile:
    orca.debug.debugFile.reconfigure(line_buffering=True)
orca.debug.debugLevel = int(%(level)r)
orca.speech._initSpeechServer = lambda *args: None
if not %(event_details)r:
    import re
    orca.debug.eventDebugFilter = re.compile("(?!)")
"""

# The utterance, then (but for say-all) its voice: "SPEECH OUTPUT: 'text.'{'established': ...".
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'\s*(?:voice=\S+)?(?:\{|$)", re.M)


class Orca:
    def __init__(self, env, folder, level=None, event_details=True, debug=True):
        """event_details=False: no event and its source in the log. Orca
        asks the application for each detail it logs, a dozen calls an
        event, which a user's Orca, not logging, does not make.
        debug=False: no debug log at all, as a user runs Orca (its own log
        messages name the objects they are about, each name a call to the
        application); nothing it says can be read then."""
        self.env = dict(env)
        self.debug = debug
        prefs = os.path.join(folder, "orca-prefs")
        os.makedirs(prefs, exist_ok=True)
        # ORCA_DEBUG_LEVEL=0 logs everything Orca does, for finding out why it said what it said.
        level = level if level is not None else os.environ.get("ORCA_DEBUG_LEVEL", "800")
        if not debug:
            level = 1000  # Orca's own default: severe messages alone
        with open(os.path.join(prefs, "orca-customizations.py"), "w") as f:
            f.write(CUSTOMIZATIONS % {"level": level, "event_details": event_details})
        self.log = os.path.join(folder, "orca-debug.txt")
        args = ["orca", "--debug", "--debug-file", self.log] if debug else ["orca"]
        self.proc = subprocess.Popen(args + ["--user-prefs", prefs],
                                     env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if debug:
            self.wait_spoken(0, ["Screen reader on"], 60)
        else:
            self.settle()

    def mark(self):
        """Where the log stands now: what is spoken from here on is spoken after it."""
        try:
            return os.path.getsize(self.log)
        except OSError:
            return 0

    def spoken(self, since=0):
        try:
            with open(self.log, "rb") as f:
                f.seek(since)
                text = f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return []
        return [m.group(1) for m in SPOKEN.finditer(text)]

    def wait_spoken(self, since, expected, timeout=15):
        """Polls the log until the utterances since the mark hold each of
        expected, in order (each a part of one utterance); returns them all,
        or raises with what was said."""
        deadline = time.monotonic() + timeout
        while True:
            said = self.spoken(since)
            if contains_in_order(said, expected):
                return said
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise AssertionError("Orca was to say %r, said %r" % (expected, said))
            time.sleep(0.05)

    def quiet(self, since, seconds=0.4, timeout=10):
        """Waits until nothing more has been spoken for a while: what a step
        makes Orca say is all said before the next step."""
        deadline = time.monotonic() + timeout
        last, changed = self.mark(), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = self.mark()
            if now != last:
                last, changed = now, time.monotonic()
            elif time.monotonic() - changed >= seconds:
                return
        return

    def settle(self, timeout=60):
        """Waits until Orca has used no CPU for a second: started, or done
        with what came before."""
        def cpu():
            with open("/proc/%d/stat" % self.proc.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])
        deadline = time.monotonic() + timeout
        last, since = cpu(), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.1)
            now = cpu()
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= 1:
                return

    def close(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def contains_in_order(said, expected):
    at = 0
    for want in expected:
        while at < len(said) and want.lower() not in said[at].lower():
            at += 1
        if at == len(said):
            return False
        at += 1
    return True


def press(env, combo, hold=0.06):
    """One key with its modifiers ("ctrl+alt+s", "Down"), each modifier held
    down a while before and after the key, so that a screen reader that
    tracks them from their own events sees them."""
    parts = combo.split("+")
    mods, key = parts[:-1], parts[-1]
    run = lambda *a: subprocess.run(["xdotool", *a], env=env, check=True, capture_output=True)
    for m in mods:
        run("keydown", m)
        time.sleep(hold)
    run("keydown", key)
    time.sleep(0.03)
    run("keyup", key)
    for m in reversed(mods):
        time.sleep(hold)
        run("keyup", m)
