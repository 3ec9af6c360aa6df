/*
 * Checks how a run's evidence becomes findings and a suggested comment. build_findings gathers
 * findings from assertion results, the HTTP status, log timeline events and timeline steps; a
 * repeated message is kept once and upgraded in place when the repeat is more severe, then the
 * list is sorted stably, error before warning before info. build_suggested_developer_comment turns
 * status, summary, findings and failed checks into localized text. The underscored helpers build
 * one assertion finding, clean a log message and rate a log line.
 */
#include "report/findings.hpp"

#include "core/regex.hpp"

#include "report_test_inputs.hpp"

using namespace vantorix;
using namespace vantorix::report_test;

namespace {

AssertionResult result_from(std::string_view json) { return records::read_value<AssertionResult>(parse_json(json)); }

ResponseResult response_with(std::optional<std::int64_t> code) {
    ResponseResult r;
    r.status_code = code;
    return r;
}

TimelineLogEvent log_event(std::string service, std::string pod, std::string level, std::string message,
                           std::string raw_line) {
    TimelineLogEvent e;
    e.service = std::move(service);
    e.pod = std::move(pod);
    e.level = std::move(level);
    e.message = std::move(message);
    e.raw_line = std::move(raw_line);
    return e;
}

MultiPodLogsResult collection_of(std::vector<TimelineLogEvent> events) {
    MultiPodLogsResult c;
    c.status = "passed";
    c.unified_timeline = std::move(events);
    return c;
}

TEST(Findings, StatusCodeFindingAndPassedStatusCheckMergeIntoOne) {
    const auto findings = build_findings(
        {result_from(R"({"status":"passed","type":"status_code","operator":"equals","expected":200,"actual":200,"message":"ok"})")},
        response_with(200), nullptr, {});
    // The passed status check and the response code give the same message, so one finding is left,
    // with the response as its source.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].message, "HTTP status code = 200");
    EXPECT_EQ(findings[0].severity, "info");
    EXPECT_EQ(findings[0].source, "response");
}

TEST(Findings, ErrorStatusComesFirstAndNoStatusCodeAddsNothing) {
    const TimelineEvent failed_step{"kubernetes_logs_collected", "failed", "No pod logs", std::nullopt};
    // A failed step is a warning and an error step an error; the 503 response outranks the step,
    // and a missing status code adds nothing.
    auto findings = build_findings({}, response_with(503), nullptr, {failed_step});
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].message, "HTTP status code = 503");
    EXPECT_EQ(findings[0].severity, "error");
    EXPECT_EQ(findings[1].severity, "warning");
    EXPECT_EQ(findings[1].source, "timeline");

    findings = build_findings({}, response_with(std::nullopt), nullptr, {});
    EXPECT_TRUE(findings.empty());
}

TEST(Findings, MoreSevereRepeatReplacesInPlaceWithItsSource) {
    // The same message first as a check warning, then as a failed step (warning, dropped), then as an error step.
    const AssertionResult check = result_from(
        R"({"status":"failed","type":"json_path","path":"a","operator":"equals","expected":1,"actual":2,"message":"same text"})");
    const std::vector<TimelineEvent> steps{{"s1", "failed", "same text", std::nullopt},
                                           {"s2", "failed", "other text", std::nullopt},
                                           {"s3", "error", "same text", std::nullopt}};
    // s1 repeats the check's text at the same severity and is dropped; s3 repeats it as an error
    // and takes over the first slot with source "timeline".
    const auto findings = build_findings({check}, response_with(std::nullopt), nullptr, steps);
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].message, "same text");
    EXPECT_EQ(findings[0].severity, "error");
    EXPECT_EQ(findings[0].source, "timeline");
    EXPECT_EQ(findings[1].message, "other text");
}

TEST(Findings, SortIsStableWithinOneSeverity) {
    const std::vector<TimelineEvent> steps{{"a", "failed", "w1", std::nullopt},
                                           {"b", "error", "e1", std::nullopt},
                                           {"c", "failed", "w2", std::nullopt},
                                           {"d", "error", "e2", std::nullopt}};
    // 201 gives an info finding, so it sorts last; within each severity input order is kept.
    const auto findings = build_findings({}, response_with(201), nullptr, steps);
    std::vector<std::string> messages;
    for (const Finding& f : findings) messages.push_back(f.message);
    EXPECT_EQ(messages, (std::vector<std::string>{"e1", "e2", "w1", "w2", "HTTP status code = 201"}));
}

