#pragma once
#include <cstdint>
#include <optional>

#include "request/request_records.hpp"

// Sends one parsed request to its target, guarded, and records what came back.
namespace vantorix {

// Overrides of the settings for one call (tests shorten the time-out or allow a local target);
// an absent value means "use the setting".
struct RunnerOptions {
    std::optional<double> timeout_seconds;        // request_timeout_seconds: connect and every single wait
    std::optional<std::int64_t> body_limit_bytes;  // response_body_limit_bytes
    std::optional<bool> allow_private_targets;     // allow_private_targets
};

// Never throws for a request that cannot be carried out: every problem is a result with status "error".
// lift_body_limit: read the whole answer whatever its size (runs started by a local request).
RunExecutionResult run_request(const ParsedRequest& request, bool lift_body_limit = false,
                               const RunnerOptions& options = {});

}  // namespace vantorix
