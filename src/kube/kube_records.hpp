#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/regex.hpp"
#include "core/unicode.hpp"
#include "records/constants.hpp"
#include "records/record.hpp"

// The records of Kubernetes log collection: which logs a run wants, what each pod gave, the merged
// timeline, and the short list of relevant lines. Rules live here (inline) so that readers of these
// records need no link to the collector.
namespace vantorix {

// The field rules of the logs configuration (their own namespace: inline helpers must not meet
// another header's helper of the same name).
namespace kube_rules {

inline constexpr const char* KUBERNETES_NAME_MESSAGE =
    "only letters, digits, '-', '_', '=', '.', ',', and '/' are allowed";

inline bool kubernetes_name_allowed(const std::string& value) {
    static const Regex pattern{KUBERNETES_ALLOWED_PATTERN};
    return pattern.fullmatch(value).has_value();
}

// Name rule: trimmed, blank becomes null, otherwise the allowed characters only.
inline records::RuleResult kubernetes_name_rule(std::optional<std::string>& value) {
    records::trim_to_null(value);
    if (value && !kubernetes_name_allowed(*value)) return records::fail(KUBERNETES_NAME_MESSAGE);
    return std::nullopt;
}

// List rule: items trimmed, blank items dropped, every item checked; an empty list becomes null.
inline records::RuleResult kubernetes_list_rule(std::optional<std::vector<std::string>>& value) {
    if (!value) return std::nullopt;
    std::vector<std::string> kept;
    for (const std::string& item : *value) {
        std::string trimmed = unicode::trim(item);
        if (trimmed.empty()) continue;
        if (!kubernetes_name_allowed(trimmed)) return records::fail(KUBERNETES_NAME_MESSAGE);
        kept.push_back(std::move(trimmed));
    }
    if (kept.empty()) value.reset();
    else value = std::move(kept);
    return std::nullopt;
}

inline auto int_between(std::int64_t low, std::int64_t high, const char* message) {
    return [=](std::int64_t& value) -> records::RuleResult {
        if (value < low || value > high) return records::fail(message);
        return std::nullopt;
    };
}

}  // namespace kube_rules

struct KubernetesLogsConfig {
    bool enabled = false;
    std::optional<std::string> namespace_;  // "namespace" on the wire
    std::optional<std::vector<std::string>> selectors;
    std::optional<std::vector<std::string>> pods;
    std::optional<std::string> container;
    std::int64_t since_seconds = 120;
    std::int64_t tail_lines = 300;
    std::optional<std::string> selector;  // shorthand for one selector
    std::optional<std::string> pod;       // shorthand for one pod

    template <class V>
    void fields(V& v) {
        v("enabled", enabled);
        using namespace kube_rules;
        v("namespace", namespace_, kubernetes_name_rule);
        v("selectors", selectors, kubernetes_list_rule);
        v("pods", pods, kubernetes_list_rule);
        v("container", container, kubernetes_name_rule);
        v("since_seconds", since_seconds, int_between(10, 600, "since_seconds must be between 10 and 600"));
        v("tail_lines", tail_lines, int_between(10, 1000, "tail_lines must be between 10 and 1000"));
        v("selector", selector, kubernetes_name_rule);
        v("pod", pod, kubernetes_name_rule);
    }

    // Whole-record rules; expands the shorthands first, so it changes the record it checks.
    std::optional<std::string> validate() {
        if (selector && !selectors) selectors = std::vector<std::string>{*selector};
        if (pod && !pods) pods = std::vector<std::string>{*pod};
        if (selectors && selectors->size() > 10) return "selectors limit is 10";
        if (pods && pods->size() > 10) return "pods limit is 10";
        if (!enabled) return std::nullopt;
        if (!namespace_) return "namespace is required when kubernetes logs are enabled";
        if (!selectors && !pods) return "provide selectors or pods when kubernetes logs are enabled";
        return std::nullopt;
    }
};

struct PodLogsResult {
    std::string status;  // "passed" or "error"
    std::optional<std::string> service_name;
    std::optional<std::string> selector;
    std::string pod;
    std::string logs;
    std::optional<std::string> error_text;
    std::optional<bool> ready;
    std::optional<std::int64_t> restart_count;
    std::string correlated_logs;
    std::string non_correlated_logs;

    template <class V>
    void fields(V& v) {
        v("status", status, records::required, records::one_of("passed", "error"));
        v("service_name", service_name);
        v("selector", selector);
        v("pod", pod, records::required);
        v("logs", logs);
        v("error_text", error_text);
        v("ready", ready);
        v("restart_count", restart_count);
        v("correlated_logs", correlated_logs);
        v("non_correlated_logs", non_correlated_logs);
    }
};

struct TimelineLogEvent {
    std::optional<std::string> timestamp;
    std::string service;
    std::string pod;
    std::string level;  // "ERROR", "WARNING" or "INFO"
    std::string message;
    std::string raw_line;
    bool highlighted = false;
    bool correlated = false;
    std::vector<std::string> correlation_ids;

    template <class V>
    void fields(V& v) {
        v("timestamp", timestamp);
        v("service", service, records::required);
        v("pod", pod, records::required);
        v("level", level, records::required);
        v("message", message, records::required);
        v("raw_line", raw_line, records::required);
        v("highlighted", highlighted);
        v("correlated", correlated);
        v("correlation_ids", correlation_ids);
    }
};

struct MultiPodLogsResult {
    std::string status;  // "passed" or "error"
    std::string namespace_;  // "namespace" on the wire
    std::optional<std::string> container;
    std::vector<PodLogsResult> logs;
    std::vector<TimelineLogEvent> unified_timeline;
    std::vector<TimelineLogEvent> all_timeline;
    std::vector<TimelineLogEvent> correlated_timeline;
    std::vector<std::string> correlation_ids;
    std::int64_t correlated_events_count = 0;
    std::optional<std::string> error_text;
    std::optional<std::string> warning_text;

    template <class V>
    void fields(V& v) {
        v("status", status, records::required, records::one_of("passed", "error"));
        v("namespace", namespace_, records::required);
        v("container", container);
        v("logs", logs);
        v("unified_timeline", unified_timeline);
        v("all_timeline", all_timeline);
        v("correlated_timeline", correlated_timeline);
        v("correlation_ids", correlation_ids);
        v("correlated_events_count", correlated_events_count);
        v("error_text", error_text);
        v("warning_text", warning_text);
    }
};

struct RelevantLogEntry {
    std::optional<std::string> timestamp;
    std::string service;
    std::string pod;
    std::string level;
    std::string message;
    std::string raw_line;

    template <class V>
    void fields(V& v) {
        v("timestamp", timestamp);
        v("service", service, records::required);
        v("pod", pod, records::required);
        v("level", level, records::required);
        v("message", message, records::required);
        v("raw_line", raw_line, records::required);
    }
};

}  // namespace vantorix
