// The HTML page: exact item markup, and what a real HTML parser reads back from it.
#include <cstdio>
#include <fstream>
#include <memory>

#include "report/html_report.hpp"
#include "report_test_inputs.hpp"

using namespace vantorix;
using namespace vantorix::report_test;

namespace {

// Returns the first line whose trimmed form starts with the prefix, untrimmed, so callers can also
// check its indentation. It returns "" when no line matches, which makes a missing line fail the
// comparison instead of crashing.
std::string page_line(const std::string& page, std::string_view starts_with) {
    for (const std::string& line : lines_of(page))
        if (unicode::trim(line).rfind(starts_with, 0) == 0) return line;
    return "";
}

// Runs the parser check on the page; the JSON it prints, or a failure.
Json parsed_page(const std::string& page) {
    // The process id keeps the file name apart from other test processes writing to the same temp
    // directory.
    const std::string path = ::testing::TempDir() + "report_page_" + std::to_string(::getpid()) + ".html";
    {
        std::ofstream out(path, std::ios::binary);
        out << page;
    }
    // The fixture script runs under the system python3; only its standard output is captured
    // through the pipe.
    const std::string command = "/usr/bin/python3 " + std::string(VANTORIX_TEST_FIXTURES) + "/report/check_html.py " + path;
    // The pclose deleter closes the pipe if anything throws before the explicit close below.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
    // release() hands the pipe over, so the deleter does not close it a second time. The status is
    // nonzero when the script does not exit with 0.
    const int status = ::pclose(pipe.release());
    // The temp file is removed before the status is checked, so a failing run leaves nothing
    // behind.
    std::remove(path.c_str());
    EXPECT_EQ(status, 0) << "the HTML parser rejected the page";
    // On failure this returns a null Json. Callers stop on it with ASSERT_FALSE(seen.is_null())
    // before indexing.
    return status == 0 ? parse_json(output) : Json();
}

// All five characters are escaped: < > " & and the single quote, which becomes the hex reference
// &#x27;.
TEST(HtmlReport, EscapesEveryValue) {
    EXPECT_EQ(escape_html("<a href=\"x\">Tom's & co</a>"), "&lt;a href=&quot;x&quot;&gt;Tom&#x27;s &amp; co&lt;/a&gt;");
}

// Findings become li items with class "severity-" plus their severity. Log entries use the
// lowercased level as their class and render "[LEVEL] [service]" in bold, then the timestamp or
// "-" when absent, then the pod in parentheses, a br, and the message. Each list sits on one line
// indented six spaces. Newlines in the comment turn into br.
TEST(HtmlReport, ItemMarkup) {
    const std::vector<Finding> findings{{"error", "<script>alert(1)</script>", "logs"}, {"info", "ok", "response"}};
    const std::vector<RelevantLogEntry> logs{{std::nullopt, "svc", "svc-1", "WARNING", "slow & late", "raw"},
                                             {"2026-01-01T00:00:00Z", "a\"b", "p'1", "ERROR", "x", "raw"}};
    const std::string page = render_html_report(passed_input(), "md", findings, logs, "one\ntwo\nthree", "code");
    EXPECT_EQ(page_line(page, "<ul><li class=\"severity-error\">"),
              "      <ul><li class=\"severity-error\">&lt;script&gt;alert(1)&lt;/script&gt;</li>"
              "<li class=\"severity-info\">ok</li></ul>");
    EXPECT_EQ(page_line(page, "<ul><li class=\"severity-warning\">"),
              "      <ul><li class=\"severity-warning\"><strong>[WARNING] [svc]</strong> - (svc-1)<br>slow &amp; late</li>"
              "<li class=\"severity-error\"><strong>[ERROR] [a&quot;b]</strong> 2026-01-01T00:00:00Z (p&#x27;1)<br>x</li></ul>");
    EXPECT_EQ(page_line(page, "<p>one"), "      <p>one<br>two<br>three</p>");
    // The only "<script" text in the input sits inside a finding, so any occurrence here means
    // escaping failed.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.back(), '\n');
}

// For a run with Russian labels the page is marked lang "ru". An empty environment shows "-". The
// "HTTP status code" label, the title and the report summary stay in English, while the pytest
// summary label is Russian.
TEST(HtmlReport, RussianLabelsKeepTheEnglishTitles) {
    const ReportInput input = failed_input();
    const std::string page = render_html_report(input, "md", {}, {}, "c", "");
    EXPECT_EQ(lines_of(page)[1], "<html lang=\"ru\">");
    EXPECT_EQ(page_line(page, "<div><span class=\"label\">HTTP"),
              "        <div><span class=\"label\">HTTP status code</span>201</div>");
    EXPECT_EQ(page_line(page, "<div><span class=\"label\">Окружение"),
              "        <div><span class=\"label\">Окружение</span>-</div>");
    EXPECT_EQ(page_line(page, "<title>"), "  <title>Scenario Verification Report</title>");
    EXPECT_EQ(page_line(page, "<summary>Scenario"), "        <summary>Scenario Verification Report</summary>");
    EXPECT_EQ(page_line(page, "<summary>Сгенер"), "        <summary>Сгенерированный Pytest Draft</summary>");
}

// The hostile text closes li, ul and section tags. If any value went out unescaped, the parser
// would end the lists early and report non-li children. Reading back the same strings proves every
// value round-trips as text. The pre blocks must hold the Markdown and pytest verbatim. Only the
// first details element is open. The page has one hero section and six panels.
TEST(HtmlReport, ParserReadsBackExactlyWhatWasPutIn) {
    const std::string hostile = "<script>alert('x')</script> & \"quoted\" </li></ul></section>";
    const std::vector<Finding> findings{{"error", hostile, "logs"}, {"warning", "second", "assertions"}};
    const std::vector<RelevantLogEntry> logs{{std::nullopt, "svc<b>", "pod-1", "ERROR", hostile, "raw"}};
    const std::string markdown = "# Title\n<div>not markup</div>\n";
    const std::string pytest = "def test_x():\n    assert '<' != \"&\"\n";
    ReportInput input = failed_input();
    input.summary = "summary </p><p>";
    const Json seen = parsed_page(render_html_report(input, markdown, findings, logs, "a\nb <i>", pytest));
    ASSERT_FALSE(seen.is_null());
    EXPECT_EQ(seen["lang"], "ru");
    EXPECT_EQ(seen["title"], "Scenario Verification Report");
    EXPECT_EQ(seen["hero"], Json::array({"Scenario Verification Report", "summary </p><p>"}));
    EXPECT_EQ(seen["headings"], Json::array({"Сводка", "Важные наблюдения", "Релевантные логи",
                                             "Предлагаемый комментарий разработчику"}));
    EXPECT_EQ(seen["meta"], parse_json(R"([["Статус","FAILED"],["Окружение","-"],["HTTP status code","201"],["Длительность","310 ms"]])"));
    EXPECT_EQ(seen["lists"][0], Json::array({Json::array({"severity-error", hostile}), Json::array({"severity-warning", "second"})}));
    // The parser reads the br between the log header and the message back as a newline.
    EXPECT_EQ(seen["lists"][1], Json::array({Json::array({"severity-error", "[ERROR] [svc<b>] - (pod-1)\n" + hostile})}));
    EXPECT_EQ(seen["list_children"], Json::array({"li"}));
    EXPECT_EQ(seen["comment"], "a\nb <i>");
    EXPECT_EQ(seen["details_open"], Json::array({true, false}));
    EXPECT_EQ(seen["summaries"], Json::array({"Scenario Verification Report", "Сгенерированный Pytest Draft"}));
    EXPECT_EQ(seen["pre"], Json::array({markdown, pytest}));
    EXPECT_EQ(seen["sections"], Json::array({"hero", "panel", "panel", "panel", "panel", "panel", "panel"}));
}

// Empty findings and empty logs each render one "None" item with no class, so the null class comes
// back as null. With no pytest draft, the second pre holds a placeholder line instead.
TEST(HtmlReport, EmptyListsAndNoPytest) {
    const Json seen = parsed_page(render_html_report(error_input(), "md", {}, {}, "", ""));
    ASSERT_FALSE(seen.is_null());
    EXPECT_EQ(seen["lists"], parse_json(R"([[[null,"None"]],[[null,"None"]]])"));
    EXPECT_EQ(seen["pre"][1], "# Pytest draft was not generated for this run.");
}

}  // namespace
