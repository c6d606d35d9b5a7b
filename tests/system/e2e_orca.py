"""What a blind user hears: the real notepad read by the screen reader Orca in
a private X session with a window manager, keys pressed as a user presses
them, and what Orca says after each step checked against one table of cases.
The notepad starts in a folder without a settings file, so the first thing
said is the error report."""
import os
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
sys.path.insert(0, here)
from xsession import XSession, wait_until  # noqa: E402
from orca import Orca, press  # noqa: E402

MAIN = "Ombri's notepad v1.1"
TEXT = "Alpha bravo charlie.\nCafé naïve déjà vu.\nLine three has words.\nFour.\nThe fifth line ends here.\n"

# Each step: keys pressed one after another ("type:..." types text, "wait:NAME"
# waits for a window of that name, "gone:NAME" for it to go, "box" for the
# progress box to come and go, "quiet" until Orca has said what a window
# that came says), then what Orca
# must say, in that order, each a part of one utterance; "never": what it
# must not say. FOCUS_BACK: the window, then the editor by its role alone,
# then the line at the caret. "repeat": the step so many times.
FOCUS_BACK = [MAIN + " frame", "text."]
LINES = TEXT.splitlines()
OPEN_FIVE = ["ctrl+o", "wait:Open", "type:PATH", "Return", "gone:Open"]
CASES = [
    dict(name="start-up error report is an alert", keys=[],
         says=["alert Ombri's Notepad v1.0", "File not found.", "OK push button"]),
    dict(name="after the error report: the editor, by its role only", keys=["Return"],
         says=FOCUS_BACK, never=["Text text"]),
    dict(name="Open, a path, Return: the editor and its line", keys=OPEN_FIVE, says=FOCUS_BACK + [LINES[0]]),
    dict(name="a line down", keys=["Down"], says=[LINES[1]]),
    dict(name="a word right", keys=["ctrl+Home", "ctrl+Right"], says=["Alpha"]),
    dict(name="a word right over an accented word", keys=["Down", "Home", "ctrl+Right"], says=["Café"]),
    dict(name="File menu from the menu bar: the menu, its first item with its shortcut", keys=["alt+f"],
         says=["File menu", "New Ctrl+N"]),
    dict(name="a menu item with its shortcut", keys=["Down"], says=["Open Ctrl+O"], never=["File menu"]),
    dict(name="out of the menu: the editor", keys=["Escape", "Escape"], says=["File menu", "text."]),
    dict(name="a check item with its state", keys=["alt+e"] + ["Down"] * 7, says=["Edit menu", "Word Wrap check menu item checked"]),
    dict(name="out of the Edit menu", keys=["Escape", "Escape"], says=FOCUS_BACK[1:]),
    dict(name="Open cancelled", keys=["ctrl+o", "wait:Open", "Escape", "gone:Open"], says=FOCUS_BACK),
    dict(name="Font dialog", keys=["alt+e"] + ["Down"] * 6 + ["Return", "wait:Select Font", "Escape",
                                                             "gone:Select Font"],
         says=FOCUS_BACK),
    dict(name="Colour dialog", keys=["alt+c", "Return", "wait:Select Color", "Escape", "gone:Select Color"],
         says=FOCUS_BACK),
    dict(name="Print dialog", keys=["ctrl+p", "quiet", "Escape"], says=FOCUS_BACK),
    dict(name="Printer Setup dialog", keys=["ctrl+alt+p", "quiet", "Escape"], says=FOCUS_BACK),
    dict(name="Info window", keys=["alt+i", "i", "wait:Info", "Return", "gone:Info"], says=FOCUS_BACK),
    dict(name="Open, every time", keys=OPEN_FIVE, says=FOCUS_BACK + [LINES[0]], repeat=20),
    dict(name="Select All heard as the command", keys=["ctrl+a"], says=["entire document selected"],
         never=[LINES[2]]),
    dict(name="Copy heard as the command", keys=["ctrl+c"], says=["Copied selection to clipboard"]),
    dict(name="Cut heard as the command", keys=["ctrl+x"], says=["Cut selection to clipboard"]),
    dict(name="Paste heard as the command", keys=["ctrl+v"], says=["Pasted contents from clipboard"]),
    dict(name="Undo heard as the command", keys=["ctrl+z"], says=["undo"]),
    dict(name="the question is an alert", keys=["ctrl+End", "type:x", "ctrl+n"],
         says=["alert", "Yes push button"]),
    dict(name="the question answered No", keys=["Tab", "Return"], says=["No push button"] + FOCUS_BACK),
    dict(name="failed Open: an alert", keys=["ctrl+o", "wait:Open", "type:FIFO", "Return", "gone:Open"],
         says=["alert Ombri's Notepad v1.0", "Cannot", "OK push button"]),
    dict(name="after the failed Open's report", keys=["Return"], says=FOCUS_BACK),
    dict(name="progress box of a long open, then the editor",
         keys=["ctrl+o", "wait:Open", "type:BIG", "Return", "gone:Open", "box"],
         says=["text.", "line 000000"], timeout=60),
]


