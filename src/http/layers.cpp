/*
 * Holds the checks Application::handle applies around routing: preflight answers, CORS allow
 * headers, refusal of state-changing requests from foreign origins, refusal of untrusted Host
 * headers, and fixed security headers. Origins and hosts are judged against allow-lists from
 * settings(), where an entry "*" admits any value. Each refusal returns nullopt to let the request
 * go on, so the caller tries them in turn.
 */
#include "http/layers.hpp"

#include <algorithm>

#include "config/settings.hpp"
#include "core/unicode.hpp"
#include "http/application.hpp"

namespace vantorix::http::layers {

namespace {

// Must name the same methods as ALLOW_METHODS_TEXT: this list judges preflights, the text is what
// the browser is told.
const std::vector<std::string> ALLOWED_METHODS{"GET", "POST", "PATCH", "DELETE"};
const char* const ALLOW_METHODS_TEXT = "GET, POST, PATCH, DELETE";
// Always acceptable request headers, plus the ones this API uses.
const std::vector<std::string> ALLOWED_HEADERS{"accept", "accept-language", "content-language", "content-type",
                                               "x-api-key"};
// Requested names are lowercased before lookup, so ALLOWED_HEADERS must stay lowercase while this
// text may use any case.
const char* const ALLOW_HEADERS_TEXT = "Accept, Accept-Language, Content-Language, Content-Type, X-API-Key";

// Exact, case-sensitive comparison of the whole origin, scheme and port included, unless the list
// holds "*".
bool origin_allowed(const std::string& origin) {
    const auto& allowed = settings().allowed_origins;
    return std::find(allowed.begin(), allowed.end(), "*") != allowed.end() ||
           std::find(allowed.begin(), allowed.end(), origin) != allowed.end();
}

bool host_allowed(const std::string& host_as_sent) {
    // The host is lowercased but patterns are not, so an allow-list entry with capitals never
    // matches.
    const std::string host = unicode::to_lower(host_as_sent);
    for (const std::string& pattern : settings().allowed_hosts) {
        if (pattern == "*" || pattern == host) return true;
        // "*.example.com" admits the subdomains of example.com.
        if (pattern.size() > 2 && pattern.rfind("*.", 0) == 0) {
            // The suffix keeps its dot and the host must be longer, so "*.example.com" admits
            // "api.example.com" but not "example.com" itself.
            const std::string suffix = pattern.substr(1);
            if (host.size() > suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
        }
    }
    return false;
}

bool is_state_changing(const std::string& method) {
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

}  // namespace

void add_security_headers(Reply& reply, const std::string& path) {
    // Removes any header of the same name, compared case-insensitively, before appending, so these
    // values replace ones a route set.
    auto set = [&](const std::string& name, const std::string& value) {
        auto& hs = reply.headers;
        hs.erase(std::remove_if(hs.begin(), hs.end(),
                                [&](const auto& h) { return unicode::to_lower(h.first) == unicode::to_lower(name); }),
                 hs.end());
        hs.emplace_back(name, value);
    };
    set("X-Content-Type-Options", "nosniff");
    set("X-Frame-Options", "DENY");
    set("Referrer-Policy", "no-referrer");
    set("Permissions-Policy", "geolocation=(), microphone=(), camera=()");
    set("Cross-Origin-Opener-Policy", "same-origin");
    set("Cross-Origin-Resource-Policy", "same-origin");
    if (path == "/")
        set("Content-Security-Policy",
            "default-src 'self'; style-src 'self'; script-src 'self'; img-src 'self' data:; connect-src 'self'; "
            "frame-ancestors 'none'; base-uri 'self'; form-action 'self'");
}

bool is_rate_limited_path(const std::string& path) { return path == "/run" || path == "/validate-curl"; }

std::optional<Reply> answer_preflight(const httplib::Request& req) {
    if (req.method != "OPTIONS" || !req.has_header("Origin") || !req.has_header("Access-Control-Request-Method"))
        return std::nullopt;
    const std::string origin = req.get_header_value("Origin");
    std::vector<std::string> failures;
    if (!origin_allowed(origin)) failures.emplace_back("origin");
    const std::string method = req.get_header_value("Access-Control-Request-Method");
    if (std::find(ALLOWED_METHODS.begin(), ALLOWED_METHODS.end(), method) == ALLOWED_METHODS.end())
        failures.emplace_back("method");
    const std::string requested = req.get_header_value("Access-Control-Request-Headers");
    for (const std::string& raw : _split_csv(requested)) {
        if (std::find(ALLOWED_HEADERS.begin(), ALLOWED_HEADERS.end(), unicode::to_lower(raw)) == ALLOWED_HEADERS.end()) {
            failures.emplace_back("headers");
            break;
        }
    }
    Reply reply = text_reply(200, "OK");
    if (!failures.empty()) {
        // Failures are joined in check order, e.g. a bad origin and method give 400 "Disallowed
        // CORS origin, method".
        std::string text = "Disallowed CORS ";
        for (std::size_t i = 0; i < failures.size(); ++i) text += (i ? ", " : "") + failures[i];
        reply = text_reply(400, text);
    }
    // The origin is echoed only when allowed, even on a 400; the methods, headers and max-age
    // lines are always sent.
    if (origin_allowed(origin)) {
        reply.headers.emplace_back("Access-Control-Allow-Origin", origin);
        reply.headers.emplace_back("Vary", "Origin");
    }
    reply.headers.emplace_back("Access-Control-Allow-Methods", ALLOW_METHODS_TEXT);
    reply.headers.emplace_back("Access-Control-Allow-Headers", ALLOW_HEADERS_TEXT);
    reply.headers.emplace_back("Access-Control-Max-Age", "600");
    return reply;
}

void add_cors_headers(Reply& reply, const httplib::Request& req) {
    if (!req.has_header("Origin")) return;
    const std::string origin = req.get_header_value("Origin");
    if (!origin_allowed(origin)) return;
    reply.headers.emplace_back("Access-Control-Allow-Origin", origin);
    reply.headers.emplace_back("Vary", "Origin");
}

std::optional<Reply> refuse_cross_site(const httplib::Request& req) {
    if (!is_state_changing(req.method) || !req.has_header("Origin")) return std::nullopt;
    const std::string origin = req.get_header_value("Origin");
    const std::string own_origin = "http://" + req.get_header_value("Host");
    if (origin == own_origin || origin_allowed(origin)) return std::nullopt;
    return detail_reply(403, "Cross-origin request refused");
}

std::optional<Reply> refuse_untrusted_host(const httplib::Request& req) {
    const std::optional<std::string> host = host_without_port(req.get_header_value("Host"));
    // A missing or unparsable Host is refused like an untrusted one, with plain text rather than a
    // JSON detail.
    if (host && host_allowed(*host)) return std::nullopt;
    return text_reply(400, "Invalid host header");
}

}  // namespace vantorix::http::layers
