/*
 * Turns pod log text into timeline events and merges them into one order. parse_logs_to_events
 * splits the text with split_log_lines and trims each line. It reads a leading timestamp through
 * the first matching prefix pattern, normalises it with _parse_timestamp, and adds the level from
 * _detect_level and the correlation ids found in the line. read_date_time is the single date
 * parser behind both _parse_timestamp and _sort_timeline_events, so the sort key is the instant of
 * the normalised text.
 */
#include "kube/log_timeline.hpp"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "core/regex.hpp"
#include "core/unicode.hpp"
#include "kube/log_patterns.hpp"

namespace vantorix::kube {
namespace {

// Tried in this order at the start of the trimmed line; the first match supplies "value". Only the
// spaced form has no zone, and only the bracketed and offset forms allow a fraction.
const std::vector<const Regex*>& timestamp_patterns() {
    static const Regex bracketed{R"(^\[(?P<value>\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d+)?Z)\])"};
    static const Regex utc{R"(^(?P<value>\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z))"};
    static const Regex spaced{R"(^(?P<value>\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}))"};
    static const Regex offset{R"(^(?P<value>\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d+)?[+-]\d{4}))"};
    static const std::vector<const Regex*> all{&bracketed, &utc, &spaced, &offset};
    return all;
}

const Regex& explicit_level_pattern() {
    static const Regex r{R"(\[(?P<level>error|warn|warning|info|debug)\])", Regex::IGNORE_CASE};
    return r;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads `count` ASCII digits at `pos`; -1 when they are not all digits.
int digits(std::string_view s, std::size_t pos, std::size_t count) {
    if (pos + count > s.size()) return -1;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (!is_digit(s[i])) return -1;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12; read_date_time tests the month earlier in the same || chain, before this is
// reached.
int days_in_month(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t days_from_civil(int y, int m, int d) {
    // Counts years from March so that 29 February is the last day of its year; era is a 400-year
    // cycle of 146097 days, and 719468 is the day count from 0000-03-01 to 1970-01-01. Worked:
    // 1970-01-01 gives y=1969, era=4, yoe=369, doy=306, doe=135080, and 4×146097+135080−719468 =
    // 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool ends_with_offset_without_colon(std::string_view v) {
    if (v.size() < 5) return false;
    const std::string_view tail = v.substr(v.size() - 5);
    return (tail[0] == '+' || tail[0] == '-') && digits(tail, 1, 4) >= 0;
}

// Removes spaces, dashes and square brackets only at the two ends: " - [INFO] started" becomes
// "INFO] started".
std::string strip_message(std::string_view rest) {
    const auto keep = [](char c) { return c != ' ' && c != '-' && c != '[' && c != ']'; };
    std::size_t start = 0, end = rest.size();
    while (start < end && !keep(rest[start])) ++start;
    while (end > start && !keep(rest[end - 1])) --end;
    return std::string(rest.substr(start, end - start));
}

bool is_ascii_space(unsigned char c) { return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20); }

// Most log lines begin and end with a visible ASCII character; only the others need the full rules.
std::string trim_line(std::string_view line) {
    if (line.empty()) return {};
    const auto first = static_cast<unsigned char>(line.front());
    const auto last = static_cast<unsigned char>(line.back());
    // A byte from 0x80 up may belong to a multi-byte character, so only a line whose first and
    // last bytes are visible ASCII skips unicode::trim and is copied as it is.
    if (first < 0x80 && last < 0x80 && !is_ascii_space(first) && !is_ascii_space(last)) return std::string(line);
    return unicode::trim(line);
}

// Length of the line break starting at `i`, or 0.
std::size_t break_length(std::string_view text, std::size_t i) {
    // Callers pass i < text.size(). CRLF counts as one break, and the lookahead bounds keep a
    // sequence cut off at the end of the text from being read past.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    if (c == '\n' || c == 0x0B || c == 0x0C || (c >= 0x1C && c <= 0x1E)) return 1;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
        return 3;
    return 0;
}

}  // namespace

// The views point into text, which must outlive them. Worked: "a\r\n\nb\n" gives "a", "" and "b":
// the CRLF counts once, the empty middle line is kept, and no line follows the final break.
std::vector<std::string_view> split_log_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = break_length(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += length;
        start = i;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

namespace {

struct DateTime {
    int year, month, day, hour, minute, second, micros;
    std::optional<int> offset_minutes;
    std::string offset_text;  // "+HH:MM" as written

    // Local time minus the offset, in microseconds; a missing offset counts as zero, so 10:00:00
    // at +01:00 is the instant of 09:00:00 UTC.
    std::int64_t instant() const {
        const std::int64_t seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
                                     static_cast<std::int64_t>(offset_minutes.value_or(0)) * 60;
        return seconds * 1000000 + micros;
    }
};

// YYYY-MM-DD?HH:MM:SS[.fff|.ffffff][+HH:MM], after "Z" and "+HHMM" are rewritten as "+HH:MM".
std::optional<DateTime> read_date_time(std::string_view value) {
    // Rewrites the zone into one form first, a final "Z" as "+00:00" and "+0530" as "+05:30", so
    // the checks below only handle "+HH:MM".
    std::string v(value);
    if (!v.empty() && v.back() == 'Z') v = v.substr(0, v.size() - 1) + "+00:00";
    else if (ends_with_offset_without_colon(v)) v.insert(v.size() - 2, ":");

    if (v.size() < 19 || v[4] != '-' || v[7] != '-' || (v[10] != 'T' && v[10] != ' ') || v[13] != ':' ||
        v[16] != ':')
        return std::nullopt;
    DateTime t{digits(v, 0, 4), digits(v, 5, 2), digits(v, 8, 2), digits(v, 11, 2), digits(v, 14, 2), digits(v, 17, 2),
               0, std::nullopt, ""};
    // digits gives -1 for a non-digit field, which these ranges reject. The day limit counts leap
    // years: 2024-02-29 passes and 2023-02-29 fails.
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
        t.minute > 59 || t.second < 0 || t.second > 59 || t.day > days_in_month(t.year, t.month))
        return std::nullopt;
    std::size_t pos = 19;
    if (pos < v.size() && v[pos] == '.') {
        std::size_t end = pos + 1;
        while (end < v.size() && is_digit(v[end])) ++end;
        const std::size_t count = end - pos - 1;
        // Only milliseconds or microseconds: ".123" becomes 123000 micros, while any other digit
        // count rejects the whole value.
        if (count != 3 && count != 6) return std::nullopt;
        t.micros = digits(v, pos + 1, count) * (count == 3 ? 1000 : 1);
        pos = end;
    }
    if (pos < v.size()) {
        if (v.size() - pos != 6 || (v[pos] != '+' && v[pos] != '-') || v[pos + 3] != ':') return std::nullopt;
        const int oh = digits(v, pos + 1, 2), om = digits(v, pos + 4, 2);
        if (oh < 0 || om < 0 || oh > 23 || om > 59) return std::nullopt;
        t.offset_minutes = (v[pos] == '-' ? -1 : 1) * (oh * 60 + om);
        t.offset_text = v.substr(pos);
    }
    return t;
}

}  // namespace

// Returns an empty ParsedTimestamp when read_date_time rejects the value. Otherwise the text adds
// six fraction digits only for non-zero micros, "Z" for a zero offset, the "+HH:MM" offset
// otherwise, and nothing without a zone. Worked: "2024-03-01 10:00:00.500+0100" gives
// "2024-03-01T10:00:00.500000+01:00", and "2024-03-01T10:00:00.000-00:00" gives
// "2024-03-01T10:00:00Z".
ParsedTimestamp _parse_timestamp(std::string_view value) {
    const std::optional<DateTime> t = read_date_time(value);
    if (!t) return {};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t->year, t->month, t->day, t->hour, t->minute,
                  t->second);
    std::string normalised = text;
    if (t->micros != 0) {
        std::snprintf(text, sizeof text, ".%06d", t->micros);
        normalised += text;
    }
    if (t->offset_minutes) normalised += *t->offset_minutes == 0 ? std::string("Z") : t->offset_text;
    return {normalised, t->instant()};
}

// A bracket tag decides first: "[error]" gives ERROR, and "[warn]" or "[warning]" gives WARNING
// even beside error words. Any other tag still yields to error words or a 4xx/5xx status but hides
// warning words. Worked: "[INFO] request failed" is ERROR, "[WARN] request failed" is WARNING, and
// "[INFO] retry warning" is INFO.
std::pair<std::string, bool> _detect_level(std::string_view line) {
    const std::string trimmed = trim_line(line);
    const bool error_signal = patterns::error_words().search(trimmed) || patterns::http_error_status().search(trimmed);
    std::string tag;
    if (auto m = explicit_level_pattern().search(trimmed)) tag = unicode::to_lower(m->named("level").value_or(""));
    if (tag == "error") return {"ERROR", true};
    if (tag == "warn" || tag == "warning") return {"WARNING", false};
    if (error_signal) return {"ERROR", true};
    if (tag.empty() && patterns::warning_words().search(trimmed)) return {"WARNING", false};
    return {"INFO", false};
}

std::vector<std::string> _matched_correlation_ids(std::string_view line, const std::vector<std::string>& ids) {
    std::vector<std::string> found;
    for (const std::string& id : ids)
        if (!id.empty() && line.find(id) != std::string_view::npos) found.push_back(id);
    return found;
}

// Each line goes to one side in its order, with its break rewritten as "\n". The started flags,
// not an empty-string test, place the separator, so empty lines survive: two empty uncorrelated
// lines give "\n".
std::pair<std::string, std::string> _split_correlated_logs(std::string_view logs, const std::vector<std::string>& ids) {
    std::string correlated, other;
    bool any_correlated = false, any_other = false;
    for (const std::string_view line : split_log_lines(logs)) {
        const bool matched = !_matched_correlation_ids(line, ids).empty();
        std::string& group = matched ? correlated : other;
        bool& started = matched ? any_correlated : any_other;
        if (started) group += "\n";
        group += line;
        started = true;
    }
    return {correlated, other};
}

std::vector<TimelineLogEvent> parse_logs_to_events(std::string_view logs, const std::string& service,
                                                   const std::string& pod, const std::vector<std::string>& ids) {
    std::vector<TimelineLogEvent> events;
    for (const std::string_view raw : split_log_lines(logs)) {
        std::string line = trim_line(raw);
        if (line.empty()) continue;
        TimelineLogEvent event;
        event.message = line;
        for (const Regex* pattern : timestamp_patterns()) {
            // The patterns are anchored with ^. The first that matches wins even when its value
            // then fails to parse, which leaves timestamp empty while the message is still
            // stripped.
            auto m = pattern->match(line);
            if (!m) continue;
            event.timestamp = _parse_timestamp(m->named("value").value_or("")).text;
            event.message = strip_message(std::string_view(line).substr(m->end()));
            break;
        }
        // A line holding only a timestamp and separators keeps the whole line as its message.
        if (event.message.empty()) event.message = line;
        auto [level, highlighted] = _detect_level(line);
        event.service = service;
        event.pod = pod;
        event.level = std::move(level);
        event.highlighted = highlighted;
        event.correlation_ids = _matched_correlation_ids(line, ids);
        event.correlated = !event.correlation_ids.empty();
        event.raw_line = std::move(line);
        events.push_back(std::move(event));
    }
    return events;
}

// Sorting an index list keeps keys[i] aligned with events[i] throughout; the events are moved out
// once, in the final order.
std::vector<TimelineLogEvent> _sort_timeline_events(std::vector<TimelineLogEvent> events) {
    // (group, instant) computed once per event; texts compare by code point as UTF-8 bytes do.
    std::vector<std::pair<int, std::int64_t>> keys;
    keys.reserve(events.size());
    for (const TimelineLogEvent& e : events) {
        // the instant alone, as _parse_timestamp would give it
        const auto t = e.timestamp ? read_date_time(*e.timestamp) : std::nullopt;
        // Timed events form group 0 ordered by instant. Events without a timestamp, or whose
        // timestamp does not parse, form group 1 with instant 0, so they follow every timed event.
        keys.emplace_back(t ? 0 : 1, t ? t->instant() : 0);
    }
    std::vector<std::size_t> order(events.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Equal keys fall back to service, pod and raw line; stable_sort keeps the input order of
    // events equal in all four.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const TimelineLogEvent& x = events[a];
        const TimelineLogEvent& y = events[b];
        return std::tie(keys[a], x.service, x.pod, x.raw_line) < std::tie(keys[b], y.service, y.pod, y.raw_line);
    });
    std::vector<TimelineLogEvent> sorted;
    sorted.reserve(events.size());
    for (std::size_t i : order) sorted.push_back(std::move(events[i]));
    return sorted;
}

}  // namespace vantorix::kube
