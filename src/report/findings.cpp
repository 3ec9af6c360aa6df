/*
 * Turns a check's response status, assertion results, Kubernetes log timeline and step timeline
 * into a deduplicated, severity-ordered list of findings, then composes the suggested comment from
 * them. A FindingSet merges findings keyed by message, and a repeat keeps the higher severity in
 * the first one's position. build_findings then stable-sorts by severity, so equal ranks keep
 * insertion order. Log lines are classified by their level first and otherwise by regex searches,
 * which a cheap ASCII pre-scan skips when they cannot match.
 */
#include "report/findings.hpp"

#include <algorithm>

#include "core/i18n.hpp"
#include "core/regex.hpp"
#include "core/text_forms.hpp"
#include "core/unicode.hpp"
#include "report/report_values.hpp"

namespace vantorix {

namespace {

const Regex& log_error_pattern() {
    // Compiled once on first use and shared by all callers; function-local static initialisation
    // is thread-safe.
    static const Regex re(
        R"((\[error\]|\berror\b|error=|error_code=|exception|traceback|failed|timeout|(?:status_code=|status=|http/\d(?:\.\d)?\s+|\breturned\s+|\bresponse\s+|\bstatus\s+)[45]\d\d\b|(?:^|\s)[45]\d\d(?=\s*\|)))",
        Regex::IGNORE_CASE);
    return re;
}

const Regex& log_warning_pattern() {
    static const Regex re(R"((\[warn(?:ing)?\]|\bwarn\b|\bwarning\b))", Regex::IGNORE_CASE);
    return re;
}

// Status-code values are integers written in decimal; anything else as it would be displayed.
std::string number_text(const Json& value) {
    if (value.is_number_integer()) return compact_json(value);
    return display_form(value);
}

bool is_empty_value(const Json& value) {
    if (value.is_null()) return true;
    if (value.is_string()) return value.get_ref<const std::string&>().empty();
    // Null, an empty string, an empty array and an empty object count as empty; numbers and
    // booleans, including 0 and false, do not.
    if (value.is_array() || value.is_object()) return value.empty();
    return false;
}

std::string field_name(const AssertionResult& result) {
    // The first non-empty of path, resolved path and original line names the field; without any,
    // the word field is used.
    for (const std::optional<std::string>* text : {&result.path, &result.resolved_path, &result.original_line})
        if (*text && !(*text)->empty()) return **text;
    return "field";
}

Finding finding(std::string severity, std::string message, std::string source) {
    return Finding{std::move(severity), std::move(message), std::move(source)};
}

}  // namespace

// Unknown severities rank 0, below info, so they sort last and lose every merge.
int _severity_rank(std::string_view severity) {
    if (severity == "error") return 3;
    if (severity == "warning") return 2;
    if (severity == "info") return 1;
    return 0;
}

void _add_finding(FindingSet& set, Finding item) {
    // Deduplication is by exact message text. The first occurrence keeps its position, and a later
    // item replaces it only with a strictly higher rank. For example, an info and then an error
    // with the same text become one error in the info's place.
    const auto found = set.index.find(item.message);
    if (found == set.index.end()) {
        set.index.emplace(item.message, set.items.size());
        set.items.push_back(std::move(item));
        return;
    }
    Finding& stored = set.items[found->second];
    if (_severity_rank(item.severity) > _severity_rank(stored.severity)) stored = std::move(item);
}

namespace {

bool is_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Most log lines are ASCII; they are collapsed without the code point round trip.
std::string collapse_whitespace(std::string_view text) {
    if (!is_ascii(text)) return unicode::collapse_whitespace(text);
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    for (char c : text) {
        if (unicode::is_space(static_cast<char32_t>(c))) {
            // pending_space is set only once out has content and is emitted only before a
            // following character. So leading and trailing whitespace vanish and inner runs shrink
            // to one space: "  a \t b " becomes "a b".
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out += ' ';
        pending_space = false;
        out += c;
    }
    return out;
}

}  // namespace

std::string _clean_log_message(std::string_view text, std::size_t max_length) {
    std::string cleaned = collapse_whitespace(text);
    // The byte size is never smaller than the code point count, so a size within the limit settles
    // it without counting.
    if (cleaned.size() <= max_length || unicode::length(cleaned) <= max_length) return cleaned;
    // Longer text keeps max_length - 1 code points and appends three dots; a limit of 10 on 15
    // characters gives 9 characters plus "...".
    return unicode::prefix(cleaned, max_length - 1) + "...";
}

namespace {

// The Unicode-aware searches are costly and most lines of a large collection are ordinary ASCII. An ASCII
// line can match the error pattern only if it holds one of its words or a 4 or 5 followed by two digits
// (every status alternative needs a 4xx or 5xx number), and the warning pattern only if it holds "warn";
// other lines skip the search.
struct AsciiHints {
    bool ascii = true;
    bool error_word = false;
    bool warn_word = false;
};

AsciiHints ascii_hints(std::string_view line) {
    AsciiHints hints;
    std::string lower;
    lower.reserve(line.size());
    bool status_digits = false;
    auto digit = [&](std::size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A non-ASCII byte abandons the pre-scan and sets both hints, so the full searches decide.
        if (static_cast<unsigned char>(c) >= 0x80) return {false, true, true};
        lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        // Any 4 or 5 followed by two digits sets the hint, even in "took 4032ms"; the regex then
        // rejects such candidates.
        status_digits = status_digits || ((c == '4' || c == '5') && digit(i + 1) && digit(i + 2));
    }
    auto has = [&](std::string_view word) { return lower.find(word) != std::string::npos; };
    hints.error_word = status_digits || has("error") || has("exception") || has("traceback") || has("failed") || has("timeout");
    hints.warn_word = has("warn");
    return hints;
}

}  // namespace

std::optional<std::string> _log_severity(std::string_view level, std::string_view raw_line) {
    // Only ERROR decides without searching. A WARNING-level line is still tried against the error
    // pattern first, so one that mentions a timeout counts as an error.
    if (level == "ERROR") return "error";
    const AsciiHints hints = ascii_hints(raw_line);
    if (hints.error_word && log_error_pattern().search(raw_line)) return "error";
    if (level == "WARNING" || (hints.warn_word && log_warning_pattern().search(raw_line))) return "warning";
    return std::nullopt;
}

std::optional<Finding> _build_assertion_finding(const AssertionResult& result, std::string_view language) {
    const std::string source = "assertions";
    // Passed assertions give at most an info finding: for a human query with a non-zero match
    // count, or for a status-code check. Other passes add nothing.
    if (result.status == "passed") {
        if (result.type == "human_query" && result.matches_count && *result.matches_count != 0)
            return finding("info", t(language, "Target object was found in response", "Целевой объект найден в response"),
                           source);
        if (result.type == "status_code") return finding("info", "HTTP status code = " + number_text(result.actual), source);
        return std::nullopt;
    }
    // Failures are tried in this order: assertion error, empty value under not_empty, failed
    // exists, status-code mismatch, and finally a warning carrying the assertion's own message.
    if (result.status == "error") return finding("error", result.message, source);
    if (result.operator_ == "not_empty" && is_empty_value(result.actual))
        return finding("warning", field_name(result) + t(language, " is empty", " пустой"), source);
    if (result.operator_ == "exists")
        return finding("warning", field_name(result) + t(language, " is missing", " отсутствует"), source);
    if (result.type == "status_code") {
        const std::string expected = number_text(result.expected);
        const std::string actual = number_text(result.actual);
        return finding("error",
                       t(language, "HTTP status code mismatch: expected " + expected + ", actual " + actual,
                         "HTTP status code не совпал: ожидали " + expected + ", получили " + actual),
                       source);
    }
    return finding("warning", result.message, source);
}

void _sort_findings(std::vector<Finding>& findings) {
    // Descending rank; the stable sort keeps source order within one severity.
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return _severity_rank(a.severity) > _severity_rank(b.severity);
    });
}

