#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vantorix {

// host: the host the request was addressed to (no port); client: the peer address.
bool is_local_development_request(const std::optional<std::string>& host, const std::optional<std::string>& client);

// The key to use, or HttpError 503 (no key configured) / 401 (wrong or missing key).
std::string get_api_key_or_unauthorized(const std::optional<std::string>& host, const std::optional<std::string>& client,
                                        const std::optional<std::string>& sent_key);

// Comparison whose time does not depend on where the texts differ.
bool constant_time_equals(std::string_view a, std::string_view b);

}  // namespace vantorix
