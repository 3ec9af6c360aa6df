/*
 * Declares the extraction of relevant log entries from a multi-pod log collection. The caller
 * chooses how many context lines are kept and how many entries are returned, with twelve entries
 * by default. Two helpers derive a level from a line and build one entry.
 */
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kube/kube_records.hpp"

// The short list of error and warning lines (with a line of context) that reports show.
namespace vantorix::kube {

inline constexpr std::size_t DEFAULT_RELEVANT_LOGS_LIMIT = 12;

std::vector<RelevantLogEntry> extract_relevant_logs(const MultiPodLogsResult* collection, std::size_t context_lines = 1,
                                                    std::size_t limit = DEFAULT_RELEVANT_LOGS_LIMIT);
inline std::vector<RelevantLogEntry> extract_relevant_logs(const std::optional<MultiPodLogsResult>& collection,
                                                           std::size_t context_lines = 1,
                                                           std::size_t limit = DEFAULT_RELEVANT_LOGS_LIMIT) {
    // An empty optional becomes a null pointer, so both overloads share one handling of an absent
    // collection.
    return extract_relevant_logs(collection ? &*collection : nullptr, context_lines, limit);
}

std::string _level_from_line(std::string_view line);
RelevantLogEntry _build_entry(const std::string& service, const std::string& pod, const std::string& line,
                              const std::string& level);

}  // namespace vantorix::kube
