#include "assertions/json_paths.hpp"

#include <algorithm>
#include <cmath>

#include "core/unicode.hpp"

namespace vantorix {

namespace {

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string_view> split_dots(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = path.find('.', start);
        if (dot == std::string_view::npos) {
            out.push_back(path.substr(start));
            return out;
        }
        out.push_back(path.substr(start, dot - start));
        start = dot + 1;
    }
}

// Digits of any length: an index beyond size_t is out of range anyway.
std::string index_text(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

bool index_below(std::string_view canonical, std::size_t size, std::size_t& index) {
    if (canonical.size() > 19) return false;
    const unsigned long long v = std::stoull(std::string(canonical));
    if (v >= size) return false;
    index = static_cast<std::size_t>(v);
    return true;
}

void check_depth(int depth) {
    if (depth > MAX_JSON_WALK_DEPTH)
        throw PathLookupError("JSON value is nested deeper than " + std::to_string(MAX_JSON_WALK_DEPTH) + " levels");
}

std::string join_dot(const std::string& prefix, std::string_view key) {
    return prefix.empty() ? std::string(key) : prefix + "." + std::string(key);
}

void collect_key_matches(const Json& value, std::string_view key, const std::string& prefix, int depth,
                         std::vector<PathMatch>& out) {
    check_depth(depth);
    if (value.is_object()) {
        for (const auto& [name, member] : value.items()) {
            std::string path = join_dot(prefix, name);
            if (name == key) out.push_back({path, &member});
            collect_key_matches(member, key, path, depth + 1, out);
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            collect_key_matches(value[i], key, join_dot(prefix, std::to_string(i)), depth + 1, out);
    }
}

void collect_objects(const Json& value, std::string_view field, const Json& expected, const std::string& prefix,
                     int depth, std::vector<PathMatch>& out) {
    check_depth(depth);
    if (value.is_object()) {
        if (_matches_filter(value, field, expected)) out.push_back({prefix.empty() ? "data" : prefix, &value});
        for (const auto& [name, member] : value.items())
            collect_objects(member, field, expected, _child_path(prefix, name), depth + 1, out);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            collect_objects(value[i], field, expected, _child_path(prefix, i), depth + 1, out);
    }
}

bool plainly_equal_at(const Json& a, const Json& b, int depth) {
    if (depth > MAX_JSON_WALK_DEPTH)
        throw ValueError("JSON value is nested deeper than " + std::to_string(MAX_JSON_WALK_DEPTH) + " levels");
    if (is_numeric(a) && is_numeric(b)) return compare_numbers(a, b) == 0;
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Json::value_t::string: return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
        case Json::value_t::null: return true;
        case Json::value_t::array:
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!plainly_equal_at(a[i], b[i], depth + 1)) return false;
            return true;
        case Json::value_t::object:
            if (a.size() != b.size()) return false;
            for (const auto& [key, item] : a.items()) {
                const auto it = b.find(key);
                if (it == b.end() || !plainly_equal_at(item, *it, depth + 1)) return false;
            }
            return true;
        default: return false;  // binary and discarded values never occur in parsed bodies
    }
}

long double as_long_double(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1.0L : 0.0L;
    if (v.is_number_unsigned()) return static_cast<long double>(v.get<std::uint64_t>());
    if (v.is_number_integer()) return static_cast<long double>(v.get<std::int64_t>());
    return static_cast<long double>(v.get<double>());
}

}  // namespace

const Json& _get_by_exact_path(const Json& value, std::string_view path) {
    const Json* current = &value;
    const std::string whole(path);
    for (std::string_view segment : split_dots(path)) {
        if (current->is_array()) {
            if (!all_digits(segment))
                throw PathLookupError("Expected list index at '" + std::string(segment) + "' in path '" + whole + "'");
            const std::string canonical = index_text(segment);
            std::size_t index = 0;
            if (!index_below(canonical, current->size(), index))
                throw PathLookupError("Index " + canonical + " out of range for path '" + whole + "'");
            current = &(*current)[index];
        } else if (current->is_object()) {
            const auto it = current->find(std::string(segment));
            if (it == current->end())
                throw PathLookupError("Path '" + whole + "' is missing key '" + std::string(segment) + "'");
            current = &*it;
        } else {
            throw PathLookupError("Cannot traverse path '" + whole + "' through non-container value");
        }
    }
    return *current;
}

