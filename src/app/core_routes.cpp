/*
 * Registers GET routes that need no key: /health, which the desktop shell polls, and /ready both
 * answer with a small status object, and /config.js serves a script built from the UI settings.
 */
#include <fstream>
#include <sstream>

#include "app/routes.hpp"
#include "config/settings.hpp"
#include "core/log.hpp"

namespace vantorix::app {

namespace {

Json status_body(const char* status) {
    // For example, "ok" gives {"status":"ok"}.
    Json body = Json::object();
    body["status"] = status;
    return body;
}

}  // namespace

void add_core_routes(http::Application& app) {
    app.add({"GET", "/health", http::KeyCheck::none, [](http::RequestContext&) {
                 log::info(log::API, "Health endpoint вернул ok");
                 return http::json_reply(status_body("ok"));
             }});
    app.add({"GET", "/ready", http::KeyCheck::none, [](http::RequestContext&) {
                 log::info(log::API, "Readiness endpoint вернул ready");
                 return http::json_reply(status_body("ready"));
             }});
    app.add({"GET", "/config.js", http::KeyCheck::none, [](http::RequestContext&) {
                 log::info(log::API, "Отдаю UI config");
                 return http::text_reply(200, ui_config_script(settings().ui), "application/javascript");
             }});
}

}  // namespace vantorix::app
