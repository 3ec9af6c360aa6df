#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "report/report_records.hpp"

namespace vantorix {

inline constexpr std::size_t DEVELOPER_RESPONSE_MAX_LINES = 6;
inline constexpr std::size_t DEVELOPER_RESPONSE_MAX_CHARS = 1200;

// The dump of the response body to show, or a "too long" note with its line and character counts.
std::string _developer_response_preview(const ReportInput& input);

// A fuller note for developers: findings, relevant logs, the request, a short response and the comment.
std::string render_developer_summary(const ReportInput& input, const std::vector<Finding>& findings,
                                     const std::vector<RelevantLogEntry>& relevant_logs,
                                     const std::string& suggested_comment);

}  // namespace vantorix
