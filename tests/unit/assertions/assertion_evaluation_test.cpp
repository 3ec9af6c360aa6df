/*
 * Tests evaluate_assertions and resolve_assertion_paths over structured status-code and JSON-path
 * assertions and over free-text human queries written in English or Russian. Helpers build
 * AssertionInput values and evaluate one assertion against a parsed body, a status code, an
 * optional duration and optional Kubernetes logs. The expected results fix statuses, paths,
 * messages, warnings and the metadata each result carries, including the exact wording of errors.
 */
#include <gtest/gtest.h>

#include "assertions/assertion_evaluation.hpp"

namespace vantorix {
namespace {

// Parses JSON text into a Json value.
Json J(const char* text) { return parse_json(text); }

// Only type and query are set; the query may hold several lines, one per statement.
AssertionInput human(const std::string& query) {
    AssertionInput a;
    a.type = "human_query";
    a.query = query;
    return a;
}

// The expected value is given as JSON text, so "\"42\"" is the string 42 while "7" is a number;
// the default "null" serves operators such as exists that need no value.
AssertionInput json_path(const char* path, const char* op, const char* expected = "null") {
    AssertionInput a;
    a.type = "json_path";
    a.path = path;
    a.operator_ = op;
    a.expected = J(expected);
    return a;
}

AssertionInput status(const char* op, int expected) {
    AssertionInput a;
    a.type = "status_code";
    a.operator_ = op;
    a.expected = expected;
    return a;
}

// Records a failure when there is not exactly one result, but returns a default result on empty
// input so the test can go on checking fields.
AssertionResult only(const std::vector<AssertionResult>& results) {
    EXPECT_EQ(results.size(), 1u);
    return results.empty() ? AssertionResult{} : results.front();
}

// Defaults to status 200, no duration and no logs.
AssertionResult eval_one(const AssertionInput& a, const Json& body, std::optional<std::int64_t> code = 200,
                         std::optional<std::int64_t> duration = std::nullopt,
                         const MultiPodLogsResult* logs = nullptr) {
    return only(evaluate_assertions(code, body, {a}, duration, logs));
}

TEST(EvaluateAssertionsTest, StatusCodeAndJsonPathResults) {
    const Json body = J(R"({"data": {"user": {"id": 42}, "items": [], "tags": ["a"], "note": null}})");
    struct Case {
        AssertionInput a;
        const char* status;
        const char* path;  // nullptr: null
        const char* message;
    };
    const Case cases[] = {
        {status("equals", 200), "passed", nullptr, "Status code assertion passed"},
        {status("equals", 201), "failed", nullptr, "Expected status code equals 201, but got 200"},
        {status("not_equals", 200), "failed", nullptr, "Expected status code not equals 200, but got 200"},
        {json_path("id", "equals", "\"42\""), "passed", "data.user.id", "Assertion passed for data.user.id"},
        {json_path("id", "equals", "7"), "failed", "data.user.id", "Expected id equals 7, but got 42"},
        {json_path("data.items", "not_empty"), "failed", "data.items", "Expected data.items to be not empty, but got []"},
        {json_path("data.missing", "not_exists"), "passed", "data.missing",
         "Path data.missing does not exist as expected"},
        {json_path("data.note", "not_exists"), "failed", "data.note", "Expected data.note to not exist"},
        {json_path("data.note", "exists"), "passed", "data.note", "Assertion passed for data.note"},
        {json_path("data.a.b", "exists"), "failed", "data.a.b", "Path 'data.a.b' is missing key 'a'"},
        {json_path("data.tags", "contains", "\"a\""), "passed", "data.tags", "Assertion passed for data.tags"},
        {json_path("data.user", "contains", "[1]"), "error", "data.user",
         "Assertion evaluation error: unhashable type: 'list'"},
    };
    for (const Case& c : cases) {
        const AssertionResult r = eval_one(c.a, body);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_EQ(r.path, c.path ? std::optional<std::string>(c.path) : std::nullopt) << c.message;
        EXPECT_EQ(r.message, c.message);
        EXPECT_FALSE(r.warning_text) << c.message;
    }
    // contains with a number against the string "a" is an error; the result still carries type,
    // operator and expected value, with a null actual.
    const AssertionResult text = eval_one(json_path("data.tags.0", "contains", "5"), body);
    EXPECT_EQ(text.status, "error");
    EXPECT_EQ(text.message.rfind("Assertion evaluation error: ", 0), 0u);
    EXPECT_EQ(text.type, "json_path");
    EXPECT_EQ(text.operator_, "contains");
    EXPECT_EQ(text.expected, J("5"));
    EXPECT_TRUE(text.actual.is_null());
}

TEST(EvaluateAssertionsTest, OneBadAssertionDoesNotHideTheOthers) {
    const std::vector<AssertionResult> results =
        evaluate_assertions(200, J("{}"), {status("equals", 200), human("nonsense"), status("equals", 500)});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].status, "passed");
    EXPECT_EQ(results[1].status, "error");
    EXPECT_EQ(results[1].type, "human_query");
    // An unparsed query reports the operator "unknown" and no original line.
    EXPECT_EQ(results[1].operator_, "unknown");
    EXPECT_EQ(results[1].query, "nonsense");
    EXPECT_FALSE(results[1].original_line);
    // The error text is the Russian parse help followed by the number and text of the first line
    // that failed.
    EXPECT_EQ(results[1].message,
              "Assertion evaluation error: Не удалось разобрать human assertion.\nОжидаемый формат:\n"
              "найди <entity> где <field>=<value>\nпроверь что <field> <operator>\n\n"
              "Не удалось разобрать строку 1: nonsense");
    EXPECT_EQ(results[2].status, "failed");
}

