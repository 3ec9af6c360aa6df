/*
 * Gives handlers header lookup that tells a missing header from an empty one, and parses the body
 * as JSON, turning a parse failure into the ValidationError an invalid record raises, located at
 * ["body", 0].
 */
#include "http/request_context.hpp"

#include "core/errors.hpp"

namespace vantorix::http {

std::optional<std::string> RequestContext::header(const std::string& name) const {
    if (!raw.has_header(name)) return std::nullopt;
    return raw.get_header_value(name);
}

Json json_body(const RequestContext& ctx) {
    try {
        return parse_json(ctx.raw.body);
    } catch (const ValueError& e) {
        records::FieldError err{Json::array({"body", 0}), "JSON decode error", "json_invalid", Json::object()};
        err.input["error"] = e.what();
        throw records::ValidationError({err});
    }
}

}  // namespace vantorix::http
