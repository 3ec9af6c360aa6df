/*
 * Evaluates assertions against a finished run. Status-code and JSON-path assertions are checked
 * directly. A human_query assertion is parsed into checks that are routed by domain (http, json,
 * logs, performance, kubernetes). In intent mode each check reads the whole run. In query mode the
 * JSON checks first find an object whose filter field equals the filter value and then read fields
 * inside it, while non-JSON checks still run in intent mode. Every result is passed, failed or
 * error. A std::exception thrown while checking becomes an error result instead of stopping the
 * remaining assertions.
 */
#include "assertions/assertion_evaluation.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "assertions/human_query_parser.hpp"
#include "assertions/json_paths.hpp"
#include "assertions/operators.hpp"
#include "core/text_forms.hpp"
#include "core/unicode.hpp"

namespace vantorix {

namespace {

// Prefix for the message of any result whose evaluation threw.
const std::string EVALUATION_ERROR = "Assertion evaluation error: ";

// What intent checks may look at.
struct RunData {
    std::optional<std::int64_t> status_code;
    // Held by reference, so a RunData must not outlive the body it was built from.
    const Json& body;
    std::optional<std::int64_t> duration_ms;
    // Null when no Kubernetes logs were collected; logs and kubernetes checks then give an error
    // result.
    const MultiPodLogsResult* logs;
    // Language found by the parser; it picks the wording of messages and type-coercion warnings.
    std::string language;
};

// A missing status or duration becomes JSON null, so it is compared and shown as null.
Json optional_json(const std::optional<std::int64_t>& value) { return value ? Json(*value) : Json(nullptr); }

// Text shown in messages when the entity name is absent.
std::string label(const std::optional<std::string>& text) { return text.value_or("None"); }

// ---- status-code and JSON-path assertions ----

AssertionResult base_result(const AssertionInput& a) {
    // Fills the fields shared by status-code, JSON-path and error results; a missing operator is
    // shown as "unknown".
    AssertionResult r;
    r.type = a.type;
    r.operator_ = a.operator_.value_or("unknown");
    r.expected = a.expected;
    return r;
}

AssertionResult evaluate_status_code(std::optional<std::int64_t> status_code, const AssertionInput& a) {
    AssertionResult r = base_result(a);
    r.actual = optional_json(status_code);
    const bool equal = plainly_equal(r.actual, a.expected);
    // Any operator other than "equals", including a missing one, acts as not-equals. For example,
    // expected 200 against status 404 passes under "not_equals" and under any unknown operator
    // name.
    const bool passed = a.operator_ == "equals" ? equal : !equal;
    r.status = passed ? "passed" : "failed";
    r.message = passed ? "Status code assertion passed" : _format_message(a, r.actual);
    return r;
}

AssertionResult evaluate_json_path(const Json& body, const AssertionInput& a) {
    AssertionResult r = base_result(a);
    const std::string path = a.path.value_or("");
    PathMatch found;
    // An unresolvable path throws PathLookupError. That counts as a pass only for not_exists;
    // otherwise the lookup error text becomes the failure message.
    try {
        found = resolve_json_path(body, path);
    } catch (const PathLookupError& e) {
        const bool passed = a.operator_ == "not_exists";
        r.status = passed ? "passed" : "failed";
        r.path = a.path;
        r.message = passed ? "Path " + path + " does not exist as expected" : e.what();
        return r;
    }
    const bool passed = _evaluate_json_operator(a, *found.value);
    r.status = passed ? "passed" : "failed";
    // Reports the path returned by the lookup rather than the requested text.
    r.path = found.path;
    r.actual = *found.value;
    r.message = passed ? "Assertion passed for " + found.path : _format_message(a, r.actual);
    return r;
}

// Result for an assertion whose evaluation threw; path and query are kept so the caller can tell
// which assertion it was.
AssertionResult evaluation_error(const AssertionInput& a, const std::string& text) {
    AssertionResult r = base_result(a);
    r.status = "error";
    r.path = a.path;
    r.query = a.query;
    r.message = EVALUATION_ERROR + text;
    return r;
}

// ---- human results ----

AssertionResult human_result(const AssertionInput& a, const HumanQueryCheck& c) {
    // Each human-query result starts from its check: the type is always human_query, and query is
    // the full assertion text, or empty when absent.
    AssertionResult r;
    r.type = "human_query";
    r.operator_ = c.operator_;
    r.query = a.query.value_or("");
    r.original_line = c.original_line;
    r.domain = c.domain;
    r.check = c.check;
    return r;
}

// path and resolved_path always receive the same value here.
void set_path(AssertionResult& r, const std::optional<std::string>& path) { r.path = r.resolved_path = path; }

// A warning is appended to the message and also kept alone in warning_text. For example, the
// message "Object found." with warning W gives "Object found. Warning: W".
void set_outcome(AssertionResult& r, bool passed, std::string message, std::optional<std::string> warning = {}) {
    r.status = passed ? "passed" : "failed";
    r.message = warning ? message + " Warning: " + *warning : std::move(message);
    r.warning_text = std::move(warning);
}

// Clears expected, actual and any warning, so an error result carries only its message. A caller
// that wants expected shown must set it again afterwards, as query_field_check does.
void set_error(AssertionResult& r, std::string message) {
    r.status = "error";
    r.message = std::move(message);
    r.expected = nullptr;
    r.actual = nullptr;
    r.warning_text.reset();
}

// Only these comparing operators get a type-coercion warning when they pass.
bool warns_on(std::string_view op) {
    return op == "equals" || op == "not_equals" || op == "contains" || op == "not_contains";
}

// Looks the field up by its exact path text; when it is absent, null is returned so the warning
// helper still receives a value.
Json exact_or_null(const Json& value, std::string_view path) {
    const Json* found = find_by_exact_path(value, path);
    return found ? *found : Json(nullptr);
}

// Keeps at most the first five lines; for example, 8 error lines give an array of 5.
Json first_items(const std::vector<std::string>& items) {
    Json out = Json::array();
    for (std::size_t i = 0; i < items.size() && i < 5; ++i) out.push_back(items[i]);
    return out;
}

// An object with the filter field equal to the filter value somewhere in the body.
AssertionResult object_exists(const AssertionInput& a, const HumanQueryCheck& c, const Json& body,
                              const std::string& language) {
    AssertionResult r = human_result(a, c);
    const std::string field = c.filter_field.value_or("");
    // Searches the whole body for objects whose field equals the filter value. The count covers
    // every match, but only the first match supplies the path, actual and preview.
    const std::vector<PathMatch> matches = find_objects_by_field(body, field, c.filter_value);
    r.expected = Json::object({{field, c.filter_value}});
    r.matches_count = static_cast<std::int64_t>(matches.size());
    const std::string where = field + "=" + display_form(c.filter_value);
    if (matches.empty()) {
        set_outcome(r, false, "Object not found: " + where + ".");
        return r;
    }
    set_path(r, matches.front().path);
    r.actual = r.matched_object_preview = *matches.front().value;
    set_outcome(r, true, "Object found: " + label(c.entity_name) + " where " + where + ".",
                _type_coercion_warning(c.filter_field, exact_or_null(r.actual, field), c.filter_value, language));
    return r;
}

AssertionResult json_field_check(const AssertionInput& a, const HumanQueryCheck& c, const Json& body,
                                 const std::string& language) {
    AssertionResult r = human_result(a, c);
    r.expected = c.expected_value;
    const std::string field = c.assertion_field.value_or("");
    PathMatch found;
    try {
        // Same not_exists rule as evaluate_json_path; the requested field is reported as the path
        // because nothing was resolved.
        found = resolve_json_path(body, field);
    } catch (const PathLookupError& e) {
        const bool passed = c.operator_ == "not_exists";
        set_path(r, field);
        set_outcome(r, passed, passed ? "Path does not exist as expected." : e.what());
        return r;
    }
    const bool passed = _matches_operator(c.operator_, *found.value, c.expected_value);
    // The resolved dot path is converted to display form before it is reported.
    set_path(r, _dot_path_to_display(found.path));
    r.actual = *found.value;
    if (passed) {
        set_outcome(r, true, "JSON assertion passed for " + field + ".",
                    warns_on(c.operator_)
                        ? _type_coercion_warning(c.assertion_field, r.actual, c.expected_value, language)
                        : std::nullopt);
        return r;
    }
    // On failure a json_path-style input is built only so that _format_message words the message
    // as it would for a plain JSON-path assertion.
    AssertionInput as_path;
    as_path.type = "json_path";
    as_path.operator_ = c.operator_;
    as_path.expected = c.expected_value;
    as_path.path = field;
    set_outcome(r, false, _format_message(as_path, r.actual));
    return r;
}

AssertionResult http_check(const AssertionInput& a, const HumanQueryCheck& c, const RunData& run) {
    AssertionResult r = human_result(a, c);
    const Json status = optional_json(run.status_code);
    const std::string got = display_form(status);
    // status_code uses the check's own operator and expected value; the other http checks use a
    // fixed operator with no expected value.
    if (c.check == "status_code") {
        r.expected = c.expected_value;
        r.actual = status;
        const bool passed = _matches_operator(c.operator_, status, c.expected_value);
        set_outcome(r, passed,
                    passed ? "HTTP status assertion passed: " + got
                           : "HTTP status assertion failed: expected " + c.operator_ + " " +
                                 display_form(c.expected_value) + ", got " + got);
    } else if (c.check == "request_success") {
        r.actual = status;
        const bool passed = _matches_operator("successful", status, nullptr);
        set_outcome(r, passed, passed ? "Request completed successfully." : "Request was not successful: status " + got);
    } else if (c.check == "response_json") {
        // Here actual is the body's type name, not the body itself.
        r.actual = type_name(run.body);
        const bool passed = _matches_operator("is_json", run.body, nullptr);
        set_outcome(r, passed, passed ? "Response body is JSON." : "Response body is not JSON.");
    } else if (c.check == "response_body") {
        r.actual = run.body;
        const bool passed = _matches_operator("not_empty", run.body, nullptr);
        set_outcome(r, passed, passed ? "Response body is not empty." : "Response body is empty.");
    } else {
        set_error(r, "Unsupported human assertion intent: " + c.domain + "/" + c.check);
    }
    return r;
}

AssertionResult logs_check(const AssertionInput& a, const HumanQueryCheck& c, const RunData& run) {
    AssertionResult r = human_result(a, c);
    // Each log check needs the logs pointer; without it the result is an error, not a failure.
    if (!run.logs) {
        set_error(r, "Kubernetes logs are not available for this check.");
        return r;
    }
    const std::string expected = display_form(c.expected_value);
    if (c.check == "no_errors") {
        std::vector<std::string> lines;
        for (const TimelineLogEvent& event : run.logs->unified_timeline)
            if (event.level == "ERROR" || event.highlighted) lines.push_back(event.raw_line);
        r.actual = first_items(lines);
        set_outcome(r, lines.empty(), lines.empty() ? "No error lines found in logs." : "Error lines were found in logs.");
    } else if (c.check == "service_not_status") {
        const std::string service = c.assertion_field.value_or("");
        std::vector<std::string> lines;
        // Lines of the named service are gathered case-insensitively by service name. Each is kept
        // when it contains the expected text exactly, so this text match is case-sensitive.
        for (std::string& line : _service_log_lines(run.logs, service))
            if (line.find(expected) != std::string::npos) lines.push_back(std::move(line));
        r.expected = c.expected_value;
        r.actual = first_items(lines);
        set_outcome(r, lines.empty(),
                    lines.empty() ? service + " did not return " + expected + "."
                                  : service + " returned " + expected + " in logs.");
    } else if (c.check == "logs_contains") {
        // Both sides are lowercased, so this search ignores case; on a hit, actual holds the
        // lowercased needle.
        const std::string needle = unicode::to_lower(expected);
        const bool found = unicode::to_lower(_all_logs_text(run.logs)).find(needle) != std::string::npos;
        r.expected = c.expected_value;
        if (found) r.actual = needle;
        set_outcome(r, !found, found ? "Logs contain " + expected + "." : "Logs do not contain " + expected + ".");
    } else {
        set_error(r, "Unsupported human assertion intent: " + c.domain + "/" + c.check);
    }
    return r;
}

AssertionResult performance_check(const AssertionInput& a, const HumanQueryCheck& c, const RunData& run) {
    AssertionResult r = human_result(a, c);
    r.expected = c.expected_value;
    r.actual = optional_json(run.duration_ms);
    // Always compares with less_than, whatever the check's operator is; a missing duration is
    // compared as null.
    const bool passed = _matches_operator("less_than", r.actual, c.expected_value);
    const std::string took = display_form(r.actual);
    set_outcome(r, passed,
                passed ? "Request completed in " + took + " ms."
                       : "Request took " + took + " ms, expected less than " + display_form(c.expected_value) + " ms.");
    return r;
}

AssertionResult kubernetes_check(const AssertionInput& a, const HumanQueryCheck& c, const RunData& run) {
    AssertionResult r = human_result(a, c);
    // At least one pod entry is needed; an empty pod list gives the same error as missing logs.
    if (!run.logs || run.logs->logs.empty()) {
        set_error(r, "Kubernetes pod metadata is not available for this check.");
        return r;
    }
    Json values = Json::array();
    if (c.check == "pod_ready") {
        for (const PodLogsResult& pod : run.logs->logs)
            if (pod.ready) values.push_back(*pod.ready);
        r.actual = values;
        const bool passed = !values.empty() && std::all_of(values.begin(), values.end(), [](const Json& v) {
            return v.get<bool>();
        });
        set_outcome(r, passed, passed ? "All discovered pods are Ready." : "Some discovered pods are not Ready.");
    } else if (c.check == "pod_restart_count") {
        // When is_truthy rejects the expected value, 0 is used instead, so by default each
        // reported restart count must equal 0.
        const Json expected = is_truthy(c.expected_value) ? c.expected_value : Json(0);
        for (const PodLogsResult& pod : run.logs->logs)
            if (pod.restart_count) values.push_back(*pod.restart_count);
        r.expected = c.expected_value;
        r.actual = values;
        const bool passed = !values.empty() && std::all_of(values.begin(), values.end(), [&](const Json& v) {
            return plainly_equal(v, expected);
        });
        set_outcome(r, passed, passed ? "Pods were not restarted." : "Some pods have restart count above zero.");
    } else {
        set_error(r, "Unsupported human assertion intent: " + c.domain + "/" + c.check);
    }
    return r;
}

AssertionResult evaluate_intent(const AssertionInput& a, const HumanQueryCheck& c, const RunData& run) {
    // Dispatches on domain. In json, only object_exists searches for an object; every other json
    // check resolves a path. A std::exception from any check becomes an error result for that
    // check alone.
    try {
        if (c.domain == "http") return http_check(a, c, run);
        if (c.domain == "json")
            return c.check == "object_exists" ? object_exists(a, c, run.body, run.language)
                                              : json_field_check(a, c, run.body, run.language);
        if (c.domain == "logs") return logs_check(a, c, run);
        if (c.domain == "performance") return performance_check(a, c, run);
        if (c.domain == "kubernetes") return kubernetes_check(a, c, run);
        AssertionResult r = human_result(a, c);
        set_error(r, "Unsupported human assertion intent: " + c.domain + "/" + c.check);
        return r;
    } catch (const std::exception& e) {
        AssertionResult r = human_result(a, c);
        set_error(r, EVALUATION_ERROR + e.what());
        return r;
    }
}

// One result per check, in check order; an empty list of checks gives no results.
std::vector<AssertionResult> _execute_intent_mode(const AssertionInput& a, const std::vector<HumanQueryCheck>& checks,
                                                  const RunData& run) {
    std::vector<AssertionResult> out;
    out.reserve(checks.size());
    for (const HumanQueryCheck& c : checks) out.push_back(evaluate_intent(a, c, run));
    return out;
}

// ---- query mode ----

struct FoundObject {
    // Path of the first matching object; field paths are appended to it.
    std::string path;
    const Json* value;
    // Number of objects that matched the filter.
    std::int64_t count;
    // Type-coercion warning about the filter match, carried into each field check on this object.
    std::optional<std::string> filter_warning;
};

AssertionResult query_field_check(const AssertionInput& a, const HumanQueryCheck& c, const ParsedHumanQuery& q,
                                  const FoundObject& found) {
    AssertionResult r = human_result(a, c);
    r.expected = c.expected_value;
    r.matched_object_preview = *found.value;
    r.matches_count = found.count;
    const std::string filter_field = q.filter_field.value_or("");
    // Messages are built only when needed, since just one of success or failure is used.
    const auto success = [&] { return _human_success_message(q.language, filter_field, q.filter_value, c.assertion_field, c.operator_); };
    const auto failure = [&] {
        return _human_failure_message(q.language, filter_field, q.filter_value, c.assertion_field, c.operator_,
                                      c.expected_value);
    };
    const std::string field = c.assertion_field.value_or("");
    try {
        PathMatch local;
        try {
            local = resolve_json_path(*found.value, field);
        } catch (const PathLookupError&) {
            // A field missing inside the found object passes only for not_exists; the reported
            // path joins the object's path with the requested field.
            const bool passed = c.operator_ == "not_exists";
            set_path(r, _append_resolved_path(found.path, field));
            set_outcome(r, passed, passed ? success() : failure(), found.filter_warning);
            return r;
        }
        const bool passed = _matches_operator(c.operator_, *local.value, c.expected_value);
        set_path(r, _append_resolved_path(found.path, local.path));
        r.actual = *local.value;
        std::optional<std::string> warning = found.filter_warning;
        // A check warning is joined to the filter warning with "; "; for example, filter warning F
        // and check warning C give "F; C".
        if (passed && warns_on(c.operator_)) {
            if (auto check_warning = _type_coercion_warning(c.assertion_field, r.actual, c.expected_value, q.language))
                warning = warning ? *warning + "; " + *check_warning : *check_warning;
        }
        set_outcome(r, passed, passed ? success() : failure(), std::move(warning));
    } catch (const std::exception& e) {
        set_path(r, std::nullopt);
        set_error(r, EVALUATION_ERROR + e.what());
        r.expected = c.expected_value;
    }
    return r;
}

// First line of the query as written, or empty when the query is empty or absent.
std::string first_line_as_written(const std::optional<std::string>& query) {
    const std::vector<std::string> lines = unicode::split_lines(query.value_or(""));
    return lines.empty() ? std::string() : lines.front();
}

std::vector<AssertionResult> _execute_query_mode(const AssertionInput& a, const ParsedHumanQuery& q,
                                                 const std::vector<HumanQueryCheck>& json_checks, const Json& body) {
    const std::string filter_field = q.filter_field.value_or("");
    const std::vector<PathMatch> matches = find_objects_by_field(body, filter_field, q.filter_value);
    // When no object matches the filter, a single failed object_match result stands in for all the
    // JSON checks.
    if (matches.empty()) {
        AssertionResult r;
        r.status = "failed";
        r.type = "human_query";
        r.operator_ = "human_query";
        r.query = a.query.value_or("");
        r.original_line = first_line_as_written(a.query);
        r.matches_count = 0;
        r.domain = "json";
        r.check = "object_match";
        r.message = _human_object_not_found_message(q.language, filter_field, q.filter_value);
        return {r};
    }
    // Field checks use only the first match. Its warning compares that object's filter field with
    // the filter value.
    FoundObject found{matches.front().path, matches.front().value, static_cast<std::int64_t>(matches.size()),
                      _type_coercion_warning(q.filter_field, exact_or_null(*matches.front().value, filter_field),
                                             q.filter_value, q.language)};
    std::vector<AssertionResult> out;
    for (const HumanQueryCheck& c : json_checks) {
        // An object-existence line among the checks asks about the response as a whole, as it
        // does in intent mode; every other JSON check reads the object found.
        if (c.check == "object_exists") {
            RunData whole{std::nullopt, body, std::nullopt, nullptr, q.language};
            out.push_back(evaluate_intent(a, c, whole));
        } else {
            out.push_back(query_field_check(a, c, q, found));
        }
    }
    return out;
}

std::string human_prefix(std::string_view language, std::string_view filter_field, const Json& filter_value) {
    const std::string where = std::string(filter_field) + "=" + display_form(filter_value) + ". ";
    // Any language that _human_language does not map to "en" gets Russian text.
    return _human_language(language) == "en" ? "Object found where " + where : "Найден объект где " + where;
}

std::string check_label(const std::optional<std::string>& field) {
    // An empty or missing field is shown as "-".
    return field && !field->empty() ? *field : "-";
}

}  // namespace

std::string _human_object_not_found_message(std::string_view language, std::string_view filter_field,
                                            const Json& filter_value) {
    const std::string where = std::string(filter_field) + "=" + display_form(filter_value) + ".";
    return _human_language(language) == "en" ? "Object not found: " + where : "Объект не найден: " + where;
}

// In English, known operators have their own wording and others fall back to the field followed by
// the operator name. The Russian branch has its own wording only for the four emptiness and
// existence operators.
std::string _human_success_message(std::string_view language, std::string_view filter_field,
                                   const Json& filter_value, const std::optional<std::string>& check_field,
                                   std::string_view op) {
    const std::string field = check_label(check_field);
    const std::string prefix = human_prefix(language, filter_field, filter_value);
    const std::string o(op);
    if (_human_language(language) == "en") {
        if (op == "not_empty") return prefix + "Check passed: " + field + " is not empty.";
        if (op == "empty") return prefix + "Check passed: " + field + " is empty.";
        if (op == "exists") return prefix + "Check passed: " + field + " exists.";
        if (op == "not_exists") return prefix + "Check passed: " + field + " does not exist.";
        if (op == "equals") return prefix + "Check passed: " + field + " matches expected value.";
        if (op == "not_equals") return prefix + "Check passed: " + field + " differs from expected value.";
        if (op == "contains") return prefix + "Check passed: " + field + " contains expected value.";
        return prefix + "Check passed: " + field + " " + o + ".";
    }
    if (op == "not_empty") return prefix + "Проверка пройдена: " + field + " не пустой.";
    if (op == "empty") return prefix + "Проверка пройдена: " + field + " пустой.";
    if (op == "exists") return prefix + "Проверка пройдена: " + field + " существует.";
    if (op == "not_exists") return prefix + "Проверка пройдена: " + field + " не существует.";
    return prefix + "Проверка пройдена: " + field + " " + o + ".";
}

// Same shape as the success message. For comparing operators and unknown ones, the expected value,
// rendered by display_form, is added to the text.
std::string _human_failure_message(std::string_view language, std::string_view filter_field,
                                   const Json& filter_value, const std::optional<std::string>& check_field,
                                   std::string_view op, const Json& expected) {
    const std::string field = check_label(check_field);
    const std::string prefix = human_prefix(language, filter_field, filter_value);
    const std::string value = display_form(expected);
    if (_human_language(language) == "en") {
        if (op == "not_empty") return prefix + "Check failed: " + field + " is empty.";
        if (op == "empty") return prefix + "Check failed: " + field + " is not empty.";
        if (op == "exists") return prefix + "Check failed: " + field + " does not exist.";
        if (op == "not_exists") return prefix + "Check failed: " + field + " exists.";
        if (op == "equals") return prefix + "Check failed: " + field + " does not equal " + value + ".";
        if (op == "not_equals") return prefix + "Check failed: " + field + " equals " + value + ".";
        if (op == "contains") return prefix + "Check failed: " + field + " does not contain " + value + ".";
        return prefix + "Check failed: " + field + " " + std::string(op) + " " + value + ".";
    }
    if (op == "not_empty") return prefix + "Проверка не пройдена: " + field + " пустой.";
    if (op == "empty") return prefix + "Проверка не пройдена: " + field + " не пустой.";
    if (op == "exists") return prefix + "Проверка не пройдена: " + field + " не существует.";
    if (op == "not_exists") return prefix + "Проверка не пройдена: " + field + " существует.";
    if (op == "equals") return prefix + "Проверка не пройдена: " + field + " не равен " + value + ".";
    if (op == "not_equals") return prefix + "Проверка не пройдена: " + field + " равен " + value + ".";
    if (op == "contains") return prefix + "Проверка не пройдена: " + field + " не содержит " + value + ".";
    return prefix + "Проверка не пройдена: " + field + " " + std::string(op) + " " + value + ".";
}

// Joins the log text of pods whose logs are not empty, using newlines and skipping empty entries
// so no blank separators appear; null gives an empty string.
std::string _all_logs_text(const MultiPodLogsResult* logs) {
    if (!logs) return "";
    std::string out;
    bool first = true;
    for (const PodLogsResult& pod : logs->logs) {
        if (pod.logs.empty()) continue;
        if (!first) out += "\n";
        out += pod.logs;
        first = false;
    }
    return out;
}

// Service names match case-insensitively. Pod log text is split into lines, then matching timeline
// events are added, and repeats between the two sources are not removed.
std::vector<std::string> _service_log_lines(const MultiPodLogsResult* logs, std::string_view service) {
    std::vector<std::string> out;
    if (!logs) return out;
    const std::string wanted = unicode::to_lower(service);
    for (const PodLogsResult& pod : logs->logs)
        if (unicode::to_lower(pod.service_name.value_or("")) == wanted)
            for (std::string& line : unicode::split_lines(pod.logs)) out.push_back(std::move(line));
    for (const TimelineLogEvent& event : logs->unified_timeline)
        if (unicode::to_lower(event.service) == wanted) out.push_back(event.raw_line);
    return out;
}

std::vector<AssertionResult> execute_human_query(std::optional<std::int64_t> status_code, const Json& body,
                                                 const AssertionInput& assertion,
                                                 std::optional<std::int64_t> duration_ms,
                                                 const MultiPodLogsResult* kubernetes_logs) {
    // The query is parsed once; its language also goes into RunData for message wording.
    const ParsedHumanQuery parsed = parse_human_query(assertion.query.value_or(""));
    const RunData run{status_code, body, duration_ms, kubernetes_logs, parsed.language};
    // Any mode other than "query" evaluates every check against the whole run.
    if (parsed.mode != "query") return _execute_intent_mode(assertion, parsed.checks, run);
    std::vector<HumanQueryCheck> json_checks;
    std::vector<HumanQueryCheck> other_checks;
    // Query mode splits the checks: json checks take the object-finding path, all others go
    // through intent mode.
    for (const HumanQueryCheck& c : parsed.checks) (c.domain == "json" ? json_checks : other_checks).push_back(c);
    std::vector<AssertionResult> out;
    if (!json_checks.empty()) out = _execute_query_mode(assertion, parsed, json_checks, body);
    // Query-mode results come first, then the other checks in their original order.
    for (AssertionResult& r : _execute_intent_mode(assertion, other_checks, run)) out.push_back(std::move(r));
    return out;
}

std::vector<AssertionResult> evaluate_assertions(std::optional<std::int64_t> status_code, const Json& body,
                                                 const std::vector<AssertionInput>& assertions,
                                                 std::optional<std::int64_t> duration_ms,
                                                 const MultiPodLogsResult* kubernetes_logs) {
    std::vector<AssertionResult> out;
    for (const AssertionInput& a : assertions) {
        try {
            // A human query can produce many results, while other types produce exactly one. Any
            // type other than human_query or status_code is evaluated as a JSON-path assertion.
            if (a.type == "human_query") {
                for (AssertionResult& r : execute_human_query(status_code, body, a, duration_ms, kubernetes_logs))
                    out.push_back(std::move(r));
            } else if (a.type == "status_code") {
                out.push_back(evaluate_status_code(status_code, a));
            } else {
                out.push_back(evaluate_json_path(body, a));
            }
        } catch (const std::exception& e) {
            // A throwing assertion becomes one error result, and the later assertions still run.
            out.push_back(evaluation_error(a, e.what()));
        }
    }
    return out;
}

// Returns a copy in which each json_path assertion's path is replaced by its resolved form;
// missing, empty or unresolvable paths are left as given.
std::vector<AssertionInput> resolve_assertion_paths(const Json& body, const std::vector<AssertionInput>& assertions) {
    std::vector<AssertionInput> out = assertions;
    for (AssertionInput& a : out) {
        if (a.type != "json_path" || !a.path || a.path->empty()) continue;
        try {
            // A lookup failure leaves this assertion's path unchanged.
            a.path = resolve_json_path(body, *a.path).path;
        } catch (const PathLookupError&) {
        }
    }
    return out;
}

}  // namespace vantorix
