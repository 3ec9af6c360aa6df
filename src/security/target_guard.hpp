#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorix {

bool _is_public_ip(std::string_view address);
bool is_ip_literal(std::string_view host);
bool is_loopback_ip(std::string_view address);

// What a passed target check established: the connection must go to one of these addresses.
struct CheckedTarget {
    std::string hostname;
    int port = 0;
    std::vector<std::string> addresses;  // numeric, without brackets
};

// Throws ValueError with the refusal message. allow_private absent: the setting decides.
CheckedTarget validate_public_url(std::string_view url, std::optional<bool> allow_private = std::nullopt);

}  // namespace vantorix
