#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "http/reply.hpp"
#include "http/request_context.hpp"

namespace vantorix::http {

using Handler = std::function<Reply(RequestContext&)>;

enum class KeyCheck { none, required };

struct Route {
    std::string method;
    std::string pattern;  // "/scenarios/{scenario_id}/run"
    KeyCheck key = KeyCheck::none;
    Handler handler;
};

struct ApplicationOptions {
    std::filesystem::path static_dir;
    int worker_threads = 8;
    std::size_t max_body_bytes = 64u << 20;
};

// The one HTTP application: request layers (logging, rate limit, security headers, cross-origin,
// trusted host), routing, failure mapping and static files, on top of cpp-httplib.
class Application {
public:
    explicit Application(ApplicationOptions options);
    void add(Route route);
    // Runs in the foreground; returns when the server stops. Throws when the address cannot be bound.
    void serve(const std::string& host, int port);
    // The whole chain for one request (the server calls this; tests may too).
    Reply handle(const httplib::Request& req) const;

private:
    Reply dispatch(const httplib::Request& req) const;
    Reply run_route(const Route& route, RequestContext& ctx) const;
    Reply serve_static(const std::string& relative) const;

    ApplicationOptions options_;
    std::vector<Route> routes_;
};

// Host header without its port (IPv6 brackets removed); absent when there is none.
std::optional<std::string> host_without_port(const std::string& host_header);

}  // namespace vantorix::http
