/*
 * Builds Reply values: json_reply serializes compactly under the default JSON content type,
 * detail_reply wraps a message as {"detail": message}, and text_reply sets the given content type.
 */
#include "http/reply.hpp"

namespace vantorix::http {

Reply json_reply(const Json& value, int status) {
    Reply r;
    r.status = status;
    r.body = compact_json(value);
    return r;
}

Reply detail_reply(int status, const std::string& message) {
    Json body = Json::object();
    body["detail"] = message;
    return json_reply(body, status);
}

Reply text_reply(int status, const std::string& text, const std::string& content_type) {
    Reply r;
    r.status = status;
    r.content_type = content_type;
    r.body = text;
    return r;
}

}  // namespace vantorix::http
