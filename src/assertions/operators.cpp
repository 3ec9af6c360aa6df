/*
 * Implements the assertion operators over JSON values and the text that reports their outcome.
 * _evaluate_json_operator passes an assertion's operator name, or the empty text when it has none,
 * and its expected value to _matches_operator. That function dispatches by name to the equality
 * from json_paths or to the emptiness, containment, ordering and truthiness helpers, and throws
 * ValueError for any other name. _format_message builds the failure text from the assertion and
 * the actual value. _type_coercion_warning reports a value that matched through _values_equal but
 * not through plainly_equal, in English or Russian.
 */
#include "assertions/operators.hpp"

#include <algorithm>

#include "assertions/json_paths.hpp"
#include "core/errors.hpp"
#include "core/text_forms.hpp"

namespace vantorix {

namespace {

// Null and the empty text, array and object count as empty; zero and false do not, and is_truthy
// handles those before calling this.
bool is_empty_value(const Json& v) {
    return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()) ||
           (v.is_array() && v.empty()) || (v.is_object() && v.empty());
}

// `contains` and `not_contains` share this: whether expected is a member key, element or substring.
// Empty when the actual value is not a container at all.
std::optional<bool> contains(const Json& actual, const Json& expected) {
    // For an object, membership is by key: a non-string scalar is simply absent, while an array or
    // object as the key throws.
    if (actual.is_object()) {
        if (expected.is_array() || expected.is_object())
            throw ValueError("unhashable type: '" + type_name(expected) + "'");
        return expected.is_string() && actual.contains(expected.get_ref<const std::string&>());
    }
    // For an array, membership uses the same equality as the `equals` operator, so scalar coercion
    // applies to elements too.
    if (actual.is_array())
        return std::any_of(actual.begin(), actual.end(), [&](const Json& item) { return _values_equal(item, expected); });
    // For a string, membership is substring search, and only a string may be searched for.
    if (actual.is_string()) {
        if (!expected.is_string())
            throw ValueError("'in <string>' requires string as left operand, not " + type_name(expected));
        return actual.get_ref<const std::string&>().find(expected.get_ref<const std::string&>()) != std::string::npos;
    }
    // Numbers, booleans and null give no answer; the callers read that as false for `contains` and
    // therefore as true for `not_contains`.
    return std::nullopt;
}

// A null actual value is never less than anything, while other mixed kinds throw. compare_numbers
// gives 2 for NaN, so NaN is never less.
bool less_than(const Json& actual, const Json& expected) {
    if (actual.is_null()) return false;
    if (is_numeric(actual) && is_numeric(expected)) return compare_numbers(actual, expected) == -1;
    if (actual.is_string() && expected.is_string())
        return actual.get_ref<const std::string&>() < expected.get_ref<const std::string&>();
    throw ValueError("'<' not supported between instances of '" + type_name(actual) + "' and '" +
                     type_name(expected) + "'");
}

std::string replace_all(std::string text, char from, char to) {
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

}  // namespace

// compare_numbers gives 2 for NaN against 0, so NaN is truthy, while 0 and 0.0 give 0 and are
// falsy.
bool is_truthy(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return compare_numbers(v, Json(0)) != 0;
    return !is_empty_value(v);
}

bool _matches_operator(std::string_view op, const Json& actual, const Json& expected) {
    if (op == "equals") return _values_equal(actual, expected);
    if (op == "not_equals") return !_values_equal(actual, expected);
    // These two operators ignore both values and return a fixed answer whenever they are reached.
    if (op == "exists") return true;
    if (op == "not_exists") return false;
    if (op == "empty") return is_empty_value(actual);
    if (op == "not_empty") return !is_empty_value(actual);
    if (op == "contains") return contains(actual, expected).value_or(false);
    if (op == "not_contains") return !contains(actual, expected).value_or(false);
    if (op == "less_than") return less_than(actual, expected);
    // Only an integer from 200 up to 399 succeeds: 399 passes, 400 fails, and 200.0 fails because
    // it is stored as a float.
    if (op == "successful") {
        if (!actual.is_number_integer()) return false;
        return compare_numbers(actual, Json(200)) >= 0 && compare_numbers(actual, Json(400)) < 0;
    }
    if (op == "is_json") return actual.is_object() || actual.is_array();
    // An empty array is not all ready, although std::all_of alone would say it is.
    if (op == "all_ready")
        return actual.is_array() && !actual.empty() && std::all_of(actual.begin(), actual.end(), is_truthy);
    throw ValueError("Unsupported operator: " + std::string(op));
}

bool _evaluate_json_operator(const AssertionInput& assertion, const Json& actual) {
    return _matches_operator(assertion.operator_.value_or(""), actual, assertion.expected);
}

std::string _format_message(const AssertionInput& assertion, const Json& actual) {
    // A missing operator or path is shown as the text None.
    const std::string op = assertion.operator_.value_or("None");
    const std::string path = assertion.path.value_or("None");
    const std::string expected = display_form(assertion.expected);
    const std::string got = display_form(actual);
    // For example, operator not_equals with expected 404 and actual 500 gives "Expected status
    // code not equals 404, but got 500".
    if (assertion.type == "status_code")
        return "Expected status code " + replace_all(op, '_', ' ') + " " + expected + ", but got " + got;
    if (op == "not_empty") return "Expected " + path + " to be not empty, but got " + got;
    if (op == "empty") return "Expected " + path + " to be empty, but got " + got;
    if (op == "exists") return "Expected " + path + " to exist";
    if (op == "not_exists") return "Expected " + path + " to not exist";
    if (op == "contains") return "Expected " + path + " to contain " + expected + ", but got " + got;
    return "Expected " + path + " " + op + " " + expected + ", but got " + got;
}

std::optional<std::string> _type_coercion_warning(const std::optional<std::string>& field, const Json& actual,
                                                  const Json& expected, std::string_view language) {
    // A warning appears only when coerced equality holds and plain equality does not; values that
    // are plainly equal or that do not match at all give none.
    if (plainly_equal(actual, expected) || !_values_equal(actual, expected)) return std::nullopt;
    const std::string label = field && !field->empty() ? *field : "value";
    const std::string detail = "(" + type_name(actual) + " " + literal_form(actual) + " vs " + type_name(expected) +
                               " " + literal_form(expected) + ").";
    // Every language other than "en" gets the Russian text.
    if (_human_language(language) == "en") return "Type mismatch: " + label + " matched after scalar coercion " + detail;
    return "Несовпадение типов: " + label + " совпал после приведения scalar " + detail;
}

// Maps any value except exactly "en" to "ru".
std::string _human_language(std::string_view language) { return language == "en" ? "en" : "ru"; }

}  // namespace vantorix
