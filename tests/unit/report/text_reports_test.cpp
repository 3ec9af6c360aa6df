// Edge cases of the plain-text report, the Jira comment and the developer summary.
#include "report/developer_summary.hpp"
#include "report/jira_comment.hpp"
#include "report/plain_text_report.hpp"
#include "report/report_values.hpp"
#include "report_test_inputs.hpp"

using namespace vantorix;
using namespace vantorix::report_test;

namespace {

std::vector<RelevantLogEntry> entries(int count) {
    std::vector<RelevantLogEntry> out;
    for (int i = 1; i <= count; ++i) out.push_back({std::nullopt, "svc", "svc-1", "ERROR", "m" + std::to_string(i), "raw"});
    return out;
}

std::vector<std::string> log_lines(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& line : lines_of(text))
        if (line.rfind("- [ERROR] [svc]", 0) == 0) out.push_back(line);
    return out;
}

TEST(JiraComment, FirstFailingHumanCheckShowsItsQuery) {
    ReportInput input = failed_input();
    std::swap(input.assertions[0], input.assertions[1]);
    const std::vector<std::string> lines = lines_of(render_jira_comment(input, {}, {}));
    EXPECT_EQ(lines[3], "статус равен paid");
    EXPECT_EQ(lines[6], "Expected status equals paid, but got created");
    EXPECT_EQ(lines[9], "- Нет релевантных логов");
}

TEST(JiraComment, FailingPathCheckShowsTheScenarioName) {
    ReportInput input = failed_input();
    input.scenario_name = "Create order";
    EXPECT_EQ(lines_of(render_jira_comment(input, {}, {}))[3], "Create order");
}

TEST(RelevantLogLimits, JiraThreeSummaryFivePlainAll) {
    const ReportInput input = passed_input();
    EXPECT_EQ(log_lines(render_jira_comment(input, {}, entries(4))).size(), 3u);
    EXPECT_EQ(log_lines(render_developer_summary(input, {}, entries(4), "C")).size(), 4u);
    EXPECT_EQ(log_lines(render_developer_summary(input, {}, entries(7), "C")).size(), 5u);
    EXPECT_EQ(log_lines(render_plain_text_report(input, {}, entries(17), "C")).size(), 17u);
}

TEST(DeveloperSummary, FindingsCappedAtFive) {
    std::vector<Finding> findings;
    for (int i = 1; i <= 7; ++i) findings.push_back({"warning", "f" + std::to_string(i), "assertions"});
    const std::string text = render_developer_summary(passed_input(), findings, {}, "C");
    EXPECT_TRUE(has_line(text, "- [WARNING] f5"));
    EXPECT_FALSE(has_line(text, "- [WARNING] f6"));
    const std::string plain = render_plain_text_report(passed_input(), findings, {}, "C");
    EXPECT_TRUE(has_line(plain, "- f7"));
}

// A body whose pretty dump has the given number of lines and characters: an array of texts.
Json body_of(int lines, int chars) {
    // "[" + (lines - 2) items + "]"; each item line is `  "xxx",` (last without comma).
    Json body = Json::array();
    const int items = lines - 2;
    int used = 1 + 1 + 1;  // "[", "\n" before "]", "]"
    for (int i = 0; i < items; ++i) used += 1 + 2 + 2 + (i + 1 < items ? 1 : 0);  // newline, indent, quotes, comma
    const int letters = chars - used;
    for (int i = 0; i < items; ++i) body.push_back(std::string(i == 0 ? letters - (items - 1) : 1, 'a'));
    return body;
}

TEST(DeveloperSummary, ResponsePreviewLimits) {
    struct Case {
        int lines;
        int chars;
        bool shown;
    };
    for (const Case c : {Case{6, 1200, true}, Case{7, 300, false}, Case{6, 1201, false}, Case{3, 40, true}}) {
        ReportInput input = passed_input();
        input.response.body = body_of(c.lines, c.chars);
        const std::string dump = pretty_json(input.response.body);
        ASSERT_EQ(lines_of(dump).size(), static_cast<std::size_t>(c.lines));
        ASSERT_EQ(unicode::length(dump), static_cast<std::size_t>(c.chars));
        const std::string preview = _developer_response_preview(input);
        if (c.shown) EXPECT_EQ(preview, dump);
        else
            EXPECT_EQ(preview, "Response is too long to include here (" + std::to_string(c.lines) + " lines, " +
                                   std::to_string(c.chars) + " chars). See Full Report or Response viewer.");
    }
}

TEST(DeveloperSummary, TextAndNullBodies) {
    ReportInput input = error_input();
    EXPECT_EQ(_developer_response_preview(input), "-");
    input.response.body = "short text body";
    EXPECT_EQ(_developer_response_preview(input), "short text body");
    input.response.body = std::string(1300, 'q');
    input.language = "ru";
    EXPECT_EQ(_developer_response_preview(input),
              "Ответ слишком длинный для Developer Summary (1 строк, 1300 символов). Смотри Full Report или Response viewer.");
}

TEST(DeveloperSummary, CurlFallsBackToMethodAndUrl) {
    ReportInput input = passed_input();
    input.curl = "";
    const std::vector<std::string> lines = lines_of(render_developer_summary(input, {}, {}, "C"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "GET https://api.example.com/orders?id=1&x=2"), lines.end());
}

}  // namespace

namespace {

TEST(LineCount, SameAsSplittingIntoLines) {
    for (const std::string text : {"", "a", "a\n", "a\nb", "\n", "\n\n", "a\r\nb\rc", "a\r\n", "\r", "x\x0by\x0cz",
                                   "a\x1c" "b\x1d" "c\x1e", "a\u0085b", "a\u2028b\u2029", "ж\nж", "a\n\nb\n", " "}) {
        EXPECT_EQ(_line_count(text), unicode::split_lines(text).size()) << text;
    }
}

}  // namespace