def write_big(path, mib=600):
    """Lines of text, enough that an open shows its progress box."""
    block = b"".join(b"line %06d of a text long enough to take a while to open\n" % i for i in range(10000))
    with open(path, "wb") as f:
        for _ in range(mib * 1024 * 1024 // len(block) + 1):
            f.write(block)


def fail(message):
    print("FAIL:", message, file=sys.stderr)
    sys.exit(1)


class Run:
    def __init__(self, session, orca, words):
        self.s, self.orca, self.words = session, orca, words

    def window(self, name, shown=True):
        def probe():
            found = self.s.xdotool("search", "--onlyvisible", "--name", "^" + name + "$").split()
            return found if shown else not found
        wait_until(probe, ("" if shown else "the end of ") + "a window named %r" % name, 20)

    def step(self, keys):
        for key in keys:
            if key.startswith("type:"):
                self.s.xdotool("type", "--delay", "30", self.words.get(key[5:], key[5:]))
            elif key.startswith("wait:"):
                self.window(key[5:])
                # What a user hears of the window first, before going on.
                self.orca.quiet(self.orca.mark())
            elif key == "box":
                # The progress box (it has the window's caption too) comes, then goes.
                count = lambda: len(self.s.xdotool("search", "--onlyvisible", "--name", "^" + MAIN + "$").split())
                wait_until(lambda: count() >= 2, "the progress box", 60)
                wait_until(lambda: count() == 1, "the end of the progress box", 120)
            elif key == "quiet":
                time.sleep(0.5)
                self.orca.quiet(self.orca.mark())
            elif key.startswith("gone:"):
                self.window(key[5:], shown=False)
            else:
                press(self.s.env, key)

    def check(self, case):
        for i in range(case.get("repeat", 1)):
            mark = self.orca.mark()
            self.step(case["keys"])
            name = case["name"] + (" (%d of %d)" % (i + 1, case["repeat"]) if "repeat" in case else "")
            try:
                self.orca.wait_spoken(mark, case["says"], case.get("timeout", 15))
            except AssertionError as e:
                fail("%s: %s" % (name, e))
            self.orca.quiet(mark)
            said = self.orca.spoken(mark)
            for wrong in case.get("never", []):
                if any(wrong in u for u in said):
                    fail("%s: Orca said %r: %r" % (name, wrong, said))
        print("%s: %s" % (case["name"], said))


def main(binary):
    s = XSession(binary, settings=False, accessible=True)
    orca = None
    try:
        path = s.path("five.txt")
        with open(path, "w") as f:
            f.write(TEXT)
        fifo = s.path("fifo")
        os.mkfifo(fifo)
        big = s.path("big.txt")
        write_big(big)
        orca = Orca(s.env, s.dir)
        s.app = subprocess.Popen([s.binary], cwd=s.dir, env=s.env,
                                 stdout=subprocess.DEVNULL, stderr=open(os.environ.get("APP_ERR", os.devnull), "w"))
        run = Run(s, orca, {"PATH": path, "FIFO": fifo, "BIG": big})
        skipped = []
        for case in CASES:
            if case.get("skip"):
                skipped.append(case["name"])
                print("SKIP %s: %s" % (case["name"], case["skip"]))
                continue
            run.check(case)
        if s.app.poll() is not None:
            fail("the notepad ended")
        print("PASS" + (" (skipped: %s)" % "; ".join(skipped) if skipped else ""))
    finally:
        if s.app and s.app.poll() is None:
            s.app.kill()  # the text is modified: it would ask
            s.app.wait()
        if orca:
            if os.environ.get("ORCA_LOG_COPY"):
                subprocess.run(["cp", orca.log, os.environ["ORCA_LOG_COPY"]], check=False)
            orca.close()
        s.xdotool("keyup", "ctrl", "alt", "shift")
        s.close()


main(sys.argv[1])
