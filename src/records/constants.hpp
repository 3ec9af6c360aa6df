#pragma once
#include <array>
#include <string_view>

// Values shared by the records of several subsystems.
namespace vantorix {

inline constexpr std::array<std::string_view, 3> ALLOWED_ASSERTION_TYPES{"status_code", "json_path", "human_query"};
inline constexpr std::array<std::string_view, 7> ALLOWED_OPERATORS{"equals",    "not_equals", "exists",  "not_exists",
                                                                   "empty",     "not_empty",  "contains"};
// Namespace, container, selector and pod values: ASCII letters, digits and . _ = , / - only.
inline constexpr std::string_view KUBERNETES_ALLOWED_PATTERN = R"(^[A-Za-z0-9._=,/\-]+$)";
// Scenario and investigation ids.
inline constexpr std::string_view SCENARIO_ID_PATTERN = R"(^[A-Za-z0-9_-]+$)";

}  // namespace vantorix
