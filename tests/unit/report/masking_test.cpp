// The masked variant is pasted into tickets: no rendering of it may carry a secret of the run.
#include "report/report_builder.hpp"
#include "report/secret_redaction.hpp"
#include "security/masking.hpp"
#include "report_test_inputs.hpp"

using namespace vantorix;
using namespace vantorix::report_test;

namespace {

const std::vector<std::string> SECRETS{
    "s3cr3t-bearer-token-value", "cookie-secret-123", "api-key-secret-456", "hunter2-password", "tok-secret-789",
    "query-secret-321",          "resp-session-000",  "alice@",             "bob@",             "carol@",
};

// A login run whose request carries credentials in headers, body and query, whose answer and logs carry
// e-mail addresses and echo the secrets, and whose failed checks quote them.
ReportInput attacked_input(bool masked) {
    ReportInput input = input_from(R"({
      "scenario_name": "Login check", "environment": "prod", "language": "en",
      "run_id": "run-9", "created_at": "2026-12-15T06:00:00+00:00", "status": "error",
      "timeline": [{"step": "request_executed", "status": "passed",
                    "message": "POST https://api.example.com/login?api_key=query-secret-321 answered 200"},
                   {"step": "assertions_evaluated", "status": "error",
                    "message": "Login for alice@example.com with token tok-secret-789 failed"}],
      "request": {"method": "POST", "url": "https://api.example.com/login?api_key=query-secret-321&lang=en",
                  "headers": {"Authorization": "Bearer s3cr3t-bearer-token-value", "Cookie": "theme=dark; session=cookie-secret-123",
                              "X-API-Key": "api-key-secret-456", "Content-Type": "application/json",
                              "X-Request-ID": "vantorix-1"},
                  "body": {"username": "alice@example.com", "password": "hunter2-password", "token": "tok-secret-789",
                           "note": "remember hunter2-password"},
                  "request_id": "vantorix-1", "correlation_id": "vantorix-1"},
      "response": {"status_code": 200, "duration_ms": 88,
                   "body": {"user": {"email": "bob@example.org", "name": "Bob"}, "session": "resp-session-000"}},
      "assertions": [
        {"status": "failed", "type": "json_path", "path": "user.email", "operator": "equals",
         "expected": "carol@example.net", "actual": "bob@example.org",
         "message": "Expected user.email equals carol@example.net, but got bob@example.org"},
        {"status": "failed", "type": "json_path", "path": "session", "operator": "equals",
         "expected": "expected-session", "actual": "resp-session-000",
         "message": "Expected session equals expected-session, but got resp-session-000"},
        {"status": "error", "type": "human_query", "operator": "equals", "query": "token equals tok-secret-789",
         "original_line": "token equals tok-secret-789", "expected": {"token": "tok-secret-789"},
         "message": "Assertion evaluation error: token tok-secret-789 is not comparable"}],
      "summary": "Expected user.email equals carol@example.net, but got bob@example.org",
      "kubernetes_logs": {"status": "passed", "namespace": "auth", "logs": [
        {"status": "passed", "service_name": "auth", "selector": "app=auth", "pod": "auth-1",
         "logs": "2026-12-15T05:59:59Z vantorix-1 login for alice@example.com token=tok-secret-789 failed\n2026-12-15T06:00:00Z vantorix-1 issued session=resp-session-000 to bob@example.org\n2026-12-15T06:00:01Z [error] header dump Authorization: Bearer s3cr3t-bearer-token-value from carol@example.net\n",
         "correlated_logs": "2026-12-15T05:59:59Z vantorix-1 login for alice@example.com token=tok-secret-789 failed\n2026-12-15T06:00:00Z vantorix-1 issued session=resp-session-000 to bob@example.org",
         "non_correlated_logs": "2026-12-15T06:00:01Z [error] header dump Authorization: Bearer s3cr3t-bearer-token-value from carol@example.net"}],
        "unified_timeline": [
          {"timestamp": "2026-12-15T05:59:59Z", "service": "auth", "pod": "auth-1", "level": "ERROR", "highlighted": true,
           "message": "vantorix-1 login for alice@example.com token=tok-secret-789 failed",
           "raw_line": "2026-12-15T05:59:59Z vantorix-1 login for alice@example.com token=tok-secret-789 failed"},
          {"timestamp": "2026-12-15T06:00:00Z", "service": "auth", "pod": "auth-1", "level": "WARNING",
           "message": "vantorix-1 issued session=resp-session-000 to bob@example.org",
           "raw_line": "2026-12-15T06:00:00Z vantorix-1 issued session=resp-session-000 to bob@example.org"}]}
    })");
    // Masked forms as the pipeline records them.
    input.request.headers_masked.clear();
    for (const auto& [name, value] : input.request.headers)
        input.request.headers_masked.emplace_back(name, _is_sensitive_key(name) ? Json(std::string(MASK_TEXT)) : mask_sensitive_data(value));
    input.request.body_masked = mask_sensitive_data(input.request.body);
    input.response.body_masked = mask_sensitive_data(input.response.body);
    input.mask_sensitive_data = masked;
    input.curl = masked ? "curl -X POST https://api.example.com/login?api_key=query-secret-321&lang=en --header "
                          "'Authorization: ***MASKED***' --header 'Cookie: ***MASKED***' --header 'X-API-Key: ***MASKED***' "
                          "--data '{\"username\": \"a***@example.com\", \"password\": \"***MASKED***\", \"token\": "
                          "\"***MASKED***\", \"note\": \"remember hunter2-password\"}'"
                        : "curl -X POST 'https://api.example.com/login?api_key=query-secret-321&lang=en' "
                          "-H 'Authorization: Bearer s3cr3t-bearer-token-value' -H 'Cookie: theme=dark; session=cookie-secret-123' "
                          "-H 'X-API-Key: api-key-secret-456' --data '{\"username\": \"alice@example.com\", \"password\": "
                          "\"hunter2-password\", \"token\": \"tok-secret-789\"}'";
    return input;
}

