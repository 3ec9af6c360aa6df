/*
 * Records for what a run is asked for and what it answers. Each struct lists its members in a
 * fields template that a visitor walks by name, attaching rules such as required, one_of,
 * trim_to_null or a rule function. RunRequest is read from input and its rules check and normalise
 * it; RunResults and RunResponse describe the answer built by the run pipeline, with the same
 * three status values allowed in both.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assertions/assertion_records.hpp"
#include "kube/kube_records.hpp"
#include "records/record.hpp"
#include "report/report_records.hpp"
#include "request/request_records.hpp"

// What a run is asked for and what it answers.
namespace vantorix {

// The curl text: trimmed, starting with "curl", within the length limit.
records::RuleResult run_curl_rule(std::string& curl);
// The assertion list: not empty, within the count limit.
records::RuleResult run_assertions_rule(std::vector<AssertionInput>& assertions);

// Headline figures of a run; timeline_count is required and defaults to 0.
struct RunResults {
    std::string status;
    std::string summary;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::int64_t> http_status_code;
    std::int64_t timeline_count = 0;

    template <class V>
    void fields(V& v) {
        v("status", status, records::required, records::one_of("passed", "failed", "error"));
        v("summary", summary, records::required);
        v("duration_ms", duration_ms);
        v("http_status_code", http_status_code);
        v("timeline_count", timeline_count, records::required);
    }
};

// Incoming run request; curl and assertions are required and checked by their rule functions.
struct RunRequest {
    std::optional<std::string> scenario_name;
    std::optional<std::string> environment;
    // Defaults to English; only "ru" and "en" are accepted.
    std::string language = "en";
    std::string curl;
    std::vector<AssertionInput> assertions;
    std::optional<KubernetesLogsConfig> kubernetes;
    // Pytest drafts are generated unless this is turned off; masking is off unless turned on.
    bool generate_pytest = true;
    bool mask_sensitive_data = false;

    template <class V>
    void fields(V& v) {
        v("scenario_name", scenario_name, records::trim_to_null);
        v("environment", environment, records::trim_to_null);
        v("language", language, records::one_of("ru", "en"));
        v("curl", curl, records::required, run_curl_rule);
        v("assertions", assertions, records::required, run_assertions_rule);
        v("kubernetes", kubernetes);
        v("generate_pytest", generate_pytest);
        v("mask_sensitive_data", mask_sensitive_data);
    }
};

// Outgoing run answer. investigation_report and pytest_code hold the variant chosen by
// mask_sensitive_data, while the optional _unmasked and _masked fields carry both.
struct RunResponse {
    std::optional<std::string> scenario_name;
    std::optional<std::string> environment;
    std::string status;
    RunResults results;
    CurlValidationResponse curl_validation;
    std::vector<TimelineEvent> timeline;
    RequestResult request;
    ResponseResult response;
    std::vector<AssertionResult> assertions;
    std::optional<MultiPodLogsResult> kubernetes_logs;
    std::string summary;
    InvestigationReport investigation_report;
    std::optional<InvestigationReport> investigation_report_unmasked;
    std::optional<InvestigationReport> investigation_report_masked;
    // Copy of the chosen report's full markdown.
    std::string markdown_report;
    std::string pytest_code;
    std::optional<std::string> pytest_code_unmasked;
    std::optional<std::string> pytest_code_masked;
    std::optional<std::string> request_id;
    std::optional<std::string> correlation_id;
    std::optional<std::string> run_id;
    std::optional<std::string> created_at;

    template <class V>
    void fields(V& v) {
        v("scenario_name", scenario_name);
        v("environment", environment);
        v("status", status, records::required, records::one_of("passed", "failed", "error"));
        v("results", results, records::required);
        v("curl_validation", curl_validation, records::required);
        v("timeline", timeline, records::required);
        v("request", request, records::required);
        v("response", response, records::required);
        v("assertions", assertions, records::required);
        v("kubernetes_logs", kubernetes_logs);
        v("summary", summary, records::required);
        v("investigation_report", investigation_report, records::required);
        v("investigation_report_unmasked", investigation_report_unmasked);
        v("investigation_report_masked", investigation_report_masked);
        v("markdown_report", markdown_report, records::required);
        v("pytest_code", pytest_code, records::required);
        v("pytest_code_unmasked", pytest_code_unmasked);
        v("pytest_code_masked", pytest_code_masked);
        v("request_id", request_id);
        v("correlation_id", correlation_id);
        v("run_id", run_id);
        v("created_at", created_at);
    }
};

}  // namespace vantorix
