// Each rendering of the representative runs against texts derived by hand from the line tables.
#include <functional>

#include "report/developer_summary.hpp"
#include "report/html_report.hpp"
#include "report/jira_comment.hpp"
#include "report/markdown_report.hpp"
#include "report/plain_text_report.hpp"
#include "report_test_inputs.hpp"

using namespace vantorix;
using namespace vantorix::report_test;

namespace {

// One scenario per golden run: the input, its findings and relevant log entries, the developer
// comment, and a pytest draft. Only "passed" carries a pytest draft; "failed" and "error" pass an
// empty string.
struct Case {
    std::string name;
    ReportInput input;
    std::vector<Finding> findings;
    std::vector<RelevantLogEntry> relevant_logs;
    std::string comment;
    std::string pytest;
};

// Builds a fresh vector on every call. Each name here must match a value given to
// INSTANTIATE_TEST_SUITE_P and the prefix of that run's golden file names.
std::vector<Case> cases() {
    return {
        {"passed", passed_input(), passed_findings(), {}, passed_comment(), passed_pytest()},
        {"failed", failed_input(), failed_findings(), failed_relevant_logs(), failed_comment(), ""},
        {"error", error_input(), error_findings(), {}, error_comment(), ""},
    };
}

class GoldenReports : public ::testing::TestWithParam<std::string> {
protected:
    // Rebuilds every case and returns a copy of the one named by the test parameter. A parameter
    // with no matching case throws, so that test fails instead of silently comparing nothing.
    Case the_case() const {
        for (Case& c : cases())
            if (c.name == GetParam()) return c;
        throw std::runtime_error("unknown case");
    }
};

// Compared without appending "\n", so the Markdown render must already end with the single line
// break the golden file has.
TEST_P(GoldenReports, FullMarkdownEndsWithOneLineBreak) {
    const Case c = the_case();
    expect_same_lines(render_full_markdown(c.input, c.findings, c.relevant_logs, c.comment, c.pytest),
                      read_golden(c.name + ".full_markdown.md"));
}

// These three have no final line break; the golden files do.
TEST_P(GoldenReports, PlainText) {
    const Case c = the_case();
    expect_same_lines(render_plain_text_report(c.input, c.findings, c.relevant_logs, c.comment) + "\n",
                      read_golden(c.name + ".plain_text.txt"));
}

TEST_P(GoldenReports, JiraComment) {
    const Case c = the_case();
    expect_same_lines(render_jira_comment(c.input, c.findings, c.relevant_logs) + "\n",
                      read_golden(c.name + ".jira_comment.txt"));
}

TEST_P(GoldenReports, DeveloperSummary) {
    const Case c = the_case();
    expect_same_lines(render_developer_summary(c.input, c.findings, c.relevant_logs, c.comment) + "\n",
                      read_golden(c.name + ".developer_summary.txt"));
}

// Each TEST_P above runs once per name. The name picks the case and the golden file prefix, e.g.
// "failed" reads "failed.plain_text.txt".
INSTANTIATE_TEST_SUITE_P(Runs, GoldenReports, ::testing::Values("passed", "failed", "error"));

// The page is given the error run's golden Markdown as its text rather than a fresh render. This
// result then depends on that golden file and the HTML renderer, not on render_full_markdown.
TEST(GoldenHtml, ErrorRunPage) {
    const ReportInput input = error_input();
    const std::string markdown = read_golden("error.full_markdown.md");
    expect_same_lines(render_html_report(input, markdown, error_findings(), {}, error_comment(), ""),
                      read_golden("error.html_report.html"));
}

}  // namespace
