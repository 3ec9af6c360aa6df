#pragma once
#include <string>
#include <vector>

#include "report/report_records.hpp"

namespace vantorix {

// The full Markdown report of one run (ends with a line break).
std::string render_full_markdown(const ReportInput& input, const std::vector<Finding>& findings,
                                 const std::vector<RelevantLogEntry>& relevant_logs,
                                 const std::string& suggested_comment, const std::string& pytest_code);

}  // namespace vantorix
