/*
 * Builds every report format for one run. build_investigation_report derives findings and relevant
 * logs from the input, sorts both by severity, builds the developer comment from the sorted
 * findings, and, when masking is on, redacts all of these and the input before rendering.
 * render_all then feeds the same data to the five renderers, HTML last because it embeds the
 * Markdown text, and moves the vectors into the result.
 */
#include "report/report_builder.hpp"

#include <algorithm>

#include "kube/relevant_logs.hpp"
#include "report/developer_summary.hpp"
#include "report/findings.hpp"
#include "report/html_report.hpp"
#include "report/jira_comment.hpp"
#include "report/markdown_report.hpp"
#include "report/plain_text_report.hpp"
#include "report/secret_redaction.hpp"

namespace vantorix {

namespace {

// Exact, case-sensitive match: "ERROR" ranks 3 while "error" or "Error" ranks 0.
int level_rank(std::string_view level) {
    if (level == "ERROR") return 3;
    if (level == "WARNING") return 2;
    if (level == "INFO") return 1;
    return 0;
}

// Stable, so entries of equal level keep the order in which they were extracted.
void sort_relevant_logs(std::vector<RelevantLogEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const RelevantLogEntry& a, const RelevantLogEntry& b) {
        return level_rank(a.level) > level_rank(b.level);
    });
}

// The vectors are moved into the report only after every renderer has read them; the HTML renderer
// needs the finished Markdown, so that one is rendered first.
InvestigationReport render_all(const ReportInput& input, std::vector<Finding> findings,
                               std::vector<RelevantLogEntry> relevant_logs, std::string comment,
                               const std::string& pytest_code) {
    InvestigationReport report;
    report.full_markdown = render_full_markdown(input, findings, relevant_logs, comment, pytest_code);
    report.jira_comment = render_jira_comment(input, findings, relevant_logs);
    report.developer_summary = render_developer_summary(input, findings, relevant_logs, comment);
    report.plain_text = render_plain_text_report(input, findings, relevant_logs, comment);
    report.html_report = render_html_report(input, report.full_markdown, findings, relevant_logs, comment, pytest_code);
    report.findings = std::move(findings);
    report.relevant_logs = std::move(relevant_logs);
    report.suggested_developer_comment = std::move(comment);
    return report;
}

}  // namespace

InvestigationReport build_investigation_report(const ReportInput& input, const std::string& pytest_code) {
    // The optional collection becomes a pointer that is null when no logs were collected, the form
    // both build_findings and extract_relevant_logs take.
    const MultiPodLogsResult* collection = input.kubernetes_logs ? &*input.kubernetes_logs : nullptr;
    std::vector<Finding> findings =
        build_findings(input.assertions, input.response, collection, input.timeline, input.language);
    std::vector<RelevantLogEntry> relevant_logs = kube::extract_relevant_logs(collection);
    // Sorting happens before the comment is built, so the comment sees the most severe findings
    // first.
    _sort_findings(findings);
    sort_relevant_logs(relevant_logs);
    std::string comment =
        build_suggested_developer_comment(input.status, input.summary, findings, input.assertions, input.language);
    // Pytest code is used only when the input says a draft was generated; otherwise the renderers
    // get an empty string and show their placeholder.
    const std::string& code = input.pytest_generated ? pytest_code : std::string();

    if (!input.mask_sensitive_data) return render_all(input, std::move(findings), std::move(relevant_logs), std::move(comment), code);

    // Redaction runs after the comment is built, so the comment, finding messages, log messages
    // and raw lines, the pytest code and the input itself (through _shareable_input) are all
    // passed through the same redactor.
    const SecretRedactor redactor(input);
    for (Finding& f : findings) f.message = redactor.text(f.message);
    for (RelevantLogEntry& entry : relevant_logs) {
        entry.message = redactor.text(entry.message);
        entry.raw_line = redactor.text(entry.raw_line);
    }
    comment = redactor.text(comment);
    return render_all(_shareable_input(input, redactor), std::move(findings), std::move(relevant_logs), std::move(comment),
                      redactor.text(code));
}

// Passes no pytest code, so the Markdown report shows the placeholder draft.
std::string build_markdown_report(const ReportInput& input) { return build_investigation_report(input, "").full_markdown; }

InvestigationReport ReportService::build(const ReportInput& input, const std::string& pytest_code) const {
    return build_investigation_report(input, pytest_code);
}

}  // namespace vantorix
