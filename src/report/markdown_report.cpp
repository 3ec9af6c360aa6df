/*
 * Renders the full Markdown report of one run as a fixed sequence of sections: preconditions about
 * collected logs, a one-scenario summary, a results table, request and response details, checks,
 * pod logs, static comparison notes, an outcome sentence, findings, the developer comment, the
 * pytest draft and technical metadata. Each section is appended to one shared vector of lines by a
 * helper, in the order render_full_markdown calls them, and the vector is joined at the end. Many
 * headings and sentences are fixed Russian or English text whatever input.language is; only the
 * parts passed through t change with the language. Long values are capped by the size constants
 * below before they are placed.
 */
#include "report/markdown_report.hpp"

#include <algorithm>
#include <set>

#include "core/i18n.hpp"
#include "core/text_forms.hpp"
#include "core/unicode.hpp"
#include "report/report_values.hpp"

namespace vantorix {

namespace {

// Size caps handed to _compact_dump for the headers and request body previews, for the response
// preview, and for each failing assertion's actual value.
constexpr std::size_t HEADERS_LIMIT = 900;
constexpr std::size_t REQUEST_BODY_LIMIT = 900;
constexpr std::size_t RESPONSE_PREVIEW_LIMIT = 1600;
constexpr std::size_t ACTUAL_LIMIT = 240;
// Row and length limits for the response key list, the pod log table and each table message.
constexpr std::size_t IMPORTANT_FIELDS_MAX = 12;
constexpr std::size_t CORRELATED_LINES_PER_POD = 20;
constexpr std::size_t RELEVANT_ROWS_MAX = 20;
constexpr std::size_t POD_ROWS_MAX = 30;
constexpr std::size_t POD_MESSAGE_MAX = 220;

using Lines = std::vector<std::string>;

std::string code(std::string_view value) { return "`" + std::string(value) + "`"; }

// Returns the first non-empty of the two optional strings, or "-" when both are absent or empty.
std::string or_dash(const std::optional<std::string>& first, const std::optional<std::string>& second) {
    if (first && !first->empty()) return *first;
    if (second && !second->empty()) return *second;
    return "-";
}

// Prefers the service name, then the selector, then the pod name, skipping empty strings at each
// step.
std::string service_label(const PodLogsResult& pod) {
    if (pod.service_name && !pod.service_name->empty()) return *pod.service_name;
    if (pod.selector && !pod.selector->empty()) return *pod.selector;
    return pod.pod;
}

// With no log collection only one sentence is written and the namespace lines are skipped.
void _preconditions(Lines& out, const ReportInput& input) {
    const std::string& lang = input.language;
    if (!input.kubernetes_logs) {
        out.push_back(t(lang, "Kubernetes logs were not collected.", "Kubernetes logs не собирались."));
        return;
    }
    const MultiPodLogsResult& logs = *input.kubernetes_logs;
    out.push_back(t(lang, "Collected/checked logs for services:", "Собраны/проверены логи сервисов:"));
    std::set<std::string> labels;  // UTF-8 byte order is code point order
    // The set removes duplicates, so two pods of one service appear as one line, and sorts the
    // labels.
    for (const PodLogsResult& pod : logs.logs) labels.insert(service_label(pod));
    if (labels.empty()) out.push_back("- None");
    for (const std::string& label : labels) out.push_back("- " + label);
    out.push_back("");
    // Written even when the log list is empty, as long as a collection exists.
    out.push_back("Namespace:");
    out.push_back(logs.namespace_);
}

void _checks_result_table(Lines& out, const ReportInput& input) {
    std::string checked;
    if (input.assertions.empty()) {
        // With no assertions the cell describes the default check on status code and body.
        checked = "HTTP " + _status_code_text(input.response) + " + response body";
    } else {
        // Only the first three checks are joined with "; "; e.g. five assertions show three in the
        // cell.
        for (std::size_t i = 0; i < input.assertions.size() && i < 3; ++i) {
            if (i) checked += "; ";
            checked += _check_text(input.assertions[i]);
        }
    }
    std::string outcome;
    // A "passed" status wins even if an assertion fails; otherwise the first failing assertion's
    // message, then the summary, is used.
    if (input.status == "passed") outcome = "Behavior matches expected checks";
    else if (const AssertionResult* failing = _first_failing(input.assertions)) outcome = failing->message;
    else outcome = input.summary;
    out.push_back("| Scenario | Status | What was checked | Outcome |");
    out.push_back("|---|---|---|---|");
    out.push_back("| " + _scenario_name(input) + " | " + _status_word(input.status) + " | " + checked + " | " + outcome + " |");
}

std::string _scenario_goal(const ReportInput& input) {
    const std::string method = unicode::to_upper(input.request.method);
    const std::string path = _request_path(input.request);
    return t(input.language, "Verify " + method + " " + path + " response", "Проверить ответ " + method + " " + path);
}

// Drops Authorization and Cookie in any letter case, e.g. "COOKIE", before the remaining headers
// are dumped and capped at HEADERS_LIMIT.
std::string _headers_block(const ReportInput& input) {
    Json shown = Json::object();
    const Json headers = _request_headers(input);
    for (const auto& [name, value] : headers.items()) {
        const std::string lower = unicode::to_lower(name);
        if (lower != "authorization" && lower != "cookie") shown[name] = value;
    }
    return _compact_dump(shown, HEADERS_LIMIT);
}

// An object lists at most twelve keys: count runs 0 to 11 while pushing, and the loop breaks on
// reaching 12. An empty object gives "- None"; arrays report their length, null or an empty string
// report an empty body, and anything else its type name.
void _important_fields(Lines& out, const Json& body) {
    if (body.is_object()) {
        if (body.empty()) out.push_back("- None");
        std::size_t count = 0;
        for (const auto& [key, value] : body.items()) {
            if (count++ == IMPORTANT_FIELDS_MAX) break;
            out.push_back("- " + code(key));
        }
    } else if (body.is_array()) {
        out.push_back("- list length: " + std::to_string(body.size()));
    } else if (body.is_null() || (body.is_string() && body.get_ref<const std::string&>().empty())) {
        out.push_back("- Empty response body");
    } else {
        out.push_back("- response type: " + type_name(body));
    }
}

// Every assertion gets a status line; only failing ones get expected, actual, path, warning and
// message lines below it.
void _assertions_section(Lines& out, const ReportInput& input) {
    if (input.assertions.empty()) {
        out.push_back("- No checks were executed.");
        return;
    }
    for (const AssertionResult& result : input.assertions) {
        out.push_back("- " + _status_word(result.status) + ": " + _check_text(result));
        if (!_is_failing(result)) continue;
        // A null expected value is replaced by the operator text; expected and actual both pass
        // through _maybe_mask, and actual is also capped at ACTUAL_LIMIT.
        out.push_back("  - expected: " +
                      (result.expected.is_null() ? result.operator_ : _dump(_maybe_mask(input, result.expected))));
        out.push_back("  - actual: " + _compact_dump(_maybe_mask(input, result.actual), ACTUAL_LIMIT));
        if (result.resolved_path && !result.resolved_path->empty())
            out.push_back("  - resolved path: " + code(*result.resolved_path));
        if (result.warning_text && !result.warning_text->empty()) out.push_back("  - warning: " + *result.warning_text);
        out.push_back("  - message: " + result.message);
    }
}

struct PodRow {
    std::string service;
    std::string pod;
    std::string timestamp;
    std::string level;
    std::string message;
};

// Takes each pod's correlated_logs text and turns up to its first twenty lines into rows. The cap
// counts raw lines, so blank lines, which are skipped, still use up slots. Timestamp and level are
// fixed to "-" and "INFO", and the service falls back to the pod name without the selector step
// used by service_label.
std::vector<PodRow> correlated_rows(const ReportInput& input) {
    std::vector<PodRow> rows;
    if (!input.kubernetes_logs) return rows;
    for (const PodLogsResult& pod : input.kubernetes_logs->logs) {
        const std::string service = pod.service_name && !pod.service_name->empty() ? *pod.service_name : pod.pod;
        const std::vector<std::string> lines = unicode::split_lines(pod.correlated_logs);
        for (std::size_t i = 0; i < lines.size() && i < CORRELATED_LINES_PER_POD; ++i)
            if (!unicode::is_blank(lines[i])) rows.push_back({service, pod.pod, "-", "INFO", lines[i]});
    }
    return rows;
}

// Each '|' gets a backslash so it cannot split a table cell; the escape character counts toward
// the limit. The byte-size test short-circuits before unicode::length when the byte count is
// already within POD_MESSAGE_MAX; longer text is cut to that prefix plus "...".
std::string table_message(std::string_view message) {
    std::string escaped;
    escaped.reserve(message.size());
    for (char c : message) {
        if (c == '|') escaped += '\\';
        escaped += c;
    }
    if (escaped.size() <= POD_MESSAGE_MAX || unicode::length(escaped) <= POD_MESSAGE_MAX) return escaped;
    return unicode::prefix(escaped, POD_MESSAGE_MAX) + "...";
}

// Correlated rows take priority; relevant log entries are used only when no correlated row exists,
// and then at most twenty. The table itself shows at most thirty rows, so e.g. two pods with
// twenty correlated lines each give forty rows and thirty are printed.
void _pods_logs_table(Lines& out, const ReportInput& input, const std::vector<RelevantLogEntry>& relevant_logs) {
    std::vector<PodRow> rows = correlated_rows(input);
    if (rows.empty()) {
        for (std::size_t i = 0; i < relevant_logs.size() && i < RELEVANT_ROWS_MAX; ++i) {
            const RelevantLogEntry& entry = relevant_logs[i];
            rows.push_back({entry.service, entry.pod, entry.timestamp.value_or("-"), entry.level, entry.message});
        }
    }
    if (rows.empty()) {
        out.push_back("- No correlated or relevant pod logs found.");
        return;
    }
    out.push_back("| service | pod | timestamp | level | message |");
    out.push_back("|---|---|---|---|---|");
    for (std::size_t i = 0; i < rows.size() && i < POD_ROWS_MAX; ++i) {
        const PodRow& row = rows[i];
        out.push_back("| " + row.service + " | " + row.pod + " | " + row.timestamp + " | " + row.level + " | " +
                      table_message(row.message) + " |");
    }
}

// True only for a finding with source "logs" and severity "error", both matched exactly.
bool has_log_error(const std::vector<Finding>& findings) {
    return std::any_of(findings.begin(), findings.end(),
                       [](const Finding& f) { return f.source == "logs" && f.severity == "error"; });
}

// Checked in order: passed with no log error, then the first failing assertion, then a log error,
// then status "error". Example: status "passed" with a log error finding and no failing assertion
// skips the first two and yields the log error sentence.
std::string _scenario_outcome(const ReportInput& input, const std::vector<Finding>& findings) {
    const bool log_error = has_log_error(findings);
    if (input.status == "passed" && !log_error) return "Сценарий пройден. Критических отличий не найдено.";
    if (const AssertionResult* failing = _first_failing(input.assertions)) return "Сценарий упал: " + failing->message;
    if (log_error) return "Появились новые ошибки в логах.";
    if (input.status == "error") return "Сценарий завершился ошибкой: " + input.summary;
    return "Поведение требует дополнительной проверки по findings/logs.";
}

// Severity is uppercased in brackets, e.g. "warning" becomes [WARNING].
void _findings_block(Lines& out, const std::vector<Finding>& findings) {
    if (findings.empty()) out.push_back("- None");
    for (const Finding& f : findings) out.push_back("- [" + unicode::to_upper(f.severity) + "] " + f.message);
}

}  // namespace

std::string render_full_markdown(const ReportInput& input, const std::vector<Finding>& findings,
                                 const std::vector<RelevantLogEntry>& relevant_logs,
                                 const std::string& suggested_comment, const std::string& pytest_code) {
    const bool passed = input.status == "passed";
    Lines out{"# Scenario Verification Report", "", "## Предусловия", ""};
    _preconditions(out, input);
    // Counts are fixed to one scenario; any status other than "passed", including "error", counts
    // as failed, and the behavior and regression lines are constant.
    out.insert(out.end(), {"", "## Summary", "", "- Всего сценариев: 1", std::string("- PASSED: ") + (passed ? "1" : "0"),
                           std::string("- FAILED: ") + (passed ? "0" : "1"), "- Behavior changed: 0",
                           "- Regression detected: no", "", "## Результат проверок", ""});
    _checks_result_table(out, input);
    // Method is uppercased; curl text, headers and body come from report_values helpers, with the
    // body capped at REQUEST_BODY_LIMIT.
    out.insert(out.end(), {"", "## Сценарии проверки", "", "### Сценарий 1. " + _scenario_name(input), "",
                           "#### Цель проверки", "", _scenario_goal(input), "", "#### Запрос", "",
                           "- method: " + code(unicode::to_upper(input.request.method)),
                           "- endpoint: " + code(_request_path(input.request)),
                           "- query params: " + code(_request_query(input.request)), "", "Curl:", "```bash",
                           _curl_text(input), "```", "", "Important headers:", "```json", _headers_block(input), "```", "",
                           "Body preview:", "```json", _compact_dump(_request_body(input), REQUEST_BODY_LIMIT), "```", "",
                           "#### Ответ", "", "- HTTP status: " + code(_status_code_text(input.response)),
                           "- duration: " + code(std::to_string(input.response.duration_ms) + " ms"), "",
                           "Important fields:"});
    _important_fields(out, _response_body(input));
    out.insert(out.end(), {"", "Response preview:", "```json", _compact_dump(_response_body(input), RESPONSE_PREVIEW_LIMIT),
                           "```", "", "#### Проверки", ""});
    _assertions_section(out, input);
    out.insert(out.end(), {"", "#### Логи подов", ""});
    _pods_logs_table(out, input, relevant_logs);
    // The comparison sections are constant text; no earlier run is read.
    out.insert(out.end(),
               {"", "#### Сравнение с предыдущим запуском", "",
                "Нет предыдущего запуска для сравнения в этом standalone report. Если запуск сохранен в Investigation "
                "Library, comparison будет добавлен в историю расследования.",
                "", "#### Разница в запросе", "", "Изменений в request не обнаружено.", "", "#### Разница в ответе", "",
                "Нет предыдущего response для сравнения.", "", "#### Разница в логах", "",
                "Нет предыдущих логов для сравнения.", "", "#### Итог по сценарию", "", _scenario_outcome(input, findings),
                "", "## Findings", ""});
    _findings_block(out, findings);
    // Request and correlation IDs prefer the input-level value and fall back to the one stored on
    // the request, then "-".
    out.insert(out.end(), {"", "## Suggested Developer Comment", "", suggested_comment, "", "## Pytest Draft", "", "```python",
                           pytest_code.empty() ? "# Pytest draft was not generated for this run." : pytest_code, "```", "",
                           "## Technical Metadata", "", "- Run ID: " + code(input.run_id),
                           "- Created at: " + code(input.created_at),
                           "- Request ID: " + code(or_dash(input.request_id, input.request.request_id)),
                           "- Correlation ID: " + code(or_dash(input.correlation_id, input.request.correlation_id))});
    // A final line break is appended so the report ends with one.
    return _join_lines(out) + "\n";
}

}  // namespace vantorix