bool _is_shorthand_field_path(std::string_view path) {
    return !path.empty() && path.find('.') == std::string_view::npos && !all_digits(path);
}

std::vector<PathMatch> _find_key_matches(const Json& value, std::string_view key, const std::string& prefix) {
    std::vector<PathMatch> out;
    collect_key_matches(value, key, prefix, 0, out);
    return out;
}

PathMatch resolve_json_path(const Json& value, std::string_view path) {
    try {
        return {std::string(path), &_get_by_exact_path(value, path)};
    } catch (const PathLookupError&) {
        if (!_is_shorthand_field_path(path)) throw;
        std::vector<PathMatch> matches = _find_key_matches(value, path);
        if (matches.empty()) throw;
        if (matches.size() > 1) {
            std::string listed;
            for (std::size_t i = 0; i < matches.size() && i < 5; ++i)
                listed += (i ? ", " : "") + matches[i].path;
            throw PathLookupError("Field '" + std::string(path) + "' matched multiple paths: " + listed +
                                  ". Use full path.");
        }
        return std::move(matches.front());
    }
}

Json get_by_path(const Json& value, std::string_view path) { return *resolve_json_path(value, path).value; }

std::string _dot_path_to_display(std::string_view dot_path) {
    std::string out;
    for (std::string_view segment : split_dots(dot_path)) {
        if (all_digits(segment)) {
            out += "[" + std::string(segment) + "]";
        } else {
            if (!out.empty()) out += ".";
            out += segment;
        }
    }
    return out;
}

std::string _append_resolved_path(const std::string& base, std::string_view relative) {
    if (relative.empty()) return base;
    const std::string display = _dot_path_to_display(relative);
    const std::string_view first = relative.substr(0, relative.find('.'));
    if (first.find('[') != std::string_view::npos) return base + display;
    return base + "." + display;
}

std::string _child_path(const std::string& prefix, const std::variant<std::string, std::size_t>& key_or_index) {
    if (const auto* index = std::get_if<std::size_t>(&key_or_index))
        return prefix + "[" + std::to_string(*index) + "]";
    return join_dot(prefix, std::get<std::string>(key_or_index));
}

bool is_numeric(const Json& value) { return value.is_number() || value.is_boolean(); }

int compare_numbers(const Json& a, const Json& b) {
    const long double x = as_long_double(a);
    const long double y = as_long_double(b);
    if (std::isnan(x) || std::isnan(y)) return 2;
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool plainly_equal(const Json& a, const Json& b) { return plainly_equal_at(a, b, 0); }

Json _coerce_scalar_for_compare(const Json& value) {
    if (!value.is_string()) return value;
    const std::string trimmed = unicode::trim(value.get_ref<const std::string&>());
    if (trimmed.empty()) return value;
    try {
        Json parsed = parse_json(trimmed);
        if (parsed.is_array() || parsed.is_object()) return value;
        return parsed;
    } catch (const ValueError&) {
        return value;
    }
}

bool _values_equal(const Json& actual, const Json& expected) {
    if (plainly_equal(actual, expected)) return true;
    if (!actual.is_string() && !expected.is_string()) return false;  // coercion changes texts only
    return plainly_equal(_coerce_scalar_for_compare(actual), _coerce_scalar_for_compare(expected));
}

bool _matches_filter(const Json& object, std::string_view field_path, const Json& expected) {
    try {
        return _values_equal(_get_by_exact_path(object, field_path), expected);
    } catch (const PathLookupError&) {
        return false;
    }
}

std::vector<PathMatch> find_objects_by_field(const Json& value, std::string_view field_path, const Json& expected,
                                             const std::string& prefix) {
    std::vector<PathMatch> out;
    collect_objects(value, field_path, expected, prefix, 0, out);
    return out;
}

}  // namespace vantorix
