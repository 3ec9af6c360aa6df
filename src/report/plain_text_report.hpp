#pragma once
#include <string>
#include <vector>

#include "report/report_records.hpp"

namespace vantorix {

// The short plain-text report: summary lines, curl, whole response, every finding and relevant entry.
std::string render_plain_text_report(const ReportInput& input, const std::vector<Finding>& findings,
                                     const std::vector<RelevantLogEntry>& relevant_logs,
                                     const std::string& suggested_comment);

}  // namespace vantorix
