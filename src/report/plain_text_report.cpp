/*
 * Builds the short plain-text report as labelled lines: summary, status, environment, HTTP status,
 * the curl command, the whole response body, every finding message and every relevant log entry,
 * then the developer comment. Unlike the Jira comment, no list is capped, and findings appear
 * without their severity. The result is joined without a final line break.
 */
#include "report/plain_text_report.hpp"

#include "core/i18n.hpp"
#include "report/report_values.hpp"

namespace vantorix {

std::string render_plain_text_report(const ReportInput& input, const std::vector<Finding>& findings,
                                     const std::vector<RelevantLogEntry>& relevant_logs,
                                     const std::string& suggested_comment) {
    const std::string& lang = input.language;
    std::vector<std::string> lines{
        "Scenario Verification Report",
        "",
        t(lang, "Summary", "Сводка") + ": " + input.summary,
        t(lang, "Status", "Статус") + ": " + _status_word(input.status),
        t(lang, "Environment", "Окружение") + ": " + _environment_text(input),
        t(lang, "HTTP status", "HTTP status code") + ": " + _status_code_text(input.response),
        "",
        t(lang, "Curl request:", "Curl-запрос:"),
        _curl_text(input),
        "",
        t(lang, "Response body:", "Ответ сервиса:"),
        _dump(_response_body(input)),
        "",
        t(lang, "Important Findings", "Важные наблюдения") + ":",
    };
    // Each empty list gets a single "- None" line so its heading is never left bare.
    if (findings.empty()) lines.push_back("- None");
    for (const Finding& f : findings) lines.push_back("- " + f.message);
    lines.push_back("");
    lines.push_back(t(lang, "Relevant Logs", "Релевантные логи") + ":");
    if (relevant_logs.empty()) lines.push_back("- None");
    for (const RelevantLogEntry& entry : relevant_logs) lines.push_back(_log_entry_line(entry));
    lines.push_back("");
    lines.push_back(t(lang, "Suggested Developer Comment", "Предлагаемый комментарий разработчику") + ":");
    lines.push_back(suggested_comment);
    return _join_lines(lines);
}

}  // namespace vantorix
