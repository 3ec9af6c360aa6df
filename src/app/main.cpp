// vantorix-backend: prepares the desktop environment, reads the settings once and serves the API.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/desktop_environment.hpp"
#include "app/routes.hpp"
#include "config/settings.hpp"
#include "core/log.hpp"
#include "core/unicode.hpp"

namespace fs = std::filesystem;
using namespace vantorix;

namespace {

fs::path executable_folder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // Falls back to the working folder when the link cannot be read.
    return ec ? fs::current_path() : exe.parent_path();
}

// An explicit folder, else web/ shipped beside the program, else the source tree's web/.
fs::path static_folder() {
    if (const char* dir = std::getenv("VANTORIX_STATIC_DIR"); dir != nullptr && *dir != '\0') return dir;
    const fs::path beside = executable_folder() / "web";
    if (fs::exists(beside / "index.html")) return beside;
    // The compile-time source folder is returned even when it holds no index.html.
    return VANTORIX_SOURCE_WEB_DIR;
}

int parse_port(const std::string& text) {
    const std::string trimmed = unicode::trim(text);
    std::size_t used = 0;
    int port = -1;
    try {
        // stoi throws on text without digits and on values outside the int range; both cases end
        // with used = 0 and the error below.
        port = std::stoi(trimmed, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    // The whole trimmed text must be digits: " 5123 " gives 5123, while "80x" stops after 2 of its
    // 3 characters and throws.
    if (trimmed.empty() || used != trimmed.size()) throw std::invalid_argument("invalid VANTORIX_DESKTOP_PORT: " + text);
    return port;
}

std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    // A variable set to empty text is returned as it is, not replaced by the fallback.
    return v == nullptr ? fallback : v;
}

http::Application build_application() {
    const Settings& s = settings();
    // Logging is configured before any route can log.
    log::configure(s.json_logs_enabled);
    http::ApplicationOptions options;
    options.static_dir = static_folder();
    // Values that are non-numeric or not positive still give one worker, since atoi returns 0 for
    // text without digits.
    if (const char* workers = std::getenv("VANTORIX_HTTP_WORKERS")) options.worker_threads = std::max(1, std::atoi(workers));
    http::Application app(options);
    const fs::path index = options.static_dir / "index.html";
    app.add({"GET", "/", http::KeyCheck::none, [index](http::RequestContext&) {
                 log::info(log::API, "Отдаю HTML live tester");
                 // index.html is read on each request, so an edited file is served without a
                 // restart; when the file is missing the answer is a 404.
                 std::ifstream in(index, std::ios::binary);
                 if (!in) return http::detail_reply(404, "Not Found");
                 std::ostringstream ss;
                 ss << in.rdbuf();
                 return http::text_reply(200, ss.str(), "text/html; charset=utf-8");
             }});
    app::add_core_routes(app);
    app::add_validation_routes(app);
    app::add_assertion_routes(app);
    app::add_run_routes(app);
    return app;
}

}  // namespace

int main() {
    try {
        // Runs before build_application, so its variables are already in the environment when the
        // settings are first read.
        _configure_desktop_environment();
        http::Application app = build_application();
        const std::string host = env_or("VANTORIX_DESKTOP_HOST", "127.0.0.1");
        // Without the variable, the backend listens on 8765.
        const int port = parse_port(env_or("VANTORIX_DESKTOP_PORT", "8765"));
        app.serve(host, port);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vantorix-backend: " << e.what() << std::endl;
        return 1;
    }
}