TEST(HumanQueryModeTest, FindsTheObjectAndChecksItsFields) {
    const Json body = J(R"({"items": [{"id": 1, "status": "active"}]})");
    // The first line selects an object by field, and the second checks a field of that object;
    // resolved_path and path point into the matched element.
    const AssertionResult ru = eval_one(human("найди item где id=1\nпроверь что status равен active"), body);
    EXPECT_EQ(ru.status, "passed");
    EXPECT_EQ(ru.resolved_path, "items[0].status");
    EXPECT_EQ(ru.path, "items[0].status");
    EXPECT_EQ(ru.matches_count, 1);
    EXPECT_EQ(ru.matched_object_preview, body["items"][0]);
    EXPECT_EQ(ru.message, "Найден объект где id=1. Проверка пройдена: status equals.");
    EXPECT_EQ(ru.domain, "json");
    EXPECT_EQ(ru.check, "field_check");

    // When no object matches, the result is an object_match failure with operator human_query, and
    // original_line holds the line that searched.
    const AssertionResult missing = eval_one(human("find item where id=2\ncheck that status equals active"), body);
    EXPECT_EQ(missing.status, "failed");
    EXPECT_EQ(missing.operator_, "human_query");
    EXPECT_EQ(missing.check, "object_match");
    EXPECT_EQ(missing.message, "Object not found: id=2.");
    EXPECT_EQ(missing.original_line, "find item where id=2");
    EXPECT_EQ(missing.matches_count, 0);

    const AssertionResult failed = eval_one(human("find item where id=1\ncheck that status equals gone"), body);
    EXPECT_EQ(failed.status, "failed");
    // On a failed field check, actual carries the value found in the object.
    EXPECT_EQ(failed.actual, J("\"active\""));
    EXPECT_EQ(failed.message, "Object found where id=1. Check failed: status does not equal gone.");
}

TEST(HumanQueryModeTest, CoercionWarningsFollowTheLanguage) {
    const Json body = J(R"({"items": [{"id": "1", "status": "active"}]})");
    const AssertionResult en = eval_one(human("find item where id=1\ncheck that status equals active"), body);
    // The string "1" matched the number 1 only after coercion, so the check passes but the warning
    // is appended to the message after "Warning: ".
    EXPECT_EQ(en.warning_text, "Type mismatch: id matched after scalar coercion (str '1' vs int 1).");
    EXPECT_EQ(en.message,
              "Object found where id=1. Check passed: status matches expected value. Warning: Type mismatch: id "
              "matched after scalar coercion (str '1' vs int 1).");
    const AssertionResult ru = eval_one(human("найди item где id=1\nпроверь что id равен 1"), body);
    // Here id is both the match field and the checked field, so the coercion warning appears
    // twice, joined by "; ".
    EXPECT_EQ(ru.warning_text,
              "Несовпадение типов: id совпал после приведения scalar (str '1' vs int 1).; "
              "Несовпадение типов: id совпал после приведения scalar (str '1' vs int 1).");
}

