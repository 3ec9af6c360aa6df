/*
 * Serves /validate-curl. The raw request body is decoded leniently as the curl command, refused
 * when blank, checked for length, and then preflighted with a flag for whether the caller counts
 * as local development. The preflight's validation part is returned as JSON. A blank command or a
 * ValueError becomes a response that carries only an error message.
 */
#include "app/routes.hpp"
#include "core/errors.hpp"
#include "core/log.hpp"
#include "core/unicode.hpp"
#include "request/log_text.hpp"
#include "request/preflight.hpp"
#include "security/api_key.hpp"
#include "security/limits.hpp"

namespace vantorix::app {

namespace {

// Response with only the error set; every other field keeps its default.
CurlValidationResponse refused(std::string message) {
    CurlValidationResponse r;
    r.error = std::move(message);
    return r;
}

// Every outcome is a 200 answer: problems with the command or the call are reported inside it.
CurlValidationResponse validate_curl(const http::RequestContext& ctx) {
    log::info(log::API, "Вызван validate-curl");
    const std::string curl = unicode::decode_lenient(ctx.raw.body);
    if (unicode::is_blank(curl)) return refused("curl command must not be empty");
    try {
        // Length is checked first, so an overlong command is refused with that message before any
        // preflight runs.
        validate_curl_length(curl);
        PreflightResult preflight = _preflight_curl(curl, is_local_development_request(ctx.host, ctx.client));
        log::info(log::API, "Validate-curl завершен: syntax_valid=" + log_flag(preflight.validation.syntax_valid) +
                                " executable=" + log_flag(preflight.validation.executable));
        return std::move(preflight.validation);
    } catch (const ValueError& e) {
        log::warning(log::API, std::string("Validate-curl завершился ошибкой: ") + e.what());
        return refused(e.what());
    }
}

}  // namespace

void add_validation_routes(http::Application& app) {
    app.add({"POST", "/validate-curl", http::KeyCheck::required, [](http::RequestContext& ctx) {
                 return http::json_reply(records::write_record(validate_curl(ctx)));
             }});
}

}  // namespace vantorix::app
