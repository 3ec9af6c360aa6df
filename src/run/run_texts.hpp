#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assertions/assertion_records.hpp"
#include "kube/kube_records.hpp"
#include "request/request_records.hpp"

// The short texts a run writes about itself: summary, the assertions step, the curl shown in reports,
// and the pod logs as one text.
namespace vantorix {

std::string _build_summary(std::optional<std::int64_t> status_code, const std::vector<AssertionResult>& results,
                           std::string_view language = "en",
                           const std::optional<std::string>& execution_error = std::nullopt,
                           const std::optional<std::string>& curl_error = std::nullopt);

TimelineEvent _build_assertions_timeline_event(const std::vector<AssertionResult>& results,
                                               std::string_view language = "en");

// One POSIX shell word: unchanged when made only of safe characters, else single-quoted.
std::string shell_quote(std::string_view value);

// Unmasked: the user's curl text as given. Masked: a one-line command rebuilt from the masked request.
std::string _build_report_curl(const std::string& curl, const RequestResult& request, bool masked);

std::string _build_kubernetes_logs_text(const std::optional<MultiPodLogsResult>& logs);

}  // namespace vantorix
