"""A private X session for end-to-end tests: Xvfb, openbox and the notepad,
driven with xdotool. Every process started here is ended by its pid."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time


def wait_until(check, what, timeout=20):
    """Polls check() until it gives something true, and returns that."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


class XSession:
    def __init__(self, binary, settings=True, free_keys=(), accessible=False, window_manager=True, home=None):
        """home: an existing folder to use as HOME (and the program's folder),
        left in place by close(); by default a new one that close() removes."""
        self.binary = os.path.abspath(binary)
        self.own_dir = home is None
        self.dir = tempfile.mkdtemp(prefix="onotepad-e2e-") if home is None else home
        self.procs = []
        self.app = None
        self.env = dict(os.environ)
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
                                pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        self.procs.append(xvfb)
        with os.fdopen(r) as f:
            display = f.readline().strip()
        self.env.update({"DISPLAY": ":" + display, "HOME": self.dir, "QT_QPA_PLATFORM": "xcb",
                         "LANG": "C.UTF-8"})
        if accessible:
            # Read through AT-SPI, on the D-Bus session the caller runs in.
            self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        else:
            self.env["NO_AT_BRIDGE"] = "1"
        self.env.pop("QT_QPA_PLATFORMTHEME", None)
        # The program's folders (the recovery journal, the copies of old bytes)
        # go under this HOME, never into the caller's own.
        for folder in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"):
            self.env.pop(folder, None)
        self.env.pop("ONOTEPAD_RECOVERY", None)
        # Without a window manager nobody moves the focus: a test that wants
        # to see the program cope with that asks for none.
        if window_manager:
            openbox = ["openbox"]
            if free_keys:
                openbox += ["--config-file", self._openbox_config(free_keys)]
            self.procs.append(subprocess.Popen(openbox, env=self.env,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            self._wait_for_window_manager()
        if settings:
            with open(os.path.join(self.dir, "o-ini.ini"), "wb") as f:
                f.write(b"Arial\r\n11\r\n0\r\n16777215\r\n595\r\n572\r\n")

    def _openbox_config(self, free_keys):
        """openbox's own configuration less its bindings of free_keys (openbox
        names, e.g. "S-A-Down"), so that those keys reach the program."""
        with open("/etc/xdg/openbox/rc.xml") as f:
            config = f.read()
        for key in free_keys:
            config = re.sub(r'<keybind key="%s">.*?</keybind>' % re.escape(key), "", config, flags=re.S)
        path = os.path.join(self.dir, "openbox-rc.xml")
        with open(path, "w") as f:
            f.write(config)
        return path

    def _wait_for_window_manager(self, timeout=20):
        wait_until(lambda: "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                                         capture_output=True, text=True).stdout,
                   "the window manager", timeout)

    def start(self, args=()):
        self.app = subprocess.Popen([self.binary, *args], cwd=self.dir, env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        return self.wait_window("Ombri's notepad v1.1")

    def xdotool(self, *args, timeout=20):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=timeout).stdout.strip()

    def wait_window(self, name, timeout=20):
        ids = wait_until(lambda: self.xdotool("search", "--onlyvisible", "--name", "^" + name + "$").split(),
                         "a window named %r" % name, timeout)
        self.xdotool("windowactivate", "--sync", ids[-1])
        self.xdotool("windowfocus", "--sync", ids[-1])
        return ids[-1]

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)
        self.xdotool("keyup", "ctrl", "alt", "shift")

    def type(self, text):
        self.xdotool("type", "--delay", "20", "--", text)  # text may start with "-"

    def path(self, name):
        return os.path.join(self.dir, name)

    def wait_file(self, name, timeout=20):
        wait_until(lambda: os.path.exists(name), "%s to be written" % name, timeout)
        time.sleep(0.2)

    def wait_exit(self, timeout=20):
        return self.app.wait(timeout=timeout)

    def close(self):
        for p in ([self.app] if self.app else []) + self.procs[::-1]:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        if self.own_dir:
            shutil.rmtree(self.dir, ignore_errors=True)
