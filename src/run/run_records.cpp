/*
 * Rule functions used by RunRequest's field list: each returns records::fail with a message, or
 * nullopt when the value is accepted. The curl rule also rewrites its argument in place.
 */
#include "run/run_records.hpp"

#include "core/errors.hpp"
#include "core/unicode.hpp"
#include "security/limits.hpp"

namespace vantorix {

// Blank text is rejected before trimming. The trimmed text is stored back, so the prefix and
// length checks and the saved field all see it without surrounding whitespace.
records::RuleResult run_curl_rule(std::string& curl) {
    if (unicode::is_blank(curl)) return records::fail("must not be empty");
    curl = unicode::trim(curl);
    if (curl.rfind("curl", 0) != 0) return records::fail("curl must start with curl");
    try {
        validate_curl_length(curl);
    } catch (const ValueError& e) {
        return records::fail(e.what());
    }
    return std::nullopt;
}

// A count-limit ValueError is turned into a rule failure rather than thrown.
records::RuleResult run_assertions_rule(std::vector<AssertionInput>& assertions) {
    if (assertions.empty()) return records::fail("assertions must not be empty");
    try {
        validate_assertions_count(assertions.size());
    } catch (const ValueError& e) {
        return records::fail(e.what());
    }
    return std::nullopt;
}

}  // namespace vantorix
