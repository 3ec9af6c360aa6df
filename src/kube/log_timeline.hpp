#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kube/kube_records.hpp"

// Turning pod log text into timeline events: timestamps, levels, correlation, and the merged order.
namespace vantorix::kube {

struct ParsedTimestamp {
    std::optional<std::string> text;
    // Microseconds since the epoch. A time without a zone is read as UTC: that gives every instant a
    // place in one total order (the timeline needs one) without guessing the pod's zone.
    std::optional<std::int64_t> instant;
};

ParsedTimestamp _parse_timestamp(std::string_view value);
// Lines without their breaks (every Unicode line boundary, "\r\n" as one); no empty last line after a
// final break. The same lines as unicode::split_lines, without decoding the text.
std::vector<std::string_view> split_log_lines(std::string_view text);
// Level ("ERROR", "WARNING", "INFO") and whether the line is highlighted.
std::pair<std::string, bool> _detect_level(std::string_view line);
std::vector<std::string> _matched_correlation_ids(std::string_view line, const std::vector<std::string>& ids);
// Correlated lines and the other lines, each joined with "\n".
std::pair<std::string, std::string> _split_correlated_logs(std::string_view logs, const std::vector<std::string>& ids);
std::vector<TimelineLogEvent> parse_logs_to_events(std::string_view logs, const std::string& service,
                                                   const std::string& pod, const std::vector<std::string>& ids = {});
std::vector<TimelineLogEvent> _sort_timeline_events(std::vector<TimelineLogEvent> events);

}  // namespace vantorix::kube
