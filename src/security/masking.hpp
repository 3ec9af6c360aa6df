#pragma once
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace vantorix {

inline constexpr std::string_view MASK_TEXT = "***MASKED***";

bool _is_sensitive_key(std::string_view key);
// E-mail addresses in a text keep their first character and their domain; other values unchanged.
Json mask_sensitive_value(const Json& value);
std::string mask_emails(std::string_view text);
// A masked copy: values under sensitive keys become the mask text, e-mails in texts are masked.
Json mask_sensitive_data(const Json& value);

}  // namespace vantorix
