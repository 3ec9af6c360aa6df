/*
 * Checks request sizes against limits read from the settings on every call, throwing ValueError
 * when a curl command's length (counted with unicode::length, not bytes) or an assertion count is
 * over its limit; a value equal to the limit passes.
 */
#include "security/limits.hpp"

#include <string>

#include "config/settings.hpp"
#include "core/errors.hpp"
#include "core/unicode.hpp"

namespace vantorix {

void validate_curl_length(std::string_view curl) {
    const auto limit = settings().max_curl_command_length;
    if (static_cast<std::int64_t>(unicode::length(curl)) > limit)
        throw ValueError("curl command is too large; limit is " + std::to_string(limit) + " characters");
}

void validate_assertions_count(std::size_t count) {
    const auto limit = settings().max_assertions;
    if (static_cast<std::int64_t>(count) > limit)
        throw ValueError("too many assertions; limit is " + std::to_string(limit));
}

}  // namespace vantorix