TEST(HumanQueryModeTest, MissingFieldsAndResultOrder) {
    const Json body = J(R"({"items": [{"id": 1, "name": "x"}]})");
    const AssertionResult en = eval_one(human("find item where id=1\ncheck that price not_exists"), body);
    EXPECT_EQ(en.status, "passed");
    // not_exists on a field the matched object lacks passes, and the path still names the would-be
    // location.
    EXPECT_EQ(en.path, "items[0].price");
    EXPECT_EQ(en.message, "Object found where id=1. Check passed: price does not exist.");
    const AssertionResult ru = eval_one(human("найди item где id=1\nпроверь что price не существует"), body);
    EXPECT_EQ(ru.message, "Найден объект где id=1. Проверка пройдена: price не существует.");
    const AssertionResult absent = eval_one(human("найди item где id=1\nпроверь что price равен 3"), body);
    EXPECT_EQ(absent.status, "failed");
    // An absent field compared with equals fails with a null actual.
    EXPECT_TRUE(absent.actual.is_null());
    EXPECT_EQ(absent.message, "Найден объект где id=1. Проверка не пройдена: price не равен 3.");

    // Each check line of one query gives its own result, in line order; the search line yields
    // none, and the status check is in the http domain.
    const std::vector<AssertionResult> mixed = evaluate_assertions(
        200, body, {human("find item where id=1\ncheck that response 200\ncheck that name equals x")});
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].domain, "json");
    EXPECT_EQ(mixed[0].status, "passed");
    EXPECT_EQ(mixed[1].domain, "http");
    EXPECT_EQ(mixed[1].message, "HTTP status assertion passed: 200");

    // A type error in a field check is an error result that keeps the match count but carries no
    // path.
    const AssertionResult error = eval_one(human("find item where id=1\ncheck that name contains 5"), body);
    EXPECT_EQ(error.status, "error");
    EXPECT_EQ(error.message.rfind("Assertion evaluation error: ", 0), 0u);
    EXPECT_EQ(error.matches_count, 1);
    EXPECT_FALSE(error.path);
}

TEST(HumanQueryModeTest, ObjectExistenceAmongChecksSearchesTheWholeBody) {
    const Json body = J(R"({"items": [{"id": 1}, {"id": 2, "kind": "x"}]})");
    // A "there is item with" line searches the whole body, not just the object found on the first
    // line, and gives its own object_exists result.
    const std::vector<AssertionResult> results = evaluate_assertions(
        200, body, {human("find item where id=1\ncheck that there is item with kind=x\ncheck that id equals 1")});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].check, "object_exists");
    EXPECT_EQ(results[0].status, "passed");
    EXPECT_EQ(results[0].path, "items[1]");
    EXPECT_EQ(results[0].message, "Object found: item where kind=x.");
    EXPECT_EQ(results[1].status, "passed");
}

