"""Local stand-ins for the services a run talks to: the target service and a Kubernetes API server."""
import json
import os
import socket
import subprocess
import sys
import threading
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FIXTURES = os.path.join(os.path.dirname(__file__), "..", "fixtures")


class FixtureProcess:
    """A fixture program that prints its port on its first stdout line."""

    def __init__(self, *args):
        self.proc = subprocess.Popen([sys.executable, *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True)
        self.port = int(self.proc.stdout.readline().strip())
        self.base = f"http://127.0.0.1:{self.port}"

    def get_json(self, path):
        with urllib.request.urlopen(self.base + path, timeout=10) as r:
            return json.loads(r.read())

    def request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=10) as r:
            return r.read()

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()


def target_server():
    return FixtureProcess(os.path.join(FIXTURES, "target_server.py"))


def fake_kube(fixture, kubeconfig_dir):
    return FixtureProcess(os.path.join(FIXTURES, "fake_kube_api.py"), "--fixture-json", json.dumps(fixture),
                          "--kubeconfig-dir", str(kubeconfig_dir))


class LoggingService:
    """A target service that 'logs' every call into the fake cluster: on each request it replaces the
    cluster's pod logs with lines that carry the request's X-Request-ID, as a real service would."""

    def __init__(self, kube, pods):
        self.kube, self.pods = kube, pods
        service = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *a):
                pass

            def do_GET(self):
                rid = self.headers.get("X-Request-ID", "")
                service.publish_logs(rid)
                body = json.dumps({"order": {"id": 42, "status": "created"}, "request_id": rid}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def publish_logs(self, rid):
        pods = []
        for name, labels in self.pods:
            log = (f"2026-12-15T10:00:00.000000Z INFO starting\n"
                   f"2026-12-15T10:00:01.000000Z INFO handled order request_id={rid}\n"
                   f"2026-12-15T10:00:02.000000Z ERROR payment failed for {rid}\n")
            pods.append({"name": name, "namespace": "shop", "labels": labels, "ready": True,
                         "created": "2026-12-15T09:00:00Z", "containers": [{"name": "app", "restartCount": 0, "log": log}]})
        self.kube.request("PUT", "/_fake/fixture", {"pods": pods})

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
