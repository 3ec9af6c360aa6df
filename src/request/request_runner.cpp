/*
 * Carries out one outgoing request and returns a RunExecutionResult rather than throwing.
 * run_request first checks the URL against the public-target policy, then rejects requests that
 * cannot be sent unaltered. Only then does it compute limits and hand off to send_checked, which
 * calls perform_transfer, maps the outcome to success or error and decodes the body by content
 * type. A Stopwatch started on entry times every result, early rejections included.
 */
#include "request/request_runner.hpp"

#include <cmath>
#include <exception>

#include "config/settings.hpp"
#include "core/errors.hpp"
#include "core/log.hpp"
#include "core/time.hpp"
#include "core/unicode.hpp"
#include "request/curl_parser.hpp"
#include "request/http_transfer.hpp"
#include "request/log_text.hpp"

namespace vantorix {

namespace {

// Transfer failures and unexpected exceptions all get this fixed text in the result; the specific
// detail goes only to the log.
constexpr const char* EXECUTION_FAILED = "Request execution failed: remote service unavailable or timed out";

RunExecutionResult error_result(std::int64_t duration_ms, std::string message,
                                std::optional<std::int64_t> status_code = std::nullopt) {
    RunExecutionResult r;
    r.status = "error";
    r.status_code = status_code;
    r.duration_ms = duration_ms;
    r.error_message = std::move(message);
    return r;
}

RunExecutionResult execution_failure(const Stopwatch& watch, const std::string& detail) {
    const std::int64_t ms = watch.elapsed_ms();
    log::warning(log::RUNNER, "Ошибка исходящего запроса: duration_ms=" + std::to_string(ms) + " error=" + detail);
    return error_result(ms, EXECUTION_FAILED);
}

// A JSON media type gives the parsed value when the bytes are UTF-8 JSON; everything else, and JSON that
// does not parse, is text with invalid sequences replaced.
Json decode_body(const std::string& bytes, const std::string& content_type) {
    // "application/json; charset=utf-8" with valid UTF-8 {"a":1} becomes an object. The same bytes
    // under text/plain, or "{bad" under JSON, come back as a string. The match is a case-sensitive
    // substring search.
    if (content_type.find("application/json") != std::string::npos && unicode::is_valid_utf8(bytes)) {
        try {
            return parse_json(bytes);
        } catch (const std::exception&) {
        }
    }
    return unicode::decode_lenient(bytes);
}

TransferLimits limits_for(bool lift_body_limit, const RunnerOptions& options) {
    const Settings& s = settings();
    const double seconds = options.timeout_seconds.value_or(s.request_timeout_seconds);
    TransferLimits limits;
    // Seconds become whole milliseconds, rounded and at least 1: 0.0004 s gives 1 ms and 2.5 s
    // gives 2500 ms. Option values win over settings.
    limits.wait_timeout = std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000.0)));
    // lift_body_limit leaves body_limit_bytes empty, so on_body never stops the read.
    if (!lift_body_limit) limits.body_limit_bytes = options.body_limit_bytes.value_or(s.response_body_limit_bytes);
    return limits;
}

RunExecutionResult send_checked(const ParsedRequest& request, const CheckedTarget& target, const TransferLimits& limits,
                                const Stopwatch& watch) {
    TransferOutcome outcome = perform_transfer(request, target, limits);
    // Read once after the transfer so the log line and the result agree; the failed path reads the
    // watch again inside execution_failure.
    const std::int64_t ms = watch.elapsed_ms();
    if (outcome.kind == TransferOutcome::Kind::failed) return execution_failure(watch, outcome.failure);
    if (outcome.kind == TransferOutcome::Kind::body_too_large) {
        log::warning(log::RUNNER, "Исходящий ответ превысил лимит: status_code=" + log_number(outcome.status_code) + " duration_ms=" +
                                      std::to_string(ms) + " bytes=" + std::to_string(outcome.body_bytes_read));
        // body_too_large arises only when a limit was set, so body_limit_bytes has a value here.
        return error_result(ms, "Response body exceeded safety limit of " + std::to_string(*limits.body_limit_bytes) + " bytes",
                            outcome.status_code);
    }
    RunExecutionResult r;
    r.status = "success";
    r.status_code = outcome.status_code;
    r.body = decode_body(outcome.body, outcome.content_type);
    r.duration_ms = ms;
    log::info(log::RUNNER,
              "Исходящий запрос завершен: status_code=" + log_number(r.status_code) + " duration_ms=" + std::to_string(ms));
    return r;
}

}  // namespace

RunExecutionResult run_request(const ParsedRequest& request, bool lift_body_limit, const RunnerOptions& options) {
    const Stopwatch watch;
    log::info(log::RUNNER, "Выполняю исходящий запрос: method=" + request.method + " url=" + request.url +
                               " headers=" + std::to_string(request.headers.size()) +
                               " body_type=" + body_type_name(request.body));
    try {
        CheckedTarget target;
        try {
            // A policy rejection arrives as ValueError and is reported with its own message, not
            // the generic failure text. The returned target carries the approved addresses that
            // pin the connection.
            target = validate_public_url(request.url, options.allow_private_targets);
        } catch (const ValueError& e) {
            const std::int64_t ms = watch.elapsed_ms();
            log::warning(log::RUNNER, "Исходящий запрос заблокирован политикой безопасности: duration_ms=" +
                                          std::to_string(ms) + " error=" + e.what());
            return error_result(ms, std::string("Request blocked by security policy: ") + e.what());
        }
        // Runs after the policy check, so a blocked URL is reported as blocked even if it also
        // contains control characters.
        if (const std::optional<std::string> reason = unsendable_reason(request)) {
            const std::int64_t ms = watch.elapsed_ms();
            log::warning(log::RUNNER, "Ошибка исходящего запроса: duration_ms=" + std::to_string(ms) + " error=" + *reason);
            return error_result(ms, *reason);
        }
        return send_checked(request, target, limits_for(lift_body_limit, options), watch);
    } catch (const std::exception& e) {
        // The runner never fails: anything unexpected is a request that could not be carried out.
        return execution_failure(watch, e.what());
    }
}

}  // namespace vantorix