TEST(HumanIntentModeTest, HttpJsonAndPerformanceChecks) {
    struct Case {
        const char* text;
        Json body;
        std::optional<std::int64_t> code;
        std::optional<std::int64_t> duration;
        const char* status;
        const char* message;
    };
    const Case cases[] = {
        {"assert response 200", J("{}"), 201, {}, "failed", "HTTP status assertion failed: expected equals 200, got 201"},
        {"проверь что ответ не 404", J("{}"), 404, {}, "failed",
         "HTTP status assertion failed: expected not_equals 404, got 404"},
        {"assert response 200", J("{}"), 200, {}, "passed", "HTTP status assertion passed: 200"},
        {"assert response 200", J("null"), std::nullopt, {}, "failed",
         "HTTP status assertion failed: expected equals 200, got None"},
        {"assert request is successful", J("{}"), 302, {}, "passed", "Request completed successfully."},
        {"assert request is successful", J("{}"), 500, {}, "failed", "Request was not successful: status 500"},
        {"assert response is json", J("\"text\""), 200, {}, "failed", "Response body is not JSON."},
        {"assert response is json", J("[]"), 200, {}, "passed", "Response body is JSON."},
        {"assert response not empty", J("\"\""), 200, {}, "failed", "Response body is empty."},
        {"assert response not empty", J("0"), 200, {}, "passed", "Response body is not empty."},
        {"assert request finished faster than 1 second", J("{}"), 200, 1000, "failed",
         "Request took 1000 ms, expected less than 1000 ms."},
        {"assert request finished faster than 1 second", J("{}"), 200, 999, "passed", "Request completed in 999 ms."},
        {"assert request finished faster than 1 second", J("{}"), 200, std::nullopt, "failed",
         "Request took None ms, expected less than 1000 ms."},
        {"assert there is item with id=5", J(R"([{"id": 4}])"), 200, {}, "failed", "Object not found: id=5."},
        {"assert price exists", J(R"({"price": null})"), 200, {}, "passed", "JSON assertion passed for price."},
        {"check that price not_exists", J("{}"), 200, {}, "passed", "Path does not exist as expected."},
        {"check that price exists", J("{}"), 200, {}, "failed", "Path 'price' is missing key 'price'"},
        {"check that price equals 3", J(R"({"a": {"price": 2}})"), 200, {}, "failed",
         "Expected price equals 3, but got 2"},
        {"check that tags contains 1", J(R"({"tags": "abc"})"), 200, {}, "error",
         "Assertion evaluation error: 'in <string>' requires string as left operand, not int"},
    };
    for (const Case& c : cases) {
        const AssertionResult r = eval_one(human(c.text), c.body, c.code, c.duration);
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_EQ(r.message, c.message) << c.text;
        EXPECT_EQ(r.original_line, c.text);
    }
    // For the JSON type check, actual holds the type name of the body.
    EXPECT_EQ(eval_one(human("assert response is json"), J("\"x\"")).actual, J("\"str\""));
    EXPECT_EQ(eval_one(human("assert response is json"), J("[1]")).actual, J("\"list\""));

    // The number 5 and the string "5" both match id=5, so matches_count is 2; actual and path
    // describe the first match, and expected is the search as an object.
    const Json two = J(R"({"a": [{"id": 5, "n": 1}, {"id": "5", "n": 2}]})");
    const AssertionResult found = eval_one(human("assert there is item with id=5"), two);
    EXPECT_EQ(found.status, "passed");
    EXPECT_EQ(found.matches_count, 2);
    EXPECT_EQ(found.actual, two["a"][0]);
    EXPECT_EQ(found.path, "a[0]");
    EXPECT_EQ(found.expected, J(R"({"id": 5})"));
    EXPECT_EQ(found.message, "Object found: item where id=5.");
    // A quoted value matched against a number warns in the opposite direction from an unquoted
    // one.
    const AssertionResult coerced = eval_one(human("assert there is item with id=\"5\""), J(R"([{"id": 5}])"));
    EXPECT_EQ(coerced.warning_text, "Type mismatch: id matched after scalar coercion (int 5 vs str '5').");

    // The nested field is found at a.price, and the string "2" passes against the number 2 with a
    // coercion warning.
    const AssertionResult nested = eval_one(human("check that price equals \"2\""), J(R"({"a": {"price": 2}})"));
    EXPECT_EQ(nested.status, "passed");
    EXPECT_EQ(nested.path, "a.price");
    EXPECT_EQ(nested.message,
              "JSON assertion passed for price. Warning: Type mismatch: price matched after scalar coercion (int 2 "
              "vs str '2').");
}

// Two pods and one timeline event. "1500 bytes" contains 500 as a substring, the first pod log
// holds a Traceback line, ready is true for one pod and unknown for the other, and the restart
// counts are 0 and 2.
MultiPodLogsResult sample_logs() {
    MultiPodLogsResult logs;
    logs.status = "passed";
    PodLogsResult api;
    api.status = "passed";
    api.service_name = "Upstream";
    api.pod = "upstream-1";
    api.logs = "GET /a 200\nGET /b 1500 bytes\nTraceback (most recent call last)";
    api.ready = true;
    api.restart_count = 0;
    PodLogsResult other;
    other.status = "passed";
    other.service_name = "checkout";
    other.pod = "checkout-1";
    other.logs = "status=500 here";
    other.ready = std::nullopt;
    other.restart_count = 2;
    logs.logs = {api, other};
    TimelineLogEvent event;
    event.service = "upstream";
    event.pod = "upstream-1";
    event.level = "ERROR";
    event.message = "boom 500";
    event.raw_line = "[error] boom 500";
    event.highlighted = true;
    logs.unified_timeline = {event};
    return logs;
}

