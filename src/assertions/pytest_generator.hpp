#pragma once
#include <string>

#include "assertions/assertion_records.hpp"
#include "core/json.hpp"

// A proposed regression test: a pytest module that replays the request with `requests` and
// re-checks the run's assertions. Shown to the user; never executed by the system.
namespace vantorix {

// Throws ValueError when a human assertion's text cannot be parsed.
std::string generate_pytest_code(const PytestGenerationInput& input);

std::string _to_snake_case(const std::optional<std::string>& name);
// JSON indented by 8 blanks per level, with Python's spelling of true/false/null and the special reals.
std::string _repr_json(const Json& value);
std::string _assertion_to_code(const AssertionInput& assertion);

}  // namespace vantorix
