#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "assertions/assertion_records.hpp"
#include "core/json.hpp"

// The assertion operators, the failure messages of status-code and JSON-path assertions, and the
// warning shown when a value matched only after scalar coercion.
namespace vantorix {

// False, null, zero, and the empty text, array and object are falsy; everything else is truthy.
bool is_truthy(const Json& value);

// Throws ValueError for an operator outside the table or a `contains` between incompatible kinds.
bool _matches_operator(std::string_view op, const Json& actual, const Json& expected);
bool _evaluate_json_operator(const AssertionInput& assertion, const Json& actual);
std::string _format_message(const AssertionInput& assertion, const Json& actual);
std::optional<std::string> _type_coercion_warning(const std::optional<std::string>& field, const Json& actual,
                                                  const Json& expected, std::string_view language = "ru");
std::string _human_language(std::string_view language);

}  // namespace vantorix
