/*
 * Shared value rules for the report renderings. _dump and _compact_dump turn JSON into display
 * text; the latter prunes large containers before pretty-printing, so only about `limit`
 * characters are ever built. The request and response accessors choose the masked or plain form by
 * input.mask_sensitive_data. The remaining helpers supply fallback texts (scenario name, check
 * text, curl, status code, environment) and count or join lines. No state is kept between calls.
 */
#include "report/report_values.hpp"

#include "core/unicode.hpp"
#include "core/url.hpp"
#include "security/masking.hpp"

namespace vantorix {

std::string _dump(const Json& value) {
    // A string is returned without JSON quotes, so a body "abc" shows as abc.
    if (value.is_null()) return "-";
    if (value.is_string()) return value.get<std::string>();
    return pretty_json(value);
}

namespace {

constexpr std::string_view TRUNCATED_NOTE = "\n... truncated for report ...";

// A copy of a container cut so that its pretty dump agrees with the whole value's on at least the first
// `budget` characters; `cut` tells whether anything was left out (the whole dump is then longer than
// `budget`). Bodies of hundreds of kilobytes are thus never dumped whole just to show their start. Sizes
// are counted on compact dumps, which are never longer than the pretty ones.
Json prune_for_dump(const Json& value, std::size_t budget, bool& cut) {
    // Scalars come back whole; the caller's final prefix cut shortens a long one.
    if (!value.is_object() && !value.is_array()) return value;
    Json out = value.is_object() ? Json::object() : Json::array();
    // Example with budget 10 and [12345, 67890, 1]: used goes 1, 6, 11, and at the third member 11
    // >= 10, so [12345, 67890] is returned with cut set. Commas are not counted, which keeps used
    // a lower bound.
    std::size_t used = 1;  // the opening bracket; then at least each included member's text
    for (auto it = value.begin(); it != value.end(); ++it) {
        // By this point the included members' text already fills the budget, so the pruned dump
        // matches the whole dump that far.
        if (used >= budget) {
            cut = true;
            return out;
        }
        bool child_cut = false;
        // used < budget was just checked, so budget - used cannot wrap around.
        Json child = prune_for_dump(*it, budget - used, child_cut);
        if (value.is_object()) {
            out[it.key()] = std::move(child);
            // The quoted key plus two separator characters are counted toward the member's text.
            used += unicode::length(quote_json_string(it.key())) + 2;
        } else {
            out.push_back(std::move(child));
        }
        // A cut child means nothing after it is needed; the partial child is already stored in
        // out.
        if (child_cut) {
            cut = true;
            return out;
        }
        // Counting comes after the cut check, so a cut child's full compact dump is never built.
        used += unicode::length(compact_json(*it));
    }
    return out;
}

}  // namespace

std::string _compact_dump(const Json& value, std::size_t limit) {
    if (value.is_object() || value.is_array()) {
        bool cut = false;
        // limit + 1 makes cut mean that the whole dump is longer than limit. A dump of exactly
        // limit characters is therefore shown without the note.
        const Json pruned = prune_for_dump(value, limit + 1, cut);
        // The pruned dump agrees with the whole dump on at least limit + 1 characters, so its
        // limit-character prefix equals the whole dump's.
        if (cut) return unicode::prefix(pretty_json(pruned), limit) + std::string(TRUNCATED_NOTE);
    }
    // Scalars and containers that were not cut reach this point; for those containers the full
    // dump is built.
    std::string text = _dump(value);
    // Byte length bounds the code point length, so short texts skip the count.
    if (text.size() <= limit || unicode::length(text) <= limit) return text;
    return unicode::prefix(text, limit) + std::string(TRUNCATED_NOTE);
}

std::string _request_path(const RequestResult& request) {
    std::string path = split_url(request.url).path;
    // When split_url finds no path, the whole URL stands in.
    return path.empty() ? request.url : path;
}

std::string _request_query(const RequestResult& request) {
    std::string query = split_url(request.url).query;
    return query.empty() ? "-" : query;
}

Json _request_headers(const ReportInput& input) {
    // The headers are converted to JSON through write_record; the flag picks headers_masked or
    // headers.
    return records::write_record(input.mask_sensitive_data ? input.request.headers_masked : input.request.headers);
}

const Json& _request_body(const ReportInput& input) {
    return input.mask_sensitive_data ? input.request.body_masked : input.request.body;
}

const Json& _response_body(const ReportInput& input) {
    // A null plain body falls back to the masked one even in the plain variant. _shareable_input
    // fills only body_masked, so its copies always land here.
    if (input.mask_sensitive_data || input.response.body.is_null()) return input.response.body_masked;
    return input.response.body;
}

Json _maybe_mask(const ReportInput& input, const Json& value) {
    return input.mask_sensitive_data ? mask_sensitive_data(value) : value;
}

std::string _scenario_name(const ReportInput& input) {
    if (input.scenario_name && !input.scenario_name->empty()) return *input.scenario_name;
    // Example: method "GET" with path "/api/x" gives "Verify GET /api/x".
    return "Verify " + input.request.method + " " + _request_path(input.request);
}

std::string _check_text(const AssertionResult& result) {
    // The order sets priority, with original_line first; an empty string is skipped the same way
    // as an absent one.
    for (const std::optional<std::string>* text : {&result.original_line, &result.query, &result.path, &result.check})
        if (*text && !(*text)->empty()) return **text;
    return result.type;
}

std::string _status_word(std::string_view status) { return unicode::to_upper(status); }

std::string _curl_text(const ReportInput& input) {
    if (input.curl && !input.curl->empty()) return *input.curl;
    return input.request.method + " " + input.request.url;
}

std::string _status_code_text(const ResponseResult& response) {
    // An absent status code, as when no response was received, prints "-".
    return response.status_code ? std::to_string(*response.status_code) : "-";
}

std::string _environment_text(const ReportInput& input) {
    return input.environment && !input.environment->empty() ? *input.environment : "-";
}

bool _is_failing(const AssertionResult& result) { return result.status == "failed" || result.status == "error"; }

const AssertionResult* _first_failing(const std::vector<AssertionResult>& results) {
    for (const AssertionResult& result : results)
        if (_is_failing(result)) return &result;
    return nullptr;
}

std::string _log_entry_line(const RelevantLogEntry& entry) {
    return "- [" + entry.level + "] [" + entry.service + "] " + entry.message;
}

std::size_t _line_count(std::string_view text) {
    std::size_t breaks = 0;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t width = 0;  // bytes of the break at i, 0 when none
        // Single-byte breaks: LF, VT, FF, FS, GS and RS.
        if (byte == '\n' || byte == 0x0B || byte == 0x0C || (byte >= 0x1C && byte <= 0x1E)) width = 1;
        else if (byte == '\r') width = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) width = 2;
        else if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            width = 3;
        if (width == 0) continue;
        ++breaks;
        // The remaining bytes of a multi-byte break are skipped so they are not scanned again.
        i += width - 1;
        line_start = i + 1;
    }
    // Trailing text after the last break counts as one more line. "a\nb" gives 2, "a\n" gives 1
    // and "" gives 0.
    return breaks + (line_start < text.size() ? 1 : 0);
}

std::string _join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

}  // namespace vantorix
