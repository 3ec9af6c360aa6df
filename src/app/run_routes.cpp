/*
 * Registers the /run and /export-bundle POST endpoints, both behind the required key check. A run
 * request goes to _execute_run_request with the caller's host and client and the shared services,
 * and its outcome becomes a JSON reply. An export request is answered with the zip from
 * export_bundle as a file attachment.
 */
#include "app/routes.hpp"
#include "core/log.hpp"
#include "export/export_bundle.hpp"
#include "run/run_pipeline.hpp"

namespace vantorix::app {

namespace {

http::Reply run_reply(const RunOutcome& outcome) {
    // A curl failure is answered with its own body and status 400; any other outcome is read as a
    // RunResponse.
    if (const auto* failure = std::get_if<CurlFailureAnswer>(&outcome)) return http::json_reply(failure->body, 400);
    return http::json_reply(records::write_record(std::get<RunResponse>(outcome)));
}

}  // namespace

const RunServices& run_services() {
    // Built once on the first call and shared by every later run.
    static const RunServices services;
    return services;
}

http::Reply run_and_answer(const RunRequest& request, const http::RequestContext& ctx) {
    return run_reply(_execute_run_request(request, RunOrigin{ctx.host, ctx.client}, run_services()));
}

void add_run_routes(http::Application& app) {
    app.add({"POST", "/run", http::KeyCheck::required, [](http::RequestContext& ctx) {
                 return run_and_answer(http::read_body<RunRequest>(ctx), ctx);
             }});
    app.add({"POST", "/export-bundle", http::KeyCheck::required, [](http::RequestContext& ctx) {
                 const auto request = http::read_body<ExportBundleRequest>(ctx);
                 log::info(log::API, "Экспорт investigation bundle");
                 http::Reply reply;
                 reply.content_type = "application/zip";
                 reply.body = export_bundle(request);
                 reply.headers.emplace_back("Content-Disposition",
                                            std::string("attachment; filename=\"") + BUNDLE_FILE_NAME + "\"");
                 return reply;
             }});
}

}  // namespace vantorix::app
