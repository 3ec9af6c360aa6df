/*
 * Serves POST /parse-human-assertions behind the key check. The query from the JSON body is
 * parsed, and the answer is a record holding the status, the parsed query, its compiled preview,
 * any error and the suggestions.
 */
#include "app/routes.hpp"
#include "assertions/assertion_records.hpp"
#include "assertions/human_query_parser.hpp"
#include "core/errors.hpp"
#include "core/log.hpp"

namespace vantorix::app {

namespace {

// The preview while the user types: parse failures are part of a 200 answer, with suggestions either way.
ParseHumanAssertionsResponse parse_human_assertions(const ParseHumanAssertionsRequest& request) {
    log::info(log::API, "Вызван parse-human-assertions");
    ParseHumanAssertionsResponse response;
    try {
        ParsedHumanQuery parsed = parse_human_query(request.query);
        // The parse result is moved in only after the preview succeeds. A ValueError from either
        // step leaves the answer with status "error" and the message in errors.
        response.compiled_preview = build_human_query_compiled_preview(parsed);
        response.parsed = std::move(parsed);
        response.status = "ok";
    } catch (const ValueError& e) {
        response.status = "error";
        response.parsed.reset();
        response.compiled_preview.reset();
        response.errors = {e.what()};
    }
    // Suggestions come from the raw query, so they appear on both paths.
    response.suggestions = suggest_human_assertions(request.query);
    return response;
}

}  // namespace

void add_assertion_routes(http::Application& app) {
    app.add({"POST", "/parse-human-assertions", http::KeyCheck::required, [](http::RequestContext& ctx) {
                 const auto request = http::read_body<ParseHumanAssertionsRequest>(ctx);
                 return http::json_reply(records::write_record(parse_human_assertions(request)));
             }});
}

}  // namespace vantorix::app
