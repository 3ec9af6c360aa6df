#pragma once
#include <string>

#include "core/regex.hpp"

// The level patterns shared by the timeline and the relevant-lines extraction (case-insensitive).
namespace vantorix::kube::patterns {

inline constexpr const char* ERROR_WORDS = R"(\[error\]|\berror\b|error=|error_code=|exception|traceback|failed|timeout)";
// A 4xx or 5xx status after a status key, an HTTP version, "returned", "response" or "status", or a bare
// one followed by "|".
inline constexpr const char* HTTP_ERROR_STATUS =
    R"((?:status_code=|status=|http/\d(?:\.\d)?\s+|\breturned\s+|\bresponse\s+|\bstatus\s+)[45]\d\d\b|(?:^|\s)[45]\d\d(?=\s*\|))";
inline constexpr const char* WARNING_WORDS = R"(\[warn(?:ing)?\]|\bwarn\b|\bwarning\b)";

inline std::string group(const std::string& alternatives) { return "(" + alternatives + ")"; }

// Compiled once per pattern text.
inline const Regex& error_words() {
    static const Regex r{group(ERROR_WORDS), Regex::IGNORE_CASE};
    return r;
}
inline const Regex& http_error_status() {
    static const Regex r{group(HTTP_ERROR_STATUS), Regex::IGNORE_CASE};
    return r;
}
inline const Regex& warning_words() {
    static const Regex r{group(WARNING_WORDS), Regex::IGNORE_CASE};
    return r;
}
// Error words and HTTP error statuses in one pattern.
inline const Regex& error_or_http_status() {
    static const Regex r{group(std::string(ERROR_WORDS) + "|" + HTTP_ERROR_STATUS), Regex::IGNORE_CASE};
    return r;
}
// Anything an error or a warning pattern would match.
inline const Regex& important() {
    static const Regex r{group(group(std::string(ERROR_WORDS) + "|" + HTTP_ERROR_STATUS) + "|" + group(WARNING_WORDS)),
                         Regex::IGNORE_CASE};
    return r;
}

}  // namespace vantorix::kube::patterns
