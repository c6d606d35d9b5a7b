"""Opens texts of 1, 10 and 100 MiB (or "10line": 10 MiB without a line
break) in the notepad through Ctrl+O and the
dialog, and prints the notepad's CPU time (all its threads, from
/proc/PID/task/*/schedstat) for Ctrl+End, a typed key at the end and at the
middle of the text, and a Page Down, each measured until the notepad is idle
again, and its resident memory after Ctrl+End. Figures per key are the mean
over the keys typed.

With --orca the screen reader Orca reads the notepad instead of a bare
listener, and three more columns follow: Ctrl+A (CPU ms), say-all (Orca's
desktop key KP_Add: CPU ms of the notepad until idle once Orca reads, at
most a minute) and the most text Orca received in one utterance after Ctrl+A
or say-all (in characters; a whole text sent over the bus shows here).

--sayall N, with Orca: only say-all from the top, for N seconds after the
key: how many lines Orca spoke, the offset the last one ended at and the
notepad's and Orca's CPU ms in those seconds. Without a speech server Orca reads the
lines one after another as fast as the notepad answers. --orca-log FILE
keeps Orca's debug log (ORCA_DEBUG_LEVEL=0 for all of it).

Orca logs what it speaks, as a user's Orca does not; --orca-details makes it
log each event with its source's details too, which costs the notepad a
dozen more calls an event. --orca-user runs Orca as a user does, with no
debug log (its log messages name the objects they are about, a call each):
the Ctrl+A column follows, say-all and the longest utterance cannot be read. Keys are typed --key-delay ms apart (15): Orca
falls behind such keys and skips events, and a typist's 150 ms costs more.

--calls N, with no listener: after Ctrl+End, each kind of call a screen
reader makes per key, N times over the accessibility bus, and the notepad's
CPU per call (microseconds): what the toolkit's bridge costs beside what the
notepad's answer costs."""
import argparse
import glob
import math
import os
import re
import shutil
import subprocess
import sys
import time

import pyatspi

MAIN = "Ombri's notepad v1.1"


