// Edge cases of the full Markdown report beyond the golden texts.
#include "report/markdown_report.hpp"
#include "report/report_values.hpp"
#include "report_test_inputs.hpp"

using namespace vantorix;
using namespace vantorix::report_test;

namespace {

// Every render here uses the comment "C" and an empty pytest draft, so only the input, findings
// and relevant entries vary.
std::string markdown(const ReportInput& input, const std::vector<Finding>& findings = {},
                     const std::vector<RelevantLogEntry>& relevant = {}) {
    return render_full_markdown(input, findings, relevant, "C", "");
}

// The lines from the first line equal to `heading` up to (not including) the next empty line.
std::vector<std::string> block_after(const std::string& text, const std::string& heading) {
    const std::vector<std::string> lines = lines_of(text);
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& line : lines) {
        if (in && line.empty()) break;
        if (in) out.push_back(line);
        if (line == heading) in = true;
    }
    return out;
}

// Lines between the heading and the next heading, empty lines dropped.
std::vector<std::string> section(const std::string& text, const std::string& heading) {
    const std::vector<std::string> lines = lines_of(text);
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& line : lines) {
        if (in && line.rfind("#", 0) == 0) break;
        if (in && !line.empty()) out.push_back(line);
        if (line == heading) in = true;
    }
    return out;
}

// An object lists its first twelve keys in insertion order (15 keys give k1..k12). An empty object
// gives "None" and an array gives its length. An empty string and null both give "Empty response
// body". Other scalars are named by the type words int, float, bool and str.
TEST(MarkdownReport, ImportantFieldsByBodyKind) {
    Json fifteen = Json::object();
    for (int i = 1; i <= 15; ++i) fifteen["k" + std::to_string(i)] = i;
    std::vector<std::string> twelve;
    for (int i = 1; i <= 12; ++i) twelve.push_back("- `k" + std::to_string(i) + "`");
    const std::vector<std::pair<Json, std::vector<std::string>>> cases{
        {fifteen, twelve},
        {Json::object(), {"- None"}},
        {Json::array({1, 2, 3}), {"- list length: 3"}},
        {Json(""), {"- Empty response body"}},
        {Json(nullptr), {"- Empty response body"}},
        {Json(42), {"- response type: int"}},
        {Json(4.5), {"- response type: float"}},
        {Json(true), {"- response type: bool"}},
        {Json("plain text"), {"- response type: str"}},
    };
    for (const auto& [body, expected] : cases) {
        ReportInput input = passed_input();
        input.response.body = body;
        // Setting both variants to the same value makes the expected block hold whichever one the
        // report shows.
        input.response.body_masked = body;
        EXPECT_EQ(block_after(markdown(input), "Important fields:"), expected) << compact_json(body);
    }
}

// The plain body is shown unless it is null or masking is on; in either of those cases the masked
// body is used.
TEST(MarkdownReport, ResponseBodyToShowFollowsTheVariant) {
    ReportInput input = passed_input();
    input.response.body = Json("plain");
    input.response.body_masked = Json("masked");
    EXPECT_EQ(_response_body(input), Json("plain"));
    input.response.body = nullptr;
    EXPECT_EQ(_response_body(input), Json("masked"));
    input.response.body = Json("plain");
    input.mask_sensitive_data = true;
    EXPECT_EQ(_response_body(input), Json("masked"));
}

// Authorization and Cookie are dropped whatever their case. Cookie2 stays, so the match is on the
// exact name, not a prefix. With masking on, both headers and body come from the masked forms.
TEST(MarkdownReport, CredentialHeadersNeverShownAndVariantsPickTheirForms) {
    ReportInput input = passed_input();
    input.request.headers = {{"authorization", "a"}, {"COOKIE", "c"}, {"Cookie2", "keep"}, {"X-Token", "plain"}};
    input.request.headers_masked = {{"Authorization", "***MASKED***"}, {"X-Token", "***MASKED***"}};
    input.request.body = Json::object({{"password", "p"}});
    input.request.body_masked = Json::object({{"password", "***MASKED***"}});
    std::string text = markdown(input);
    EXPECT_EQ(block_after(text, "Important headers:"),
              (std::vector<std::string>{"```json", "{", "  \"Cookie2\": \"keep\",", "  \"X-Token\": \"plain\"", "}", "```"}));
    EXPECT_TRUE(has_line(text, "  \"password\": \"p\""));

    input.mask_sensitive_data = true;
    text = markdown(input);
    EXPECT_EQ(block_after(text, "Important headers:"),
              (std::vector<std::string>{"```json", "{", "  \"X-Token\": \"***MASKED***\"", "}", "```"}));
    EXPECT_TRUE(has_line(text, "  \"password\": \"***MASKED***\""));
}

