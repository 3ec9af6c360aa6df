/*
 * Turns one RunRequest into a RunResponse, or into a CurlFailureAnswer when the curl text cannot
 * be parsed. The preflight step creates the request and correlation ids, parses the curl and sends
 * it. Only after a successful send are pod logs collected with those ids and assertions evaluated
 * against the response and logs. Pytest drafts and two report variants are built after that. A
 * single timeline vector gathers the events in the order the steps happen, then moves into the
 * report input and from there into the response. Only _execute_run_request is exported; the
 * helpers share no state beyond the vectors passed to them.
 */
#include "run/run_pipeline.hpp"

#include <algorithm>

#include "assertions/assertion_evaluation.hpp"
#include "assertions/pytest_generator.hpp"
#include "core/errors.hpp"
#include "core/i18n.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "core/text_forms.hpp"
#include "core/time.hpp"
#include "request/preflight.hpp"
#include "run/run_texts.hpp"
#include "security/api_key.hpp"
#include "security/masking.hpp"

namespace vantorix {

namespace {

// Only request_executed events carry a duration; every other step leaves duration_ms empty.
TimelineEvent event(std::string step, std::string status, std::string message,
                    std::optional<std::int64_t> duration_ms = std::nullopt) {
    return TimelineEvent{std::move(step), std::move(status), std::move(message), duration_ms};
}

// Absent names show as "-" in log lines, so the key=value layout stays the same.
std::string name_or_dash(const std::optional<std::string>& value) { return value.value_or("-"); }

// Error outranks failed, and failed outranks passed, so {passed, failed, error} gives "error"; an
// empty list gives "passed".
std::string overall_status(const std::vector<AssertionResult>& results) {
    auto any = [&](const char* s) {
        return std::any_of(results.begin(), results.end(), [&](const AssertionResult& r) { return r.status == s; });
    };
    if (any("error")) return "error";
    if (any("failed")) return "failed";
    return "passed";
}

// The three Kubernetes steps of a run whose collection produced a result.
void append_collection_events(std::vector<TimelineEvent>& timeline, const MultiPodLogsResult& logs,
                              std::string_view lang) {
    // Discovered counts every pod result, but collected counts only results with status "passed":
    // 3 pods with 2 passed give "Discovered 3 pods" and "Collected logs from 2 pods".
    const std::string discovered = std::to_string(logs.logs.size());
    const auto collected = std::count_if(logs.logs.begin(), logs.logs.end(),
                                         [](const PodLogsResult& p) { return p.status == "passed"; });
    timeline.push_back(event("kubernetes_pods_discovered", logs.logs.empty() ? "error" : "passed",
                             t(lang, "Discovered " + discovered + " pods", "Найдено pod: " + discovered)));
    if (collected > 0) {
        const std::string n = std::to_string(collected);
        timeline.push_back(event("kubernetes_logs_collected", "passed",
                                 t(lang, "Collected logs from " + n + " pods", "Собраны логи с " + n + " pod")));
    } else {
        // An error_text that is absent or empty falls back to the generic "no logs collected"
        // wording.
        const bool has_error = logs.error_text && !logs.error_text->empty();
        timeline.push_back(event(
            "kubernetes_logs_collected", "error",
            t(lang, "Failed to collect Kubernetes logs: " + (has_error ? *logs.error_text : "no logs collected"),
              "Не удалось собрать Kubernetes logs: " + (has_error ? *logs.error_text : "логи не собраны"))));
    }
    // This step is judged by whether the merged timeline has any entries, not by
    // correlated_events_count, which may be zero on a passed step.
    if (!logs.unified_timeline.empty()) {
        const std::string n = std::to_string(logs.correlated_events_count);
        timeline.push_back(event("unified_timeline_built", "passed",
                                 t(lang, "Unified distributed timeline generated (" + n + " correlated events)",
                                   "Unified distributed timeline сформирован, correlated events: " + n)));
    } else {
        timeline.push_back(event("unified_timeline_built", "error",
                                 t(lang, "Unified distributed timeline is empty", "Unified distributed timeline пустой")));
    }
}

// Used when collection throws: all three steps are marked error, and the first two carry the
// exception text.
void append_collection_failure_events(std::vector<TimelineEvent>& timeline, const std::string& exc,
                                      std::string_view lang) {
    timeline.push_back(event("kubernetes_pods_discovered", "error",
                             t(lang, "Failed to discover Kubernetes pods: " + exc, "Не удалось найти Kubernetes pods: " + exc)));
    timeline.push_back(event("kubernetes_logs_collected", "error",
                             t(lang, "Failed to collect Kubernetes logs: " + exc, "Не удалось собрать Kubernetes logs: " + exc)));
    timeline.push_back(event("unified_timeline_built", "error",
                             t(lang, "Unified distributed timeline could not be generated",
                               "Не удалось сформировать unified distributed timeline")));
}

// Returns nullopt when the kubernetes config is absent or disabled, logging the config in
// True/False/None form. Otherwise it collects and appends the three events. A ValueError becomes a
// result with status "error" that is still returned, so assertions and reports see the failure;
// other exceptions pass through.
std::optional<MultiPodLogsResult> collect_logs(const RunRequest& request, const RequestResult& sent,
                                               const RunServices& services, std::vector<TimelineEvent>& timeline) {
    const std::string& lang = request.language;
    const bool enabled = request.kubernetes && request.kubernetes->enabled;
    if (!enabled) {
        const KubernetesLogsConfig* k = request.kubernetes ? &*request.kubernetes : nullptr;
        auto opt_list = [](const std::optional<std::vector<std::string>>& v) {
            return v ? literal_form(Json(*v)) : std::string("None");
        };
        log::info(log::API, "Kubernetes logs collection skipped: configured=" + std::string(k ? "True" : "False") +
                                " enabled=" + (k ? (k->enabled ? "True" : "False") : "None") +
                                " namespace=" + (k && k->namespace_ ? *k->namespace_ : "None") +
                                " selectors=" + (k ? opt_list(k->selectors) : "None") +
                                " pods=" + (k ? opt_list(k->pods) : "None"));
        return std::nullopt;
    }
    // Request id first, then correlation id; an id that is absent is passed as an empty string.
    const std::vector<std::string> ids{sent.request_id.value_or(""), sent.correlation_id.value_or("")};
    try {
        MultiPodLogsResult logs = services.kubernetes_logs.collect(*request.kubernetes, ids);
        append_collection_events(timeline, logs, lang);
        return logs;
    } catch (const ValueError& e) {
        MultiPodLogsResult failed;
        failed.status = "error";
        failed.namespace_ = request.kubernetes->namespace_.value_or("");
        failed.container = request.kubernetes->container;
        failed.error_text = e.what();
        append_collection_failure_events(timeline, e.what(), lang);
        log::warning(log::API, "Ошибка интеграции Kubernetes logs: scenario_name=" + name_or_dash(request.scenario_name) +
                                   " error=" + e.what());
        return failed;
    }
}

// The request as the generator and the reports see it: no ids.
RequestResult request_without_ids(const RequestResult& sent, bool masked_fields_plain) {
    // Only method, url, headers, body and the two masked fields are copied; the ids and all other
    // fields keep their defaults. When masked_fields_plain is true, the masked fields receive the
    // plain values, so the unmasked pytest variant contains no masking.
    RequestResult r;
    r.method = sent.method;
    r.url = sent.url;
    r.headers = sent.headers;
    r.body = sent.body;
    r.headers_masked = masked_fields_plain ? sent.headers : sent.headers_masked;
    r.body_masked = masked_fields_plain ? sent.body : sent.body_masked;
    return r;
}

// Both texts stay empty when generation is skipped or fails.
struct PytestTexts {
    std::string plain;
    std::string masked;
    std::optional<std::string> error;  // why no code could be written
};

// A human assertion that cannot be parsed makes the generator fail; the run already happened, so it
// keeps its results and reports the failure in its pytest step instead of being lost.
PytestTexts generate_pytest(const RunRequest& request, const RequestResult& sent, const Json& body) {
    // A skipped generation returns empty texts with no error, which pytest_event reports as
    // skipped.
    if (!request.generate_pytest) return {};
    // Paths are resolved against the response body once and shared by both variants.
    const std::vector<AssertionInput> resolved = resolve_assertion_paths(body, request.assertions);
    PytestGenerationInput plain{request.scenario_name, request_without_ids(sent, true), resolved};
    PytestGenerationInput masked{request.scenario_name, request_without_ids(sent, false), resolved};
    // Both variants are generated in one try, so a failure in either leaves both texts empty.
    try {
        return {generate_pytest_code(plain), generate_pytest_code(masked), std::nullopt};
    } catch (const ValueError& e) {
        return {"", "", std::string(e.what())};
    }
}

// A skipped generation is still reported with status "passed".
TimelineEvent pytest_event(const RunRequest& request, const PytestTexts& pytest, std::string_view lang) {
    if (!request.generate_pytest)
        return event("pytest_generated", "passed",
                     t(lang, "Pytest draft generation skipped", "Генерация pytest draft пропущена"));
    if (pytest.error)
        return event("pytest_generated", "error",
                     t(lang, "Pytest draft generation failed: " + *pytest.error,
                       "Не удалось сформировать pytest draft: " + *pytest.error));
    return event("pytest_generated", "passed", t(lang, "Pytest draft generated", "Pytest draft сформирован"));
}

// Body of the 400 answer: its summary goes through the curl-error branch of _build_summary, and
// its timeline holds only a single curl_parsed error event.
Json curl_failure_body(const std::string& message, std::string_view lang) {
    Json body = Json::object();
    body["detail"] = message;
    body["status"] = "error";
    body["summary"] = _build_summary(std::nullopt, {}, lang, std::nullopt, message);
    body["timeline"] = Json::array({records::write_record(event("curl_parsed", "error", message))});
    return body;
}

}  // namespace

// Only a ValueError thrown while creating ids, choosing local mode or running the preflight
// produces a CurlFailureAnswer. Every later problem is recorded in the timeline and summary of a
// normal RunResponse.
RunOutcome _execute_run_request(const RunRequest& request, const RunOrigin& origin, const RunServices& services) {
    const std::string& lang = request.language;
    log::info(log::API, "Вызван run scenario: scenario_name=" + name_or_dash(request.scenario_name) +
                            " environment=" + name_or_dash(request.environment) +
                            " assertions=" + std::to_string(request.assertions.size()));
    std::vector<TimelineEvent> timeline;

    PreflightResult preflight;
    try {
        // Ids are created before the preflight so that the sent request carries them; local mode
        // comes from the origin host and client.
        const RequestIds ids = services.correlation.create_request_ids();
        const bool local = is_local_development_request(origin.host, origin.client);
        preflight = _preflight_curl(request.curl, local, true, ids.request_id, ids.correlation_id, services.runner);
    } catch (const ValueError& e) {
        log::warning(log::API, std::string("Run scenario завершился ошибкой на этапе парсинга curl: ") + e.what());
        return CurlFailureAnswer{curl_failure_body(e.what(), lang)};
    }
    const RunExecutionResult& execution = preflight.execution;
    // Only the exact status "success" counts as executed. Reaching this point means parsing
    // succeeded, so curl_parsed is always passed.
    const bool executed = execution.status == "success";
    timeline.push_back(event("curl_parsed", "passed", t(lang, "Curl command parsed successfully", "Curl успешно распарсен")));
    if (executed) {
        // A response without a status code shows "None" in the message.
        const std::string code = execution.status_code ? std::to_string(*execution.status_code) : "None";
        timeline.push_back(event("request_executed", "passed",
                                 t(lang, "HTTP request completed with status code " + code,
                                   "HTTP-запрос завершился со статусом " + code),
                                 execution.duration_ms));
    } else {
        // An error message that is absent or empty falls back to the translated generic text.
        const bool has_message = execution.error_message && !execution.error_message->empty();
        timeline.push_back(event("request_executed", "error",
                                 has_message ? *execution.error_message
                                             : t(lang, "Request execution failed", "Ошибка выполнения запроса"),
                                 execution.duration_ms));
    }

    std::optional<MultiPodLogsResult> logs;
    // Logs are collected only after a successful send, because they are searched for that
    // request's ids.
    if (executed) logs = collect_logs(request, preflight.request, services, timeline);

    std::vector<AssertionResult> results;
    std::string status, summary;
    // A failed send evaluates no assertions: results stay empty, no assertions_evaluated event is
    // added, and the summary comes from the execution error.
    if (!executed) {
        status = "error";
        const std::string error = execution.error_message && !execution.error_message->empty()
                                      ? *execution.error_message
                                      : "Request execution failed";
        summary = _build_summary(preflight.response.status_code, {}, lang, error);
        log::warning(log::API, "Run scenario завершился ошибкой выполнения на префлайте: scenario_name=" +
                                   name_or_dash(request.scenario_name));
    } else {
        // The logs pointer is null when collection was skipped, so log assertions see no logs.
        results = evaluate_assertions(preflight.response.status_code, preflight.response.body, request.assertions,
                                      execution.duration_ms,
                                      logs ? &*logs : nullptr);
        timeline.push_back(_build_assertions_timeline_event(results, lang));
        status = overall_status(results);
        summary = _build_summary(preflight.response.status_code, results, lang);
        auto count = [&](const char* s) {
            return std::to_string(std::count_if(results.begin(), results.end(),
                                                [&](const AssertionResult& r) { return r.status == s; }));
        };
        log::info(log::API, "Assertions проверены: scenario_name=" + name_or_dash(request.scenario_name) +
                                " passed=" + count("passed") + " failed=" + count("failed") + " errors=" + count("error"));
    }

    // Pytest drafts are generated even when the send failed, from whatever response body the
    // preflight holds.
    const PytestTexts pytest = generate_pytest(request, preflight.request, preflight.response.body);
    // report_generated is pushed before the reports are built, so the timeline they contain
    // already lists it.
    timeline.push_back(event("report_generated", "passed", t(lang, "Markdown report generated", "Отчет сформирован")));
    timeline.push_back(pytest_event(request, pytest, lang));

    // One report input serves both variants: built plain, then switched to masked (no copies of the
    // body and logs).
    ReportInput input;
    input.scenario_name = request.scenario_name;
    input.environment = request.environment;
    input.language = lang;
    // The plain variant shows the user's curl text unchanged.
    input.curl = _build_report_curl(request.curl, preflight.request, false);
    input.mask_sensitive_data = false;
    // The run id and timestamp are created once and shared by both reports and the response.
    input.run_id = new_run_id();
    input.created_at = now_iso_utc();
    input.status = status;
    // The timeline is moved here; from now on it is read back through input.timeline.
    input.timeline = std::move(timeline);
    // Passing false keeps the real masked fields; the ids travel separately in request_id and
    // correlation_id.
    input.request = request_without_ids(preflight.request, false);
    input.response = preflight.response;
    input.assertions = std::move(results);
    input.summary = summary;
    input.kubernetes_logs = std::move(logs);
    input.pytest_generated = request.generate_pytest;
    input.request_id = preflight.request.request_id;
    input.correlation_id = preflight.request.correlation_id;
    // The plain report must be built before the fields below switch the same input to its masked
    // form.
    InvestigationReport plain_report = services.reports.build(input, pytest.plain);
    input.curl = _build_report_curl(request.curl, preflight.request, true);
    input.mask_sensitive_data = true;
    InvestigationReport masked_report = services.reports.build(input, pytest.masked);

    RunResponse response;
    response.scenario_name = request.scenario_name;
    response.environment = request.environment;
    response.status = status;
    // timeline_count is the full event count. Example: a successful run with kubernetes and pytest
    // has curl_parsed, request_executed, three kubernetes steps, assertions_evaluated,
    // report_generated and pytest_generated, so 8. A failed send has 4.
    response.results = RunResults{status, summary, preflight.response.duration_ms, preflight.response.status_code,
                                  static_cast<std::int64_t>(input.timeline.size())};
    // Preflight parts are moved only now, after both reports have been built from copies.
    response.curl_validation = std::move(preflight.validation);
    response.timeline = std::move(input.timeline);
    response.request = std::move(preflight.request);
    response.response = std::move(preflight.response);
    response.assertions = std::move(input.assertions);
    response.kubernetes_logs = std::move(input.kubernetes_logs);
    response.summary = summary;
    // The chosen report is copied before both variants are moved into the optional fields;
    // reversing the order would copy a moved-from report.
    response.investigation_report = request.mask_sensitive_data ? masked_report : plain_report;
    response.markdown_report = response.investigation_report.full_markdown;
    response.investigation_report_unmasked = std::move(plain_report);
    response.investigation_report_masked = std::move(masked_report);
    response.pytest_code = request.mask_sensitive_data ? pytest.masked : pytest.plain;
    response.pytest_code_unmasked = pytest.plain;
    response.pytest_code_masked = pytest.masked;
    // The ids are read from response.request because preflight.request was moved into it.
    response.request_id = response.request.request_id;
    response.correlation_id = response.request.correlation_id;
    response.run_id = input.run_id;
    response.created_at = input.created_at;
    const std::string code = response.response.status_code ? std::to_string(*response.response.status_code) : "None";
    log::info(log::API, "Run scenario завершен: scenario_name=" + name_or_dash(request.scenario_name) +
                            " status=" + status + " response_status_code=" + code);
    return response;
}

}  // namespace vantorix
