#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace vantorix {

// A URL split by the generic syntax: scheme://netloc/path?query#fragment.
struct UrlParts {
    std::string scheme;  // lower case, empty when none
    std::string netloc;
    std::string path;
    std::string query;
    std::string fragment;

    // Host without user info, port or IPv6 brackets, lower case; absent when empty.
    std::optional<std::string> hostname() const;
    // Absent when the URL names none; throws ValueError for a port that is not a number in 0..65535.
    std::optional<int> port() const;
};

UrlParts split_url(std::string_view url);

}  // namespace vantorix
