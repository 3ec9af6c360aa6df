#!/usr/bin/python3
"""Stands in for vantorix-backend in the desktop shell tests.

Listens where the shell says (VANTORIX_DESKTOP_HOST / VANTORIX_DESKTOP_PORT) and behaves as STANDIN_MODE says:
  unhealthy_first  "/health" answers 503 for the first STANDIN_UNHEALTHY_COUNT requests, then 200
  silent           accepts connections and never answers
  exit_first       exits with status 3 on its first start (the port was "taken"), serves normally afterwards
  exit_always      exits with status 3 at once, every time
Every start and every health request is appended to the file STANDIN_RECORD as one JSON line.
"""
import http.server
import json
import os
import socket
import sys
import threading
import time

RECORD = os.environ["STANDIN_RECORD"]
MODE = os.environ.get("STANDIN_MODE", "unhealthy_first")
HOST = os.environ.get("VANTORIX_DESKTOP_HOST", "")
PORT = int(os.environ.get("VANTORIX_DESKTOP_PORT", "0"))
PAGE = b"<!doctype html><html><head><title>Vantorix stand-in</title></head><body><h1>stand-in</h1></body></html>"


def record(**event):
    with open(RECORD, "a") as f:
        f.write(json.dumps(dict(event, time=time.monotonic())) + "\n")


def earlier_starts():
    try:
        with open(RECORD) as f:
            return sum(1 for line in f if json.loads(line)["event"] == "start")
    except FileNotFoundError:
        return 0


class Handler(http.server.BaseHTTPRequestHandler):
    health_requests = 0
    lock = threading.Lock()

    def do_GET(self):
        if self.path == "/health":
            with Handler.lock:
                Handler.health_requests += 1
                count = Handler.health_requests
            status = 503 if count <= int(os.environ.get("STANDIN_UNHEALTHY_COUNT", "0")) else 200
            record(event="health", status=status)
            self.answer(status, b'{"status": "ok"}', "application/json")
        else:
            self.answer(200, PAGE, "text/html; charset=utf-8")

    def answer(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def never_answer():
    listener = socket.create_server((HOST, PORT))
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)
        record(event="connection")


def open_descriptors():
    """What each inherited descriptor points at, taken before the stand-in opens anything of its own."""
    found = {}
    for name in os.listdir("/proc/self/fd"):
        try:
            found[name] = os.readlink(f"/proc/self/fd/{name}")
        except OSError:
            pass  # the descriptor listdir itself used
    return found


def main():
    first = earlier_starts() == 0
    record(event="start", pid=os.getpid(), host=HOST, port=PORT, mode=MODE, fds=open_descriptors())
    if MODE == "exit_always" or (MODE == "exit_first" and first):
        sys.exit(3)
    if MODE == "silent":
        never_answer()
    http.server.ThreadingHTTPServer((HOST, PORT), Handler).serve_forever()


if __name__ == "__main__":
    main()
