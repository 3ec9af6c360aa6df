#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "request/correlation.hpp"
#include "request/request_records.hpp"
#include "request/request_runner.hpp"

// Curl text -> parsed request -> (correlation ids) -> one real call -> the request records.
namespace vantorix {

struct PreflightResult {
    ParsedRequest parsed;
    RunExecutionResult execution;
    RequestResult request;
    ResponseResult response;
    CurlValidationResponse validation;
};

// The request as sent, plain and masked, with the injected ids (absent when none were injected).
RequestResult build_request_result(const ParsedRequest& parsed, const std::optional<RequestIds>& ids);
ResponseResult build_response_result(const RunExecutionResult& execution);

// Parses (a parse failure propagates as ValueError), optionally injects correlation headers, sends the
// request once and describes it. local_mode lifts the response body size limit.
PreflightResult _preflight_curl(std::string_view curl, bool local_mode = false, bool inject_correlation = false,
                                const std::optional<std::string>& request_id = std::nullopt,
                                const std::optional<std::string>& correlation_id = std::nullopt,
                                const RunnerOptions& options = {});

}  // namespace vantorix
