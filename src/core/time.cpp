/*
 * Formats system-clock instants as ISO 8601 UTC text, and reads the wall clock as fractional
 * seconds since the epoch.
 */
#include "core/time.hpp"

#include <cstdio>
#include <ctime>

namespace vantorix {

std::string iso_utc(std::chrono::system_clock::time_point when) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
    std::int64_t seconds = micros / 1000000;
    std::int64_t fraction = micros % 1000000;
    // Division truncates toward zero, so times before the epoch are floored here. For -1.5 s,
    // micros is -1500000, which first gives seconds -1 and fraction -500000, then seconds -2 and
    // fraction 500000.
    if (fraction < 0) {
        fraction += 1000000;
        --seconds;
    }
    const std::time_t tt = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out(buf);
    if (fraction != 0) {
        std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(fraction));
        out += buf;
    }
    return out + "+00:00";
}

std::string now_iso_utc() { return iso_utc(std::chrono::system_clock::now()); }

std::string now_iso_utc_z() {
    std::string s = now_iso_utc();
    // Drops the six-character "+00:00" that iso_utc always appends.
    return s.substr(0, s.size() - 6) + "Z";
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace vantorix