std::vector<Finding> build_findings(const std::vector<AssertionResult>& assertions, const ResponseResult& response,
                                    const MultiPodLogsResult* kubernetes_logs,
                                    const std::vector<TimelineEvent>& timeline, std::string_view language) {
    FindingSet set;
    if (response.status_code) {
        const std::int64_t code = *response.status_code;
        // Codes of 400 and above are errors. A 404 yields the error "HTTP status code = 404",
        // which a status_code assertion's info finding with the same text cannot downgrade.
        _add_finding(set, finding(code >= 400 ? "error" : "info", "HTTP status code = " + std::to_string(code), "response"));
    }
    for (const AssertionResult& result : assertions)
        if (std::optional<Finding> item = _build_assertion_finding(result, language)) _add_finding(set, std::move(*item));
    if (kubernetes_logs) {
        for (const TimelineLogEvent& event : kubernetes_logs->unified_timeline) {
            std::optional<std::string> severity = _log_severity(event.level, event.raw_line);
            if (!severity) continue;
            // The parsed message is used when it is present, and the raw line otherwise. The
            // service and level prefix keeps identical lines from different services as separate
            // findings.
            const std::string& text = event.message.empty() ? event.raw_line : event.message;
            _add_finding(set, finding(std::move(*severity), event.service + " [" + event.level + "] " + _clean_log_message(text),
                                      "logs"));
        }
    }
    for (const TimelineEvent& event : timeline) {
        // Only error and failed timeline events become findings; other statuses are ignored.
        if (event.status == "error") _add_finding(set, finding("error", event.message, "timeline"));
        else if (event.status == "failed") _add_finding(set, finding("warning", event.message, "timeline"));
    }
    _sort_findings(set.items);
    return std::move(set.items);
}

