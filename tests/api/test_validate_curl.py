"""POST /validate-curl against a real local target: every outcome is a 200 answer."""
import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "fixtures"))
from target_process import TargetProcess  # noqa: E402

EXECUTION_FAILED = "Request execution failed: remote service unavailable or timed out"


@pytest.fixture(scope="module")
def target():
    t = TargetProcess()
    yield t
    t.stop()


@pytest.fixture
def fresh_target(target):
    target.reset()
    return target


def validate(backend, curl, headers=None):
    resp = backend.post("/validate-curl", data=curl.encode("utf-8"),
                        headers={"Content-Type": "text/plain", **(headers or {})})
    assert resp.status_code == 200, resp.text
    return resp.json()


def refused(message):
    return {"syntax_valid": False, "executable": False, "parsed_request": None, "response_preview": None,
            "error": message}


@pytest.mark.parametrize("curl", ["", "  \n\t  "])
def test_empty_command_is_reported_inside_a_200_answer(backend, curl):
    assert validate(backend, curl) == refused("curl command must not be empty")


def test_length_limit_counts_characters_of_the_untrimmed_text(backend, fresh_target):
    head = f"curl {fresh_target.base}/echo -d 'й"
    at_limit = head + "x" * (10000 - len(head) - 1) + "'"
    assert len(at_limit) == 10000
    assert validate(backend, at_limit)["executable"] is True
    assert fresh_target.calls("/echo") == 1
    # One blank more (kept: the text is measured as received) is over the limit and nothing is sent.
    assert validate(backend, at_limit + " ") == refused(
        "curl command is too large; limit is 10000 characters")
    assert fresh_target.calls("/echo") == 1


def test_parse_failure_is_syntax_invalid_and_sends_nothing(backend, fresh_target):
    answer = validate(backend, f"curl {fresh_target.base}/echo -H 'NoColon'")
    assert answer == refused("Invalid curl command: malformed header 'NoColon'")
    assert validate(backend, "curl.exe https://example.com") == refused(
        "Invalid curl command: command must start with curl")
    assert fresh_target.calls("/echo") == 0
    warnings = [r["message"] for r in backend.log_records() if r["level"] == "WARNING" and r["logger"] == "vantorix.api"]
    assert "Validate-curl завершился ошибкой: Invalid curl command: malformed header 'NoColon'" in warnings


def test_error_status_is_executable_and_the_target_is_called_once(backend, fresh_target):
    answer = validate(backend, f"curl -X get {fresh_target.base}/status/500")
    assert answer["syntax_valid"] is True
    assert answer["executable"] is True
    assert answer["error"] is None
    preview = answer["response_preview"]
    assert preview["status_code"] == 500
    assert preview["body"] == {"status": 500}
    assert preview["body_masked"] == {"status": 500}
    assert isinstance(preview["duration_ms"], int)
    request = answer["parsed_request"]
    assert request["method"] == "GET"
    assert request["url"] == f"{fresh_target.base}/status/500"
    assert fresh_target.calls("/status/500") == 1


def test_validation_sends_no_correlation_headers_and_masks_secrets(backend, fresh_target):
    curl = (f"curl {fresh_target.base}/echo \\\n  -H 'Authorization: Bearer a:b' \\\n"
            "  -H 'X-Trace: 1' -d '{\"password\": \"pw\", \"mail\": \"john.doe@example.com\"}'")
    answer = validate(backend, curl)
    assert answer["executable"] is True
    sent = {name.lower() for name, _ in answer["response_preview"]["body"]["headers"]}
    assert "x-request-id" not in sent and "x-correlation-id" not in sent
    assert "authorization" in sent and "x-trace" in sent
    request = answer["parsed_request"]
    assert list(request) == ["method", "url", "headers", "body", "headers_masked", "body_masked",
                             "request_id", "correlation_id"]
    assert request["request_id"] is None and request["correlation_id"] is None
    assert request["method"] == "POST"
    assert request["headers"] == {"Authorization": "Bearer a:b", "X-Trace": "1"}
    assert request["headers_masked"] == {"Authorization": "***MASKED***", "X-Trace": "1"}
    assert request["body"] == {"password": "pw", "mail": "john.doe@example.com"}
    assert request["body_masked"] == {"password": "***MASKED***", "mail": "j***@example.com"}
    assert fresh_target.calls("/echo") == 1


def test_redirect_is_reported_not_followed(backend, fresh_target):
    answer = validate(backend, f"curl -L {fresh_target.base}/redirect")
    assert answer["executable"] is True
    assert answer["response_preview"]["status_code"] == 302
    assert fresh_target.calls("/redirect-target") == 0


def test_blocked_and_unreachable_targets_are_not_executable(backend):
    answer = validate(backend, "curl ftp://example.com/file")
    assert answer["syntax_valid"] is True and answer["executable"] is False
    assert answer["error"] == "Request blocked by security policy: Only http and https URLs are allowed"
    assert answer["response_preview"]["status_code"] is None
    assert answer["parsed_request"]["url"] == "ftp://example.com/file"


def test_slow_target_times_out_with_the_configured_wait(start_backend, target):
    backend = start_backend(env={"VANTORIX_REQUEST_TIMEOUT_SECONDS": "0.5"})
    answer = validate(backend, f"curl {target.base}/slow?seconds=5")
    assert answer["syntax_valid"] is True and answer["executable"] is False
    assert answer["error"] == EXECUTION_FAILED
    preview = answer["response_preview"]
    assert preview["status_code"] is None and preview["body"] is None
    assert 500 <= preview["duration_ms"] < 4000


def test_body_limit_applies_to_non_local_requests_only(start_backend, target):
    backend = start_backend(env={"VANTORIX_API_KEY": "secret-key",
                                 "VANTORIX_ALLOWED_HOSTS": "localhost,127.0.0.1,vantorix.test"})
    curl = f"curl {target.base}/bytes/262145"
    remote = {"Host": "vantorix.test"}
    resp = backend.post("/validate-curl", data=curl, headers={"Content-Type": "text/plain", **remote})
    assert resp.status_code == 401
    answer = validate(backend, curl, {**remote, "X-API-Key": "secret-key"})
    assert answer["executable"] is False
    assert answer["error"] == "Response body exceeded safety limit of 262144 bytes"
    assert answer["response_preview"]["status_code"] == 200
    # The desktop case (a local request) reads the same answer in full.
    local = validate(backend, curl)
    assert local["executable"] is True
    assert len(local["response_preview"]["body"]) == 262145
