#!/usr/bin/env python3
"""End to end with a window manager: the first run's error report before the
window, File > Exit's settings file and exit code, the window size round trip
through real window decorations, and a maximised window remembered as a
normal window of that size, a command line that changes nothing, and a font
name cut to the settings' length still drawn in its family."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xsession import XSession, wait_until  # noqa: E402

MAIN = "Ombri's notepad v1.1"
REPORT = "Ombri's Notepad v1.0"


def launch(s):
    """Starts the program without waiting for the main window."""
    s.app = subprocess.Popen([s.binary], cwd=s.dir, env=s.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def visible(s, name):
    return s.xdotool("search", "--onlyvisible", "--name", "^" + name + "$") != ""


def own(width, height):
    """The window's own size for an outer size of the settings: less a 4-pixel
    border on each side and a 19-pixel caption."""
    return width - 8, height - 8 - 19


def client_size(s, wid):
    out = subprocess.run(["xwininfo", "-id", wid], env=s.env, capture_output=True, text=True).stdout
    fields = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    return int(fields["Width"]), int(fields["Height"])


def maximised(s, wid):
    out = subprocess.run(["xprop", "-id", wid, "_NET_WM_STATE"], env=s.env, capture_output=True, text=True).stdout
    return "_NET_WM_STATE_MAXIMIZED_HORZ" in out


def exit_by_menu(s, wid):
    s.xdotool("windowactivate", "--sync", wid)
    s.key("alt+f")
    s.key("x")
    code = s.wait_exit()
    assert code == 0, code


def settings(s):
    with open(s.path("o-ini.ini"), "rb") as f:
        return f.read()


# Options the toolkit would take from a command line, each of which must do
# nothing: the window is as a start without them shows it, pixel for pixel
# across its menu bar and tool bar, with its size, caption and X class.
TOOLKIT_OPTIONS = [
    ("a mirrored layout", ["-reverse"]),
    ("a caption", ["-qwindowtitle", "Hello"]),
    ("a size and place", ["-geometry", "300x200+5+5"]),
    ("a size and place, the toolkit's own spelling", ["-qwindowgeometry", "300x200+5+5"]),
    ("another style", ["-style", "windows"]),
    ("a style sheet", ["-stylesheet", "{dir}/sheet.qss"]),
    ("another platform", ["-platform", "offscreen"]),
    ("another display", ["-display", ":54321"]),
    ("an X resource name", ["-name", "Hello"]),
    ("a file that exists", ["note.txt"]),
    ("a file that does not", ["a-file.txt"]),
]


def window_bars(s, wid):
    """The pixels of the menu bar and the tool bar."""
    return subprocess.run(["import", "-window", wid, "-crop", "580x60+0+0", "+repage", "rgb:-"], env=s.env,
                          capture_output=True, check=True).stdout


def x_class(s, wid):
    return subprocess.run(["xprop", "-id", wid, "WM_CLASS"], env=s.env, capture_output=True, text=True).stdout


def editor_text(s):
    s.key("ctrl+a")
    s.key("ctrl+c")
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=s.env, capture_output=True,
                          timeout=10).stdout


def looks(s, wid):
    wait_until(lambda: window_bars(s, wid), "the window drawn")
    return dict(size=client_size(s, wid), bars=window_bars(s, wid), x_class=x_class(s, wid), text=editor_text(s))


def command_line_does_nothing(s):
    with open(s.path("sheet.qss"), "w") as f:
        f.write("QToolBar { background: red; } QMainWindow { min-width: 1000px; min-height: 900px; }")
    with open(s.path("note.txt"), "wb") as f:
        f.write(b"a file named on the command line")
    files = sorted(os.listdir(s.dir))
    wid = s.start()
    plain = looks(s, wid)
    exit_by_menu(s, wid)
    for name, options in TOOLKIT_OPTIONS:
        wid = s.start([word.format(dir=s.dir) for word in options])
        seen = looks(s, wid)
        for what in plain:
            assert seen[what] == plain[what], (name, what, "differs from a start without options")
        assert not visible(s, "Hello"), (name, "the window took a caption from the command line")
        exit_by_menu(s, wid)
        assert sorted(os.listdir(s.dir)) == files, (name, "files made", sorted(os.listdir(s.dir)))


LONG_FAMILY = "CMU Typewriter Text Variable Width"  # 34 characters; the settings keep 31
KEPT = LONG_FAMILY[:31]
SAMPLE = "Hamburgefonstiv WMW iil 0123"


def settings_with_font(s, family):
    with open(s.path("o-ini.ini"), "wb") as f:
        f.write(family.encode() + b"\r\n11\r\n0\r\n16777215\r\n595\r\n572\r\n")


def sample_drawn(s, wid):
    """A sample typed into the editor, as drawn: its first rows, less the
    left edge where the caret blinks on the row below."""
    s.type(SAMPLE)
    s.key("Return")
    return subprocess.run(["import", "-window", wid, "-crop", "500x80+30+55", "+repage", "rgb:-"], env=s.env,
                          capture_output=True, check=True).stdout


def exit_unsaved(s, wid):
    s.xdotool("windowactivate", "--sync", wid)
    s.key("alt+f")
    s.key("x")
    s.wait_window('Ombri"s Notepad Message')
    s.key("alt+n")
    assert s.wait_exit() == 0


def drawn_with_settings_font(s, family):
    settings_with_font(s, family)
    wid = s.start()
    drawn = sample_drawn(s, wid)
    exit_unsaved(s, wid)
    return drawn


def long_family_is_drawn_in_its_family(s):
    """A family of 34 characters, cut to the 31 the settings keep, is drawn in
    that family: read from the settings file, chosen in the Font dialog, and
    at the start after it; not in a family of a like name, nor a fallback."""
    from_settings = drawn_with_settings_font(s, KEPT)
    assert from_settings != drawn_with_settings_font(s, "CMU Typewriter Text"), "drawn in the family of a like name"
    assert from_settings != drawn_with_settings_font(s, "No Family Of This Name"), "drawn in a fallback"

    settings_with_font(s, "Arial")
    wid = s.start()
    s.key("alt+e")
    s.key("Up")  # Word Wrap, the last item
    s.key("Up")  # Font
    s.key("Return")
    s.wait_window("Select Font")
    s.type(LONG_FAMILY)  # found in the list of families as typed
    s.key("alt+s")
    s.type("11")
    s.key("Return")
    s.wait_window(MAIN)
    assert sample_drawn(s, wid) == from_settings, "the family chosen in the dialog is not drawn"
    exit_unsaved(s, wid)
    assert settings(s).split(b"\r\n")[0] == KEPT.encode(), settings(s)
    wid = s.start()
    assert sample_drawn(s, wid) == from_settings, "the family kept by the settings is not drawn at the next start"
    exit_unsaved(s, wid)


def main(binary):
    s = XSession(binary, settings=False)
    try:
        # First run: "File not found." comes before the main window.
        launch(s)
        s.wait_window(REPORT)
        assert not visible(s, MAIN), "the main window appeared before the error report"
        s.key("Return")
        wid = s.wait_window(MAIN)
        assert client_size(s, wid) == own(595, 572), client_size(s, wid)
        exit_by_menu(s, wid)
        assert settings(s) == b"Arial\r\n11\r\n0\r\n16777215\r\n595\r\n572\r\n", settings(s)

        # Start, Exit, start, Exit: the same bytes, through the decorations.
        written = b"Courier New\r\n14\r\n255\r\n65280\r\n640\r\n480\r\n"
        with open(s.path("o-ini.ini"), "wb") as f:
            f.write(written)
        for run in (1, 2):
            wid = s.start()
            assert not visible(s, REPORT), "an error was reported at start %d" % run
            assert client_size(s, wid) == own(640, 480), client_size(s, wid)
            exit_by_menu(s, wid)
            assert settings(s) == written, (run, settings(s))

        # Maximised: its size is written; the next start is a normal window of that size.
        wid = s.start()
        subprocess.run(["wmctrl", "-i", "-r", wid, "-b", "add,maximized_vert,maximized_horz"], env=s.env, check=True)
        wait_until(lambda: maximised(s, wid) and client_size(s, wid)[0] > 640, "the window to be maximised")
        size = client_size(s, wid)
        exit_by_menu(s, wid)
        lines = settings(s).split(b"\r\n")
        assert own(int(lines[4]), int(lines[5])) == size, (lines, size)
        wid = s.start()
        assert not maximised(s, wid), "the next start opened maximised"
        assert client_size(s, wid) == size, (client_size(s, wid), size)
        exit_by_menu(s, wid)

        # The command line is not read: not even the toolkit's own options act.
        command_line_does_nothing(s)
        long_family_is_drawn_in_its_family(s)
        print("e2e_settings: passed")
    finally:
        s.close()


if __name__ == "__main__":
    main(sys.argv[1])