// Limits count code points, not bytes: "жжжж" cut at 3 keeps three letters, though each takes two
// bytes. A string dumps without quotes, and null dumps as "-".
TEST(MarkdownReport, CompactDumpCutsByCharacters) {
    EXPECT_EQ(_compact_dump(Json("abcdef"), 6), "abcdef");
    EXPECT_EQ(_compact_dump(Json("abcdefg"), 6), "abcdef\n... truncated for report ...");
    EXPECT_EQ(_compact_dump(Json("жжжж"), 3), "жжж\n... truncated for report ...");
    EXPECT_EQ(_compact_dump(Json(nullptr)), "-");
}

// Each failed or errored check is listed with its status in capitals and its check text.
// "expected" shows the operator when there is no expected value, and "-" marks a missing actual.
// An expected object is pretty-printed over several lines. The summary table row joins the check
// texts with "; " and shows the first message. With masking on, the email in the expected value is
// masked.
TEST(MarkdownReport, FailedCheckDetails) {
    ReportInput input = passed_input();
    input.status = "failed";
    input.assertions = {
        records::read_value<AssertionResult>(parse_json(R"({"status":"failed","type":"json_path","path":"a.b",
            "operator":"exists","message":"Path 'a.b' is missing key 'b'"})")),
        records::read_value<AssertionResult>(parse_json(R"({"status":"error","type":"human_query","operator":"equals",
            "query":"q","original_line":"line","check":"field_check","expected":{"mail":"ann@example.com"},
            "actual":"x","warning_text":"Type mismatch","resolved_path":"","message":"boom"})")),
    };
    // Set after reading so the actual value is 300 characters, past the 240 at which the report
    // cuts it.
    input.assertions[1].actual = Json(std::string(300, 'y'));
    const std::string text = markdown(input);
    EXPECT_EQ(section(text, "#### Проверки"),
              (std::vector<std::string>{"- FAILED: a.b", "  - expected: exists", "  - actual: -",
                                        "  - message: Path 'a.b' is missing key 'b'", "- ERROR: line", "  - expected: {",
                                        "  \"mail\": \"ann@example.com\"", "}", "  - actual: " + std::string(240, 'y'),
                                        "... truncated for report ...", "  - warning: Type mismatch", "  - message: boom"}));
    EXPECT_TRUE(has_line(text, "| Orders list | FAILED | a.b; line | Path 'a.b' is missing key 'b' |"));

    input.mask_sensitive_data = true;
    EXPECT_TRUE(has_line(markdown(input), "  \"mail\": \"a***@example.com\""));
}

// Empty fields count as absent. original_line wins over query and path, path wins over check, and
// check wins over type.
TEST(MarkdownReport, CheckTextTakesTheFirstNonEmptyField) {
    AssertionResult r;
    r.type = "json_path";
    EXPECT_EQ(_check_text(r), "json_path");
    r.check = "field_check";
    EXPECT_EQ(_check_text(r), "field_check");
    r.path = "p";
    EXPECT_EQ(_check_text(r), "p");
    r.query = "";
    EXPECT_EQ(_check_text(r), "p");
    r.query = "q";
    r.original_line = "o";
    EXPECT_EQ(_check_text(r), "o");
}

