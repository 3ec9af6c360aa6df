"""POST /run end to end: the real backend replays against local services, with the real kubectl
against a fake Kubernetes API server, and POST /export-bundle packs the answer."""
import io
import json
import stat
import zipfile
from concurrent.futures import ThreadPoolExecutor

import pytest

from fixtures_support import LoggingService, fake_kube, free_port, target_server

RUN_FIELDS = ["scenario_name", "environment", "status", "results", "curl_validation", "timeline", "request", "response",
              "assertions", "kubernetes_logs", "summary", "investigation_report", "investigation_report_unmasked",
              "investigation_report_masked", "markdown_report", "pytest_code", "pytest_code_unmasked",
              "pytest_code_masked", "request_id", "correlation_id", "run_id", "created_at"]
STATUS_200 = {"type": "status_code", "operator": "equals", "expected": 200}


@pytest.fixture(scope="module")
def target():
    t = target_server()
    yield t
    t.stop()


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    folder = tmp_path_factory.mktemp("kube")
    kube = fake_kube({"pods": []}, folder)
    service = LoggingService(kube, [("orders-1", {"app": "orders"}), ("orders-2", {"app": "orders"})])
    yield {"service": service, "env": {"KUBECONFIG": str(folder / "kubeconfig"), "KUBECACHEDIR": str(folder / "cache")}}
    service.stop()
    kube.stop()


@pytest.fixture(scope="module")
def app(cluster):
    from conftest import Backend
    b = Backend(cluster["env"])
    yield b
    b.stop()


def run(app, curl, assertions=None, **extra):
    body = {"curl": curl, "assertions": assertions or [STATUS_200], **extra}
    return app.post("/run", json=body, timeout=120)


def steps(answer):
    return [(e["step"], e["status"]) for e in answer["timeline"]]


def test_passed_run_has_every_field_and_one_call(app, target):
    target.request("POST", "/calls/reset")
    r = run(app, f"curl {target.base}/json-charset", [STATUS_200,
            {"type": "json_path", "path": "ok", "operator": "equals", "expected": True},
            {"type": "json_path", "path": "items", "operator": "not_empty"}], scenario_name="  Orders  ")
    assert r.status_code == 200, r.text
    a = r.json()
    assert list(a) == RUN_FIELDS
    assert a["status"] == "passed" and a["scenario_name"] == "Orders"
    assert a["summary"] == "All checks passed. The service behavior matches the expected result."
    assert steps(a) == [("curl_parsed", "passed"), ("request_executed", "passed"), ("assertions_evaluated", "passed"),
                        ("report_generated", "passed"), ("pytest_generated", "passed")]
    assert a["results"]["timeline_count"] == 5 and a["results"]["http_status_code"] == 200
    assert a["request_id"] == a["correlation_id"] and a["request_id"].startswith("vantorix-")
    assert a["request"]["headers"]["X-Request-ID"] == a["request_id"]
    assert a["request"]["headers"]["X-Correlation-ID"] == a["request_id"]
    assert len(a["run_id"]) == 32 and a["created_at"].endswith("+00:00")
    assert a["markdown_report"] == a["investigation_report"]["full_markdown"]
    assert a["pytest_code"] == a["pytest_code_unmasked"] and "def test_" in a["pytest_code"]
    assert target.get_json("/calls") == {"/json-charset": 1}


def test_two_failed_assertions(app, target):
    a = run(app, f"curl {target.base}/json-charset", [
        {"type": "json_path", "path": "ok", "operator": "equals", "expected": False},
        {"type": "json_path", "path": "missing.field", "operator": "exists"}]).json()
    assert a["status"] == "failed"
    assert a["summary"] == "Request completed with HTTP 200, but 2 assertions failed."
    assert ("assertions_evaluated", "failed") in steps(a)
    assert [x["status"] for x in a["assertions"]] == ["failed", "failed"]


def test_unexpected_status_code(app, target):
    a = run(app, f"curl {target.base}/status/500").json()
    assert a["summary"] == "Service returned unexpected HTTP status code: expected 200, actual 500."


