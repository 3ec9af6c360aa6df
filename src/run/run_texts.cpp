/*
 * Builds the short texts a run writes about itself. The summary and the assertions timeline step
 * are both derived from counts of assertion statuses. The report curl is either the user's text or
 * a command rebuilt from the masked request with shell quoting, and the pod logs are joined into
 * one block of text per pod.
 */
#include "run/run_texts.hpp"

#include <algorithm>

#include "core/i18n.hpp"
#include "core/json.hpp"
#include "core/text_forms.hpp"
#include "core/unicode.hpp"

namespace vantorix {

namespace {

// Absent codes print as "None", matching the pipeline's log and event texts.
std::string code_text(std::optional<std::int64_t> status_code) {
    return status_code ? std::to_string(*status_code) : "None";
}

std::size_t count_status(const std::vector<AssertionResult>& results, std::string_view status) {
    return static_cast<std::size_t>(
        std::count_if(results.begin(), results.end(), [&](const AssertionResult& r) { return r.status == status; }));
}

// The pointer refers into results and is only valid while that vector lives unchanged.
const AssertionResult* first_with_status(const std::vector<AssertionResult>& results, std::string_view status) {
    const auto it =
        std::find_if(results.begin(), results.end(), [&](const AssertionResult& r) { return r.status == status; });
    return it == results.end() ? nullptr : &*it;
}

}  // namespace

// Precedence: a curl error, then an execution error, then the assertion results. With no failures,
// the first error's message is returned, or the all-passed text for an empty or fully passed list.
// Two or more failures with a status code give a count: two failures with 500 give "Request
// completed with HTTP 500, but 2 assertions failed." A single failure, or failures without a code,
// describe the first failed result.
std::string _build_summary(std::optional<std::int64_t> status_code, const std::vector<AssertionResult>& results,
                           std::string_view lang, const std::optional<std::string>& execution_error,
                           const std::optional<std::string>& curl_error) {
    if (curl_error && !curl_error->empty())
        return t(lang, "Curl parsing failed: ", "Ошибка парсинга curl: ") + *curl_error;
    if (execution_error && !execution_error->empty())
        return t(lang, "Request execution failed: ", "Ошибка выполнения запроса: ") + *execution_error;
    const std::size_t failed = count_status(results, "failed");
    if (failed == 0) {
        // Results with errors but no failures: the first error tells the user what went wrong.
        if (const AssertionResult* error = first_with_status(results, "error")) return error->message;
        return t(lang, "All checks passed. The service behavior matches the expected result.",
                 "Все проверки прошли. Поведение сервиса соответствует ожидаемому результату.");
    }
    const std::string code = code_text(status_code);
    if (failed > 1 && status_code)
        return t(lang, "Request completed with HTTP " + code + ", but " + std::to_string(failed) + " assertions failed.",
                 "Запрос завершился с HTTP " + code + ", но " + std::to_string(failed) + " assertions не прошли.");
    // At least one failed result exists here, so the pointer is not null.
    const AssertionResult& first = *first_with_status(results, "failed");
    const std::string path = first.path.value_or("None");
    if (first.type == "json_path" && first.operator_ == "not_empty")
        return t(lang, "Request returned HTTP " + code + ", but `" + path + "` is empty or missing.",
                 "Запрос вернул HTTP " + code + ", но `" + path + "` пустой или отсутствует.");
    if (first.type == "json_path" && first.operator_ == "exists")
        return t(lang, "Request returned HTTP " + code + ", but `" + path + "` is missing in the response.",
                 "Запрос вернул HTTP " + code + ", но `" + path + "` отсутствует в response.");
    // Expected and actual are shown in display form, for example "expected 200, actual 500".
    if (first.type == "status_code") {
        const std::string expected = display_form(first.expected), actual = display_form(first.actual);
        return t(lang, "Service returned unexpected HTTP status code: expected " + expected + ", actual " + actual + ".",
                 "Сервис вернул неожиданный HTTP status code: ожидали " + expected + ", получили " + actual + ".");
    }
    return first.message;
}

// Errors outrank failures. Example: 5 results with 2 failed and no errors give status "failed" and
// "2 of 5 assertions failed".
TimelineEvent _build_assertions_timeline_event(const std::vector<AssertionResult>& results, std::string_view lang) {
    const std::string failed = std::to_string(count_status(results, "failed"));
    const std::string errors = std::to_string(count_status(results, "error"));
    const std::string passed = std::to_string(count_status(results, "passed"));
    TimelineEvent event;
    event.step = "assertions_evaluated";
    if (errors != "0") {
        event.status = "error";
        event.message = t(lang, errors + " assertion errors occurred during evaluation",
                          "Во время проверки произошло ошибок assertions: " + errors);
    } else if (failed != "0") {
        const std::string total = std::to_string(results.size());
        event.status = "failed";
        event.message = t(lang, failed + " of " + total + " assertions failed",
                          "Не прошли " + failed + " из " + total + " assertions");
    } else {
        event.status = "passed";
        event.message = t(lang, "All " + passed + " assertions passed", "Все " + passed + " assertions прошли");
    }
    return event;
}

// Only ASCII letters, digits and the listed characters are left unquoted; any non-ASCII byte
// forces quoting. Each single quote becomes '"'"', which closes the quote, adds a double-quoted
// quote and reopens it: it's becomes 'it'"'"'s'.
std::string shell_quote(std::string_view value) {
    if (value.empty()) return "''";
    const bool safe = std::all_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x80 && std::isalnum(u)) || std::string_view("_%+=:,./-@").find(c) != std::string_view::npos;
    });
    if (safe) return std::string(value);
    std::string out = "'";
    for (char c : value) {
        if (c == '\'') out += "'\"'\"'";
        else out.push_back(c);
    }
    return out + "'";
}