// The path is the URL path, or the whole URL when it has none. The query is the text after '?', or
// "-" when empty or missing. A fragment belongs to neither.
TEST(MarkdownReport, RequestPathAndQuery) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"https://h.example/orders?id=1&x=2", "/orders", "id=1&x=2"},
        {"https://h.example", "https://h.example", "-"},
        {"https://h.example/?", "/", "-"},
        {"http://h.example:8080/a/b#frag", "/a/b", "-"},
    };
    for (const auto& [url, path, query] : cases) {
        RequestResult r;
        r.url = url;
        EXPECT_EQ(_request_path(r), path) << url;
        EXPECT_EQ(_request_query(r), query) << url;
    }
}

// Joins count lines of the form "<pod> line <i>" with '\n' and leaves no trailing newline.
PodLogsResult pod_with_lines(const std::string& service, const std::string& pod, int count) {
    PodLogsResult p;
    p.status = "passed";
    p.service_name = service;
    p.pod = pod;
    for (int i = 1; i <= count; ++i) p.correlated_logs += (i > 1 ? "\n" : "") + pod + " line " + std::to_string(i);
    return p;
}

// Each pod gives at most its first twenty lines, and the table stops at thirty rows. So a gives 20
// rows, b gives 10, and c gives none. With the header and separator rows that makes 32.
TEST(MarkdownReport, PodLogsTableTakesTwentyLinesPerPodAndThirtyRows) {
    ReportInput input = passed_input();
    MultiPodLogsResult logs;
    logs.status = "passed";
    logs.namespace_ = "ns";
    logs.logs = {pod_with_lines("a", "a-1", 25), pod_with_lines("b", "b-1", 25), pod_with_lines("c", "c-1", 25)};
    input.kubernetes_logs = logs;
    const std::vector<std::string> rows = section(markdown(input), "#### Логи подов");
    ASSERT_EQ(rows.size(), 32u);
    EXPECT_EQ(rows[2], "| a | a-1 | - | INFO | a-1 line 1 |");
    EXPECT_EQ(rows[21], "| a | a-1 | - | INFO | a-1 line 20 |");
    EXPECT_EQ(rows[22], "| b | b-1 | - | INFO | b-1 line 1 |");
    EXPECT_EQ(rows[31], "| b | b-1 | - | INFO | b-1 line 10 |");
}

TEST(MarkdownReport, PodLogsTableCountsBlankLinesAndEscapesPipesBeforeCutting) {
    ReportInput input = passed_input();
    MultiPodLogsResult logs;
    logs.status = "passed";
    PodLogsResult pod;
    pod.status = "passed";
    pod.pod = "solo-1";  // no service name: the pod stands in
    pod.correlated_logs = "  a|b  \n\n" + std::string(219, 'x') + "|\n" + std::string(300, 'z');
    for (int i = 0; i < 20; ++i) pod.correlated_logs += "\n";
    pod.correlated_logs += "\nbeyond the first twenty lines";
    logs.logs = {pod};
    input.kubernetes_logs = logs;
    const std::vector<std::string> rows = section(markdown(input), "#### Логи подов");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2], "| solo-1 | solo-1 | - | INFO |   a\\|b   |");
    EXPECT_EQ(rows[3], "| solo-1 | solo-1 | - | INFO | " + std::string(219, 'x') + "\\... |");
    EXPECT_EQ(rows[4], "| solo-1 | solo-1 | - | INFO | " + std::string(220, 'z') + "... |");
}

// Without Kubernetes logs the table takes the relevant entries instead, capped at twenty: 25
// entries give 20 rows plus 2 header rows. A missing timestamp shows "-".
TEST(MarkdownReport, PodLogsFallBackToRelevantEntries) {
    ReportInput input = passed_input();
    std::vector<RelevantLogEntry> relevant;
    for (int i = 1; i <= 25; ++i)
        relevant.push_back({i == 1 ? std::optional<std::string>("2026-01-01T00:00:00Z") : std::nullopt, "svc", "svc-1",
                            "ERROR", "e" + std::to_string(i), "raw"});
    const std::vector<std::string> rows = section(markdown(input, {}, relevant), "#### Логи подов");
    ASSERT_EQ(rows.size(), 22u);
    EXPECT_EQ(rows[2], "| svc | svc-1 | 2026-01-01T00:00:00Z | ERROR | e1 |");
    EXPECT_EQ(rows[3], "| svc | svc-1 | - | ERROR | e2 |");
    EXPECT_EQ(rows[21], "| svc | svc-1 | - | ERROR | e20 |");
}

