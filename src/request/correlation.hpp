#pragma once
#include <optional>
#include <string>
#include <utility>

#include "request/request_records.hpp"

// The ids that tie a replayed request to the log lines of the services that served it.
namespace vantorix {

inline constexpr const char* REQUEST_ID_HEADER = "X-Request-ID";
inline constexpr const char* CORRELATION_ID_HEADER = "X-Correlation-ID";

struct RequestIds {
    std::string request_id;
    std::string correlation_id;
};

// "vantorix-" followed by the 32 hex digits of a new version-4 UUID.
std::string generate_vantorix_request_id();

// Sets "X-Request-ID" and "X-Correlation-ID" on the request (in place when present, else at the end).
// An absent or empty request id is generated; an absent or empty correlation id is the request id.
RequestIds inject_correlation_headers(ParsedRequest& request, const std::optional<std::string>& request_id = std::nullopt,
                                      const std::optional<std::string>& correlation_id = std::nullopt);

// Stateless; the API module holds one.
class CorrelationService {
public:
    // One new id, as request id and as correlation id.
    RequestIds create_request_ids() const;
    RequestIds inject_headers(ParsedRequest& request, const std::optional<std::string>& request_id = std::nullopt,
                              const std::optional<std::string>& correlation_id = std::nullopt) const;
};

}  // namespace vantorix
