#pragma once
#include <string>

#include "report/report_records.hpp"

namespace vantorix {

// Findings, relevant logs, suggested comment and the five renderings of one report variant.
InvestigationReport build_investigation_report(const ReportInput& input, const std::string& pytest_code);

// The full Markdown of the report built with no pytest code.
std::string build_markdown_report(const ReportInput& input);

// Stateless; one instance serves every run.
class ReportService {
public:
    InvestigationReport build(const ReportInput& input, const std::string& pytest_code) const;
};

}  // namespace vantorix
