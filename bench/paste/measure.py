"""Times a Ctrl+V from another program's clipboard under a private X session:
from the key to the window answering again (a Ctrl+Alt+S sent right after
it opens Save As), and when the progress box showed, if it did.
  measure.py NOTEPAD silent      an owner that never answers
  measure.py NOTEPAD BYTES       xclip offering BYTES of 100-byte lines"""
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "support"))
from xsession import XSession, wait_until  # noqa: E402

MAIN = "Ombri's notepad v1.1"
LINE = "The quick brown fox jumps over the lazy dog; caf\u00e9 \u20ac 0123456789 abcdefghijklmnopqrstuv\n".encode()


def main(binary, case):
    s = XSession(binary)
    try:
        s.start()
        if case == "silent":
            p = subprocess.Popen([sys.executable, os.path.join(HERE, "..", "..", "tests", "support", "xowner.py"),
                                  "silent", "CLIPBOARD"], env=s.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            s.procs.append(p)
            p.stdout.readline()
        else:
            size = int(case)
            path = s.path("offered.txt")
            with open(path, "wb") as f:
                f.write((LINE * (size // len(LINE) + 1))[:size])
            s.procs.append(subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i", path], env=s.env,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            time.sleep(2 + size / 2e8)  # xclip reads the file before it takes the clipboard
        boxed = []
        started = time.monotonic()
        s.xdotool("key", "ctrl+v")
        s.xdotool("key", "ctrl+alt+s")

        def answered():
            if not boxed and len(s.xdotool("search", "--onlyvisible", "--name", "^" + MAIN + "$").split()) > 1:
                boxed.append(time.monotonic() - started)
            return s.xdotool("search", "--onlyvisible", "--name", "^Save As$")
        wait_until(answered, "Save As", timeout=1200)
        print("%s: the window answered after %.2f s; progress box %s"
              % (case, time.monotonic() - started, "at %.2f s" % boxed[0] if boxed else "never"))
    finally:
        s.close()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