TEST(Findings, LogEvents) {
    const std::string long_message(300, 'x');
    const MultiPodLogsResult logs = collection_of({
        // An explicit warning tag whose line also says "failed" is an error, and still shows its level.
        log_event("orders", "orders-1", "WARNING", "request failed", "[warn] request failed"),
        // The same line from two pods of one service is one finding.
        log_event("billing", "billing-1", "ERROR", "charge   declined\tnow", "x"),
        log_event("billing", "billing-2", "ERROR", "charge declined now", "y"),
        log_event("orders", "orders-1", "INFO", "plain line", "plain line"),
        log_event("orders", "orders-1", "INFO", "", "deprecated option, warning"),
        log_event("orders", "orders-1", "INFO", "GET /x", "GET /x 404 | 12ms"),
        log_event("orders", "orders-1", "ERROR", long_message, long_message),
    });
    // Log findings read "service [LEVEL] message", and severity comes from the level and raw line
    // together, so the 404 before "|" makes "GET /x" an error. An empty message falls back to the
    // raw line, plain INFO gives nothing, and 300 characters become 259 plus "...".
    const auto findings = build_findings({}, response_with(std::nullopt), &logs, {});
    std::vector<std::pair<std::string, std::string>> got;
    for (const Finding& f : findings) {
        EXPECT_EQ(f.source, "logs");
        got.emplace_back(f.severity, f.message);
    }
    const std::vector<std::pair<std::string, std::string>> expected{
        {"error", "orders [WARNING] request failed"},
        {"error", "billing [ERROR] charge declined now"},
        {"error", "orders [INFO] GET /x"},
        {"error", "orders [ERROR] " + std::string(259, 'x') + "..."},
        {"warning", "orders [INFO] deprecated option, warning"},
    };
    EXPECT_EQ(got, expected);
}

