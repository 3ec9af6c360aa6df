#pragma once
#include <string>
#include <vector>

#include "report/report_records.hpp"

namespace vantorix {

// A compact verdict for the bug tracker (plain lines, no wiki mark-up). The findings are not shown.
std::string render_jira_comment(const ReportInput& input, const std::vector<Finding>& findings,
                                const std::vector<RelevantLogEntry>& relevant_logs);

}  // namespace vantorix