TEST(HumanIntentModeTest, LogAndKubernetesChecks) {
    const MultiPodLogsResult logs = sample_logs();
    const Json body = J("{}");
    const auto run = [&](const char* text, const MultiPodLogsResult* l) { return eval_one(human(text), body, 200, 5, l); };

    // The service is matched to the pod named "Upstream" regardless of case, and actual lists the
    // pod-log and timeline lines containing 500; "GET /a 200" is left out.
    const AssertionResult upstream = run("assert upstream did not return 500", &logs);
    EXPECT_EQ(upstream.status, "failed");
    EXPECT_EQ(upstream.message, "upstream returned 500 in logs.");
    EXPECT_EQ(upstream.actual, J(R"(["GET /b 1500 bytes", "[error] boom 500"])"));
    // checkout's logs contain 500 but not 404, so this check passes.
    EXPECT_EQ(run("assert checkout did not return 404", &logs).message, "checkout did not return 404.");

    const AssertionResult traceback = run("assert logs do not contain TRACEBACK", &logs);
    EXPECT_EQ(traceback.status, "failed");
    // actual holds the lower-cased needle, while the message keeps the text as written.
    EXPECT_EQ(traceback.actual, J("\"traceback\""));
    EXPECT_EQ(traceback.message, "Logs contain TRACEBACK.");
    const AssertionResult clean = run("assert logs do not contain panic", &logs);
    EXPECT_EQ(clean.status, "passed");
    EXPECT_TRUE(clean.actual.is_null());

    const AssertionResult errors = run("assert logs have no errors", &logs);
    EXPECT_EQ(errors.status, "failed");
    // Only the timeline event counts as an error line; the Traceback line in the pod log does not.
    EXPECT_EQ(errors.actual, J(R"(["[error] boom 500"])"));
    EXPECT_EQ(errors.message, "Error lines were found in logs.");

    EXPECT_EQ(run("assert pod ready", &logs).status, "passed");
    // Pods whose readiness is unknown are left out of actual, and one ready pod is enough to pass
    // here.
    EXPECT_EQ(run("assert pod ready", &logs).actual, J("[true]"));
    const AssertionResult restarts = run("assert pod did not restart", &logs);
    EXPECT_EQ(restarts.status, "failed");
    // actual lists every pod's restart count, and any count above zero fails.
    EXPECT_EQ(restarts.actual, J("[0, 2]"));
    EXPECT_EQ(restarts.message, "Some pods have restart count above zero.");

    MultiPodLogsResult not_ready = logs;
    for (PodLogsResult& pod : not_ready.logs) pod.ready = std::nullopt;
    // When no pod has a known ready state, the check fails.
    EXPECT_EQ(run("assert pod ready", &not_ready).message, "Some discovered pods are not Ready.");

    const AssertionResult no_logs = run("assert logs have no errors", nullptr);
    // Without logs, log checks are errors rather than failures.
    EXPECT_EQ(no_logs.status, "error");
    EXPECT_EQ(no_logs.message, "Kubernetes logs are not available for this check.");
    MultiPodLogsResult empty;
    empty.status = "error";
    // A logs result with no pods and no events passes the error check, but pod checks still have
    // no metadata to use.
    EXPECT_EQ(run("assert logs have no errors", &empty).status, "passed");
    const AssertionResult no_pods = run("assert pod ready", &empty);
    EXPECT_EQ(no_pods.status, "error");
    EXPECT_EQ(no_pods.message, "Kubernetes pod metadata is not available for this check.");
    EXPECT_EQ(run("assert pod ready", nullptr).message, "Kubernetes pod metadata is not available for this check.");
}

TEST(ResolveAssertionPathsTest, RewritesOnlyUniqueShorthands) {
    const Json body = J(R"({"a": {"id": 1}, "b": {"id": 2}, "user": {"email": "x"}})");
    const std::vector<AssertionInput> out = resolve_assertion_paths(
        body, {json_path("id", "exists"), json_path("email", "exists"), json_path("nope", "exists"),
               human("assert email exists"), status("equals", 200)});
    // "id" occurs under both a and b, so the ambiguous shorthand is left as written.
    EXPECT_EQ(out[0].path, "id");
    // "email" occurs once, so it is rewritten to its full path.
    EXPECT_EQ(out[1].path, "user.email");
    EXPECT_EQ(out[2].path, "nope");
    // Human queries and status checks are passed through with their path unset.
    EXPECT_FALSE(out[3].path);
    // With a null body nothing can be found, and the path stays as given.
    EXPECT_EQ(resolve_assertion_paths(Json(nullptr), {json_path("email", "exists")})[0].path, "email");
}

}  // namespace
}  // namespace vantorix
