/*
 * Turns each cpp-httplib request into a Reply: handle runs logging, rate limiting and the layers
 * checks, dispatch picks a static file or a route, and run_route calls the handler and maps its
 * exceptions to status codes. serve registers one handler for every listed method and path, sizes
 * the worker pool and body limit from ApplicationOptions, and copies each Reply into the httplib
 * response. Routes are tried in the order add was called, and the first whose pattern and method
 * both fit answers. Patterns mark path parameters as "{name}" segments, which reach the handler
 * through RequestContext.
 */
#include "http/application.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "config/settings.hpp"
#include "core/errors.hpp"
#include "core/log.hpp"
#include "core/time.hpp"
#include "http/layers.hpp"
#include "records/record.hpp"
#include "security/api_key.hpp"
#include "security/rate_limiter.hpp"

namespace vantorix::http {

namespace {

// Skips the first character (the leading slash) and splits the rest on '/': "/a/b" gives
// ["a","b"], "/" gives [""], and "/a/" gives ["a",""], so a trailing slash adds an empty segment.
std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 1;
    while (start <= path.size()) {
        const std::size_t end = path.find('/', start);
        parts.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// Matches "/a/{name}/b" against a path; fills the named segments.
bool match_pattern(const std::string& pattern, const std::string& path, std::map<std::string, std::string>& params) {
    if (pattern == path) return true;
    const auto want = split_path(pattern);
    const auto got = split_path(path);
    // Segment counts must agree, so "/scenarios/{scenario_id}" does not match "/scenarios/7/run".
    if (want.size() != got.size()) return false;
    std::map<std::string, std::string> found;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const std::string& w = want[i];
        // Only a braced segment with at least one character inside is a parameter; "{}" is
        // compared literally.
        if (w.size() > 2 && w.front() == '{' && w.back() == '}') {
            // An empty segment, as from a trailing slash, never fills a parameter.
            if (got[i].empty()) return false;
            found[w.substr(1, w.size() - 2)] = got[i];
        } else if (w != got[i]) {
            return false;
        }
    }
    // The caller's map is written only on success, so a failed match leaves it unchanged.
    params = std::move(found);
    return true;
}

std::string media_type(const std::filesystem::path& file) {
    static const std::map<std::string, std::string> types{
        {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".svg", "image/svg+xml"},              {".png", "image/png"},
        {".ico", "image/x-icon"},               {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},  {".woff2", "font/woff2"},
    };
    // extension() keeps the dot and the lookup is case-sensitive, so "logo.PNG" falls back to
    // octet-stream.
    const auto it = types.find(file.extension().string());
    return it == types.end() ? "application/octet-stream" : it->second;
}

// Reads the whole file as bytes; nullopt only when it cannot be opened.
std::optional<std::string> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string fmt_request_line(const httplib::Request& req) {
    return "method=" + req.method + " path=" + req.path;
}

}  // namespace

// Examples: "[::1]:8080" gives "::1", "example.com:80" gives "example.com", while ":80" and an
// unclosed "[" give nullopt.
std::optional<std::string> host_without_port(const std::string& host_header) {
    if (host_header.empty()) return std::nullopt;
    if (host_header.front() == '[') {
        const std::size_t close = host_header.find(']');
        if (close == std::string::npos) return std::nullopt;
        return host_header.substr(1, close - 1);
    }
    const std::string host = host_header.substr(0, host_header.find(':'));
    if (host.empty()) return std::nullopt;
    return host;
}

Application::Application(ApplicationOptions options) : options_(std::move(options)) {}

void Application::add(Route route) { routes_.push_back(std::move(route)); }

Reply Application::run_route(const Route& route, RequestContext& ctx) const {
    try {
        // The key check sits inside the try, so exceptions of the caught types that it throws are
        // answered like a handler's own.
        if (route.key == KeyCheck::required)
            ctx.api_key = get_api_key_or_unauthorized(ctx.host, ctx.client, ctx.header(settings().api_key_header_name));
        return route.handler(ctx);
    } catch (const records::ValidationError& e) {
        Json body = Json::object();
        body["detail"] = e.detail();
        return json_reply(body, 422);
    } catch (const HttpError& e) {
        return detail_reply(e.status, e.what());
    } catch (const NotFoundError& e) {
        return detail_reply(404, e.what());
    } catch (const ValueError& e) {
        return detail_reply(400, e.what());
    }
}

Reply Application::serve_static(const std::string& relative) const {
    namespace fs = std::filesystem;
    // Every refusal and every missing file gives this same 404, so the reply does not tell them
    // apart.
    const Reply not_found = detail_reply(404, "Not Found");
    if (relative.empty() || relative.find('\0') != std::string::npos || relative.find('\\') != std::string::npos)
        return not_found;
    const fs::path rel(relative);
    if (rel.is_absolute()) return not_found;
    // Rejects "." and ".." components before the filesystem is touched, so the path cannot climb
    // out of the folder by itself.
    for (const auto& part : rel)
        if (part == ".." || part == ".") return not_found;
    std::error_code ec;
    const fs::path root = fs::canonical(options_.static_dir, ec);
    if (ec) return not_found;
    // Resolving links keeps a link that points out of the folder from being followed.
    const fs::path file = fs::canonical(root / rel, ec);
    if (ec || !fs::is_regular_file(file, ec)) return not_found;
    // mismatch walks path components, so a root of "/srv/static" does not admit "/srv/static2/x",
    // which a plain string prefix test would.
    const auto [root_end, file_it] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (root_end != root.end()) return not_found;
    const std::optional<std::string> content = read_file(file);
    if (!content) return not_found;
    return text_reply(200, *content, media_type(file));
}

Reply Application::dispatch(const httplib::Request& req) const {
    // substr(8) drops "/static/": "/static/app.js" serves "app.js"; other methods on such paths go
    // on to the routes.
    if (req.path.rfind("/static/", 0) == 0 && (req.method == "GET" || req.method == "HEAD"))
        return serve_static(req.path.substr(8));
    // Set when any route fits the path; if none of those also fits the method, the answer is 405
    // instead of 404.
    bool path_known = false;
    const std::optional<std::string> host = host_without_port(req.get_header_value("Host"));
    const std::optional<std::string> client =
        req.remote_addr.empty() ? std::nullopt : std::optional<std::string>(req.remote_addr);
    for (const Route& route : routes_) {
        RequestContext ctx{req, {}, host, client, {}};
        if (!match_pattern(route.pattern, req.path, ctx.path_params)) continue;
        path_known = true;
        // HEAD is answered by the GET route of the same path.
        const bool head_as_get = req.method == "HEAD" && route.method == "GET";
        if (route.method != req.method && !head_as_get) continue;
        return run_route(route, ctx);
    }
    return path_known ? detail_reply(405, "Method Not Allowed") : detail_reply(404, "Not Found");
}

Reply Application::handle(const httplib::Request& req) const {
    // Request logging layer: logging, rate limiting of the two replaying endpoints, security headers.
    const Stopwatch timer;
    log::info(log::API, "Входящий запрос: " + fmt_request_line(req));
    // Rate limiting runs before every other check; its 429 leaves here without security headers or
    // the completion log.
    if (layers::is_rate_limited_path(req.path)) {
        // Requests without a peer address share the single "unknown" bucket.
        const std::string client = req.remote_addr.empty() ? "unknown" : req.remote_addr;
        if (is_rate_limited(client)) {
            log::warning(log::API, "Превышен лимит запросов: client_ip=" + client + " path=" + req.path);
            return detail_reply(429, "Rate limit exceeded. Try again later.");
        }
    }
    Reply reply;
    // add_cors_headers is not called for a preflight, whose answer already carries its own
    // allow-origin and Vary.
    if (auto preflight = layers::answer_preflight(req)) {
        reply = std::move(*preflight);
    } else {
        // The cross-site refusal is checked before the Host check, so a request failing both gets
        // 403.
        if (auto refusal = layers::refuse_cross_site(req)) reply = std::move(*refusal);
        else if (auto untrusted = layers::refuse_untrusted_host(req)) reply = std::move(*untrusted);
        else reply = dispatch(req);  // unexpected failures propagate: answered 500 without headers
        layers::add_cors_headers(reply, req);
    }
    // Security headers go on every reply that reaches this point, refusals and preflights
    // included.
    layers::add_security_headers(reply, req.path);
    log::info(log::API, "Запрос завершен: " + fmt_request_line(req) + " status_code=" + std::to_string(reply.status) +
                            " duration_ms=" + std::to_string(timer.elapsed_ms()));
    return reply;
}

void Application::serve(const std::string& host, int port) {
    httplib::Server server;
    // Requests run on a pool of worker_threads threads, so handle and the route handlers may run
    // concurrently.
    const int threads = options_.worker_threads;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    server.set_payload_max_length(options_.max_body_bytes);
    server.set_keep_alive_max_count(100);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        try {
            const Reply reply = handle(req);
            res.status = reply.status;
            for (const auto& [name, value] : reply.headers) res.set_header(name, value);
            // 204 and 304 are sent without a body.
            if (reply.status != 204 && reply.status != 304) res.set_content(reply.body, reply.content_type);
        } catch (const std::exception& e) {
            log::error(log::API, std::string("Необработанная ошибка: ") + e.what());
            res.status = 500;
            res.set_content("Internal Server Error", "text/plain; charset=utf-8");
        }
    };
    // One handler for every method and path listed here; routing happens in dispatch, not in
    // httplib.
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        log::info(log::ACCESS, req.remote_addr + ":" + std::to_string(req.remote_port) + " - \"" + req.method + " " +
                                   req.target + " " + req.version + "\" " + std::to_string(res.status));
    });
    // Binding first lets a busy address throw here before the listening log line;
    // listen_after_bind then blocks until the server stops.
    if (!server.bind_to_port(host, port)) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    log::info(log::API, "Vantorix backend слушает http://" + host + ":" + std::to_string(port) + "/");
    server.listen_after_bind();
}

}  // namespace vantorix::http