def cpu_ns(pid):
    total = 0
    for stat in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(stat) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError):
            pass
    return total


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def settle(pid, quiet_ms=3, window=0.3, timeout=600, required=True):
    """Waits until the notepad uses less than quiet_ms of CPU in a window."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        before = cpu_ns(pid)
        time.sleep(window)
        if cpu_ns(pid) - before < quiet_ms * 1e6:
            return True
    if required:
        sys.exit("the notepad never went idle")
    return False


def measured(pid, action, timeout=600):
    settle(pid)
    before = cpu_ns(pid)
    action()
    settle(pid, timeout=timeout, required=timeout == 600)
    return (cpu_ns(pid) - before) / 1e6


def xdo(*args):
    return subprocess.run(["xdotool", *args], check=True, capture_output=True, text=True).stdout.split()


def wait_for(what, probe, seconds=120):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.05)
    sys.exit("timed out waiting for " + what)


def generate(path, mib, one_line=False):
    size = mib * 1024 * 1024
    if os.path.exists(path) and os.path.getsize(path) == size:
        return
    words = [b"alpha", b"beta", b"gamma", b"delta", b"notepad", b"text", b"line", b"of", b"words"]
    state = 1
    lines = []
    for _ in range(4096):
        line = b""
        while len(line) < 79:
            state = (state * 1103515245 + 12345) & 0xFFFFFFFF
            line += words[(state >> 16) % 9] + b" "
        lines.append(line[:79] + (b" " if one_line else b"\n"))
    block = b"".join(lines)
    with open(path, "wb") as f:
        written = 0
        while written < size:
            piece = block[:size - written]
            f.write(piece)
            written += len(piece)


def editor_text(pid):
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
                return node.queryText()
            stack.extend(c for c in (node.getChildAtIndex(k) for k in range(node.childCount)) if c is not None)
    return None


def longest_utterance(orca, since):
    said = orca.spoken(since)
    return max((len(u) for u in said), default=0)


# Orca logs each line it is to say as "DEFAULT SAY ALL: OBJ 'line' (start-end, current: n)".
SAID = re.compile(r"DEFAULT SAY ALL: .*?\((\d+)-(\d+), current: -?\d+\)", re.S)


def chord(*keys):
    """Keys pressed in turn and let go the other way round, as a user presses
    Ctrl+A. xdotool's "key ctrl+a" lets Ctrl go first: Orca then takes the
    second event of the selection for one it must work out itself, and at
    100 MiB spends half a minute and gigabytes on it (docs/benchmarks.md)."""
    for key in keys:
        xdo("keydown", key)
        time.sleep(0.03)
    for key in reversed(keys):
        xdo("keyup", key)
        time.sleep(0.03)


def said_lines(orca, since):
    with open(orca.log, "rb") as f:
        f.seek(since)
        log = f.read().decode("utf-8", "replace")
    return [int(m.group(2)) for m in SAID.finditer(log)]


def say_all_for(pid, orca, seconds):
    """Say-all from the top for so many seconds: lines spoken, the offset reached, CPU ms."""
    xdo("key", "ctrl+Home")
    settle(pid)
    orca.quiet(orca.mark(), seconds=1, timeout=30)
    mark = orca.mark()
    before, orca_before = cpu_ns(pid), cpu_ns(orca.proc.pid)
    xdo("key", "KP_Add")
    time.sleep(seconds)
    cpu, orca_cpu = (cpu_ns(pid) - before) / 1e6, (cpu_ns(orca.proc.pid) - orca_before) / 1e6
    reached = said_lines(orca, mark)
    return len(reached), (reached[-1] if reached else 0), cpu, orca_cpu


def bus_calls(pid, n):
    """The notepad's CPU per call, for the calls a screen reader makes after a typed key."""
    from gi.repository import Gio, GLib
    text = editor_text(pid)
    count = text.characterCount
    address = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                              "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                             capture_output=True, text=True, check=True).stdout.strip()
    bus = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)

    def call(name, path, interface, member, args=None):
        return bus.call_sync(name, path, interface, member, args, None, Gio.DBusCallFlags.NONE, -1, None).unpack()

    dbus = ("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus")
    owner = next(name for name in call(*dbus, "ListNames")[0]
                 if name.startswith(":") and call(*dbus, "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)))[0] == pid)
    accessible, txt, props = "org.a11y.atspi.Accessible", "org.a11y.atspi.Text", "org.freedesktop.DBus.Properties"
    prop = lambda interface, name: (props, "Get", GLib.Variant("(ss)", (interface, name)))
    kinds = {
        "Name": prop(accessible, "Name"),
        "GetState": (accessible, "GetState", None),
        "GetAttributes": (accessible, "GetAttributes", None),
        "GetInterfaces": (accessible, "GetInterfaces", None),
        "CaretOffset": prop(txt, "CaretOffset"),
        "CharacterCount": prop(txt, "CharacterCount"),
        "GetNSelections": (txt, "GetNSelections", None),
        "GetText last": (txt, "GetText", GLib.Variant("(ii)", (count - 1, count))),
        "GetText 0,-1": (txt, "GetText", GLib.Variant("(ii)", (0, -1))),
        "line at end": (txt, "GetTextAtOffset", GLib.Variant("(iu)", (count - 1, 5))),
        "word at end": (txt, "GetTextAtOffset", GLib.Variant("(iu)", (count - 1, 1))),
        "sentence in middle": (txt, "GetTextAtOffset", GLib.Variant("(iu)", (count // 2, 3))),
    }
    figures = []
    for interface, member, args in kinds.values():
        settle(pid)
        before = cpu_ns(pid)
        for _ in range(n):
            call(owner, text.obj.path, interface, member, args)
        figures.append((cpu_ns(pid) - before) / n / 1e3)
    return list(kinds), figures


def orca_done(orca):
    """Orca has said what it says of the last step (with no log: has gone idle)."""
    if orca.debug:
        orca.quiet(orca.mark(), seconds=1, timeout=30)
    else:
        orca.settle()


def run(exe, path, keys, orca=None, sayall=0, key_delay=15, calls=0):
    with open("o-ini.ini", "wb") as f:
        f.write(b"Arial\r\n11\r\n0\r\n16777215\r\n595\r\n572\r\n")
    notepad = subprocess.Popen([exe])
    pid = notepad.pid
    try:
        main = wait_for("the main window", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^" + MAIN + "$"],
            capture_output=True, text=True).stdout.split())[0]
        xdo("windowfocus", "--sync", main)
        settle(pid)
        if orca:
            # Orca reads the new window first; keys meanwhile wait for it.
            orca_done(orca)
        xdo("key", "ctrl+o")
        dialog = wait_for("the Open dialog", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Open$"], capture_output=True, text=True).stdout.split())
        xdo("windowfocus", "--sync", dialog[0])
        xdo("type", "--delay", "2", path)
        before = cpu_ns(pid)
        xdo("key", "Return")
        wait_for("the dialog to close", lambda: not subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Open$"], capture_output=True, text=True).stdout.split())
        settle(pid)
        open_ms = (cpu_ns(pid) - before) / 1e6
        xdo("windowfocus", "--sync", main)
        if sayall:
            return (open_ms,) + say_all_for(pid, orca, sayall)

        end_ms = measured(pid, lambda: xdo("key", "ctrl+End"))
        if calls:
            return bus_calls(pid, calls)
        rss = rss_mib(pid)
        typed = "x" * keys
        delay = str(key_delay)
        at_end = measured(pid, lambda: xdo("type", "--delay", delay, typed)) / keys
        # The caret to the middle through the accessibility bus, as a screen
        # reader would move it; not measured.
        text = editor_text(pid)
        if text is None:
            sys.exit("no editor on the accessibility bus")
        text.setCaretOffset(text.characterCount // 2)
        at_middle = measured(pid, lambda: xdo("type", "--delay", delay, typed)) / keys
        page_down = measured(pid, lambda: xdo("key", "--delay", "50", *(["Next"] * 10))) / 10
        if orca is None:
            return open_ms, end_ms, at_end, at_middle, page_down, rss
        mark = orca.mark()
        select_all = measured(pid, lambda: chord("ctrl", "a"))
        if not orca.debug:
            return open_ms, end_ms, at_end, at_middle, page_down, rss, select_all, math.nan, math.nan
        xdo("key", "ctrl+Home")

        def say_all():
            since = orca.mark()
            xdo("key", "KP_Add")
            # The notepad is idle while Orca is still busy with an earlier step.
            deadline = time.monotonic() + 60
            while not said_lines(orca, since) and time.monotonic() < deadline:
                time.sleep(0.05)

        say_all = measured(pid, say_all, timeout=60)
        longest = longest_utterance(orca, mark)
        return open_ms, end_ms, at_end, at_middle, page_down, rss, select_all, say_all, longest
    finally:
        # The text is modified, which a polite end would ask about.
        notepad.kill()
        notepad.wait()
        subprocess.run(["xdotool", "keyup", "ctrl", "alt", "shift"], check=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe")
    parser.add_argument("data")
    parser.add_argument("--sizes", default="1,10,100")
    parser.add_argument("--keys", type=int, default=100)
    parser.add_argument("--key-delay", type=int, default=15)
    parser.add_argument("--no-listener", action="store_true")
    parser.add_argument("--orca", action="store_true")
    parser.add_argument("--sayall", type=float, default=0)
    parser.add_argument("--orca-log")
    parser.add_argument("--orca-details", action="store_true")
    parser.add_argument("--orca-user", action="store_true")
    parser.add_argument("--calls", type=int, default=0)
    args = parser.parse_args()
    if args.sayall:
        args.orca = True
    if args.orca_user:
        args.orca, args.sayall = True, 0
    if args.calls:
        args.no_listener, args.orca = True, False

    # The registry up before any notepad starts, or the notepad finds none to join.
    pyatspi.Registry.getDesktop(0).childCount
    listener = orca = None
    if args.orca:
        sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "system"))
        from orca import Orca
        # Orca's own files in the bench's folder, not the home.
        here = os.getcwd()
        orca = Orca(dict(os.environ, HOME=here, XDG_DATA_HOME=os.path.join(here, "data"),
                         XDG_CONFIG_HOME=os.path.join(here, "config"), XDG_CACHE_HOME=os.path.join(here, "cache")),
                    here, event_details=args.orca_details, debug=not args.orca_user)
    elif not args.no_listener:
        listener = subprocess.Popen(["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "listener.py")],
                                    stdout=subprocess.PIPE, text=True)
        listener.stdout.readline()
    reader = "Orca" if orca else "a listener" if listener else "no listener"
    print(f"{args.exe}, with {reader}; CPU ms of the notepad")
    columns = ["open", "Ctrl+End", "key@end", "key@mid", "PageDown", "RSS MiB"]
    if args.sayall:
        columns = ["open", "lines", "offset", "CPU", "Orca CPU"]
    elif orca:
        columns += ["Ctrl+A", "say-all", "longest"]
    if args.calls:
        print(f"{'text':>8} {'call':>20} {'CPU us':>9}")
    else:
        print(f"{'text':>8} " + " ".join(f"{c:>9}" for c in columns))
    try:
        for size in args.sizes.split(","):
            one_line = size.endswith("line")
            mib = int(size.removesuffix("line"))
            path = os.path.join(args.data, f"{size}.txt")
            generate(path, mib, one_line)
            figures = run(args.exe, path, args.keys, orca, args.sayall, args.key_delay, args.calls)
            if args.calls:
                for kind, us in zip(*figures):
                    print(f"{size:>8} {kind:>20} {us:9.1f}", flush=True)
                continue
            print(f"{size:>8} " + " ".join(f"{v:9.2f}" for v in figures), flush=True)
    finally:
        if listener:
            listener.terminate()
            listener.wait()
        if orca:
            orca.close()
            if args.orca_log and orca.debug:
                shutil.copyfile(orca.log, args.orca_log)


main()