// The masked command always has --location. It has -X only for a method that is non-empty and not
// GET, one --header per masked header in map order, and --data with a string body as is or any
// other JSON body in compact form.
std::string _build_report_curl(const std::string& curl, const RequestResult& request, bool masked) {
    if (!masked) return curl;
    std::vector<std::string> tokens{"curl", "--location", shell_quote(request.url)};
    if (!request.method.empty() && unicode::to_upper(request.method) != "GET") {
        tokens.emplace_back("-X");
        tokens.push_back(shell_quote(unicode::to_upper(request.method)));
    }
    for (const auto& [name, value] : request.headers_masked) {
        tokens.emplace_back("--header");
        tokens.push_back(shell_quote(name + ": " + display_form(value)));
    }
    if (!request.body_masked.is_null()) {
        tokens.emplace_back("--data");
        tokens.push_back(shell_quote(request.body_masked.is_string() ? request.body_masked.get<std::string>()
                                                                     : compact_json(request.body_masked)));
    }
    std::string out;
    for (const std::string& token : tokens) out += (out.empty() ? "" : " ") + token;
    return out;
}

// Returns an empty text for absent or empty logs. Each pod gets a header block followed by its
// logs, or its error text when the pod did not pass, with blocks separated by blank lines and the
// whole result trimmed.
std::string _build_kubernetes_logs_text(const std::optional<MultiPodLogsResult>& logs) {
    if (!logs || logs->logs.empty()) return "";
    std::vector<std::string> blocks;
    for (const PodLogsResult& pod : logs->logs) {
        // An absent or empty service name falls back to the pod name.
        const std::string service = pod.service_name && !pod.service_name->empty() ? *pod.service_name : pod.pod;
        std::string header = "Service: " + service + " | Pod: " + pod.pod;
        if (pod.selector && !pod.selector->empty()) header += " | Selector: " + *pod.selector;
        header += " | Status: " + unicode::to_upper(pod.status);
        blocks.push_back(header);
        blocks.push_back(pod.status == "passed" ? pod.logs : pod.error_text.value_or(""));
    }
    std::string out;
    for (std::size_t i = 0; i < blocks.size(); ++i) out += (i ? "\n\n" : "") + blocks[i];
    return unicode::trim(out);
}

}  // namespace vantorix