std::string build_suggested_developer_comment(std::string_view status, std::string_view summary,
                                              const std::vector<Finding>& findings,
                                              const std::vector<AssertionResult>& assertions,
                                              std::string_view language) {
    auto has_log_finding = [&](std::string_view severity) {
        return std::any_of(findings.begin(), findings.end(),
                           [&](const Finding& f) { return f.source == "logs" && f.severity == severity; });
    };
    std::string opening;
    if (status == "passed") opening = t(language, "Check completed successfully.", "Проверка завершилась успешно.");
    else if (status == "failed")
        opening = t(language, "Check completed with functional deviations.", "Проверка завершилась с функциональными отклонениями.");
    else if (status == "error")
        opening = t(language, "Check completed with a technical error.", "Проверка завершилась технической ошибкой.");
    else opening = t(language, "Check completed.", "Проверка завершилась.");
    std::string summary_line(summary);
    // Log findings change the opening only for passed checks, and error findings take precedence
    // over warnings. The summary line is replaced as well.
    if (status == "passed" && has_log_finding("error")) {
        opening = t(language, "Assertions passed, but Kubernetes logs contain errors.",
                    "Assertions прошли, но в Kubernetes logs есть ошибки.");
        summary_line = t(language, "Functional assertions passed, but the investigation found error evidence in service logs.",
                         "Функциональные assertions прошли, но расследование нашло error-события в логах сервиса.");
    } else if (status == "passed" && has_log_finding("warning")) {
        opening = t(language, "Assertions passed, but Kubernetes logs contain warnings.",
                    "Assertions прошли, но в Kubernetes logs есть warning-события.");
        summary_line = t(language, "Functional assertions passed, but the investigation found warning evidence in service logs.",
                         "Функциональные assertions прошли, но расследование нашло warning-события в логах сервиса.");
    }
    std::vector<std::string> lines{opening, summary_line};

    std::vector<const AssertionResult*> failing;
    for (const AssertionResult& result : assertions)
        if (_is_failing(result)) failing.push_back(&result);
    if (!failing.empty()) {
        lines.push_back("");
        lines.push_back(t(language, "Key observations:", "Ключевые наблюдения:"));
        // At most three failing assertion messages are listed, in assertion order.
        for (std::size_t i = 0; i < failing.size() && i < 3; ++i) lines.push_back("- " + failing[i]->message);
    }

    std::vector<Finding> important;
    for (const Finding& f : findings)
        if (f.severity == "warning" || f.severity == "error") important.push_back(f);
    // Info findings are dropped and the rest re-sorted, so the order holds whatever order the
    // caller passes; at most four are listed.
    _sort_findings(important);
    if (!important.empty()) {
        lines.push_back("");
        lines.push_back(t(language, "According to Vantorix:", "По данным Vantorix:"));
        for (std::size_t i = 0; i < important.size() && i < 4; ++i) lines.push_back("- " + important[i].message);
    }
    // Trimming removes blank edges, such as the trailing empty line left when the summary is empty
    // and no list follows.
    return unicode::trim(_join_lines(lines));
}

}  // namespace vantorix
