#pragma once
#include <optional>
#include <string>

#include <httplib.h>

#include "http/reply.hpp"

// The request layers around the endpoints, outermost first: request logging with rate limiting and
// security headers, cross-origin checks, trusted hosts.
namespace vantorix::http::layers {

void add_security_headers(Reply& reply, const std::string& path);

bool is_rate_limited_path(const std::string& path);

// A preflight answer, or nothing when the request is not a preflight.
std::optional<Reply> answer_preflight(const httplib::Request& req);
// Adds the allow-origin headers to an answer of a request from an allowed origin.
void add_cors_headers(Reply& reply, const httplib::Request& req);
// A refusal for a state-changing request sent by a page of a foreign origin.
std::optional<Reply> refuse_cross_site(const httplib::Request& req);
// A refusal when the Host header names a host that is not trusted.
std::optional<Reply> refuse_untrusted_host(const httplib::Request& req);

}  // namespace vantorix::http::layers
