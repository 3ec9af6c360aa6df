#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assertions/assertion_records.hpp"
#include "kube/kube_records.hpp"
#include "records/record.hpp"
#include "request/request_records.hpp"

// The records of a run's investigation report: what it is built from and what it holds.
namespace vantorix {

// One short observation about a run; the message is also its identity.
struct Finding {
    std::string severity;  // "info", "warning" or "error"
    std::string message;
    std::string source;  // "response", "assertions", "logs" or "timeline"

    template <class V>
    void fields(V& v) {
        v("severity", severity, records::required, records::one_of("info", "warning", "error"));
        v("message", message, records::required);
        v("source", source, records::required);
    }
};

// The same investigation rendered five ways, with the findings, relevant log lines and comment it shows.
struct InvestigationReport {
    std::string full_markdown;
    std::string jira_comment;
    std::string developer_summary;
    std::string html_report;
    std::string plain_text;
    std::vector<Finding> findings;
    std::vector<RelevantLogEntry> relevant_logs;
    std::string suggested_developer_comment;

    template <class V>
    void fields(V& v) {
        v("full_markdown", full_markdown, records::required);
        v("jira_comment", jira_comment, records::required);
        v("developer_summary", developer_summary, records::required);
        v("html_report", html_report, records::required);
        v("plain_text", plain_text, records::required);
        v("findings", findings);
        v("relevant_logs", relevant_logs);
        v("suggested_developer_comment", suggested_developer_comment);
    }
};

// Everything one report variant (plain or masked) is rendered from; filled by the run pipeline.
struct ReportInput {
    std::optional<std::string> scenario_name;
    std::optional<std::string> environment;
    std::string language = "en";
    std::optional<std::string> curl;
    bool mask_sensitive_data = false;
    std::string run_id;
    std::string created_at;
    std::string status;  // "passed", "failed" or "error"
    std::vector<TimelineEvent> timeline;
    RequestResult request;
    ResponseResult response;
    std::vector<AssertionResult> assertions;
    std::string summary;
    std::optional<MultiPodLogsResult> kubernetes_logs;
    bool pytest_generated = true;
    std::optional<std::string> request_id;
    std::optional<std::string> correlation_id;

    template <class V>
    void fields(V& v) {
        v("scenario_name", scenario_name);
        v("environment", environment);
        v("language", language, records::one_of("ru", "en"));
        v("curl", curl);
        v("mask_sensitive_data", mask_sensitive_data);
        v("run_id", run_id, records::required);
        v("created_at", created_at, records::required);
        v("status", status, records::required, records::one_of("passed", "failed", "error"));
        v("timeline", timeline, records::required);
        v("request", request, records::required);
        v("response", response, records::required);
        v("assertions", assertions, records::required);
        v("summary", summary, records::required);
        v("kubernetes_logs", kubernetes_logs);
        v("pytest_generated", pytest_generated);
        v("request_id", request_id);
        v("correlation_id", correlation_id);
    }
};

}  // namespace vantorix
