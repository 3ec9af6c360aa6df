#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "request/request_records.hpp"
#include "security/target_guard.hpp"

// One HTTP/1.1 exchange over libcurl, pinned to the addresses a target check established.
namespace vantorix {

struct TransferLimits {
    std::chrono::milliseconds wait_timeout{20000};  // connecting, and every single wait while writing or reading
    std::optional<std::int64_t> body_limit_bytes;   // absent: read the whole answer
};

struct TransferOutcome {
    enum class Kind { answered, body_too_large, failed };
    Kind kind = Kind::failed;
    std::optional<std::int64_t> status_code;
    std::string content_type;  // empty when the answer named none
    std::string body;          // decoded bytes (content encodings undone)
    std::int64_t body_bytes_read = 0;
    std::string failure;  // what went wrong, for the log
};

// Why this request cannot go on the wire unaltered (a control character in the method, URL or a header,
// an empty header name), or nothing when it can.
std::optional<std::string> unsendable_reason(const ParsedRequest& request);

// Sends the request once. The connection may only go to one of target.addresses: the host name is
// resolved to them for libcurl, and any other address libcurl would open is refused.
TransferOutcome perform_transfer(const ParsedRequest& request, const CheckedTarget& target, const TransferLimits& limits);

}  // namespace vantorix