TEST(Findings, CleanLogMessageCountsCharactersNotBytes) {
    // Runs of whitespace collapse to one space, and both ends are trimmed.
    EXPECT_EQ(_clean_log_message("  a \n\t b  "), "a b");
    const std::string cyrillic_260 = [] {
        std::string s;
        for (int i = 0; i < 260; ++i) s += "ж";
        return s;
    }();
    // 260 characters (520 bytes) stay whole: the limit counts characters.
    EXPECT_EQ(_clean_log_message(cyrillic_260), cyrillic_260);
    const std::string cut = _clean_log_message(cyrillic_260 + "ж");
    // 261 characters exceed the limit and become 259 plus "...", 262 in all.
    EXPECT_EQ(unicode::length(cut), 262u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
}

// One case: result JSON, report language, and the expected severity and message, or nullopt when
// no finding is due.
struct AssertionCase {
    const char* name;
    const char* result_json;
    const char* language;
    std::optional<std::pair<std::string, std::string>> expected;  // severity, message
};

TEST(Findings, OneAssertionResult) {
    const std::vector<AssertionCase> cases{
        {"found object", R"({"status":"passed","type":"human_query","operator":"equals","matches_count":2,"message":"m"})", "en",
         std::pair{"info", "Target object was found in response"}},
        {"found object ru", R"({"status":"passed","type":"human_query","operator":"equals","matches_count":1,"message":"m"})", "ru",
         std::pair{"info", "Целевой объект найден в response"}},
        {"no object count", R"({"status":"passed","type":"human_query","operator":"equals","matches_count":0,"message":"m"})", "en",
         std::nullopt},
        {"passed status", R"({"status":"passed","type":"status_code","operator":"equals","expected":201,"actual":201,"message":"m"})", "ru",
         std::pair{"info", "HTTP status code = 201"}},
        {"passed path", R"({"status":"passed","type":"json_path","path":"a","operator":"exists","message":"m"})", "en", std::nullopt},
        {"error", R"({"status":"error","type":"json_path","path":"a","operator":"contains","message":"Assertion evaluation error: x"})", "en",
         std::pair{"error", "Assertion evaluation error: x"}},
        {"empty list", R"({"status":"failed","type":"json_path","path":"data.items","operator":"not_empty","actual":[],"message":"m"})", "en",
         std::pair{"warning", "data.items is empty"}},
        {"empty object ru", R"({"status":"failed","type":"human_query","resolved_path":"order.meta","operator":"not_empty","actual":{},"message":"m"})", "ru",
         std::pair{"warning", "order.meta пустой"}},
        {"null, line as name", R"({"status":"failed","type":"human_query","original_line":"name is not empty","operator":"not_empty","message":"m"})", "en",
         std::pair{"warning", "name is not empty is empty"}},
        {"empty text, no name", R"({"status":"failed","type":"human_query","path":"","operator":"not_empty","actual":"","message":"m"})", "en",
         std::pair{"warning", "field is empty"}},
        {"zero is not empty", R"({"status":"failed","type":"json_path","path":"n","operator":"not_empty","actual":0,"message":"Expected n to be not empty, but got 0"})", "en",
         std::pair{"warning", "Expected n to be not empty, but got 0"}},
        {"missing", R"({"status":"failed","type":"json_path","path":"a.b","operator":"exists","message":"Path 'a.b' is missing key 'b'"})", "ru",
         std::pair{"warning", "a.b отсутствует"}},
        {"status mismatch", R"({"status":"failed","type":"status_code","operator":"equals","expected":200,"actual":503,"message":"m"})", "en",
         std::pair{"error", "HTTP status code mismatch: expected 200, actual 503"}},
        {"status mismatch ru", R"({"status":"failed","type":"status_code","operator":"not_equals","expected":404,"actual":404,"message":"m"})", "ru",
         std::pair{"error", "HTTP status code не совпал: ожидали 404, получили 404"}},
        {"other failure", R"({"status":"failed","type":"json_path","path":"s","operator":"equals","expected":"a","actual":"b","message":"Expected s equals a, but got b"})", "de",
         std::pair{"warning", "Expected s equals a, but got b"}},
    };
    // Passed checks give a finding only for a found object (matches_count above 0) or a status
    // code. An evaluation error keeps its message; a failed not_empty on an empty list, object,
    // text or null names the path, resolved_path or original_line, or "field" when that is empty,
    // while 0 keeps the raw message. A failed exists reports the path absent, a failed status
    // check is an error showing expected and actual, and other failures keep their message in any
    // language.
    for (const AssertionCase& c : cases) {
        const std::optional<Finding> f = _build_assertion_finding(result_from(c.result_json), c.language);
        ASSERT_EQ(f.has_value(), c.expected.has_value()) << c.name;
        if (!f) continue;
        EXPECT_EQ(f->severity, c.expected->first) << c.name;
        EXPECT_EQ(f->message, c.expected->second) << c.name;
        EXPECT_EQ(f->source, "assertions") << c.name;
    }
}

// A minimal failed json_path check carrying only a message.
AssertionResult failed_check(const std::string& message) {
    AssertionResult r;
    r.status = "failed";
    r.type = "json_path";
    r.operator_ = "equals";
    r.message = message;
    return r;
}

TEST(SuggestedComment, MatchesTheFailedRunFixture) {
    const ReportInput input = failed_input();
    EXPECT_EQ(build_suggested_developer_comment(input.status, input.summary, failed_findings(), input.assertions, "ru"),
              failed_comment());
}

TEST(SuggestedComment, PassedRunWithoutWarningsIsTwoLines) {
    // Passed with no warnings gives the opening and the summary; an unknown status gets a neutral
    // opening, and the summary keeps leading spaces but loses trailing ones.
    EXPECT_EQ(build_suggested_developer_comment("passed", "All fine.", passed_findings(), {}, "en"),
              "Check completed successfully.\nAll fine.");
    EXPECT_EQ(build_suggested_developer_comment("unknown", "  S  ", {}, {}, "ru"), "Проверка завершилась.\n  S");
}

TEST(SuggestedComment, PassedRunWithLogEvidence) {
    const std::vector<Finding> with_error{{"warning", "svc [WARNING] slow", "logs"}, {"error", "svc [ERROR] boom", "logs"}};
    // An error among log findings changes a passed run's opening, and the list shows errors before
    // warnings whatever the input order.
    EXPECT_EQ(build_suggested_developer_comment("passed", "All fine.", with_error, {}, "en"),
              "Assertions passed, but Kubernetes logs contain errors.\n"
              "Functional assertions passed, but the investigation found error evidence in service logs.\n\n"
              "According to Vantorix:\n- svc [ERROR] boom\n- svc [WARNING] slow");
    const std::vector<Finding> with_warning{{"warning", "svc [WARNING] slow", "logs"}, {"error", "HTTP status code = 500", "response"}};
    // Only log findings choose the opening: the response error is listed first, yet the opening
    // speaks of warnings.
    EXPECT_EQ(build_suggested_developer_comment("passed", "All fine.", with_warning, {}, "ru"),
              "Assertions прошли, но в Kubernetes logs есть warning-события.\n"
              "Функциональные assertions прошли, но расследование нашло warning-события в логах сервиса.\n\n"
              "По данным Vantorix:\n- HTTP status code = 500\n- svc [WARNING] slow");
    // A failed run keeps its own opening and summary whatever the logs say.
    EXPECT_EQ(build_suggested_developer_comment("failed", "S", {{"error", "svc [ERROR] boom", "logs"}}, {}, "en"),
              "Check completed with functional deviations.\nS\n\nAccording to Vantorix:\n- svc [ERROR] boom");
}

TEST(SuggestedComment, ListsAreCapped) {
    std::vector<AssertionResult> results;
    for (int i = 1; i <= 5; ++i) results.push_back(failed_check("m" + std::to_string(i)));
    std::vector<Finding> findings;
    for (int i = 1; i <= 6; ++i) findings.push_back({i % 2 ? "warning" : "error", "f" + std::to_string(i), "assertions"});
    // Key observations takes the first three failed checks; the Vantorix list takes four findings,
    // errors f2, f4, f6 before warning f1, since odd i gives warnings.
    EXPECT_EQ(build_suggested_developer_comment("error", "S", findings, results, "en"),
              "Check completed with a technical error.\nS\n\nKey observations:\n- m1\n- m2\n- m3\n\n"
              "According to Vantorix:\n- f2\n- f4\n- f6\n- f1");
}

}  // namespace

