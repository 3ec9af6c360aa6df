#include "report/secret_redaction.hpp"

#include <algorithm>

#include "core/unicode.hpp"
#include "core/url.hpp"
#include "security/masking.hpp"

namespace vantorix {

namespace {

// A whole secret value shorter than this is too likely to occur by chance in unrelated text.
constexpr std::size_t MIN_SECRET_CHARS = 4;
// Pieces of a secret (the token after "Bearer", a cookie's value) must be longer still.
constexpr std::size_t MIN_PIECE_CHARS = 8;

std::vector<std::string_view> split_any(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of(separators, start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (!piece.empty()) out.push_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

void replace_all(std::string& text, std::string_view needle, std::string_view replacement) {
    std::size_t at = text.find(needle);
    while (at != std::string::npos) {
        text.replace(at, needle.size(), replacement);
        at = text.find(needle, at + replacement.size());
    }
}

void redact_optional(std::optional<std::string>& text, const SecretRedactor& redactor) {
    if (text) text = redactor.text(*text);
}

}  // namespace

SecretRedactor::SecretRedactor(const ReportInput& input) {
    for (const auto& [name, value] : input.request.headers) collect(value, _is_sensitive_key(name));
    collect(input.request.body, false);
    collect(input.response.body, false);
    const std::string query = split_url(input.request.url).query;
    for (std::string_view pair : split_any(query, "&;")) {
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && _is_sensitive_key(pair.substr(0, eq))) add(pair.substr(eq + 1));
    }
    std::sort(secrets_.begin(), secrets_.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    secrets_.erase(std::unique(secrets_.begin(), secrets_.end()), secrets_.end());
}

void SecretRedactor::collect(const Json& value, bool sensitive) {
    if (value.is_object()) {
        for (const auto& [key, item] : value.items()) collect(item, sensitive || _is_sensitive_key(key));
    } else if (value.is_array()) {
        for (const Json& item : value) collect(item, sensitive);
    } else if (sensitive && value.is_string()) {
        add(value.get_ref<const std::string&>());
    } else if (sensitive && value.is_number()) {
        add(compact_json(value));
    }
}

void SecretRedactor::add(std::string_view candidate) {
    if (candidate == MASK_TEXT) return;
    if (unicode::length(candidate) >= MIN_SECRET_CHARS) secrets_.emplace_back(candidate);
    // "Bearer <token>", "a=1; b=2": the token and the cookie values may turn up on their own.
    for (std::string_view piece : split_any(candidate, " \t;,")) {
        // Of a "name=value" piece only the value is secret.
        if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) piece = piece.substr(eq + 1);
        if (piece.size() != candidate.size() && unicode::length(piece) >= MIN_PIECE_CHARS) secrets_.emplace_back(piece);
    }
}

std::string SecretRedactor::text(std::string_view text) const {
    std::string out(text);
    for (const std::string& secret : secrets_) replace_all(out, secret, MASK_TEXT);
    return mask_emails(out);
}

Json SecretRedactor::value(const Json& value) const {
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto& [key, item] : value.items())
            out[key] = _is_sensitive_key(key) ? Json(std::string(MASK_TEXT)) : this->value(item);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& item : value) out.push_back(this->value(item));
        return out;
    }
    if (value.is_string()) return text(value.get_ref<const std::string&>());
    return value;
}

ReportInput _shareable_input(const ReportInput& input, const SecretRedactor& redactor) {
    ReportInput out;
    out.scenario_name = input.scenario_name;
    out.environment = input.environment;
    out.language = input.language;
    if (input.curl) out.curl = redactor.text(*input.curl);
    out.mask_sensitive_data = input.mask_sensitive_data;
    out.run_id = input.run_id;
    out.created_at = input.created_at;
    out.status = input.status;
    out.summary = redactor.text(input.summary);
    out.pytest_generated = input.pytest_generated;
    out.request_id = input.request_id;
    out.correlation_id = input.correlation_id;
    // The timeline feeds only the findings, which are redacted on their own.

    RequestResult& request = out.request;
    request.method = input.request.method;
    request.url = redactor.text(input.request.url);
    for (const auto& [name, value] : input.request.headers_masked) request.headers_masked.emplace_back(name, redactor.value(value));
    request.headers = request.headers_masked;
    request.body_masked = redactor.value(input.request.body_masked);
    request.body = request.body_masked;
    request.request_id = input.request.request_id;
    request.correlation_id = input.request.correlation_id;

    out.response.status_code = input.response.status_code;
    out.response.duration_ms = input.response.duration_ms;
    out.response.body_masked = redactor.value(input.response.body_masked);
    out.response.body = out.response.body_masked;

    out.assertions = input.assertions;
    for (AssertionResult& result : out.assertions) {
        result.message = redactor.text(result.message);
        for (std::optional<std::string>* text : {&result.path, &result.warning_text, &result.query, &result.original_line,
                                                 &result.resolved_path, &result.check})
            redact_optional(*text, redactor);
        result.expected = redactor.value(result.expected);
        result.actual = redactor.value(result.actual);
        result.matched_object_preview = redactor.value(result.matched_object_preview);
    }

    if (input.kubernetes_logs) {
        // Of the collection the renderings read only the pod results' labels and correlated lines.
        MultiPodLogsResult& logs = out.kubernetes_logs.emplace();
        logs.status = input.kubernetes_logs->status;
        logs.namespace_ = input.kubernetes_logs->namespace_;
        logs.container = input.kubernetes_logs->container;
        logs.logs = input.kubernetes_logs->logs;
        for (PodLogsResult& pod : logs.logs) {
            pod.logs = redactor.text(pod.logs);
            pod.correlated_logs = redactor.text(pod.correlated_logs);
            pod.non_correlated_logs = redactor.text(pod.non_correlated_logs);
            redact_optional(pod.error_text, redactor);
        }
    }
    return out;
}

}  // namespace vantorix
