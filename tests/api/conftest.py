"""Starts the real vantorix-backend on a port the OS chose and speaks HTTP to it."""
import json
import os
import socket
import subprocess
import tempfile
import time

import pytest
import requests

BACKEND = os.environ.get("VANTORIX_BACKEND") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "vantorix-backend")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Backend:
    """One backend process; `env` overrides its environment."""

    def __init__(self, env=None):
        self.home = tempfile.TemporaryDirectory(prefix="vantorix-home-")
        self.port = free_port()
        self.base = f"http://127.0.0.1:{self.port}"
        full_env = {k: v for k, v in os.environ.items() if not k.startswith("VANTORIX_")}
        full_env.update({"HOME": self.home.name, "XDG_DATA_HOME": os.path.join(self.home.name, "data"),
                         "VANTORIX_DESKTOP_PORT": str(self.port)})
        full_env.update(env or {})
        self.log_path = os.path.join(self.home.name, "backend.log")
        self._log = open(self.log_path, "wb")
        self.proc = subprocess.Popen([BACKEND], env=full_env, stdout=self._log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError(f"backend exited early:\n{self.log()}")
            try:
                if requests.get(self.base + "/health", timeout=1).status_code == 200:
                    return
            except requests.RequestException:
                time.sleep(0.05)
        raise RuntimeError("backend did not become healthy")

    def url(self, path):
        return self.base + path

    def get(self, path, **kw):
        return requests.get(self.url(path), timeout=kw.pop("timeout", 30), **kw)

    def post(self, path, **kw):
        return requests.post(self.url(path), timeout=kw.pop("timeout", 60), **kw)

    def request(self, method, path, **kw):
        return requests.request(method, self.url(path), timeout=kw.pop("timeout", 60), **kw)

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def log_records(self):
        out = []
        for line in self.log().splitlines():
            try:
                out.append(json.loads(line))
            except ValueError:
                pass
        return out

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._log.close()
        self.home.cleanup()


@pytest.fixture
def start_backend():
    """Factory: start_backend(env={...}) -> Backend; every backend is stopped after the test."""
    started = []

    def start(env=None):
        b = Backend(env)
        started.append(b)
        return b

    yield start
    for b in started:
        b.stop()


@pytest.fixture(scope="module")
def backend():
    """A backend with the desktop defaults, shared by the tests of one module."""
    b = Backend()
    yield b
    b.stop()
