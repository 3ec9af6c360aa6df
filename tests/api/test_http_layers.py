"""The request layers and the service's own endpoints, spoken to over real HTTP."""
import http.client
import json
import os
import subprocess

import pytest

SECURITY_HEADERS = {
    "X-Content-Type-Options": "nosniff",
    "X-Frame-Options": "DENY",
    "Referrer-Policy": "no-referrer",
    "Permissions-Policy": "geolocation=(), microphone=(), camera=()",
    "Cross-Origin-Opener-Policy": "same-origin",
    "Cross-Origin-Resource-Policy": "same-origin",
}
CONFIG_PREFIX = "window.VANTORIX_UI_CONFIG = "


def raw_get(backend, path, headers=None):
    """GET with the path sent exactly as written (no client-side normalisation)."""
    conn = http.client.HTTPConnection("127.0.0.1", backend.port, timeout=10)
    conn.request("GET", path, headers=headers or {})
    resp = conn.getresponse()
    body = resp.read()
    conn.close()
    return resp.status, dict(resp.getheaders()), body


@pytest.mark.parametrize("path,body", [("/health", {"status": "ok"}), ("/ready", {"status": "ready"})])
def test_health_and_ready_need_no_key_even_from_a_non_local_host(start_backend, path, body):
    b = start_backend({"VANTORIX_ALLOWED_HOSTS": "localhost,127.0.0.1,vantorix.test", "VANTORIX_API_KEY": "k"})
    r = b.get(path, headers={"Host": "vantorix.test"})
    assert r.status_code == 200
    assert r.json() == body


def test_untrusted_host_is_refused_before_any_handler(backend):
    def handler_calls():
        return sum(r["message"] == "Health endpoint вернул ok" for r in backend.log_records())
    before = handler_calls()
    r = backend.get("/health", headers={"Host": "evil.example"})
    assert r.status_code == 400
    assert handler_calls() == before


def test_page_carries_csp_and_config_script_only_the_six_headers(backend):
    page = backend.get("/")
    assert page.status_code == 200
    assert page.headers["Content-Type"].startswith("text/html")
    assert "default-src 'self'" in page.headers["Content-Security-Policy"]
    script = backend.get("/config.js")
    assert script.headers["Content-Type"].startswith("application/javascript")
    assert "Content-Security-Policy" not in script.headers
    for name, value in SECURITY_HEADERS.items():
        assert page.headers[name] == value
        assert script.headers[name] == value
    assert "Server" not in page.headers and "Server" not in script.headers


def test_config_script_is_one_line_and_follows_the_local_dev_key(start_backend):
    b = start_backend({"VANTORIX_UI_LOCAL_DEV_API_KEY": "custom-dev-key"})
    text = b.get("/config.js").text
    assert "\n" not in text and text.startswith(CONFIG_PREFIX) and text.endswith(";")
    doc = json.loads(text[len(CONFIG_PREFIX):-1])
    assert list(doc) == ["defaultScenario", "localDevApiKey", "storageKeys", "assertionOperators",
                         "kubernetesDefaults", "runOptionsDefaults"]
    assert doc["localDevApiKey"] == "custom-dev-key"
    assert list(doc["kubernetesDefaults"]) == ["enabled", "namespace", "mode", "pods", "selectors", "container",
                                               "since_seconds", "tail_lines"]


def test_rate_limit_refuses_the_31st_call_without_security_headers(start_backend):
    b = start_backend()
    codes = [b.post("/run", data="{}").status_code for _ in range(15)]
    codes += [b.post("/validate-curl", data="curl x").status_code for _ in range(15)]
    assert 429 not in codes
    limited = b.post("/run", data="{}")
    assert limited.status_code == 429
    assert limited.json() == {"detail": "Rate limit exceeded. Try again later."}
    assert "X-Frame-Options" not in limited.headers
    # Other paths are not limited.
    assert b.post("/scenarios/demo/run", json={}).status_code != 429
    assert b.get("/health").status_code == 200
    assert any(r["level"] == "WARNING" and r["message"].startswith("Превышен лимит запросов: client_ip=127.0.0.1")
               for r in b.log_records())


def test_cors_preflight_allows_configured_origins_only(backend):
    ok = backend.request("OPTIONS", "/validate-curl", headers={
        "Origin": "http://127.0.0.1:8765", "Access-Control-Request-Method": "POST",
        "Access-Control-Request-Headers": "content-type,x-api-key"})
    assert ok.status_code == 200
    assert ok.headers["Access-Control-Allow-Origin"] == "http://127.0.0.1:8765"
    assert "PATCH" in ok.headers["Access-Control-Allow-Methods"]
    assert "Access-Control-Allow-Credentials" not in ok.headers
    bad = backend.request("OPTIONS", "/validate-curl", headers={
        "Origin": "http://evil.example", "Access-Control-Request-Method": "POST"})
    assert bad.status_code == 400
    assert "Access-Control-Allow-Origin" not in bad.headers


@pytest.mark.parametrize("origin,refused", [
    ("http://evil.example", True),
    ("null", True),
    ("http://127.0.0.1:8765", False),   # a configured origin
    (None, False),                      # no Origin: not a browser page of another site
    ("SELF", False),                    # the backend's own origin, whatever port it runs on
])
def test_state_changing_requests_from_foreign_pages_are_refused(backend, origin, refused):
    headers = {"Content-Type": "text/plain"}
    if origin == "SELF":
        headers["Origin"] = backend.base
    elif origin:
        headers["Origin"] = origin
    r = backend.post("/parse-human-assertions", data='{"query": "status 200"}', headers=headers)
    if refused:
        assert r.status_code == 403
        assert r.json() == {"detail": "Cross-origin request refused"}
    else:
        assert r.status_code != 403


