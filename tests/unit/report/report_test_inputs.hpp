#pragma once
// Representative report inputs shared by the report tests, with the findings, relevant logs and comment
// that go with them (given explicitly, so that each renderer is checked against its own line table).
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "core/unicode.hpp"
#include "records/record.hpp"
#include "report/report_records.hpp"

namespace vantorix::report_test {

inline ReportInput input_from(std::string_view json) { return records::read_value<ReportInput>(parse_json(json)); }

// A passed English run without logs.
inline ReportInput passed_input() {
    return input_from(R"({
      "scenario_name": "Orders list", "environment": "staging", "language": "en",
      "curl": "curl https://api.example.com/orders?id=1&x=2",
      "run_id": "run-1", "created_at": "2026-12-15T05:00:00+00:00", "status": "passed",
      "timeline": [{"step": "request_executed", "status": "passed", "message": "Request executed"}],
      "request": {"method": "GET", "url": "https://api.example.com/orders?id=1&x=2",
                  "headers": {"Accept": "application/json", "Authorization": "Bearer abc", "X-Request-ID": "vantorix-1"},
                  "headers_masked": {"Accept": "application/json", "Authorization": "***MASKED***", "X-Request-ID": "vantorix-1"},
                  "request_id": "vantorix-1", "correlation_id": "vantorix-1"},
      "response": {"status_code": 200, "body": {"id": 1, "items": [1, 2]}, "body_masked": {"id": 1, "items": [1, 2]},
                   "duration_ms": 42},
      "assertions": [{"status": "passed", "type": "status_code", "operator": "equals", "expected": 200, "actual": 200,
                      "message": "Status code matches"}],
      "summary": "All checks passed. The service behavior matches the expected result."
    })");
}
inline std::vector<Finding> passed_findings() { return {{"info", "HTTP status code = 200", "response"}}; }
inline std::string passed_comment() {
    return "Check completed successfully.\nAll checks passed. The service behavior matches the expected result.";
}
inline std::string passed_pytest() { return "def test_orders():\n    assert True"; }

// A failed Russian run with collected logs, failed checks and findings.
inline ReportInput failed_input() {
    return input_from(R"({
      "language": "ru", "curl": "curl -X POST https://shop.local/api/orders",
      "run_id": "run-2", "created_at": "2026-12-15T05:00:03+00:00", "status": "failed",
      "timeline": [], "request_id": "vantorix-abc",
      "request": {"method": "POST", "url": "https://shop.local/api/orders",
                  "headers": {"Content-Type": "application/json", "COOKIE": "sid=1"},
                  "body": {"sku": "A1", "qty": 2},
                  "headers_masked": {"Content-Type": "application/json", "COOKIE": "***MASKED***"},
                  "body_masked": {"sku": "A1", "qty": 2}},
      "response": {"status_code": 201, "body": {"order": {"id": 7, "items": []}, "status": "created"},
                   "body_masked": {"order": {"id": 7, "items": []}, "status": "created"}, "duration_ms": 310},
      "assertions": [
        {"status": "failed", "type": "json_path", "path": "order.items", "operator": "not_empty", "actual": [],
         "message": "Expected order.items to be not empty, but got []"},
        {"status": "failed", "type": "human_query", "operator": "equals", "expected": "paid", "actual": "created",
         "query": "статус равен paid", "original_line": "статус равен paid", "resolved_path": "status",
         "message": "Expected status equals paid, but got created"},
        {"status": "passed", "type": "status_code", "operator": "equals", "expected": 201, "actual": 201,
         "message": "Status code matches"}],
      "summary": "Запрос завершился с HTTP 201, но 2 assertions не прошли.",
      "kubernetes_logs": {"status": "passed", "namespace": "shop", "logs": [
        {"status": "passed", "service_name": "orders", "selector": "app=orders", "pod": "orders-7d9",
         "logs": "x", "correlated_logs": "2026-12-15T05:00:01Z vantorix-abc POST /api/orders\n\n2026-12-15T05:00:02Z vantorix-abc payment failed | retry"},
        {"status": "error", "selector": "app=billing", "pod": "billing-0", "error_text": "kubectl timed out while collecting logs"}]},
      "pytest_generated": false
    })");
}
inline std::vector<Finding> failed_findings() {
    return {{"error", "orders [ERROR] vantorix-abc payment failed | retry", "logs"},
            {"warning", "order.items пустой", "assertions"},
            {"warning", "Expected status equals paid, but got created", "assertions"},
            {"info", "HTTP status code = 201", "response"}};
}
inline std::vector<RelevantLogEntry> failed_relevant_logs() {
    return {{"2026-12-15T05:00:02Z", "orders", "orders-7d9", "ERROR", "vantorix-abc payment failed | retry",
             "2026-12-15T05:00:02Z vantorix-abc payment failed | retry"},
            {std::nullopt, "orders", "orders-7d9", "WARNING", "slow query warning", "slow query warning"}};
}
inline std::string failed_comment() {
    return "Проверка завершилась с функциональными отклонениями.\n"
           "Запрос завершился с HTTP 201, но 2 assertions не прошли.\n"
           "\n"
           "Ключевые наблюдения:\n"
           "- Expected order.items to be not empty, but got []\n"
           "- Expected status equals paid, but got created\n"
           "\n"
           "По данным Vantorix:\n"
           "- orders [ERROR] vantorix-abc payment failed | retry\n"
           "- order.items пустой\n"
           "- Expected status equals paid, but got created";
}

// An English run whose request could not be carried out: no answer, no checks, no curl, no ids.
inline ReportInput error_input() {
    return input_from(R"({
      "scenario_name": "", "environment": "", "run_id": "run-3", "created_at": "2026-12-15T05:00:09+00:00",
      "status": "error",
      "timeline": [{"step": "request_executed", "status": "error", "message": "Connection refused"}],
      "request": {"method": "GET", "url": "https://down.example"},
      "response": {"duration_ms": 15},
      "assertions": [],
      "summary": "Request execution failed: Connection refused"
    })");
}
inline std::vector<Finding> error_findings() { return {{"error", "Connection refused", "timeline"}}; }
inline std::string error_comment() {
    return "Check completed with a technical error.\nRequest execution failed: Connection refused\n\n"
           "According to Vantorix:\n- Connection refused";
}

inline std::string read_golden(const std::string& name) {
    std::ifstream in(std::string(VANTORIX_TEST_FIXTURES) + "/report/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing golden file " << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Line-by-line comparison so that a failure names the first differing line.
inline void expect_same_lines(const std::string& actual, const std::string& expected) {
    const std::vector<std::string> a = lines_of(actual);
    const std::vector<std::string> e = lines_of(expected);
    for (std::size_t i = 0; i < a.size() && i < e.size(); ++i)
        ASSERT_EQ(a[i], e[i]) << "first difference at line " << i + 1;
    ASSERT_EQ(a.size(), e.size()) << "line counts differ";
    EXPECT_EQ(actual, expected) << "texts differ only in their final line break";
}

inline bool has_line(const std::string& text, const std::string& line) {
    for (const std::string& l : lines_of(text))
        if (l == line) return true;
    return false;
}

}  // namespace vantorix::report_test
