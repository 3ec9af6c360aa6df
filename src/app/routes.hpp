#pragma once
#include "http/application.hpp"
#include "run/run_pipeline.hpp"

// Each subsystem's endpoints are added to the one application here, one function per file.
namespace vantorix::app {

void add_core_routes(http::Application& app);        // core_routes.cpp: /health, /ready, /config.js
void add_validation_routes(http::Application& app);  // validation_routes.cpp: /validate-curl
void add_assertion_routes(http::Application& app);   // assertion_routes.cpp: /parse-human-assertions
void add_run_routes(http::Application& app);         // run_routes.cpp: /run, /export-bundle

// The services every run shares, and one run answered over HTTP (also used by saved-scenario runs).
const RunServices& run_services();
http::Reply run_and_answer(const RunRequest& request, const http::RequestContext& ctx);

}  // namespace vantorix::app
