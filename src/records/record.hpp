/*
 * Converts JSON to and from records and field types through Convert specialisations. Scalars read
 * leniently, optionals map null to absent, and lists and ordered maps recurse with indexed or
 * keyed locations. Any type with fields() reads through FieldReader and writes through
 * FieldWriter. All failures collect in one Errors list that read_record turns into a
 * ValidationError. A converter returns false when it added errors, and its caller then leaves the
 * target unassigned.
 */
#pragma once
// The record layer: a record is a plain struct that lists its fields once, in wire order:
//
//   struct TimelineEvent {
//       std::string step;
//       std::optional<std::int64_t> duration_ms;
//       template <class V> void fields(V& v) {
//           v("step", step, required);
//           v("duration_ms", duration_ms);
//       }
//       std::optional<std::string> validate() const;   // optional: whole-record rules (non-const when
//                                                      // they normalise the record)
//   };
//
// read_record<T> applies the field rules in order and collects every failure (loc, msg, type, input)
// for the 422 answer; write_record<T> emits every field in order, absent values as null.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/unicode.hpp"

namespace vantorix::records {

// One failure as listed in the 422 detail; for a missing field, input holds the whole enclosing
// object.
struct FieldError {
    Json loc;  // ["body", field, index, ...]
    std::string msg;
    std::string type;
    Json input;
};

class ValidationError : public std::exception {
public:
    explicit ValidationError(std::vector<FieldError> errors);
    const std::vector<FieldError>& errors() const { return errors_; }
    Json detail() const;  // the list answered with 422
    const char* what() const noexcept override { return summary_.c_str(); }

private:
    std::vector<FieldError> errors_;
    std::string summary_;
};

// A rule's failure; the type stays value_error unless the rule sets another, as literal_error
// does.
struct RuleError {
    std::string msg;
    std::string type = "value_error";
};
using RuleResult = std::optional<RuleError>;

// Builds a value_error failure from a message, for rules that need no other type.
inline RuleResult fail(std::string msg) { return RuleError{std::move(msg)}; }

// Marks a field that must be present.
struct Required {};
// FieldReader only checks whether this marker is among a field's rules, and apply_rule treats it
// as always passing.
inline constexpr Required required{};

// An ordered map from text to T (headers, previews).
template <class T>
using OrderedMap = std::vector<std::pair<std::string, T>>;

// Collects failures across a whole read; converters compare size() before and after a nested read
// to learn whether that subtree failed.
class Errors {
public:
    void add(const Json& loc, std::string msg, std::string type, const Json& input) {
        list_.push_back({loc, std::move(msg), std::move(type), input});
    }
    bool empty() const { return list_.empty(); }
    std::size_t size() const { return list_.size(); }
    std::vector<FieldError> take() { return std::move(list_); }

private:
    std::vector<FieldError> list_;
};

// Returns an extended copy, e.g. ["body","items"] plus 2 gives ["body","items",2].
inline Json child_loc(const Json& loc, const Json& part) {
    Json out = loc;
    out.push_back(part);
    return out;
}

template <class T>
struct Convert;

// ---- scalar converters (lax, as a JSON client would expect: "5" reads as 5, 200.0 as 200) ----

template <>
struct Convert<std::string> {
    static bool read(const Json& j, std::string& out, const Json& loc, Errors& errs) {
        // Only JSON strings are accepted; numbers and booleans are not turned into text.
        if (!j.is_string()) {
            errs.add(loc, "Input should be a valid string", "string_type", j);
            return false;
        }
        out = j.get<std::string>();
        return true;
    }
    static Json write(const std::string& v) { return v; }
};

template <>
struct Convert<bool> {
    static bool read(const Json& j, bool& out, const Json& loc, Errors& errs) {
        if (j.is_boolean()) {
            out = j.get<bool>();
            return true;
        }
        // Integers 0 and 1 read as booleans; other integers and all floats fall through to the
        // error.
        if (j.is_number_integer() && (j.get<std::int64_t>() == 0 || j.get<std::int64_t>() == 1)) {
            out = j.get<std::int64_t>() == 1;
            return true;
        }
        if (j.is_string()) {
            // Strings are lowered first, so "Yes" and "OFF" are accepted, while "2" or an empty
            // string is rejected.
            const std::string s = unicode::to_lower(j.get<std::string>());
            for (const char* t : {"1", "on", "t", "true", "y", "yes"})
                if (s == t) return out = true, true;
            for (const char* f : {"0", "off", "f", "false", "n", "no"})
                if (s == f) return out = false, true;
        }
        errs.add(loc, "Input should be a valid boolean", "bool_parsing", j);
        return false;
    }
    static Json write(bool v) { return v; }
};

template <>
struct Convert<std::int64_t> {
    static bool read(const Json& j, std::int64_t& out, const Json& loc, Errors& errs) {
        // Signed integers read directly. Unsigned ones read only up to INT64_MAX, so 2^63 is not a
        // float or a string and ends as int_type.
        if (j.is_number_integer() && !j.is_number_unsigned()) {
            out = j.get<std::int64_t>();
            return true;
        }
        if (j.is_number_unsigned() && j.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
            out = static_cast<std::int64_t>(j.get<std::uint64_t>());
            return true;
        }
        if (j.is_number_float()) {
            const double d = j.get<double>();
            // A float must be finite, whole and below 9.2e18 in magnitude, which keeps the cast
            // inside int64: 200.0 reads as 200, while 2.5 gives int_from_float.
            if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18) {
                out = static_cast<std::int64_t>(d);
                return true;
            }
            errs.add(loc, "Input should be a valid integer, got a number with a fractional part", "int_from_float", j);
            return false;
        }
        if (j.is_string()) {
            // The trimmed text must parse completely in base 10: " 42 " reads as 42, "42abc" fails
            // because used stops short, and out-of-range text makes stoll throw, which also ends
            // as int_parsing.
            const std::string s = unicode::trim(j.get<std::string>());
            std::size_t used = 0;
            try {
                const long long v = std::stoll(s, &used, 10);
                if (!s.empty() && used == s.size()) {
                    out = v;
                    return true;
                }
            } catch (const std::exception&) {
            }
            errs.add(loc, "Input should be a valid integer, unable to parse string as an integer", "int_parsing", j);
            return false;
        }
        errs.add(loc, "Input should be a valid integer", "int_type", j);
        return false;
    }
    static Json write(std::int64_t v) { return v; }
};

