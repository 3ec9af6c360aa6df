/*
 * Picks the log lines worth showing from a multi-pod collection, at most limit entries keyed by
 * service, pod and raw line. Relevant timeline events are stored first and replace any earlier
 * entry with the same key. Then each passed pod's raw logs add every important line with
 * context_lines neighbours on each side, without replacing stored entries. Collection stops as
 * soon as the count reaches limit.
 */
#include "kube/relevant_logs.hpp"

#include <map>
#include <tuple>

#include "core/regex.hpp"
#include "core/unicode.hpp"
#include "kube/log_patterns.hpp"

namespace vantorix::kube {
namespace {

const Regex& timestamp_pattern() {
    // Unanchored: the first date and everything up to whitespace or "]", so
    // "[2024-01-02T03:04:05Z] x" gives "2024-01-02T03:04:05Z".
    static const Regex r{R"((\d{4}-\d{2}-\d{2}[T ][^\s\]]+))"};
    return r;
}

using Key = std::tuple<std::string, std::string, std::string>;

// Entries by (service, pod, raw line), in the order they were first stored.
class EntryMap {
public:
    std::size_t size() const { return entries_.size(); }
    // Overwriting replaces the stored entry in place, so an entry keeps the position where its key
    // first appeared.
    void put(RelevantLogEntry entry, bool overwrite) {
        Key key{entry.service, entry.pod, entry.raw_line};
        const auto it = index_.find(key);
        if (it == index_.end()) {
            index_.emplace(std::move(key), entries_.size());
            entries_.push_back(std::move(entry));
        } else if (overwrite) {
            entries_[it->second] = std::move(entry);
        }
    }
    // Moves the entries out, leaving the map without them, so it is used once, at the end.
    std::vector<RelevantLogEntry> take() { return std::move(entries_); }

private:
    std::map<Key, std::size_t> index_;
    std::vector<RelevantLogEntry> entries_;
};

bool relevant_event(const TimelineLogEvent& e) {
    return e.highlighted || e.level == "ERROR" || e.level == "WARNING" || patterns::important().search(e.raw_line);
}

}  // namespace

std::string _level_from_line(std::string_view line) {
    if (patterns::error_or_http_status().search(line)) return "ERROR";
    if (patterns::warning_words().search(line)) return "WARNING";
    return "INFO";
}

RelevantLogEntry _build_entry(const std::string& service, const std::string& pod, const std::string& line,
                              const std::string& level) {
    RelevantLogEntry entry;
    if (auto m = timestamp_pattern().search(line)) entry.timestamp = m->group(1);
    entry.service = service;
    entry.pod = pod;
    entry.level = level;
    entry.message = unicode::trim(line);
    entry.raw_line = line;
    return entry;
}

std::vector<RelevantLogEntry> extract_relevant_logs(const MultiPodLogsResult* collection, std::size_t context_lines,
                                                    std::size_t limit) {
    if (!collection || collection->logs.empty()) return {};
    EntryMap map;
    for (const TimelineLogEvent& e : collection->unified_timeline) {
        if (!relevant_event(e)) continue;
        // ERROR and WARNING are kept; any other level is read again from the raw line, so an INFO
        // event mentioning "warning" is stored as WARNING.
        const std::string level =
            e.level == "ERROR" || e.level == "WARNING" ? e.level : _level_from_line(e.raw_line);
        map.put(RelevantLogEntry{e.timestamp, e.service, e.pod, level, e.message, e.raw_line}, true);
        if (map.size() >= limit) return map.take();
    }
    for (const PodLogsResult& result : collection->logs) {
        if (result.status != "passed" || result.logs.empty()) continue;
        const std::string service =
            result.service_name && !result.service_name->empty() ? *result.service_name : result.pod;
        const std::vector<std::string> lines = unicode::split_lines(result.logs);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!patterns::important().search(lines[i])) continue;
            const std::size_t from = i >= context_lines ? i - context_lines : 0;
            const std::size_t to = std::min(lines.size(), i + context_lines + 1);
            for (std::size_t k = from; k < to; ++k) {
                // Each context line gets its own level; false keeps any entry already stored from
                // the timeline.
                map.put(_build_entry(service, result.pod, lines[k], _level_from_line(lines[k])), false);
                if (map.size() >= limit) return map.take();
            }
        }
    }
    return map.take();
}

}  // namespace vantorix::kube
