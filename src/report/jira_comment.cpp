/*
 * Builds the short bug-tracker comment: a status word, what was checked, the result, and up to
 * three relevant log lines. The first failing assertion, when there is one, drives both the check
 * and result lines; otherwise the scenario name or summary fills them. Findings are accepted but
 * not read.
 */
#include "report/jira_comment.hpp"

#include "core/i18n.hpp"
#include "report/report_values.hpp"

namespace vantorix {

namespace {

// Cap on log lines; the caller in report_builder sorts entries by level first, so these are the
// most severe ones.
constexpr std::size_t JIRA_LOG_LINES = 3;

// Falls back in order: the failing assertion's query, then the scenario name, then the summary; an
// empty string counts as absent and moves to the next choice.
std::string checked_text(const ReportInput& input, const AssertionResult* failing) {
    if (failing && failing->query && !failing->query->empty()) return *failing->query;
    if (input.scenario_name && !input.scenario_name->empty()) return *input.scenario_name;
    return input.summary;
}

}  // namespace

std::string render_jira_comment(const ReportInput& input, const std::vector<Finding>& /*findings*/,
                                const std::vector<RelevantLogEntry>& relevant_logs) {
    const std::string& lang = input.language;
    // Null when no assertion fails; the result line then shows the summary instead of an assertion
    // message.
    const AssertionResult* failing = _first_failing(input.assertions);
    std::vector<std::string> lines{_status_word(input.status),
                                   "",
                                   t(lang, "Check:", "Проверка:"),
                                   checked_text(input, failing),
                                   "",
                                   t(lang, "Result:", "Результат:"),
                                   failing ? failing->message : input.summary,
                                   "",
                                   t(lang, "Relevant logs:", "Релевантные логи:")};
    // An empty list gets one placeholder line; otherwise the loop takes at most the first three
    // entries, e.g. five entries give three lines.
    if (relevant_logs.empty()) lines.push_back(t(lang, "- No relevant logs", "- Нет релевантных логов"));
    for (std::size_t i = 0; i < relevant_logs.size() && i < JIRA_LOG_LINES; ++i)
        lines.push_back(_log_entry_line(relevant_logs[i]));
    // No final line break is added here, unlike the Markdown and HTML renderers.
    return _join_lines(lines);
}

}  // namespace vantorix
