#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "report/report_records.hpp"

namespace vantorix {

// & < > " ' as entities.
std::string escape_html(std::string_view text);

// A self-contained page (no scripts, no external files) ending with a line break.
std::string render_html_report(const ReportInput& input, const std::string& full_markdown,
                               const std::vector<Finding>& findings, const std::vector<RelevantLogEntry>& relevant_logs,
                               const std::string& suggested_comment, const std::string& pytest_code);

}  // namespace vantorix