TEST(MarkdownReport, PreconditionsWithAnEmptyCollection) {
    ReportInput input = passed_input();
    MultiPodLogsResult logs;
    logs.status = "error";
    input.kubernetes_logs = logs;
    const std::vector<std::string> lines = lines_of(markdown(input));
    const std::vector<std::string> head(lines.begin() + 4, lines.begin() + 9);
    EXPECT_EQ(head, (std::vector<std::string>{"Collected/checked logs for services:", "- None", "", "Namespace:", ""}));
}

// A failed run takes the first failing assertion's message; with none it falls back to a request
// for further checks. An error run shows the summary. A passed run reports new log errors only
// when an error finding comes from the logs; response findings leave it as passed.
TEST(MarkdownReport, ScenarioOutcome) {
    const Finding log_error{"error", "svc [ERROR] boom", "logs"};
    const Finding response_error{"error", "HTTP status code = 503", "response"};
    const AssertionResult failing =
        records::read_value<AssertionResult>(parse_json(R"({"status":"failed","type":"json_path","operator":"equals","message":"first fail"})"));
    struct Case {
        std::string status;
        std::vector<AssertionResult> assertions;
        std::vector<Finding> findings;
        std::string outcome;
    };
    const std::vector<Case> cases{
        {"passed", {}, {response_error}, "Сценарий пройден. Критических отличий не найдено."},
        {"passed", {}, {log_error}, "Появились новые ошибки в логах."},
        {"failed", {failing}, {log_error}, "Сценарий упал: first fail"},
        {"error", {}, {}, "Сценарий завершился ошибкой: the summary"},
        {"failed", {}, {response_error}, "Поведение требует дополнительной проверки по findings/logs."},
    };
    for (const Case& c : cases) {
        ReportInput input = passed_input();
        input.status = c.status;
        input.summary = "the summary";
        input.assertions = c.assertions;
        EXPECT_EQ(section(markdown(input, c.findings), "#### Итог по сценарию"), std::vector<std::string>{c.outcome});
    }
}

// An empty request_id on the input falls back to the request's own id. The correlation id comes
// from the input.
TEST(MarkdownReport, IdentifiersFallBackToTheRequestThenDash) {
    ReportInput input = passed_input();
    input.request_id = "";
    input.correlation_id = "input-corr";
    input.request.request_id = "req-from-request";
    const std::string text = markdown(input);
    EXPECT_TRUE(has_line(text, "- Request ID: `req-from-request`"));
    EXPECT_TRUE(has_line(text, "- Correlation ID: `input-corr`"));
}

}  // namespace

namespace {

// Large bodies are cut before they are dumped; the text must be exactly the dump's first characters.
TEST(CompactDump, SameAsCuttingTheWholeDump) {
    Json nested = parse_json(R"({"a": [1, 2.5, {"b": "жжж", "c": [[], {}, [null, true]]}], "d": "x\"y", "e": {"f": {"g": [3, 4]}}})");
    Json wide = Json::array();
    for (int i = 0; i < 60; ++i) wide.push_back(Json::object({{"id", i}, {"name", "имя " + std::to_string(i)}}));
    const std::vector<Json> values{nested, wide, Json::array(), Json::object(), Json::object({{"only", std::string(50, 'q')}}),
                                   Json::array({std::string(40, 's'), 1})};
    for (const Json& value : values) {
        const std::string whole = pretty_json(value);
        // Going up to two past the full length covers the exact length and longer limits, where
        // the whole dump is returned with no marker.
        for (std::size_t limit = 0; limit <= unicode::length(whole) + 2; ++limit) {
            const std::string expected = unicode::length(whole) <= limit
                                             ? whole
                                             : unicode::prefix(whole, limit) + "\n... truncated for report ...";
            ASSERT_EQ(_compact_dump(value, limit), expected) << "limit " << limit << " of " << compact_json(value);
        }
    }
}

}  // namespace
