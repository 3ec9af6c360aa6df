#pragma once
#include <cstddef>
#include <string_view>

namespace vantorix {

// Throw ValueError with the limit in the message.
void validate_curl_length(std::string_view curl);
void validate_assertions_count(std::size_t count);

}  // namespace vantorix