const std::string PYTEST_MASKED =
    "def test_login():\n"
    "    response = requests.post(\"https://api.example.com/login?api_key=query-secret-321\", "
    "headers={\"Authorization\": \"***MASKED***\"})\n"
    "    assert response.json()[\"user\"][\"email\"] == \"carol@example.net\"\n";

std::vector<std::pair<std::string, std::string>> every_text(const InvestigationReport& report) {
    std::vector<std::pair<std::string, std::string>> out{
        {"full_markdown", report.full_markdown},       {"plain_text", report.plain_text},
        {"jira_comment", report.jira_comment},         {"developer_summary", report.developer_summary},
        {"html_report", report.html_report},           {"suggested_developer_comment", report.suggested_developer_comment},
        {"whole record", compact_json(records::write_record(report))},
    };
    for (const Finding& f : report.findings) out.emplace_back("finding", f.message);
    for (const RelevantLogEntry& e : report.relevant_logs) {
        out.emplace_back("relevant message", e.message);
        out.emplace_back("relevant raw line", e.raw_line);
    }
    return out;
}

TEST(MaskedReport, TheUnmaskedVariantShowsTheSecretsTheFixtureCarries) {
    const std::string all = compact_json(records::write_record(build_investigation_report(attacked_input(false), "")));
    for (const std::string& secret : SECRETS) EXPECT_NE(all.find(secret), std::string::npos) << secret;
}

TEST(MaskedReport, NoRenderingCarriesAnySecret) {
    const InvestigationReport report = build_investigation_report(attacked_input(true), PYTEST_MASKED);
    ASSERT_FALSE(report.relevant_logs.empty());
    ASSERT_GE(report.findings.size(), 5u);
    for (const auto& [where, text] : every_text(report))
        for (const std::string& secret : SECRETS) EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << where;
}

TEST(MaskedReport, MaskingKeepsTheReportReadable) {
    const InvestigationReport report = build_investigation_report(attacked_input(true), PYTEST_MASKED);
    EXPECT_TRUE(has_line(report.full_markdown, "### Сценарий 1. Login check"));
    EXPECT_TRUE(has_line(report.full_markdown, "- query params: `api_key=***MASKED***&lang=en`"));
    EXPECT_TRUE(has_line(report.full_markdown, "  \"password\": \"***MASKED***\","));
    EXPECT_TRUE(has_line(report.full_markdown, "  - message: Expected user.email equals c***@example.net, but got b***@example.org"));
    EXPECT_TRUE(has_line(report.full_markdown,
                         "| auth | auth-1 | - | INFO | 2026-12-15T06:00:00Z vantorix-1 issued session=***MASKED*** to b***@example.org |"));
    EXPECT_TRUE(has_line(report.jira_comment, "Expected user.email equals c***@example.net, but got b***@example.org"));
    // Severities, sources, levels, services and pods are untouched.
    const InvestigationReport plain = build_investigation_report(attacked_input(false), PYTEST_MASKED);
    ASSERT_EQ(report.findings.size(), plain.findings.size());
    for (std::size_t i = 0; i < plain.findings.size(); ++i) {
        EXPECT_EQ(report.findings[i].severity, plain.findings[i].severity);
        EXPECT_EQ(report.findings[i].source, plain.findings[i].source);
    }
    ASSERT_EQ(report.relevant_logs.size(), plain.relevant_logs.size());
    for (std::size_t i = 0; i < plain.relevant_logs.size(); ++i) {
        EXPECT_EQ(report.relevant_logs[i].level, plain.relevant_logs[i].level);
        EXPECT_EQ(report.relevant_logs[i].pod, plain.relevant_logs[i].pod);
        EXPECT_EQ(report.relevant_logs[i].timestamp, plain.relevant_logs[i].timestamp);
    }
}

TEST(SecretRedactor, CollectsWholeValuesAndTheirPieces) {
    const SecretRedactor redactor(attacked_input(true));
    EXPECT_EQ(redactor.text("Bearer s3cr3t-bearer-token-value"), "***MASKED***");
    EXPECT_EQ(redactor.text("tok s3cr3t-bearer-token-value;"), "tok ***MASKED***;");
    EXPECT_EQ(redactor.text("sid cookie-secret-123 theme=dark"), "sid ***MASKED*** theme=dark");
    EXPECT_EQ(redactor.text("mail me: zed@example.com"), "mail me: z***@example.com");
    // Short pieces of a secret ("dark", "theme") stay: they are too likely to be ordinary words.
    EXPECT_EQ(redactor.text("dark theme Bearer"), "dark theme Bearer");
    EXPECT_EQ(redactor.value(parse_json(R"({"a": ["x tok-secret-789"], "password": 1, "n": 5})")),
              parse_json(R"({"a": ["x ***MASKED***"], "password": "***MASKED***", "n": 5})"));
}

}  // namespace
