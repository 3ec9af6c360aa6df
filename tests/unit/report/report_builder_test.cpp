#include "report/report_builder.hpp"

#include "security/masking.hpp"
#include "report_test_inputs.hpp"

using namespace vantorix;
using namespace vantorix::report_test;

namespace {

TimelineLogEvent event(std::string level, std::string raw_line, bool highlighted = false) {
    TimelineLogEvent e;
    e.service = "svc";
    e.pod = "svc-1";
    e.level = std::move(level);
    e.message = raw_line;
    e.raw_line = std::move(raw_line);
    e.highlighted = highlighted;
    return e;
}

ReportInput with_timeline(std::vector<TimelineLogEvent> events) {
    ReportInput input = passed_input();
    MultiPodLogsResult logs;
    logs.status = "passed";
    logs.namespace_ = "ns";
    PodLogsResult pod;
    pod.status = "passed";
    pod.service_name = "svc";
    pod.pod = "svc-1";
    pod.logs = "only line";
    logs.logs = {pod};
    logs.unified_timeline = std::move(events);
    input.kubernetes_logs = logs;
    return input;
}

TEST(ReportBuilder, RelevantLogsOrderedByLevelStably) {
    const ReportInput input = with_timeline({event("INFO", "plain first", true), event("ERROR", "first failure error"),
                                             event("WARNING", "[warn] careful"), event("ERROR", "second error")});
    const InvestigationReport report = build_investigation_report(input, "");
    std::vector<std::string> got;
    for (const RelevantLogEntry& e : report.relevant_logs) got.push_back(e.level + " " + e.message);
    EXPECT_EQ(got, (std::vector<std::string>{"ERROR first failure error", "ERROR second error", "WARNING [warn] careful",
                                             "INFO plain first"}));
    EXPECT_EQ(report.findings.front().message, "svc [ERROR] first failure error");
    EXPECT_EQ(report.findings.front().source, "logs");
    // The log error turns the passed run's comment and outcome.
    EXPECT_EQ(report.suggested_developer_comment.substr(0, report.suggested_developer_comment.find('\n')),
              "Assertions passed, but Kubernetes logs contain errors.");
    EXPECT_TRUE(has_line(report.full_markdown, "Появились новые ошибки в логах."));
    EXPECT_TRUE(has_line(report.jira_comment, "- [ERROR] [svc] first failure error"));
}

TEST(ReportBuilder, RunWithoutLogs) {
    const InvestigationReport report = build_investigation_report(error_input(), "code");
    EXPECT_TRUE(report.relevant_logs.empty());
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].source, "timeline");
    EXPECT_TRUE(has_line(report.full_markdown, "Kubernetes logs were not collected."));
    EXPECT_TRUE(has_line(report.plain_text, "- None"));
}

TEST(ReportBuilder, PytestPlaceholderWhenNotGenerated) {
    ReportInput input = passed_input();
    input.pytest_generated = false;
    const InvestigationReport report = build_investigation_report(input, "def test_secret(): pass");
    EXPECT_EQ(report.full_markdown.find("test_secret"), std::string::npos);
    EXPECT_EQ(report.html_report.find("test_secret"), std::string::npos);
    EXPECT_TRUE(has_line(report.full_markdown, "# Pytest draft was not generated for this run."));
    EXPECT_NE(report.html_report.find("<pre># Pytest draft was not generated for this run.</pre>"), std::string::npos);

    input.pytest_generated = true;
    EXPECT_TRUE(has_line(build_investigation_report(input, "def test_secret(): pass").full_markdown, "def test_secret(): pass"));
}

TEST(ReportBuilder, RenderingsAreTheRenderersOfTheSameValues) {
    const ReportInput input = failed_input();
    const InvestigationReport report = ReportService().build(input, "def test(): pass");
    EXPECT_EQ(report.full_markdown.back(), '\n');
    EXPECT_NE(report.html_report.find("<pre># Scenario Verification Report"), std::string::npos);
    EXPECT_EQ(build_markdown_report(input), build_investigation_report(input, "").full_markdown);
    EXPECT_NE(build_markdown_report(input), report.full_markdown + "x");
    // The builder's findings for the failed fixture are the ones its golden texts were written with, less the
    // log error (this collection has no timeline).
    std::vector<std::string> messages;
    for (const Finding& f : report.findings) messages.push_back(f.severity + " " + f.message);
    EXPECT_EQ(messages, (std::vector<std::string>{"warning order.items пустой",
                                                  "warning Expected status equals paid, but got created",
                                                  "info HTTP status code = 201"}));
}

TEST(ReportBuilder, MaskedVariantMasksEmailsInFindingsEverywhere) {
    ReportInput input = passed_input();
    input.timeline.push_back({"kubernetes_logs_collected", "failed", "No logs for ops@example.com", std::nullopt});
    const InvestigationReport plain = build_investigation_report(input, "");
    EXPECT_EQ(plain.findings[0].message, "No logs for ops@example.com");
    EXPECT_TRUE(has_line(plain.full_markdown, "- [WARNING] No logs for ops@example.com"));

    input.mask_sensitive_data = true;
    const InvestigationReport masked = build_investigation_report(input, "");
    EXPECT_EQ(masked.findings[0].message, "No logs for o***@example.com");
    EXPECT_EQ(masked.findings[0].severity, "warning");
    EXPECT_EQ(masked.findings[0].source, "timeline");
    EXPECT_TRUE(has_line(masked.full_markdown, "- [WARNING] No logs for o***@example.com"));
    EXPECT_TRUE(has_line(masked.plain_text, "- No logs for o***@example.com"));
    EXPECT_TRUE(has_line(masked.developer_summary, "- [WARNING] No logs for o***@example.com"));
    EXPECT_TRUE(has_line(masked.suggested_developer_comment, "- No logs for o***@example.com"));
    EXPECT_NE(masked.html_report.find("No logs for o***@example.com</li>"), std::string::npos);
}

TEST(ReportRecords, InputDefaultsAndRules) {
    const ReportInput input = input_from(R"({"run_id":"r","created_at":"t","status":"passed","timeline":[],
        "request":{"method":"GET","url":"u"},"response":{"duration_ms":1},"assertions":[],"summary":"s"})");
    EXPECT_EQ(input.language, "en");
    EXPECT_TRUE(input.pytest_generated);
    EXPECT_FALSE(input.mask_sensitive_data);
    EXPECT_FALSE(input.kubernetes_logs.has_value());
    EXPECT_THROW(input_from(R"({"run_id":"r","created_at":"t","status":"done","timeline":[],"language":"de",
        "request":{"method":"GET","url":"u"},"response":{"duration_ms":1},"assertions":[],"summary":"s"})"),
                 records::ValidationError);
}

TEST(ReportRecords, ReportWritesEveryKeyInOrder) {
    const Json written = records::write_record(build_investigation_report(passed_input(), ""));
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"full_markdown", "jira_comment", "developer_summary", "html_report",
                                              "plain_text", "findings", "relevant_logs", "suggested_developer_comment"}));
    EXPECT_EQ(written["findings"][0], parse_json(R"({"severity":"info","message":"HTTP status code = 200","source":"response"})"));
    const InvestigationReport back = records::read_value<InvestigationReport>(written);
    EXPECT_EQ(back.html_report, written["html_report"].get<std::string>());
}

}  // namespace
