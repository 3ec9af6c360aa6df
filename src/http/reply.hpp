/*
 * Declares Reply, which handlers return and the server copies into the HTTP response, with helpers
 * that build the usual JSON and text answers.
 */
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"

namespace vantorix::http {

struct Reply {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    // Kept in order; names may repeat.
    std::vector<std::pair<std::string, std::string>> headers;
};

Reply json_reply(const Json& value, int status = 200);
// {"detail": message}
Reply detail_reply(int status, const std::string& message);
Reply text_reply(int status, const std::string& text, const std::string& content_type = "text/plain; charset=utf-8");

}  // namespace vantorix::http
