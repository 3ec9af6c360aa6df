/*
 * Defines the records for one replayed request: the parsed request, the request and response as
 * reported (each with masked copies), the runner's execution result, timeline events and the
 * validation answer. Each struct lists its members through fields(v), calling the visitor with the
 * field name, the member and any rules such as required, one_of or a custom check. A single
 * visitor type can therefore walk every record field by field.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/json.hpp"
#include "records/record.hpp"

// The records that describe one replayed request: as parsed, as sent, what came back.
namespace vantorix {

using Headers = records::OrderedMap<std::string>;

// Sets a header: one of exactly the same name keeps its position and takes the value, else it is appended.
// Names differing only in letter case are different headers.
inline void set_header(Headers& headers, const std::string& name, std::string value) {
    // With headers [Accept: a, X-Id: 1], setting X-Id to 2 gives [Accept: a, X-Id: 2], while
    // setting x-id appends a third entry.
    for (auto& [existing, old] : headers) {
        if (existing == name) {
            old = std::move(value);
            return;
        }
    }
    headers.emplace_back(name, std::move(value));
}

// Body of a parsed request: a JSON object or array, a text, or nothing.
inline records::RuleResult request_body_shape(const Json& body) {
    // Only numbers and booleans are rejected; null passes and means no body.
    if (body.is_null() || body.is_object() || body.is_array() || body.is_string()) return std::nullopt;
    return records::fail("body must be a JSON object, a JSON array, a text or null");
}

struct ParsedRequest {
    std::string method;
    std::string url;
    Headers headers;
    Json body;

    template <class V>
    void fields(V& v) {
        v("method", method, records::required);
        v("url", url, records::required);
        v("headers", headers);
        v("body", body, request_body_shape);
    }
};

struct TimelineEvent {
    std::string step;
    std::string status;
    std::string message;
    std::optional<std::int64_t> duration_ms;

    template <class V>
    void fields(V& v) {
        v("step", step, records::required);
        v("status", status, records::required, records::one_of("passed", "failed", "error"));
        v("message", message, records::required);
        v("duration_ms", duration_ms);
    }
};

struct RequestResult {
    std::string method;
    std::string url;
    records::OrderedMap<Json> headers;
    Json body;
    records::OrderedMap<Json> headers_masked;
    Json body_masked;
    std::optional<std::string> request_id;
    std::optional<std::string> correlation_id;

    template <class V>
    void fields(V& v) {
        v("method", method, records::required);
        v("url", url, records::required);
        v("headers", headers);
        v("body", body);
        v("headers_masked", headers_masked);
        v("body_masked", body_masked);
        v("request_id", request_id);
        v("correlation_id", correlation_id);
    }
};

struct ResponseResult {
    std::optional<std::int64_t> status_code;
    Json body;
    Json body_masked;
    std::int64_t duration_ms = 0;

    template <class V>
    void fields(V& v) {
        v("status_code", status_code);
        v("body", body);
        v("body_masked", body_masked);
        v("duration_ms", duration_ms, records::required);
    }
};

struct RunExecutionResult {
    std::string status;  // "success" or "error"
    // Can be set together with status "error", as when a response arrived but its body went over
    // the limit.
    std::optional<std::int64_t> status_code;
    Json body;
    std::int64_t duration_ms = 0;
    // Set by every error result in the runner and left empty on success.
    std::optional<std::string> error_message;

    template <class V>
    void fields(V& v) {
        v("status", status, records::required, records::one_of("success", "error"));
        v("status_code", status_code);
        v("body", body);
        v("duration_ms", duration_ms, records::required);
        v("error_message", error_message);
    }
};

struct CurlValidationResponse {
    bool syntax_valid = false;
    bool executable = false;
    // Optional in the record; _preflight_curl fills both.
    std::optional<RequestResult> parsed_request;
    std::optional<ResponseResult> response_preview;
    std::optional<std::string> error;

    template <class V>
    void fields(V& v) {
        v("syntax_valid", syntax_valid, records::required);
        v("executable", executable, records::required);
        v("parsed_request", parsed_request);
        v("response_preview", response_preview);
        v("error", error);
    }
};

}  // namespace vantorix
