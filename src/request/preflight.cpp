/*
 * Runs a pasted curl command end to end and packs the results into records. _preflight_curl parses
 * the text and, when asked, injects correlation headers into the parsed request before anything is
 * built from it. It then sends the request once through run_request and fills the validation
 * record from the request and response records. Headers and bodies are kept both as sent and
 * masked.
 */
#include "request/preflight.hpp"

#include "core/log.hpp"
#include "request/curl_parser.hpp"
#include "request/log_text.hpp"
#include "security/masking.hpp"

namespace vantorix {

namespace {

// Copies a JSON object's members into an OrderedMap in the order items() yields them.
records::OrderedMap<Json> to_map(const Json& object) {
    records::OrderedMap<Json> out;
    for (const auto& [name, value] : object.items()) out.emplace_back(name, value);
    return out;
}

}  // namespace

RequestResult build_request_result(const ParsedRequest& parsed, const std::optional<RequestIds>& ids) {
    RequestResult r;
    r.method = parsed.method;
    r.url = parsed.url;
    Json headers = Json::object();
    // Headers pass through a JSON object, so a name that repeats exactly ends up as one entry
    // holding the last value.
    for (const auto& [name, value] : parsed.headers) headers[name] = value;
    r.headers = to_map(headers);
    r.body = parsed.body;
    r.headers_masked = to_map(mask_sensitive_data(headers));
    r.body_masked = mask_sensitive_data(parsed.body);
    if (ids) {
        r.request_id = ids->request_id;
        r.correlation_id = ids->correlation_id;
    }
    return r;
}

ResponseResult build_response_result(const RunExecutionResult& execution) {
    ResponseResult r;
    r.status_code = execution.status_code;
    r.body = execution.body;
    r.body_masked = mask_sensitive_data(execution.body);
    r.duration_ms = execution.duration_ms;
    return r;
}

PreflightResult _preflight_curl(std::string_view curl, bool local_mode, bool inject_correlation,
                                const std::optional<std::string>& request_id,
                                const std::optional<std::string>& correlation_id, const RunnerOptions& options) {
    PreflightResult out;
    out.parsed = parse_curl(curl);
    std::optional<RequestIds> ids;
    // Injection comes before build_request_result and run_request so the ids are both sent and
    // recorded.
    if (inject_correlation) ids = CorrelationService{}.inject_headers(out.parsed, request_id, correlation_id);
    out.request = build_request_result(out.parsed, ids);
    out.execution = run_request(out.parsed, local_mode, options);
    out.response = build_response_result(out.execution);

    CurlValidationResponse& v = out.validation;
    // Always true, because parse_curl would have thrown before this point. executable reflects
    // only whether the call succeeded.
    v.syntax_valid = true;
    v.executable = out.execution.status == "success";
    v.parsed_request = out.request;
    v.response_preview = out.response;
    v.error = out.execution.error_message;
    log::info(log::API, "Префлайт curl завершен: executable=" + log_flag(v.executable) +
                            " status_code=" + log_number(out.execution.status_code) +
                            " duration_ms=" + std::to_string(out.execution.duration_ms));
    return out;
}

}  // namespace vantorix
