/*
 * Limits each client with a sliding window. Every call first drops that client's timestamps older
 * than the window. It refuses when `limit` entries remain, and otherwise records the new time; a
 * refused call records nothing.
 */
#include "security/rate_limiter.hpp"

#include "config/settings.hpp"
#include "core/time.hpp"

namespace vantorix {

bool RateLimiter::is_rate_limited(const std::string& client, double now) {
    const double cutoff = now - static_cast<double>(window_);
    const std::lock_guard<std::mutex> lock(mutex_);
    std::deque<double>& times = requests_[client];
    while (!times.empty() && times.front() < cutoff) times.pop_front();
    if (static_cast<std::int64_t>(times.size()) >= limit_) return true;
    times.push_back(now);
    return false;
}

bool is_rate_limited(const std::string& client) {
    // Built on first use from the settings, so later changes to the limit or window are not seen.
    static RateLimiter limiter(settings().rate_limit, settings().rate_limit_window_seconds);
    return limiter.is_rate_limited(client, wall_seconds());
}

}  // namespace vantorix
