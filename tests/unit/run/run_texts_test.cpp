/*
 * Unit tests for the run text builders: the run summary, the assertions timeline event, shell
 * quoting, the curl command shown in reports, and the Kubernetes logs text. A local helper builds
 * AssertionResult values, and each test compares exact output strings, several of them in both
 * "en" and "ru".
 */
#include <gtest/gtest.h>

#include "run/run_texts.hpp"

using namespace vantorix;

namespace {

// Unspecified expected and actual default to JSON null, path to absent and message to "m", so each
// case sets only the fields the rule under test reads.
AssertionResult result(const char* status, const char* type, const char* op, Json expected = nullptr,
                       Json actual = nullptr, std::optional<std::string> path = std::nullopt, const char* message = "m") {
    AssertionResult r;
    r.status = status;
    r.type = type;
    r.operator_ = op;
    r.expected = std::move(expected);
    r.actual = std::move(actual);
    r.path = std::move(path);
    r.message = message;
    return r;
}

}  // namespace

// The rows fix a precedence. A curl parse error comes first, then an execution error (whose text
// is prefixed again, giving the doubled phrase). Then come all-passed (including no results), the
// failure count, one not_empty or exists failure naming its path, a status_code mismatch with
// expected and actual, and finally another failure's own message. With no status code, two
// failures give the path text instead of the count, and the code prints as "None". An error result
// yields its message.
TEST(RunSummary, FirstMatchingRuleWinsInBothLanguages) {
    const auto passed = result("passed", "status_code", "equals", 200, 200);
    const auto not_empty = result("failed", "json_path", "not_empty", nullptr, nullptr, "data.items");
    const auto exists = result("failed", "json_path", "exists", nullptr, nullptr, "user.id");
    const auto status = result("failed", "status_code", "equals", 200, 500);
    const auto other = result("failed", "json_path", "equals", "a", "b", "x", "Expected x to equal a");
    const auto error = result("error", "human_query", "unknown", nullptr, nullptr, std::nullopt, "Could not parse");
    const struct {
        std::optional<std::int64_t> code;
        std::vector<AssertionResult> results;
        const char* lang;
        std::optional<std::string> exec_error, curl_error;
        const char* summary;
    } cases[] = {
        {std::nullopt, {}, "ru", std::nullopt, "Invalid curl command: URL not found",
         "Ошибка парсинга curl: Invalid curl command: URL not found"},
        {std::nullopt, {}, "en", "Request execution failed: remote service unavailable or timed out", std::nullopt,
         "Request execution failed: Request execution failed: remote service unavailable or timed out"},
        {200, {passed}, "en", {}, {}, "All checks passed. The service behavior matches the expected result."},
        {200, {}, "ru", {}, {}, "Все проверки прошли. Поведение сервиса соответствует ожидаемому результату."},
        {200, {not_empty, exists}, "en", {}, {}, "Request completed with HTTP 200, but 2 assertions failed."},
        {200, {not_empty, exists}, "ru", {}, {}, "Запрос завершился с HTTP 200, но 2 assertions не прошли."},
        {200, {passed, not_empty}, "en", {}, {}, "Request returned HTTP 200, but `data.items` is empty or missing."},
        {201, {exists}, "ru", {}, {}, "Запрос вернул HTTP 201, но `user.id` отсутствует в response."},
        {500, {status}, "en", {}, {}, "Service returned unexpected HTTP status code: expected 200, actual 500."},
        {500, {status}, "ru", {}, {}, "Сервис вернул неожиданный HTTP status code: ожидали 200, получили 500."},
        {200, {other}, "en", {}, {}, "Expected x to equal a"},
        {std::nullopt, {not_empty, exists}, "en", {}, {}, "Request returned HTTP None, but `data.items` is empty or missing."},
        {200, {passed, error}, "en", {}, {}, "Could not parse"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_build_summary(c.code, c.results, c.lang, c.exec_error, c.curl_error), c.summary) << c.summary;
}

// Any error result makes the event "error" and counts only the errors (2 of 4 results here).
// Otherwise failures give "k of n failed", and otherwise every result passed; an empty list counts
// as 0 passed. duration_ms is never set on this event.
TEST(AssertionsTimelineEvent, ErrorsOutrankFailures) {
    const auto p = result("passed", "status_code", "equals");
    const auto f = result("failed", "status_code", "equals");
    const auto e = result("error", "json_path", "equals");
    struct Case {
        std::vector<AssertionResult> results;
        const char* lang;
        const char* status;
        const char* message;
    };
    const Case cases[] = {
        {{p, f, e, e}, "en", "error", "2 assertion errors occurred during evaluation"},
        {{e}, "ru", "error", "Во время проверки произошло ошибок assertions: 1"},
        {{p, f, f}, "en", "failed", "2 of 3 assertions failed"},
        {{p, f}, "ru", "failed", "Не прошли 1 из 2 assertions"},
        {{p, p}, "en", "passed", "All 2 assertions passed"},
        {{}, "ru", "passed", "Все 0 assertions прошли"},
    };
    for (const auto& c : cases) {
        const TimelineEvent ev = _build_assertions_timeline_event(c.results, c.lang);
        EXPECT_EQ(ev.step, "assertions_evaluated");
        EXPECT_EQ(ev.status, c.status);
        EXPECT_EQ(ev.message, c.message);
        EXPECT_FALSE(ev.duration_ms);
    }
}

// An empty string becomes ''. A string of plain URL characters stays bare, while other characters
// or non-ASCII text force single quotes around the whole word. An embedded single quote closes the
// quoting, is emitted inside double quotes, and reopens it, so the shell sees one word.
TEST(ReportCurl, ShellQuotingMakesOneWord) {
    EXPECT_EQ(shell_quote(""), "''");
    EXPECT_EQ(shell_quote("https://a.example/x?y=1,2%20@b"), "'https://a.example/x?y=1,2%20@b'");
    EXPECT_EQ(shell_quote("https://a.example/v1/items"), "https://a.example/v1/items");
    EXPECT_EQ(shell_quote("it's"), "'it'\"'\"'s'");
    EXPECT_EQ(shell_quote("Привет"), "'Привет'");
}

// With masking on, the original command is ignored and rebuilt from the masked request. It has
// --location and the URL, then -X with the method uppercased (omitted for GET), then one quoted
// --header per masked header in order, then --data. A JSON body is serialised with ", " and ": "
// separators and non-ASCII kept, and a string body is used as is. With masking off, the original
// text is returned unchanged.
TEST(ReportCurl, MaskedCommandIsRebuiltFromTheMaskedRequest) {
    RequestResult get;
    get.method = "get";
    get.url = "https://api.example/users";
    get.headers_masked = {{"Authorization", "***MASKED***"}, {"X-Request-ID", "vantorix-1"}};
    EXPECT_EQ(_build_report_curl("curl -H 'Authorization: Bearer t' https://api.example/users", get, true),
              "curl --location https://api.example/users --header 'Authorization: ***MASKED***' "
              "--header 'X-Request-ID: vantorix-1'");
    EXPECT_EQ(_build_report_curl("curl original", get, false), "curl original");

    RequestResult post;
    post.method = "post";
    post.url = "https://api.example/login";
    post.body_masked = parse_json(R"({"user": "Жора", "password": "***MASKED***"})");
    EXPECT_EQ(_build_report_curl("", post, true),
              "curl --location https://api.example/login -X POST --data '{\"user\": \"Жора\", \"password\": \"***MASKED***\"}'");
    post.body_masked = "a=1&b=2";
    EXPECT_EQ(_build_report_curl("", post, true), "curl --location https://api.example/login -X POST --data 'a=1&b=2'");
}

// Absent or empty logs give "". Each pod gets a header of Service, Pod, an optional Selector and
// the uppercased status. A blank service name falls back to the pod name. After a blank line come
// the logs, which keep their trailing newline, or else error_text. Blocks are joined by a blank
// line, and a pod with neither logs nor error gets only its header.
TEST(KubernetesLogsText, HeaderAndBodyPerPod) {
    EXPECT_EQ(_build_kubernetes_logs_text(std::nullopt), "");
    MultiPodLogsResult logs;
    EXPECT_EQ(_build_kubernetes_logs_text(logs), "");
    PodLogsResult ok;
    ok.status = "passed";
    ok.service_name = "orders";
    ok.selector = "app=orders";
    ok.pod = "orders-1";
    ok.logs = "line 1\nline 2\n";
    PodLogsResult bad;
    bad.status = "error";
    bad.service_name = "";
    bad.pod = "pay-7";
    bad.error_text = "container is waiting";
    PodLogsResult silent;
    silent.status = "error";
    silent.pod = "empty-1";
    logs.logs = {ok, bad, silent};
    EXPECT_EQ(_build_kubernetes_logs_text(logs),
              "Service: orders | Pod: orders-1 | Selector: app=orders | Status: PASSED\n\nline 1\nline 2\n\n\n"
              "Service: pay-7 | Pod: pay-7 | Status: ERROR\n\ncontainer is waiting\n\n"
              "Service: empty-1 | Pod: empty-1 | Status: ERROR");
}
