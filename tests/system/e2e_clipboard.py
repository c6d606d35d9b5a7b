#!/usr/bin/env python3
"""End to end with real key events and the X clipboard: Ctrl+V pastes, exactly
once, text that xclip offers; Ctrl+C offers the selection where xclip reads it;
the middle button pastes the X selection. Owners that misbehave: one that
never answers costs the window no more than a moment and pastes nothing; a
long transfer shows the progress box, whose Escape leaves the text as it was;
one that offers more than the editor holds is cut off once the capacity is
past, with the error report, the text as it was and the notepad's memory far
below the offer. What was pasted is checked byte for byte through Save As and
Save. The capacity is lowered to CAPACITY for the run (ONOTEPAD_TEST_CAPACITY,
read by the program at its start), so that the offer need not be gigabytes.
Last, a fresh notepad with little address space left: a transfer that runs
the memory out is reported, and leaves the text as it was and unmodified."""

import os
import resource
import subprocess
import sys
import time

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")
sys.path.insert(0, SUPPORT)
from xsession import XSession, wait_until  # noqa: E402

MAIN = "Ombri's notepad v1.1"
QUESTION = 'Ombri"s Notepad Message'
REPORT = "Ombri's Notepad v1.0"  # the error report's caption

MIB = 1024 * 1024
CAPACITY = 8 * MIB
OFFERED_MIB = 256


def read(s, selection):
    return subprocess.run(["xclip", "-o", "-selection", selection], env=s.env,
                          capture_output=True, timeout=10).stdout


