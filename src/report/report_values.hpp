#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "report/report_records.hpp"

// The value rules every rendering of a report shares: how values are dumped and cut, which form of the
// request and response a variant shows, and the small texts several renderings repeat.
namespace vantorix {

// "-" for null, a text unchanged, anything else as pretty JSON.
std::string _dump(const Json& value);
// The dump; past `limit` characters it is cut and "\n... truncated for report ..." follows.
std::string _compact_dump(const Json& value, std::size_t limit = 1200);

// Path of the request URL, or the whole URL when the path is empty.
std::string _request_path(const RequestResult& request);
// Query of the request URL without "?", or "-".
std::string _request_query(const RequestResult& request);

// The masked forms in the masked variant, the plain ones otherwise.
Json _request_headers(const ReportInput& input);
const Json& _request_body(const ReportInput& input);
// The masked body in the masked variant; otherwise the body, or the masked body when there is none.
const Json& _response_body(const ReportInput& input);
Json _maybe_mask(const ReportInput& input, const Json& value);

// The input's scenario name, else "Verify " + method + " " + request path.
std::string _scenario_name(const ReportInput& input);
// The first non-empty of original_line, query, path, check and type.
std::string _check_text(const AssertionResult& result);
// "PASSED", "FAILED", "ERROR".
std::string _status_word(std::string_view status);
// The input's curl, or method and URL when there is none.
std::string _curl_text(const ReportInput& input);
// The response status code in decimal, or "-".
std::string _status_code_text(const ResponseResult& response);
// The environment, or "-".
std::string _environment_text(const ReportInput& input);

bool _is_failing(const AssertionResult& result);
// The first result with status "failed" or "error", or nullptr.
const AssertionResult* _first_failing(const std::vector<AssertionResult>& results);

// "- [LEVEL] [service] message".
std::string _log_entry_line(const RelevantLogEntry& entry);

// The number of lines split_lines would give (Unicode line boundaries, "\r\n" as one, no empty last
// line after a final break), counted without copying: response dumps can be hundreds of kilobytes.
std::size_t _line_count(std::string_view text);

// Lines joined with "\n", no final break.
std::string _join_lines(const std::vector<std::string>& lines);

}  // namespace vantorix
