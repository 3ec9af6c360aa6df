/*
 * Renders one run as a standalone HTML page: a stylesheet built from two constant tables, a title
 * block, a summary grid, the findings and relevant log lists, the developer comment, and two
 * collapsible blocks holding the Markdown report and the pytest draft. The page is built as a
 * vector of pre-indented lines and joined once by _join_lines. Every value from the input, the
 * findings or the logs passes through escape_html before it reaches the markup; only the fixed
 * tags and CSS here are written raw. The helpers in the anonymous namespace each return one
 * escaped fragment for render_html_report to place.
 */
#include "report/html_report.hpp"

#include <utility>

#include "core/i18n.hpp"
#include "core/unicode.hpp"
#include "report/report_values.hpp"

namespace vantorix {

namespace {

using Lines = std::vector<std::string>;

// CSS custom properties written inside the :root block; STYLE_RULES reads them through var(), and
// the three severity colours pair with the .severity-error, .severity-warning and .severity-info
// classes.
const char* const ROOT_PROPERTIES[] = {
    "--bg: #f6f3ec;",      "--panel: #fffdf8;", "--text: #1f2937;",  "--muted: #6b7280;",      "--line: #d8d0c2;",
    "--error: #b91c1c;",   "--warning: #b45309;", "--info: #0f766e;", "--code-bg: #111827;", "--code-text: #e5eef8;",
};

// Written one element per line; adjacent string literals join at compile time, so a rule split
// across two source lines, such as body or pre, is still a single element and a single output
// line.
const char* const STYLE_RULES[] = {
    "* { box-sizing: border-box; }",
    "body { margin: 0; font-family: -apple-system, BlinkMacSystemFont, \"Segoe UI\", sans-serif; background: var(--bg); "
    "color: var(--text); }",
    ".page { max-width: 1040px; margin: 0 auto; padding: 28px 20px 48px; }",
    ".hero { margin-bottom: 20px; }",
    ".panel { background: var(--panel); border: 1px solid var(--line); border-radius: 18px; padding: 18px 20px; "
    "margin-bottom: 16px; }",
    "h1, h2 { margin: 0 0 12px; }",
    "h1 { font-size: 1.8rem; }",
    "h2 { font-size: 1rem; }",
    "p, li { line-height: 1.55; }",
    "ul { margin: 0; padding-left: 20px; }",
    ".meta-grid { display: grid; grid-template-columns: repeat(2, minmax(0, 1fr)); gap: 12px; }",
    ".label { display: block; color: var(--muted); font-size: 0.82rem; margin-bottom: 4px; }",
    "details { border-top: 1px solid var(--line); padding-top: 10px; }",
    "summary { cursor: pointer; font-weight: 700; }",
    "pre { margin: 0; padding: 14px; border-radius: 14px; background: var(--code-bg); color: var(--code-text); "
    "overflow: auto; white-space: pre-wrap; }",
    ".severity-error { color: var(--error); font-weight: 700; }",
    ".severity-warning { color: var(--warning); font-weight: 700; }",
    ".severity-info { color: var(--info); font-weight: 700; }",
};

std::string indent(int spaces, std::string_view line) { return std::string(spaces, ' ') + std::string(line); }

// An empty list gives one "None" item so the ul is never empty. The severity becomes part of the
// class name, so "error" picks up .severity-error; a severity outside the three styled words
// yields a class with no rule and plain text.
std::string finding_items(const std::vector<Finding>& findings) {
    if (findings.empty()) return "<li>None</li>";
    std::string out;
    for (const Finding& f : findings)
        out += "<li class=\"severity-" + escape_html(f.severity) + "\">" + escape_html(f.message) + "</li>";
    return out;
}

std::string log_items(const std::vector<RelevantLogEntry>& entries) {
    if (entries.empty()) return "<li>None</li>";
    std::string out;
    for (const RelevantLogEntry& e : entries) {
        // The level is lowercased only for the class name, so "ERROR" maps to .severity-error
        // while the visible label keeps its original case; a missing timestamp shows as "-".
        out += "<li class=\"severity-" + escape_html(unicode::to_lower(e.level)) + "\"><strong>[" + escape_html(e.level) +
               "] [" + escape_html(e.service) + "]</strong> " + escape_html(e.timestamp.value_or("-")) + " (" +
               escape_html(e.pod) + ")<br>" + escape_html(e.message) + "</li>";
    }
    return out;
}

// Expects text that escape_html has already processed. Escaping leaves '\n' untouched, so each
// newline survives to become <br> here; converting before escaping would turn the inserted tags
// into &lt;br&gt;.
std::string with_breaks(std::string_view escaped) {
    std::string out;
    out.reserve(escaped.size());
    for (char c : escaped) {
        if (c == '\n') out += "<br>";
        else out += c;
    }
    return out;
}

std::string meta_item(std::string_view label, std::string_view value) {
    return "<div><span class=\"label\">" + escape_html(label) + "</span>" + escape_html(value) + "</div>";
}

}  // namespace

// Works byte by byte; bytes of multi-byte UTF-8 sequences are all 0x80 or above and never equal
// these ASCII characters, so non-ASCII text passes unchanged. Example: a<b & "c" becomes a&lt;b
// &amp; &quot;c&quot;.
std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#x27;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string render_html_report(const ReportInput& input, const std::string& full_markdown,
                               const std::vector<Finding>& findings, const std::vector<RelevantLogEntry>& relevant_logs,
                               const std::string& suggested_comment, const std::string& pytest_code) {
    const std::string& lang = input.language;
    const std::string title = "Scenario Verification Report";
    // An empty draft is replaced by a Python comment line so the collapsed block is never blank;
    // the Markdown renderer uses the same wording.
    const std::string pytest_shown = pytest_code.empty() ? "# Pytest draft was not generated for this run." : pytest_code;
    Lines out{"<!DOCTYPE html>",
              "<html lang=\"" + escape_html(lang) + "\">",
              "<head>",
              indent(2, "<meta charset=\"UTF-8\">"),
              indent(2, "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">"),
              indent(2, "<title>" + escape_html(title) + "</title>"),
              indent(2, "<style>"),
              indent(4, ":root {")};
    // Properties sit two levels deeper than the :root line opened above, and the closing brace
    // returns to its level.
    for (const char* property : ROOT_PROPERTIES) out.push_back(indent(6, property));
    out.push_back(indent(4, "}"));
    for (const char* rule : STYLE_RULES) out.push_back(indent(4, rule));
    const std::string open_panel = indent(4, "<section class=\"panel\">");
    const std::string close_section = indent(4, "</section>");
    // Sections follow in a fixed order. The Markdown report goes into a pre inside an open details
    // element, so it shows raw Markdown source, escaped, not rendered; the pytest block starts
    // collapsed. The suggested comment alone keeps its line breaks as <br>.
    out.insert(out.end(),
               {indent(2, "</style>"), "</head>", "<body>", indent(2, "<div class=\"page\">"),
                indent(4, "<section class=\"hero\">"), indent(6, "<h1>" + escape_html(title) + "</h1>"),
                indent(6, "<p>" + escape_html(input.summary) + "</p>"), close_section,
                open_panel, indent(6, "<h2>" + escape_html(t(lang, "Summary", "Сводка")) + "</h2>"),
                indent(6, "<div class=\"meta-grid\">"),
                indent(8, meta_item(t(lang, "Status", "Статус"), _status_word(input.status))),
                indent(8, meta_item(t(lang, "Environment", "Окружение"), _environment_text(input))),
                indent(8, meta_item(t(lang, "HTTP status", "HTTP status code"), _status_code_text(input.response))),
                indent(8, meta_item(t(lang, "Duration", "Длительность"), std::to_string(input.response.duration_ms) + " ms")),
                indent(6, "</div>"), close_section,
                open_panel, indent(6, "<h2>" + escape_html(t(lang, "Important Findings", "Важные наблюдения")) + "</h2>"),
                indent(6, "<ul>" + finding_items(findings) + "</ul>"), close_section,
                open_panel, indent(6, "<h2>" + escape_html(t(lang, "Relevant Logs", "Релевантные логи")) + "</h2>"),
                indent(6, "<ul>" + log_items(relevant_logs) + "</ul>"), close_section,
                open_panel,
                indent(6, "<h2>" +
                              escape_html(t(lang, "Suggested Developer Comment", "Предлагаемый комментарий разработчику")) +
                              "</h2>"),
                indent(6, "<p>" + with_breaks(escape_html(suggested_comment)) + "</p>"), close_section,
                open_panel, indent(6, "<details open>"), indent(8, "<summary>" + escape_html(title) + "</summary>"),
                indent(8, "<pre>" + escape_html(full_markdown) + "</pre>"), indent(6, "</details>"), close_section,
                open_panel, indent(6, "<details>"),
                indent(8, "<summary>" + escape_html(t(lang, "Generated Pytest Draft", "Сгенерированный Pytest Draft")) +
                              "</summary>"),
                indent(8, "<pre>" + escape_html(pytest_shown) + "</pre>"), indent(6, "</details>"), close_section,
                indent(2, "</div>"), "</body>", "</html>"});
    // _join_lines adds no final newline, so one is appended here to end the page with a line
    // break.
    return _join_lines(out) + "\n";
}

}  // namespace vantorix