namespace {

// The severity of a log line must be exactly what the two patterns say, whatever shortcut is taken.
TEST(LogSeverity, AgreesWithThePatternsOnGeneratedLines) {
    // Case-insensitive reference patterns: error and failure words, plus 4xx or 5xx codes after
    // status keys, HTTP versions or "returned", "response" and "status", or just before a '|'.
    const Regex error_pattern(
        R"((\[error\]|\berror\b|error=|error_code=|exception|traceback|failed|timeout|(?:status_code=|status=|http/\d(?:\.\d)?\s+|\breturned\s+|\bresponse\s+|\bstatus\s+)[45]\d\d\b|(?:^|\s)[45]\d\d(?=\s*\|)))",
        Regex::IGNORE_CASE);
    const Regex warning_pattern(R"((\[warn(?:ing)?\]|\bwarn\b|\bwarning\b))", Regex::IGNORE_CASE);
    // Pieces mix matching words with near misses, non-ASCII text and unusual spaces, so a shortcut
    // that disagrees with the patterns on any of them shows up.
    const std::vector<std::string> pieces{
        "GET", "/orders", "200", "404", "503", "|", " | ", "12ms", "[ERROR]", "Error=", "errors", "ERROR_CODE=",
        "Exception", "TraceBack", "FAILED", "timeout", "status=", "Status ", "HTTP/1.1 ", "http/2 ", "returned ",
        "response ", "[WARN]", "Warning", "warned", "warn", "٤٠٤", "\u00a0", "Ünïcode", "İ", "\t", "5", "45", " 4",
        "ok", "x", " ", "5000",
    };
    // A fixed seed makes the 5000 generated lines the same on every run.
    std::uint32_t seed = 12345;
    // Linear congruential step: the 32-bit state wraps modulo 2^32, and the upper bits pick a
    // piece, since the low bits of such a generator repeat quickly.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % pieces.size(); };
    for (int n = 0; n < 5000; ++n) {
        std::string line;
        // Each line joins one to six pieces.
        const std::size_t count = 1 + next() % 6;
        for (std::size_t i = 0; i < count; ++i) line += pieces[next()];
        for (const char* level : {"INFO", "WARNING", "ERROR"}) {
            std::optional<std::string> expected;
            // Expected: ERROR level or an error-pattern hit means "error"; otherwise WARNING level
            // or a warning-pattern hit means "warning"; otherwise no severity.
            if (std::string(level) == "ERROR" || error_pattern.search(line)) expected = "error";
            else if (std::string(level) == "WARNING" || warning_pattern.search(line)) expected = "warning";
            ASSERT_EQ(_log_severity(level, line), expected) << level << " " << line;
        }
    }
}

}  // namespace
