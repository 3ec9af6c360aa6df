#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/report_records.hpp"

// Findings: the short, ordered, de-duplicated observations a run yields, and the comment for developers.
namespace vantorix {

// "error" 3, "warning" 2, "info" 1, anything else 0.
int _severity_rank(std::string_view severity);

// Findings keyed by message, in the order their messages first appeared.
struct FindingSet {
    std::vector<Finding> items;
    std::unordered_map<std::string, std::size_t> index;
};

// A new message is appended; a known one is replaced in place only by a strictly more severe finding.
void _add_finding(FindingSet& set, Finding finding);

// White-space runs become one blank, the ends are trimmed; past `max_length` characters the text is cut
// to max_length - 1 characters and "...".
std::string _clean_log_message(std::string_view text, std::size_t max_length = 260);

// "error", "warning" or nothing for a log event's level and raw line.
std::optional<std::string> _log_severity(std::string_view level, std::string_view raw_line);

std::optional<Finding> _build_assertion_finding(const AssertionResult& result, std::string_view language);

// Findings from the response, the checks, the collected logs (may be null) and the run timeline, most
// severe first (stable).
std::vector<Finding> build_findings(const std::vector<AssertionResult>& assertions, const ResponseResult& response,
                                    const MultiPodLogsResult* kubernetes_logs,
                                    const std::vector<TimelineEvent>& timeline, std::string_view language = "en");

std::string build_suggested_developer_comment(std::string_view status, std::string_view summary,
                                              const std::vector<Finding>& findings,
                                              const std::vector<AssertionResult>& assertions,
                                              std::string_view language = "en");

// Stable sort, most severe first.
void _sort_findings(std::vector<Finding>& findings);

}  // namespace vantorix
