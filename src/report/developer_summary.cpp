/*
 * Builds the plain-text developer summary with headings in the input's language. It lists at most
 * five findings and at most five relevant log lines, then the curl command, a response preview and
 * the suggested comment. The response body is shown only when it fits both the line and the
 * character limit; otherwise a note gives its counts.
 */
#include "report/developer_summary.hpp"

#include "core/i18n.hpp"
#include "core/unicode.hpp"
#include "report/report_values.hpp"

namespace vantorix {

namespace {

constexpr std::size_t SUMMARY_FINDINGS = 5;
constexpr std::size_t SUMMARY_LOG_LINES = 5;

}  // namespace

std::string _developer_response_preview(const ReportInput& input) {
    std::string dump = _dump(_response_body(input));
    // Characters are counted as code points, not bytes. A dump of 7 lines, or one of 1201
    // characters, is replaced by the note.
    const std::size_t chars = unicode::length(dump);
    const std::size_t lines = _line_count(dump);
    if (lines <= DEVELOPER_RESPONSE_MAX_LINES && chars <= DEVELOPER_RESPONSE_MAX_CHARS) return dump;
    const std::string line_count = std::to_string(lines);
    const std::string char_count = std::to_string(chars);
    return t(input.language,
             "Response is too long to include here (" + line_count + " lines, " + char_count +
                 " chars). See Full Report or Response viewer.",
             "Ответ слишком длинный для Developer Summary (" + line_count + " строк, " + char_count +
                 " символов). Смотри Full Report или Response viewer.");
}

std::string render_developer_summary(const ReportInput& input, const std::vector<Finding>& findings,
                                     const std::vector<RelevantLogEntry>& relevant_logs,
                                     const std::string& suggested_comment) {
    const std::string& lang = input.language;
    std::vector<std::string> lines{"Developer Summary", "", t(lang, "Findings:", "Наблюдения:")};
    // With no findings, this single placeholder line is added and the loop below adds nothing.
    if (findings.empty()) lines.push_back(t(lang, "- No findings", "- Нет наблюдений"));
    for (std::size_t i = 0; i < findings.size() && i < SUMMARY_FINDINGS; ++i)
        lines.push_back("- [" + unicode::to_upper(findings[i].severity) + "] " + findings[i].message);
    lines.push_back("");
    lines.push_back(t(lang, "Relevant logs:", "Релевантные логи:"));
    if (relevant_logs.empty()) lines.push_back(t(lang, "- No relevant logs", "- Нет релевантных логов"));
    for (std::size_t i = 0; i < relevant_logs.size() && i < SUMMARY_LOG_LINES; ++i)
        lines.push_back(_log_entry_line(relevant_logs[i]));
    // Code fences wrap the curl text and the preview so they render as bash and json blocks.
    lines.insert(lines.end(), {"", t(lang, "Curl request:", "Curl-запрос:"), "```bash", _curl_text(input), "```", "",
                               t(lang, "Response body:", "Ответ сервиса:"), "```json", _developer_response_preview(input),
                               "```", "", t(lang, "Suggested developer comment:", "Предлагаемый комментарий разработчику:"),
                               suggested_comment});
    return _join_lines(lines);
}

}  // namespace vantorix