def test_unreachable_target_is_an_error_run_not_an_http_failure(app):
    r = run(app, f"curl http://127.0.0.1:{free_port()}/down")
    assert r.status_code == 200
    a = r.json()
    assert a["status"] == "error" and a["assertions"] == []
    assert a["summary"] == "Request execution failed: Request execution failed: remote service unavailable or timed out"
    assert steps(a) == [("curl_parsed", "passed"), ("request_executed", "error"), ("report_generated", "passed"),
                        ("pytest_generated", "passed")]
    assert a["results"]["timeline_count"] == 4
    assert a["response"]["status_code"] is None and isinstance(a["response"]["duration_ms"], int)


def test_curl_without_url_answers_400_in_russian(app):
    r = run(app, "curl -X POST", language="ru")
    assert r.status_code == 400
    assert r.json() == {
        "detail": "Invalid curl command: URL not found", "status": "error",
        "summary": "Ошибка парсинга curl: Invalid curl command: URL not found",
        "timeline": [{"step": "curl_parsed", "status": "error", "message": "Invalid curl command: URL not found",
                      "duration_ms": None}]}


@pytest.mark.parametrize("body,field,message", [
    ({"curl": "  ", "assertions": [STATUS_200]}, "curl", "must not be empty"),
    ({"curl": "wget x", "assertions": [STATUS_200]}, "curl", "curl must start with curl"),
    ({"curl": "curl x", "assertions": []}, "assertions", "assertions must not be empty"),
    ({"curl": "curl x", "assertions": [STATUS_200], "language": "de"}, "language", None),
])
def test_invalid_run_requests_get_422(app, body, field, message):
    r = app.post("/run", json=body)
    assert r.status_code == 422
    detail = r.json()["detail"]
    assert detail[0]["loc"] == ["body", field]
    if message:
        assert detail[0]["msg"] == message


def test_kubernetes_logs_add_three_events_and_correlate(app, cluster):
    port = cluster["service"].port
    a = run(app, f"curl http://127.0.0.1:{port}/orders", [STATUS_200,
            {"type": "human_query", "query": "assert logs do not contain traceback"}],
            kubernetes={"enabled": True, "namespace": "shop", "selectors": ["app=orders"]}).json()
    assert steps(a)[:5] == [("curl_parsed", "passed"), ("request_executed", "passed"),
                            ("kubernetes_pods_discovered", "passed"), ("kubernetes_logs_collected", "passed"),
                            ("unified_timeline_built", "passed")]
    assert a["timeline"][2]["message"] == "Discovered 2 pods"
    logs = a["kubernetes_logs"]
    assert logs["status"] == "passed" and logs["correlated_events_count"] == 4
    assert a["request_id"] in logs["logs"][0]["correlated_logs"]
    assert a["timeline"][4]["message"] == "Unified distributed timeline generated (4 correlated events)"


def test_kubernetes_failure_is_recorded_and_the_run_goes_on(app, target):
    a = run(app, f"curl {target.base}/json-charset",
            kubernetes={"enabled": True, "namespace": "shop", "pods": ["no-such-pod"]}, language="ru").json()
    names = [s for s, _ in steps(a)]
    assert names[2:5] == ["kubernetes_pods_discovered", "kubernetes_logs_collected", "unified_timeline_built"]
    assert a["kubernetes_logs"] is not None
    assert a["timeline"][0]["message"] == "Curl успешно распарсен"


SECRET_CURL = ("curl -X POST {base}/echo -H 'Authorization: Bearer tok-SECRET-123' -H 'Cookie: sid=cookie-SECRET' "
               "-H 'X-API-Key: key-SECRET' -H 'Content-Type: application/json' "
               "--data '{{\"password\": \"pw-SECRET\", \"token\": \"t-SECRET\", \"email\": \"john.doe@example.com\"}}'")
SECRETS = ["tok-SECRET-123", "cookie-SECRET", "key-SECRET", "pw-SECRET", "t-SECRET", "john.doe@example.com"]


@pytest.mark.parametrize("mask", [True, False])
def test_masking_choice_selects_the_report_and_test_shown(app, target, mask):
    a = run(app, SECRET_CURL.format(base=target.base), [STATUS_200], mask_sensitive_data=mask).json()
    assert a["request"]["headers"]["Authorization"] == "Bearer tok-SECRET-123"
    masked = json.dumps(a["investigation_report_masked"], ensure_ascii=False) + a["pytest_code_masked"]
    for secret in SECRETS:
        assert secret not in masked, secret
    if mask:
        assert a["investigation_report"] == a["investigation_report_masked"]
        assert a["pytest_code"] == a["pytest_code_masked"]
    else:
        assert a["investigation_report"] == a["investigation_report_unmasked"]
        assert "tok-SECRET-123" in a["pytest_code"]
    assert a["markdown_report"] == a["investigation_report"]["full_markdown"]


