#pragma once
#include <optional>
#include <string>
#include <variant>

#include "kube/log_collection.hpp"
#include "report/report_builder.hpp"
#include "request/correlation.hpp"
#include "request/request_runner.hpp"
#include "run/run_records.hpp"

// One investigation run: replay with correlation ids, pod logs, assertions, timeline, summary, pytest
// code and both report variants.
namespace vantorix {

// The stateless services a run uses; one set serves every run.
struct RunServices {
    CorrelationService correlation;
    kube::KubernetesLogsService kubernetes_logs;
    ReportService reports;
    RunnerOptions runner;  // defaults come from the settings
};

// Where the run was asked from: decides local mode (no response body limit).
struct RunOrigin {
    std::optional<std::string> host;
    std::optional<std::string> client;
};

// The answer for a curl command that could not be turned into a request (answered with 400).
struct CurlFailureAnswer {
    Json body;
};

using RunOutcome = std::variant<RunResponse, CurlFailureAnswer>;

RunOutcome _execute_run_request(const RunRequest& request, const RunOrigin& origin, const RunServices& services);

}  // namespace vantorix
