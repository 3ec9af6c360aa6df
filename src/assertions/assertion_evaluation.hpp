#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assertions/assertion_records.hpp"
#include "core/json.hpp"
#include "kube/kube_records.hpp"

// Checking a run's assertions against what the run gathered: the status code, the body, the
// duration and the collected pod logs. Outcomes are values; nothing here fails as a whole.
namespace vantorix {

// One result per assertion (a human query gives one per check); never throws for a bad assertion.
std::vector<AssertionResult> evaluate_assertions(std::optional<std::int64_t> status_code, const Json& body,
                                                 const std::vector<AssertionInput>& assertions,
                                                 std::optional<std::int64_t> duration_ms = std::nullopt,
                                                 const MultiPodLogsResult* kubernetes_logs = nullptr);

// Replaces shorthand JSON paths by the paths they resolve to in this body (used before test generation).
std::vector<AssertionInput> resolve_assertion_paths(const Json& body, const std::vector<AssertionInput>& assertions);

// Throws ValueError only when the text cannot be parsed.
std::vector<AssertionResult> execute_human_query(std::optional<std::int64_t> status_code, const Json& body,
                                                 const AssertionInput& assertion,
                                                 std::optional<std::int64_t> duration_ms = std::nullopt,
                                                 const MultiPodLogsResult* kubernetes_logs = nullptr);

std::string _human_object_not_found_message(std::string_view language, std::string_view filter_field,
                                            const Json& filter_value);
std::string _human_success_message(std::string_view language, std::string_view filter_field,
                                   const Json& filter_value, const std::optional<std::string>& check_field,
                                   std::string_view op);
std::string _human_failure_message(std::string_view language, std::string_view filter_field,
                                   const Json& filter_value, const std::optional<std::string>& check_field,
                                   std::string_view op, const Json& expected);

std::string _all_logs_text(const MultiPodLogsResult* logs);
std::vector<std::string> _service_log_lines(const MultiPodLogsResult* logs, std::string_view service);

}  // namespace vantorix
