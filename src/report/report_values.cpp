#include "report/report_values.hpp"

#include "core/unicode.hpp"
#include "core/url.hpp"
#include "security/masking.hpp"

namespace vantorix {

std::string _dump(const Json& value) {
    if (value.is_null()) return "-";
    if (value.is_string()) return value.get<std::string>();
    return pretty_json(value);
}

std::string _compact_dump(const Json& value, std::size_t limit) {
    std::string text = _dump(value);
    // Byte length bounds the code point length, so short texts skip the count.
    if (text.size() <= limit || unicode::length(text) <= limit) return text;
    return unicode::prefix(text, limit) + "\n... truncated for report ...";
}

std::string _request_path(const RequestResult& request) {
    std::string path = split_url(request.url).path;
    return path.empty() ? request.url : path;
}

std::string _request_query(const RequestResult& request) {
    std::string query = split_url(request.url).query;
    return query.empty() ? "-" : query;
}

Json _request_headers(const ReportInput& input) {
    return records::write_record(input.mask_sensitive_data ? input.request.headers_masked : input.request.headers);
}

const Json& _request_body(const ReportInput& input) {
    return input.mask_sensitive_data ? input.request.body_masked : input.request.body;
}

const Json& _response_body(const ReportInput& input) {
    if (input.mask_sensitive_data || input.response.body.is_null()) return input.response.body_masked;
    return input.response.body;
}

Json _maybe_mask(const ReportInput& input, const Json& value) {
    return input.mask_sensitive_data ? mask_sensitive_data(value) : value;
}

std::string _scenario_name(const ReportInput& input) {
    if (input.scenario_name && !input.scenario_name->empty()) return *input.scenario_name;
    return "Verify " + input.request.method + " " + _request_path(input.request);
}

std::string _check_text(const AssertionResult& result) {
    for (const std::optional<std::string>* text : {&result.original_line, &result.query, &result.path, &result.check})
        if (*text && !(*text)->empty()) return **text;
    return result.type;
}

std::string _status_word(std::string_view status) { return unicode::to_upper(status); }

std::string _curl_text(const ReportInput& input) {
    if (input.curl && !input.curl->empty()) return *input.curl;
    return input.request.method + " " + input.request.url;
}

std::string _status_code_text(const ResponseResult& response) {
    return response.status_code ? std::to_string(*response.status_code) : "-";
}

std::string _environment_text(const ReportInput& input) {
    return input.environment && !input.environment->empty() ? *input.environment : "-";
}

bool _is_failing(const AssertionResult& result) { return result.status == "failed" || result.status == "error"; }

const AssertionResult* _first_failing(const std::vector<AssertionResult>& results) {
    for (const AssertionResult& result : results)
        if (_is_failing(result)) return &result;
    return nullptr;
}

std::string _log_entry_line(const RelevantLogEntry& entry) {
    return "- [" + entry.level + "] [" + entry.service + "] " + entry.message;
}

std::string _join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

}  // namespace vantorix