def offer(s, selection, data):
    """Another program owns the selection and offers data, until the session ends."""
    p = subprocess.Popen(["xclip", "-quiet", "-selection", selection, "-i"], env=s.env,
                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s.procs.append(p)
    p.stdin.write(data)
    p.stdin.close()
    wait_until(lambda: read(s, selection) == data, "xclip to offer the " + selection)


def misbehave(s, mode, selection, *args):
    """An owner of the selection that never answers (silent), never ends its
    transfer (stall) or sends as much as it is let (flood, args: MiB)."""
    p = subprocess.Popen([sys.executable, os.path.join(SUPPORT, "xowner.py"), mode, selection.upper(), *map(str, args)],
                         env=s.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    s.procs.append(p)
    assert p.stdout.readline().strip() == b"owned"
    return p


def memory_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError("no %s for process %d" % (field, pid))


def reset_peak(pid):
    """Starts the process's peak memory (VmHWM) afresh from what it holds now."""
    with open("/proc/%d/clear_refs" % pid, "w") as f:
        f.write("5")


def reports(s):
    """The error reports the notepad shows."""
    return s.xdotool("search", "--all", "--onlyvisible", "--pid", str(s.app.pid), "--name", "^%s$" % REPORT).split()


def main_windows(s):
    """The visible windows with the main window's name: the progress box has it as well."""
    return s.xdotool("search", "--onlyvisible", "--name", "^" + MAIN + "$").split()


# Mixed text of more than a MiB: xclip hands it over as a long transfer (INCR).
BIG = "".join("line %d: caf\u00e9 \u20ac\tend\n" % i for i in range(120000)).encode()


def ctrl_v(s, window):
    s.key("ctrl+v")


def middle_button(s, window):
    s.xdotool("mousemove", "--window", window, "300", "400", "click", "2")


# What happens to each owner's offer on a paste: the bytes it adds to the text
# (line breaks as CR LF), whether the progress box comes, to be cancelled,
# whether the error report comes, to be answered, and how long the window may
# take to have the text saved after.
# (A silent owner's case is given 8 s: unbounded, the window waited ten.)
CASES = [
    ("owner never answers", lambda s: misbehave(s, "silent", "clipboard"), ctrl_v, b"", False, False, 8),
    ("X selection's owner never answers", lambda s: misbehave(s, "silent", "primary"), middle_button, b"", False,
     False, 8),
    ("long transfer, byte for byte", lambda s: offer(s, "clipboard", BIG), ctrl_v, BIG.replace(b"\n", b"\r\n"),
     False, False, 20),
    ("transfer that does not end, cancelled", lambda s: misbehave(s, "stall", "clipboard"), ctrl_v, b"", True, False,
     20),
    ("another program's short text", lambda s: offer(s, "clipboard", b"short"), ctrl_v, b"short", False, False, 20),
    ("a long transfer of more than the capacity", lambda s: misbehave(s, "flood", "clipboard", OFFERED_MIB), ctrl_v,
     b"", False, True, 20),
]


def file_is(path, data):
    try:
        with open(path, "rb") as f:
            return f.read() == data
    except OSError:
        return False


def main(binary):
    s = XSession(binary)
    s.env["ONOTEPAD_TEST_CAPACITY"] = str(CAPACITY)
    try:
        window = s.start()

        # Ctrl+V: once, the line break made CR LF, every character kept.
        offer(s, "clipboard", "one\ntwo \u00fc\u20ac".encode())
        s.key("ctrl+v")
        s.key("ctrl+alt+s")
        s.wait_window("Save As")
        saved = s.path("pasted.txt")
        s.type(saved)
        s.key("Return")
        expected = "one\r\ntwo \u00fc\u20ac".encode()
        wait_until(lambda: file_is(saved, expected), "the pasted text to be saved")

        # Ctrl+C: the selection as another program reads it.
        window = s.wait_window(MAIN)
        s.key("ctrl+a")
        s.key("ctrl+c")
        wait_until(lambda: read(s, "clipboard") == expected, "the copy on the X clipboard")

        # The X selection: what is selected when another program reads it,
        # a selection changed since included; the middle button pastes it
        # here too (the paste is saved below); nothing once nothing is selected.
        assert read(s, "primary") == expected
        # Select All leaves the caret at the start.
        s.key("shift+Right")
        wait_until(lambda: read(s, "primary") == expected[1:], "the X selection to follow the selection")
        # Away from the next click, which would otherwise make a double click.
        s.xdotool("mousemove", "--window", window, "200", "450", "click", "2")
        expected += expected[1:]
        wait_until(lambda: read(s, "primary") == b"", "the X selection to be given up")

        # The middle button, below the text: the X selection at the end, once.
        offer(s, "primary", " mid \u20ac".encode())
        s.xdotool("mousemove", "--window", window, "300", "400", "click", "2")
        s.key("ctrl+s")
        expected += " mid \u20ac".encode()
        wait_until(lambda: file_is(saved, expected), "the middle button's paste to be saved")

        # Each owner in turn, a mark typed after the paste: the window takes
        # keys again and the text holds exactly what was pasted.
        for name, owner, paste, added, boxed, reported, within in CASES:
            misbehaving = owner(s)
            window = s.wait_window(MAIN)
            held = memory_kib(s.app.pid, "VmRSS")
            reset_peak(s.app.pid)
            started = time.monotonic()
            paste(s, window)
            if reported:
                # Once the report shows, the transfer is over: what it cost is known.
                wait_until(lambda: reports(s), "the error report (%s)" % name)
                grown = (memory_kib(s.app.pid, "VmHWM") - held) / 1024
                print("%s: %d MiB offered, the peak %.1f MiB above what the notepad held" % (name, OFFERED_MIB, grown))
                # What was received, no more than a capacity's worth, and the
                # allocator's own (a sanitizer's quarantine): far below the offer.
                assert grown < 4 * CAPACITY / MIB, "%s: the notepad's memory grew by %.1f MiB" % (name, grown)
                s.wait_window(REPORT)
                s.key("Return")
                wait_until(lambda: len(main_windows(s)) == 1 and not reports(s), "the error report to go (%s)" % name)
                s.wait_window(MAIN)
            if boxed:
                wait_until(lambda: len(main_windows(s)) > 1, "the progress box (%s)" % name)
                s.key("Escape")
                wait_until(lambda: len(main_windows(s)) == 1, "the progress box to go (%s)" % name)
                # A key typed before the window manager gives the focus back goes nowhere.
                s.wait_window(MAIN)
            s.type("|")
            s.key("ctrl+s")
            expected += added + b"|"
            wait_until(lambda: file_is(saved, expected), "the text after: " + name, timeout=within)
            print("%s: saved %.2f s after the paste" % (name, time.monotonic() - started))
            # Gone, so that the next owner's xclip is not read from this one.
            if misbehaving:
                misbehaving.terminate()
                misbehaving.wait()
            assert len(main_windows(s)) == 1, "a progress box is left after: " + name

        assert s.app.poll() is None, "the program ended"
    finally:
        s.close()
    check_out_of_memory(binary)
    print("e2e_clipboard: passed")


def check_out_of_memory(binary):
    s = XSession(binary)
    try:
        s.start()
        s.type("kept")
        s.key("ctrl+s")
        s.wait_window("Save As")
        saved = s.path("kept.txt")
        s.type(saved)
        s.key("Return")
        wait_until(lambda: file_is(saved, b"kept"), "the text to be saved")
        with open("/proc/%d/maps" % s.app.pid) as f:
            if "libasan" in f.read():
                print("out of memory: skipped, the address sanitizer's shadow memory leaves no room for a limit")
                return
        misbehave(s, "flood", "primary", OFFERED_MIB)
        window = s.wait_window(MAIN)
        # Room for a part of the offer only, far below the capacity.
        limits = resource.prlimit(s.app.pid, resource.RLIMIT_AS)
        room = memory_kib(s.app.pid, "VmSize") * 1024 + 32 * MIB
        resource.prlimit(s.app.pid, resource.RLIMIT_AS, (room, limits[1]))
        middle_button(s, window)
        wait_until(lambda: reports(s) or s.app.poll() is not None, "the error report (out of memory)")
        assert s.app.poll() is None, "the program ended"
        resource.prlimit(s.app.pid, resource.RLIMIT_AS, limits)
        s.wait_window(REPORT)
        s.key("Return")
        wait_until(lambda: not reports(s), "the error report to go (out of memory)")
        # Unmodified: File > Exit asks nothing.
        s.wait_window(MAIN)
        s.key("alt+f")
        s.key("x")
        try:
            s.wait_exit(timeout=10)
        except subprocess.TimeoutExpired:
            asked = s.xdotool("search", "--all", "--onlyvisible", "--pid", str(s.app.pid), "--name", "^%s$" % QUESTION)
            raise AssertionError("out of memory: the notepad did not end" + (", it asked about a modified text"
                                                                           if asked else ""))
        assert file_is(saved, b"kept"), "out of memory: the saved text changed"
        print("out of memory: reported, the text unchanged and unmodified")
    finally:
        s.close()


if __name__ == "__main__":
    main(sys.argv[1])