def test_api_key_rules_for_non_local_hosts(start_backend):
    env = {"VANTORIX_ALLOWED_HOSTS": "localhost,127.0.0.1,vantorix.test"}
    no_key = start_backend(env)
    remote = {"Host": "vantorix.test"}
    r = no_key.post("/parse-human-assertions", json={"query": "status 200"}, headers={**remote, "X-API-Key": ""})
    assert (r.status_code, r.json()) == (503, {"detail": "API key is not configured on the server"})

    keyed = start_backend({**env, "VANTORIX_API_KEY": "s3cret-key-value"})
    for sent in (None, "", "wrong"):
        headers = dict(remote)
        if sent is not None:
            headers["X-API-Key"] = sent
        r = keyed.post("/parse-human-assertions", json={"query": "status 200"}, headers=headers)
        assert (r.status_code, r.json()) == (401, {"detail": "Invalid or missing API key"})
    good = keyed.post("/parse-human-assertions", json={"query": "status 200"},
                      headers={**remote, "X-API-Key": "s3cret-key-value"})
    assert good.status_code not in (401, 503)
    # A local request passes with no key at all.
    assert keyed.post("/parse-human-assertions", json={"query": "status 200"}).status_code not in (401, 503)
    assert "s3cret-key-value" not in keyed.log()


def test_invalid_json_body_gets_the_422_shape(backend):
    r = backend.post("/parse-human-assertions", data="{not json", headers={"Content-Type": "application/json"})
    assert r.status_code == 422
    detail = r.json()["detail"]
    assert detail[0]["loc"][0] == "body"
    assert set(detail[0]) == {"type", "loc", "msg", "input"}


def test_unknown_path_and_wrong_method(backend):
    assert backend.get("/nope").json() == {"detail": "Not Found"}
    r = backend.request("DELETE", "/health")
    assert r.status_code == 405


@pytest.fixture
def static_backend(start_backend, tmp_path):
    static = tmp_path / "static"
    (static / "sub").mkdir(parents=True)
    (static / "index.html").write_text("<!doctype html><title>Vantorix</title>")
    (static / "app.js").write_text("export {};")
    (static / "styles.css").write_text("body{}")
    (static / "logo.svg").write_text("<svg xmlns='http://www.w3.org/2000/svg'/>")
    (static / "sub" / "mod.js").write_text("export const x = 1;")
    secret = tmp_path / "secret.txt"
    secret.write_text("TOP-SECRET")
    os.symlink(secret, static / "link.txt")
    return start_backend({"VANTORIX_STATIC_DIR": str(static)})


@pytest.mark.parametrize("path,status,media", [
    ("/static/app.js", 200, "text/javascript"),
    ("/static/styles.css", 200, "text/css"),
    ("/static/logo.svg", 200, "image/svg+xml"),
    ("/static/sub/mod.js", 200, "text/javascript"),
    ("/static/../secret.txt", 404, None),
    ("/static/%2e%2e/secret.txt", 404, None),
    ("/static/..%2fsecret.txt", 404, None),
    ("/static/sub%2f..%2f..%2fsecret.txt", 404, None),
    ("/static/link.txt", 404, None),
    ("/static/", 404, None),
    ("/static/missing.js", 404, None),
])
def test_static_files_stay_inside_their_folder(static_backend, path, status, media):
    code, headers, body = raw_get(static_backend, path)
    assert code == status
    if media:
        assert headers["Content-Type"].startswith(media)
    assert b"TOP-SECRET" not in body


def test_log_format_follows_the_json_logs_switch(start_backend):
    json_backend = start_backend({"VANTORIX_JSON_LOGS": "TRUE"})
    json_backend.get("/health")
    records = json_backend.log_records()
    health = [r for r in records if r["message"] == "Health endpoint вернул ok"]
    assert health and list(health[0]) == ["timestamp", "level", "logger", "message"]
    assert health[0]["logger"] == "vantorix.api" and health[0]["timestamp"].endswith("+00:00")
    assert "Health endpoint вернул ok" in json_backend.log()  # Cyrillic written as itself

    text_backend = start_backend({"VANTORIX_JSON_LOGS": "1"})
    text_backend.get("/health")
    lines = [l for l in text_backend.log().splitlines() if "Health endpoint" in l]
    assert lines and lines[0].split(" | ")[1:] == ["INFO", "vantorix.api", "Health endpoint вернул ok"]


def test_desktop_defaults_create_the_scenarios_folder(start_backend):
    b = start_backend()
    folder = os.path.join(b.home.name, "data", "Vantorix", ".scenarios")
    assert os.path.isdir(folder)


def test_request_log_lines_bracket_each_request(backend):
    backend.get("/ready")
    msgs = [r["message"] for r in backend.log_records()]
    start = msgs.index("Входящий запрос: method=GET path=/ready")
    assert msgs[start + 1] == "Readiness endpoint вернул ready"
    assert msgs[start + 2].startswith("Запрос завершен: method=GET path=/ready status_code=200 duration_ms=")


def test_a_bad_port_stops_the_program_at_start(tmp_path):
    from conftest import BACKEND
    env = {"HOME": str(tmp_path), "VANTORIX_DESKTOP_PORT": "eighty"}
    proc = subprocess.run([BACKEND], env=env, capture_output=True, timeout=20)
    assert proc.returncode != 0
    assert b"VANTORIX_DESKTOP_PORT" in proc.stderr
