#!/usr/bin/env python3
"""Soak: many runs against a local target through the real backend; the backend's resident memory
must stay flat. Not part of `make test` (it takes minutes).

    /usr/bin/python3 bench/soak_runs.py [--runs 1000] [--backend build/vantorix-backend]

The rate limit admits 30 runs per client address a minute, so the calls come from many loopback
source addresses (127.0.0.2, 127.0.0.3, ...), each well under its limit.
"""
import argparse
import http.client
import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "api"))
from conftest import Backend  # noqa: E402
from fixtures_support import target_server  # noqa: E402


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def post_run(port, source, body):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60, source_address=(source, 0))
    conn.request("POST", "/run", body=json.dumps(body), headers={"Content-Type": "application/json"})
    resp = conn.getresponse()
    data = resp.read()
    conn.close()
    return resp.status, data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=1000)
    parser.add_argument("--backend", default=os.path.join(os.path.dirname(__file__), "..", "build", "vantorix-backend"))
    args = parser.parse_args()
    os.environ["VANTORIX_BACKEND"] = os.path.abspath(args.backend)
    import conftest
    conftest.BACKEND = os.environ["VANTORIX_BACKEND"]

    target = target_server()
    backend = Backend({"VANTORIX_JSON_LOGS": "true"})
    body = {"curl": f"curl {target.base}/json-charset -H 'Authorization: Bearer soak-token'",
            "assertions": [{"type": "status_code", "operator": "equals", "expected": 200},
                           {"type": "json_path", "path": "items", "operator": "not_empty"},
                           {"type": "human_query", "query": "assert response is json"}]}
    errors = 0
    first_rss = None
    started = time.monotonic()
    try:
        for i in range(args.runs):
            source = f"127.0.0.{2 + i // 25}"
            status, data = post_run(backend.port, source, body)
            if status != 200 or json.loads(data)["status"] != "passed":
                errors += 1
            if i == 49:
                first_rss = rss_kib(backend.proc.pid)
        last_rss = rss_kib(backend.proc.pid)
    finally:
        backend.stop()
        target.stop()
    elapsed = time.monotonic() - started
    print(f"runs={args.runs} errors={errors} seconds={elapsed:.1f} rss_after_50={first_rss} KiB "
          f"rss_last={last_rss} KiB growth={last_rss - first_rss} KiB")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
