#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Values inside the backend's log lines are written the way its log texts have always shown them.
namespace vantorix {

inline std::string log_flag(bool value) { return value ? "True" : "False"; }

inline std::string log_number(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string("None");
}

}  // namespace vantorix
