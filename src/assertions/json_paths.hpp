#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"

// Looking up dot paths in response bodies, searching keys and objects, and the value equality
// that searches and assertion operators share. Pure functions.
namespace vantorix {

// A path that does not lead to a value: an assertion outcome, never an evaluation error.
struct PathLookupError : ValueError {
    using ValueError::ValueError;
};

// Walks stop at this nesting depth, so a hostile body cannot exhaust the stack.
inline constexpr int MAX_JSON_WALK_DEPTH = 1000;

// A value found under a path; `value` points into the searched document.
struct PathMatch {
    std::string path;
    const Json* value;
};

const Json& _get_by_exact_path(const Json& value, std::string_view path);
// The same lookup without a failure: nullptr when the path leads nowhere.
const Json* find_by_exact_path(const Json& value, std::string_view path);
bool _is_shorthand_field_path(std::string_view path);
std::vector<PathMatch> _find_key_matches(const Json& value, std::string_view key, const std::string& prefix = "");
// The resolved dot path and the value found.
PathMatch resolve_json_path(const Json& value, std::string_view path);
Json get_by_path(const Json& value, std::string_view path);

std::string _dot_path_to_display(std::string_view dot_path);
std::string _append_resolved_path(const std::string& base, std::string_view relative);
std::string _child_path(const std::string& prefix, const std::variant<std::string, std::size_t>& key_or_index);

// Same kind and value; 1 == 1.0 == true; objects compare without regard to member order.
bool plainly_equal(const Json& a, const Json& b);
Json _coerce_scalar_for_compare(const Json& value);
bool _values_equal(const Json& actual, const Json& expected);
bool _matches_filter(const Json& object, std::string_view field_path, const Json& expected);
// (object path, object) for every object whose field equals the value, enclosing objects first.
std::vector<PathMatch> find_objects_by_field(const Json& value, std::string_view field_path, const Json& expected,
                                             const std::string& prefix = "");

// Numeric ordering of two numbers (booleans count as 0 and 1): -1, 0, 1, or 2 when unordered (NaN).
int compare_numbers(const Json& a, const Json& b);
bool is_numeric(const Json& value);

}  // namespace vantorix