template <>
struct Convert<double> {
    static bool read(const Json& j, double& out, const Json& loc, Errors& errs) {
        // Any JSON number, integer or float, is accepted as is.
        if (j.is_number()) {
            out = j.get<double>();
            return true;
        }
        if (j.is_string()) {
            const std::string s = unicode::trim(j.get<std::string>());
            char* end = nullptr;
            const double v = std::strtod(s.c_str(), &end);
            // strtod must consume the whole trimmed text, so "1.5" reads, while "1.5x" and an
            // empty string fail.
            if (!s.empty() && end == s.c_str() + s.size()) {
                out = v;
                return true;
            }
        }
        errs.add(loc, "Input should be a valid number", "float_type", j);
        return false;
    }
    static Json write(double v) { return v; }
};

template <>
struct Convert<Json> {
    // Arbitrary JSON passes through unchanged, and this read never fails.
    static bool read(const Json& j, Json& out, const Json&, Errors&) {
        out = j;
        return true;
    }
    static Json write(const Json& v) { return v; }
};

template <class T>
struct Convert<std::optional<T>> {
    static bool read(const Json& j, std::optional<T>& out, const Json& loc, Errors& errs) {
        // Null clears the value. Anything else must convert as T, and on failure out keeps its
        // previous value.
        if (j.is_null()) {
            out.reset();
            return true;
        }
        T value{};
        if (!Convert<T>::read(j, value, loc, errs)) return false;
        out = std::move(value);
        return true;
    }
    static Json write(const std::optional<T>& v) { return v ? Convert<T>::write(*v) : Json(nullptr); }
};

template <class T>
struct Convert<std::vector<T>> {
    static bool read(const Json& j, std::vector<T>& out, const Json& loc, Errors& errs) {
        if (!j.is_array()) {
            errs.add(loc, "Input should be a valid list", "list_type", j);
            return false;
        }
        // Failing items are skipped while the others are kept, but the result is false if any item
        // added an error. Each item's errors are located under its index.
        const std::size_t before = errs.size();
        out.clear();
        out.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            T item{};
            if (Convert<T>::read(j[i], item, child_loc(loc, static_cast<std::int64_t>(i)), errs))
                out.push_back(std::move(item));
        }
        return errs.size() == before;
    }
    static Json write(const std::vector<T>& v) {
        Json out = Json::array();
        for (const T& item : v) out.push_back(Convert<T>::write(item));
        return out;
    }
};

template <class T>
struct Convert<std::vector<std::pair<std::string, T>>> {
    static bool read(const Json& j, OrderedMap<T>& out, const Json& loc, Errors& errs) {
        if (!j.is_object()) {
            errs.add(loc, "Input should be a valid dictionary", "dict_type", j);
            return false;
        }
        const std::size_t before = errs.size();
        out.clear();
        // Pairs are appended in the order j.items() yields them, and each value's errors are
        // located under its key.
        for (const auto& [key, value] : j.items()) {
            T item{};
            if (Convert<T>::read(value, item, child_loc(loc, key), errs)) out.emplace_back(key, std::move(item));
        }
        return errs.size() == before;
    }
    static Json write(const OrderedMap<T>& v) {
        Json out = Json::object();
        for (const auto& [key, value] : v) out[key] = Convert<T>::write(value);
        return out;
    }
};

// ---- record visitors ----

