// Polling of the backend's health endpoint until it answers 2xx, the deadline passes, or polling must stop.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

#include "shell_config.hpp"

namespace vantorix::desktop {

struct HealthPolicy {
    std::chrono::milliseconds deadline = HEALTH_DEADLINE;
    std::chrono::milliseconds attempt_timeout = HEALTH_ATTEMPT_TIMEOUT;
    std::chrono::milliseconds pause = HEALTH_PAUSE;
};

enum class HealthStatus { healthy, failed, backend_exited, cancelled };

struct HealthOutcome {
    HealthStatus status;
    std::string message;  // the error text when failed
    int attempts = 0;
};

// GET `url` until a 2xx answer. The deadline is tested before each attempt, so an attempt started just
// before it still runs to its end. `backend_gone` is asked before each attempt and after each failed one;
// `stop` aborts a running attempt and the pause.
HealthOutcome wait_for_backend_health(const std::string& url, const HealthPolicy& policy, std::stop_token stop = {},
                                      const std::function<bool()>& backend_gone = {});

// The deadline from the test hook's environment variable when set to a number of milliseconds, else the default.
HealthPolicy health_policy_from_environment();

}  // namespace vantorix::desktop
