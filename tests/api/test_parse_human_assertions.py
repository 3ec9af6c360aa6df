"""POST /parse-human-assertions: the parsed form, the preview and suggestions, all inside a 200 answer."""
import pytest

FORMAT = ("Не удалось разобрать human assertion.\nОжидаемый формат:\n"
          "найди <entity> где <field>=<value>\nпроверь что <field> <operator>")


def parse(backend, query):
    r = backend.post("/parse-human-assertions", json={"query": query})
    assert r.status_code == 200, r.text
    return r.json()


def test_query_mode_answer_in_full(backend):
    answer = parse(backend, "  найди item где id=1\nпроверь что status равен active  \n")
    assert answer == {
        "status": "ok",
        "parsed": {
            "language": "ru", "mode": "query", "entity_name": "item", "filter_field": "id", "filter_value": 1,
            "checks": [{
                "domain": "json", "check": "field_check", "assertion_field": "status", "operator": "equals",
                "expected_value": "active", "original_line": "проверь что status равен active",
                "entity_name": None, "filter_field": None, "filter_value": None,
            }],
        },
        "compiled_preview": "Find: item where id == 1\nChecks:\n- status -> equals \"active\"",
        "errors": [],
        # No sentence begins with the last line: the first four of its language.
        "suggestions": ["проверь что ответ 200", "проверь что запрос успешен", "проверь что вернулся json",
                        "проверь что есть item с id=123"],
    }
    assert any(r["message"] == "Вызван parse-human-assertions" and r["logger"] == "vantorix.api"
               for r in backend.log_records())


def test_intents_answer_with_preview_and_suggestions(backend):
    answer = parse(backend, "assert response 200\nassert logs do not contain Traceback\nassert p")
    assert answer["status"] == "error"  # the last line is unfinished
    answer = parse(backend, "assert response 200\nassert logs do not contain Traceback\nassert pod ready")
    assert answer["status"] == "ok"
    assert answer["parsed"]["mode"] == "intents" and answer["parsed"]["language"] == "en"
    assert answer["compiled_preview"] == (
        "Intent checks:\n"
        "- domain=http; check=status_code; operator=equals; expected=200\n"
        "- domain=logs; check=logs_contains; operator=not_contains; expected=\"Traceback\"\n"
        "- domain=kubernetes; check=pod_ready; operator=all_ready")
    assert answer["suggestions"] == ["assert pod ready"]


@pytest.mark.parametrize("query, message", [
    ("проверь ответ 200", FORMAT + "\n\nНе удалось разобрать строку 1: проверь ответ 200"),
    ("find item where id=1", "Нужно указать хотя бы одну строку проверки после find/query строки"),
    ("проверь что запрос выполнился быстрее 2 минуты", FORMAT + "\n\nНе удалось разобрать длительность: 2 минуты"),
])
def test_parse_failures_answer_error_with_the_message(backend, query, message):
    answer = parse(backend, query)
    assert answer["status"] == "error"
    assert answer["parsed"] is None and answer["compiled_preview"] is None
    assert answer["errors"] == [message]


def test_suggestions_follow_the_last_line(backend):
    assert parse(backend, "проверь что з")["suggestions"] == [
        "проверь что запрос успешен", "проверь что запрос выполнился быстрее 1 секунды"]
    assert parse(backend, "xyz")["suggestions"] == [
        "assert response 200", "assert request is successful", "assert response is json",
        "assert there is item with id=123"]


@pytest.mark.parametrize("body, message", [
    ({"query": " \n\t "}, "query must not be empty"),
    ({"query": ""}, "query must not be empty"),
    ({}, "Field required"),
    ({"query": 5}, "Input should be a valid string"),
])
def test_bad_bodies_are_rejected_with_422(backend, body, message):
    r = backend.post("/parse-human-assertions", json=body)
    assert r.status_code == 422
    detail = r.json()["detail"]
    assert detail[0]["loc"] == ["body", "query"]
    assert detail[0]["msg"] == message
