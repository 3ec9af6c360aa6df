#pragma once
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vantorix {

// Sliding-window limiter: at most `limit` requests per client within `window_seconds`.
class RateLimiter {
public:
    RateLimiter(std::int64_t limit, std::int64_t window_seconds) : limit_(limit), window_(window_seconds) {}
    bool is_rate_limited(const std::string& client, double now);

private:
    std::int64_t limit_;
    std::int64_t window_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<double>> requests_;
};

// The process-wide limiter of "/run" and "/validate-curl".
bool is_rate_limited(const std::string& client);

}  // namespace vantorix
