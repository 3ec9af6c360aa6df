#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vantorix {

// Member order is kept and 1 stays distinct from 1.0.
using Json = nlohmann::ordered_json;

struct JsonStyle {
    int indent = -1;                 // < 0: one line
    std::string item_separator = ", ";
    std::string key_separator = ": ";
    bool sort_keys = false;
};

// Reads JSON text; also accepts NaN, Infinity and -Infinity. Throws ValueError on bad text or
// nesting deeper than max_depth (so a hostile body cannot exhaust the stack).
Json parse_json(std::string_view text, int max_depth = 512);

// The one JSON writer: non-ASCII as itself, control characters escaped, reals in their shortest
// round-trip form, NaN/Infinity written as such.
std::string dump_json(const Json& value, const JsonStyle& style = {});

// Two-space indented JSON ("," at line ends, ": " after keys).
std::string pretty_json(const Json& value);

// One-line JSON with ", " and ": ".
std::string compact_json(const Json& value);

// One-line JSON with object keys sorted.
std::string sorted_compact_json(const Json& value);

// JSON string literal (quotes included) with the escapes of the writer.
std::string quote_json_string(std::string_view text);

// Returns nullptr when the key is absent; never inserts.
const Json* find_member(const Json& object, std::string_view key);

}  // namespace vantorix
