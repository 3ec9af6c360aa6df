#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace vantorix {

// ISO 8601 in UTC with microseconds (left out when zero), ending "+00:00".
std::string iso_utc(std::chrono::system_clock::time_point when);
std::string now_iso_utc();
// The same instant ending "Z".
std::string now_iso_utc_z();
double wall_seconds();

// Whole milliseconds from a monotonic clock, fraction dropped.
class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    std::int64_t elapsed_ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

}  // namespace vantorix
