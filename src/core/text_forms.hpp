#pragma once
#include <string>
#include <string_view>

#include "core/json.hpp"

// How values are shown in messages, warnings and generated Python code.
namespace vantorix {

// "dict", "list", "str", "int", "float", "bool", "NoneType".
std::string type_name(const Json& value);
// Shortest round-trip digits; positional for decimal exponents -4..15, else "1e-05" / "1e+16".
std::string format_real(double value);
// Single-quoted (double-quoted when only a single quote occurs), non-printables escaped.
std::string quote_text(std::string_view text);
// Python-style literal: {'a': 1}, [1, 'a'], True, None, 2.0.
std::string literal_form(const Json& value);
// The literal form, except a lone text is shown without quotes.
std::string display_form(const Json& value);

}  // namespace vantorix