template <class V>
concept HasValidate = requires(V& v) {  // may be non-const: a rule may expand shorthands
    { v.validate() } -> std::convertible_to<std::optional<std::string>>;
};

class FieldReader {
public:
    FieldReader(const Json& object, const Json& loc, Errors& errs) : object_(object), loc_(loc), errs_(errs) {}

    template <class F, class... Rules>
    void operator()(const char* name, F& member, Rules&&... rules) {
        // The fold over the rule types decides at compile time whether Required is among the
        // rules.
        constexpr bool is_required = (std::is_same_v<std::decay_t<Rules>, Required> || ...);
        const Json field_loc = child_loc(loc_, name);
        const auto it = object_.find(name);
        if (it == object_.end()) {
            // A missing optional field leaves the member at its default and adds nothing.
            if (is_required) errs_.add(field_loc, "Field required", "missing", object_);
            return;
        }
        F value{};
        // A conversion failure is already recorded, so the rules never see a half-read value.
        if (!Convert<F>::read(*it, value, field_loc, errs_)) return;
        // The && fold stops at the first failing rule, so each field adds at most one rule error.
        // The member is assigned only when all rules pass. Rules receive the value by reference
        // and may change it, as trim_to_null does.
        if (!(apply_rule(rules, value, field_loc, *it) && ...)) return;
        member = std::move(value);
    }

private:
    template <class Rule, class F>
    bool apply_rule(Rule&& rule, F& value, const Json& loc, const Json& input) {
        if constexpr (std::is_same_v<std::decay_t<Rule>, Required>) {
            return true;
        } else {
            RuleResult r = rule(value);
            if (!r) return true;
            errs_.add(loc, std::move(r->msg), std::move(r->type), input);
            return false;
        }
    }

    const Json& object_;
    const Json& loc_;
    Errors& errs_;
};

class FieldWriter {
public:
    explicit FieldWriter(Json& out) : out_(out) {}
    template <class F, class... Rules>
    void operator()(const char* name, const F& member, Rules&&...) {
        out_[name] = Convert<F>::write(member);
    }

private:
    Json& out_;
};

template <class T>
    requires requires(T& t, FieldReader& r) { t.fields(r); }
struct Convert<T> {
    static bool read(const Json& j, T& out, const Json& loc, Errors& errs) {
        if (!j.is_object()) {
            errs.add(loc, "Input should be a valid dictionary or object to extract fields from", "model_attributes_type", j);
            return false;
        }
        // Fields are read into a fresh default value. validate() runs only if no field failed, and
        // its message is located at the record itself with the whole object as input.
        const std::size_t before = errs.size();
        T value{};
        FieldReader reader(j, loc, errs);
        value.fields(reader);
        if (errs.size() != before) return false;
        if constexpr (HasValidate<T>) {
            if (std::optional<std::string> msg = value.validate()) {
                errs.add(loc, std::move(*msg), "value_error", j);
                return false;
            }
        }
        out = std::move(value);
        return true;
    }
    static Json write(const T& v) {
        Json out = Json::object();
        FieldWriter writer(out);
        // fields() only reads members when given a writer.
        const_cast<T&>(v).fields(writer);
        return out;
    }
};

// Reads a request body; throws ValidationError with every failure, locations under "body".
template <class T>
T read_record(const Json& body, const Json& loc = Json::array({"body"})) {
    Errors errs;
    T out{};
    // Nothing is thrown until the whole body is read, so one response lists every failure.
    if (!Convert<T>::read(body, out, loc, errs)) throw ValidationError(errs.take());
    return out;
}

template <class T>
Json write_record(const T& value) {
    return Convert<T>::write(value);
}

// Reads any field type the same way (for values outside a record).
template <class T>
T read_value(const Json& j) {
    // The empty starting location makes errors point into the value itself, with no "body" prefix.
    return read_record<T>(j, Json::array());
}

// ---- common rules ----

// The value must be one of the listed texts (a literal choice).
RuleError literal_error(std::initializer_list<const char*> choices);

template <class... Texts>
auto one_of(Texts... choices) {
    // An absent optional passes. A present value, or a plain string, must equal one of the
    // choices; otherwise the message lists all of them in order.
    return [=](const auto& value) -> RuleResult {
        auto check = [&](const std::string& v) -> RuleResult {
            if (((v == choices) || ...)) return std::nullopt;
            return literal_error({choices...});
        };
        if constexpr (requires { value.has_value(); }) {
            if (!value) return std::nullopt;
            return check(*value);
        } else {
            return check(value);
        }
    };
}

// Trims an optional text; a blank one becomes absent.
inline RuleResult trim_to_null(std::optional<std::string>& value) {
    // This rule never fails and only rewrites the value: "  a " becomes "a", and "   " becomes
    // absent.
    if (value) {
        std::string trimmed = unicode::trim(*value);
        if (trimmed.empty()) value.reset();
        else value = std::move(trimmed);
    }
    return std::nullopt;
}

}  // namespace vantorix::records