def test_an_unparsable_human_assertion_keeps_the_run(app, target):
    r = run(app, f"curl {target.base}/json-charset", [STATUS_200, {"type": "human_query", "query": "gibberish here"}])
    assert r.status_code == 200
    a = r.json()
    assert a["status"] == "error"
    assert [x["status"] for x in a["assertions"]] == ["passed", "error"]
    assert a["timeline"][-1]["step"] == "pytest_generated" and a["timeline"][-1]["status"] == "error"
    assert a["timeline"][-1]["message"].startswith("Pytest draft generation failed: ")
    assert a["pytest_code"] == ""


def test_russian_texts_and_pytest_skipped(app, target):
    a = run(app, f"curl {target.base}/json-charset", language="ru", generate_pytest=False).json()
    assert a["summary"] == "Все проверки прошли. Поведение сервиса соответствует ожидаемому результату."
    assert a["timeline"][-1]["message"] == "Генерация pytest draft пропущена"
    assert (a["pytest_code"], a["pytest_code_unmasked"], a["pytest_code_masked"]) == ("", "", "")


def test_concurrent_runs_share_nothing(app, target):
    with ThreadPoolExecutor(8) as pool:
        answers = list(pool.map(lambda i: run(app, f"curl {target.base}/echo?n={i}",
                                              [{"type": "json_path", "path": "query", "operator": "equals",
                                                "expected": f"n={i}"}]), range(8)))
    assert [r.status_code for r in answers] == [200] * 8
    bodies = [r.json() for r in answers]
    assert all(b["status"] == "passed" for b in bodies)
    assert len({b["request_id"] for b in bodies}) == 8 and len({b["run_id"] for b in bodies}) == 8
    for b in bodies:
        assert b["response"]["body"]["headers"] and b["request_id"] in json.dumps(b["response"]["body"])


def unzip(content):
    archive = zipfile.ZipFile(io.BytesIO(content))
    return archive, [i.filename for i in archive.infolist()]


REPORT_ENTRIES = ["scenario_verification_report.md", "scenario_verification_report.html",
                  "scenario_verification_report.txt", "jira_comment.txt", "developer_summary.txt"]


def test_export_bundle_of_a_run_with_logs(app, cluster):
    a = run(app, f"curl http://127.0.0.1:{cluster['service'].port}/orders",
            kubernetes={"enabled": True, "namespace": "shop", "selectors": ["app=orders"]}).json()
    r = app.post("/export-bundle", json={"run_response": a})
    assert r.status_code == 200
    assert r.headers["Content-Type"] == "application/zip"
    assert r.headers["Content-Disposition"] == 'attachment; filename="vantorix-investigation-bundle.zip"'
    archive, names = unzip(r.content)
    assert names == REPORT_ENTRIES + ["response.json", "kubernetes_logs.txt", "unified_timeline.json",
                                      "generated_test.py", "raw_run_response.json"]
    for info in archive.infolist():
        assert info.compress_type == zipfile.ZIP_DEFLATED
        assert stat.S_IMODE(info.external_attr >> 16) == 0o600
    assert archive.read("scenario_verification_report.md").decode() == a["investigation_report"]["full_markdown"]
    assert json.loads(archive.read("response.json")) == a["response"]["body"]
    raw = json.loads(archive.read("raw_run_response.json"))
    assert list(raw) == RUN_FIELDS and raw["request_id"] == a["request_id"]
    assert len(json.loads(archive.read("unified_timeline.json"))) == len(a["kubernetes_logs"]["unified_timeline"])


def test_export_bundle_flags_and_refusal(app, target):
    a = run(app, f"curl {target.base}/json-charset", generate_pytest=False).json()
    off = {"include_response_body": False, "include_logs": False, "include_pytest": False, "include_raw_json": False}
    _, names = unzip(app.post("/export-bundle", json={"run_response": a, **off}).content)
    assert names == REPORT_ENTRIES
    _, names = unzip(app.post("/export-bundle", json={"run_response": a}).content)
    assert names == REPORT_ENTRIES + ["response.json", "raw_run_response.json"]
    failure = run(app, "curl -X POST").json()
    assert app.post("/export-bundle", json={"run_response": failure}).status_code == 422
