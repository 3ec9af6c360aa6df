/*
 * Looks up values in a parsed JSON body by dotted path, and searches a body for members with a
 * given key or objects with a given field value. walk_exact_path follows dot-separated segments
 * and reads digit segments as array indexes. resolve_json_path adds a fallback: a lone non-numeric
 * name is searched for across the whole body, and it must match exactly one member. The recursive
 * walks share one PathBuffer and stop with an error past MAX_JSON_WALK_DEPTH. Equality treats
 * booleans and numbers as one numeric kind compared as long double, and retries with a string read
 * as a JSON scalar.
 */
#include "assertions/json_paths.hpp"

#include <algorithm>
#include <cmath>

#include "core/unicode.hpp"

namespace vantorix {

namespace {

// Only ASCII digits count, and an empty segment is not a number.
bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Empty segments are kept: "a..b" gives a, "", b, and an empty path gives one empty segment.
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
    // Leading zeros are removed, so "007" gives "7" and "000" gives "0".
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? "0" : std::string(digits.substr(first));
}

bool index_below(std::string_view canonical, std::size_t size, std::size_t& index) {
    // Any 19-digit number fits in unsigned long long, so stoull cannot throw. A longer index is
    // reported as out of range.
    if (canonical.size() > 19) return false;
    const unsigned long long v = std::stoull(std::string(canonical));
    if (v >= size) return false;
    index = static_cast<std::size_t>(v);
    return true;
}

// Stops a walk that would go past the allowed nesting, by throwing a PathLookupError.
void check_depth(int depth) {
    if (depth > MAX_JSON_WALK_DEPTH)
        throw PathLookupError("JSON value is nested deeper than " + std::to_string(MAX_JSON_WALK_DEPTH) + " levels");
}

std::string join_dot(const std::string& prefix, std::string_view key) {
    return prefix.empty() ? std::string(key) : prefix + "." + std::string(key);
}

// The walks share one path buffer, extended on the way down and cut back on the way up, so a large
// body costs no allocation per member.
class PathBuffer {
public:
    explicit PathBuffer(std::string start) : text_(std::move(start)) {}
    const std::string& text() const { return text_; }
    std::size_t size() const { return text_.size(); }
    void cut(std::size_t size) { text_.resize(size); }
    // The dot is skipped while the buffer is empty, so a key at the root does not start with a
    // dot.
    void dot(std::string_view key) {
        if (!text_.empty()) text_ += '.';
        text_ += key;
    }
    void dot_index(std::size_t index) { dot(std::to_string(index)); }
    // No dot is added before the bracket, which gives forms such as "items[0]".
    void bracket(std::size_t index) { text_ += "[" + std::to_string(index) + "]"; }

private:
    std::string text_;
};

// Finds every member named key at any depth. Array indexes become dot segments, as in
// "items.0.id". The pointers refer into value and stay valid only while that body lives.
void collect_key_matches(const Json& value, std::string_view key, PathBuffer& path, int depth,
                         std::vector<PathMatch>& out) {
    check_depth(depth);
    const std::size_t mark = path.size();
    if (value.is_object()) {
        for (const auto& [name, member] : value.items()) {
            path.dot(name);
            // The match is recorded before descending into the member, so an outer key is listed
            // before any nested key with the same name.
            if (name == key) out.push_back({path.text(), &member});
            collect_key_matches(member, key, path, depth + 1, out);
            path.cut(mark);
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            path.dot_index(i);
            collect_key_matches(value[i], key, path, depth + 1, out);
            path.cut(mark);
        }
    }
}

// Finds every object, the root included, whose field at the exact path equals expected under
// _values_equal. Indexes are written in brackets, and the root is reported as "data" when no
// prefix was given.
void collect_objects(const Json& value, std::string_view field, const Json& expected, PathBuffer& path, int depth,
                     std::vector<PathMatch>& out) {
    check_depth(depth);
    const std::size_t mark = path.size();
    if (value.is_object()) {
        if (_matches_filter(value, field, expected)) out.push_back({mark == 0 ? "data" : path.text(), &value});
        for (const auto& [name, member] : value.items()) {
            path.dot(name);
            collect_objects(member, field, expected, path, depth + 1, out);
            path.cut(mark);
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            path.bracket(i);
            collect_objects(value[i], field, expected, path, depth + 1, out);
            path.cut(mark);
        }
    }
}

bool plainly_equal_at(const Json& a, const Json& b, int depth) {
    if (depth > MAX_JSON_WALK_DEPTH)
        throw ValueError("JSON value is nested deeper than " + std::to_string(MAX_JSON_WALK_DEPTH) + " levels");
    // The numeric test comes first, so true equals 1 and 2 equals 2.0. Every other pair must have
    // the same type.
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

// The unsigned case is checked before the signed one, so a value above the signed range is read
// without wrapping.
long double as_long_double(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1.0L : 0.0L;
    if (v.is_number_unsigned()) return static_cast<long double>(v.get<std::uint64_t>());
    if (v.is_number_integer()) return static_cast<long double>(v.get<std::int64_t>());
    return static_cast<long double>(v.get<double>());
}

}  // namespace

// The one walk behind the exact lookup: the value, or nullptr with the reason in `error` (when given).
const Json* walk_exact_path(const Json& value, std::string_view path, std::string* error) {
    // No shorthand here: each segment must exist exactly. Digit segments index arrays, and leading
    // zeros are allowed, so "items.01" reads element 1.
    const Json* current = &value;
    // Records the reason only when the caller asked for one, and always ends the walk with
    // nullptr.
    const auto failure = [&](std::string message) -> const Json* {
        if (error) *error = std::move(message);
        return nullptr;
    };
    for (std::string_view segment : split_dots(path)) {
        if (current->is_array()) {
            if (!all_digits(segment))
                return failure("Expected list index at '" + std::string(segment) + "' in path '" + std::string(path) + "'");
            const std::string canonical = index_text(segment);
            std::size_t index = 0;
            if (!index_below(canonical, current->size(), index))
                return failure("Index " + canonical + " out of range for path '" + std::string(path) + "'");
            current = &(*current)[index];
        } else if (current->is_object()) {
            const auto it = current->find(std::string(segment));
            if (it == current->end())
                return failure("Path '" + std::string(path) + "' is missing key '" + std::string(segment) + "'");
            current = &*it;
        } else {
            return failure("Cannot traverse path '" + std::string(path) + "' through non-container value");
        }
    }
    return current;
}

// Turns the recorded reason into a PathLookupError for callers that need the value.
const Json& _get_by_exact_path(const Json& value, std::string_view path) {
    std::string error;
    const Json* found = walk_exact_path(value, path, &error);
    if (!found) throw PathLookupError(error);
    return *found;
}

// Gives nullptr for every kind of failure, without building a message.
const Json* find_by_exact_path(const Json& value, std::string_view path) {
    return walk_exact_path(value, path, nullptr);
}

// For example, "id" is shorthand, but "0", "a.b" and "" are not.
bool _is_shorthand_field_path(std::string_view path) {
    return !path.empty() && path.find('.') == std::string_view::npos && !all_digits(path);
}

std::vector<PathMatch> _find_key_matches(const Json& value, std::string_view key, const std::string& prefix) {
    std::vector<PathMatch> out;
    PathBuffer path(prefix);
    collect_key_matches(value, key, path, 0, out);
    return out;
}

// The exact path is tried first. If it fails and the path is shorthand, the whole body is searched
// for that key. For example, for {"data":{"id":1},"items":[{"id":2}]} the path "id" matches
// data.id and items.0.id, and is rejected as ambiguous.
PathMatch resolve_json_path(const Json& value, std::string_view path) {
    try {
        return {std::string(path), &_get_by_exact_path(value, path)};
    } catch (const PathLookupError&) {
        if (!_is_shorthand_field_path(path)) throw;
        std::vector<PathMatch> matches = _find_key_matches(value, path);
        // throw; rethrows the original exact-path error, so an unknown name reports the missing
        // key.
        if (matches.empty()) throw;
        if (matches.size() > 1) {
            std::string listed;
            // At most five paths are listed in the message, however many matched.
            for (std::size_t i = 0; i < matches.size() && i < 5; ++i)
                listed += (i ? ", " : "") + matches[i].path;
            throw PathLookupError("Field '" + std::string(path) + "' matched multiple paths: " + listed +
                                  ". Use full path.");
        }
        return std::move(matches.front());
    }
}

// Returns a copy of the resolved value, so it stays valid after the body is gone.
Json get_by_path(const Json& value, std::string_view path) { return *resolve_json_path(value, path).value; }

// For example, "items.0.id" becomes "items[0].id" and "0.name" becomes "[0].name".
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

// For example, base "data" with relative "items.0" gives "data.items[0]". A relative path whose
// first segment already holds a bracket, such as "[0].id", is joined with no dot: "data[0].id".
std::string _append_resolved_path(const std::string& base, std::string_view relative) {
    if (relative.empty()) return base;
    const std::string display = _dot_path_to_display(relative);
    const std::string_view first = relative.substr(0, relative.find('.'));
    if (first.find('[') != std::string_view::npos) return base + display;
    return base + "." + display;
}

// An index is appended in brackets. A key is dot-joined, or stands alone when the prefix is empty.
std::string _child_path(const std::string& prefix, const std::variant<std::string, std::size_t>& key_or_index) {
    if (const auto* index = std::get_if<std::size_t>(&key_or_index))
        return prefix + "[" + std::to_string(*index) + "]";
    return join_dot(prefix, std::get<std::string>(key_or_index));
}

bool is_numeric(const Json& value) { return value.is_number() || value.is_boolean(); }

// Returns -1, 0 or 1, or 2 when either side is NaN, so callers can tell an unordered pair from an
// equal one.
int compare_numbers(const Json& a, const Json& b) {
    const long double x = as_long_double(a);
    const long double y = as_long_double(b);
    if (std::isnan(x) || std::isnan(y)) return 2;
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool plainly_equal(const Json& a, const Json& b) { return plainly_equal_at(a, b, 0); }

// A string that reads as a JSON scalar becomes that scalar: "42" becomes 42, " true " becomes
// true, and "\"x\"" becomes x. Arrays, objects, blank texts and unreadable texts keep the original
// string.
Json _coerce_scalar_for_compare(const Json& value) {
    if (!value.is_string()) return value;
    const std::string trimmed = unicode::trim(value.get_ref<const std::string&>());
    if (trimmed.empty()) return value;
    // Only these can start a JSON text, and an array or object is no scalar: skip the reader otherwise.
    if (std::string_view("-0123456789\"tfnNI").find(trimmed.front()) == std::string_view::npos) return value;
    try {
        Json parsed = parse_json(trimmed);
        if (parsed.is_array() || parsed.is_object()) return value;
        return parsed;
    } catch (const ValueError&) {
        return value;
    }
}

// The coercion lets "42" equal 42. A string "1" also equals true, because both sides then compare
// as the number 1.
bool _values_equal(const Json& actual, const Json& expected) {
    if (plainly_equal(actual, expected)) return true;
    if (!actual.is_string() && !expected.is_string()) return false;  // coercion changes texts only
    return plainly_equal(_coerce_scalar_for_compare(actual), _coerce_scalar_for_compare(expected));
}

// The field is looked up by exact path only, with no shorthand. An object that lacks the field
// never matches.
bool _matches_filter(const Json& object, std::string_view field_path, const Json& expected) {
    const Json* found = find_by_exact_path(object, field_path);
    return found && _values_equal(*found, expected);
}

std::vector<PathMatch> find_objects_by_field(const Json& value, std::string_view field_path, const Json& expected,
                                             const std::string& prefix) {
    std::vector<PathMatch> out;
    PathBuffer path(prefix);
    collect_objects(value, field_path, expected, path, 0, out);
    return out;
}

}  // namespace vantorix
