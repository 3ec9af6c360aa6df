"""Runs vantorix_desktop under the test's X display and watches what it does.

The shell reports its progress as lines on standard output ("backend started (pid N, port P)", "main window
opened on URL", "page loaded URL title "T" after N ms", "dialog "TITLE": MESSAGE"); the tests follow those
lines and check the processes, ports and X windows themselves.
"""
import ctypes
import ctypes.util
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

import pytest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD_DIR = os.environ.get("VANTORIX_BUILD_DIR") or os.path.join(ROOT, "build")
SHELL = os.path.join(BUILD_DIR, "vantorix_desktop")
STANDIN = os.path.join(os.path.dirname(__file__), "standins", "backend_standin.py")
ARTIFACTS = os.path.join(ROOT, "test-artifacts", "desktop")

if not os.path.exists(SHELL):
    pytest.skip(f"{SHELL} is not built", allow_module_level=True)
if not os.environ.get("DISPLAY"):
    pytest.skip("no X display (run under xvfb-run)", allow_module_level=True)


class ShellRun:
    """One vantorix_desktop process with a private HOME."""

    def __init__(self, env=None):
        self.home = tempfile.mkdtemp(prefix="vantorix-desktop-home-")
        full_env = {k: v for k, v in os.environ.items() if not k.startswith("VANTORIX_")}
        full_env.update({"HOME": self.home, "XDG_DATA_HOME": os.path.join(self.home, "data"),
                         "XDG_CACHE_HOME": os.path.join(self.home, "cache")})
        full_env.update(env or {})
        self.stderr_path = os.path.join(self.home, "shell-stderr.txt")
        self._stderr = open(self.stderr_path, "wb")
        self.started = time.monotonic()
        self.proc = subprocess.Popen([SHELL], env=full_env, stdout=subprocess.PIPE, stderr=self._stderr, text=True)
        self.lines = []
        self._changed = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.proc.stdout:
            with self._changed:
                self.lines.append(line.rstrip("\n"))
                self._changed.notify_all()

    def wait_line(self, pattern, timeout=60):
        """The first match of `pattern` among the output lines, waiting for it; fails when the shell ends first."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for line in self.lines:
                    match = regex.search(line)
                    if match:
                        return match
                if time.monotonic() >= deadline or (self.proc.poll() is not None and not self._reader.is_alive()):
                    raise AssertionError(f"no line matching {pattern!r}; output:\n" + "\n".join(self.lines)
                                         + "\nstderr:\n" + self.stderr())
                self._changed.wait(0.1)

    def backends(self):
        """(pid, port) of every backend start the shell reported, in order."""
        found = []
        for line in self.lines:
            match = re.search(r"backend started \(pid (\d+), port (\d+)\)", line)
            if match:
                found.append((int(match[1]), int(match[2])))
        return found

    def wait(self, timeout=30):
        code = self.proc.wait(timeout=timeout)
        self._reader.join(timeout=5)
        return code

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._stderr.close()
        shutil.rmtree(self.home, ignore_errors=True)


@pytest.fixture
def run_shell():
    """Factory: run_shell(env={...}) -> ShellRun; every shell is killed after the test."""
    runs = []

    def start(env=None):
        run = ShellRun(env)
        runs.append(run)
        return run

    yield start
    for run in runs:
        run.stop()


@pytest.fixture
def standin(tmp_path):
    """Environment that points the shell at the stand-in backend; `.events()` reads what the stand-in recorded."""

    class Standin:
        record = tmp_path / "standin-record.jsonl"

        def env(self, mode, **extra):
            env = {"VANTORIX_DESKTOP_BACKEND_PATH": STANDIN, "STANDIN_MODE": mode, "STANDIN_RECORD": str(self.record)}
            env.update({k: str(v) for k, v in extra.items()})
            return env

        def events(self, kind=None):
            if not self.record.exists():
                return []
            events = [json.loads(line) for line in self.record.read_text().splitlines()]
            return [e for e in events if kind is None or e["event"] == kind]

    return Standin()


def process_gone(pid, timeout=5):
    """True once `pid` has ended (a zombie left to a foreign parent counts as ended)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return True
        except FileNotFoundError:
            return True
        time.sleep(0.05)
    return False


def port_free(port):
    """True when nothing listens on the loopback port any more. (A bind test would be fooled by the
    connections the dead listener left in TIME_WAIT.)"""
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        return False
    except ConnectionRefusedError:
        return True


def process_environment(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        entries = f.read().decode("utf-8", "replace").split("\0")
    return dict(e.split("=", 1) for e in entries if "=" in e)


def parent_pid(pid):
    with open(f"/proc/{pid}/stat") as f:
        return int(f.read().rsplit(")", 1)[1].split()[1])


def x_windows(role=None):
    """Top-level X windows as dicts (id, title, width, height) with the given WM_WINDOW_ROLE."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, check=True).stdout
    windows = []
    for wid, title, w, h in re.findall(r'^\s+(0x[0-9a-f]+) "(.*?)":.*?\s(\d+)x(\d+)\+', tree, re.M):
        if role is not None and x_property(wid, "WM_WINDOW_ROLE") != f'"{role}"':
            continue
        windows.append({"id": wid, "title": title, "width": int(w), "height": int(h)})
    return windows


def x_property(window_id, name):
    out = subprocess.run(["xprop", "-id", window_id, name], capture_output=True, text=True).stdout
    return out.split("=", 1)[1].strip() if "=" in out else out.split(":", 1)[-1].strip()


def x_normal_hints(window_id):
    return subprocess.run(["xprop", "-id", window_id, "WM_NORMAL_HINTS"], capture_output=True, text=True).stdout


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def close_window(window_id):
    """Asks the window to close the way a window manager's close button does (WM_DELETE_WINDOW)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    assert display, "cannot open the X display"
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(window_id, 16)
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        x11.XSendEvent(display, int(window_id, 16), 0, 0, ctypes.byref(event))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def screenshot(name, painted_timeout=0):
    """Saves the whole X screen as test-artifacts/desktop/NAME.png and returns its colour count. With
    `painted_timeout`, shoots again until the screen shows more than a blank page (a loaded page is painted a
    moment after it loads) or the time runs out."""
    os.makedirs(ARTIFACTS, exist_ok=True)
    path = os.path.join(ARTIFACTS, name + ".png")
    deadline = time.monotonic() + painted_timeout
    while True:
        subprocess.run(["import", "-window", "root", path], check=True, capture_output=True)
        colours = int(subprocess.run(["convert", path, "-format", "%k", "info:"], check=True, capture_output=True,
                                     text=True).stdout)
        if colours > 8 or time.monotonic() >= deadline:
            return colours
        time.sleep(0.5)


def terminate(run, sig):
    os.kill(run.proc.pid, sig)
    return run.wait()
