/*
 * Renders JSON values as Python-style text for messages and generated code. literal_form walks
 * containers recursively, quoting keys and strings through quote_text and floats through
 * format_real. display_form leaves only a top-level string unquoted. quote_text works per decoded
 * code point, so an escape always covers a whole character, never a single byte.
 */
#include "core/text_forms.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/unicode.hpp"

namespace vantorix {

// Both integer kinds map to "int"; null and any kind not listed fall through to "NoneType".
std::string type_name(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: return "dict";
        case Json::value_t::array: return "list";
        case Json::value_t::string: return "str";
        case Json::value_t::boolean: return "bool";
        case Json::value_t::number_float: return "float";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "int";
        default: return "NoneType";
    }
}

// to_chars in scientific form without a precision yields the shortest digits that round-trip; the
// rest of the function re-lays those digits as a positional or exponent form.
std::string format_real(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Zero is settled here so that negative zero keeps its sign as "-0.0".
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const std::size_t e_pos = sci.find('e');
    std::string mantissa = sci.substr(0, e_pos);
    // The exponent text keeps its sign, e.g. "+02" or "-05", which stoi accepts.
    const int exponent = std::stoi(sci.substr(e_pos + 1));
    std::string sign;
    if (mantissa[0] == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    // The digits without the point: "1.2345" becomes "12345", and the exponent alone fixes where
    // the point belongs.
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);
    // Out-of-range exponents keep at least two exponent digits: 1.5e-05 gives digits "15" and
    // prints "1.5e-05"; 1e16 prints "1e+16".
    if (exponent < -4 || exponent > 15) {
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char exp_buf[16];
        std::snprintf(exp_buf, sizeof exp_buf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return out + exp_buf;
    }
    // Exponent -3 with digits "123" (0.00123) gives "0." followed by two zeros and then "123".
    if (exponent < 0) return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    const auto int_len = static_cast<std::size_t>(exponent + 1);
    // Too few digits are padded with zeros and then ".0": 100.0 has digits "1" and int_len 3,
    // giving "100.0". Otherwise 123.45 splits after 3 digits into "123.45".
    if (digits.size() <= int_len) return sign + digits + std::string(int_len - digits.size(), '0') + ".0";
    return sign + digits.substr(0, int_len) + "." + digits.substr(int_len);
}

// The double quote is chosen only when the text has a single quote and no double quote; after
// that, only the chosen quote character is escaped.
std::string quote_text(std::string_view text) {
    const bool has_single = text.find('\'') != std::string_view::npos;
    const bool has_double = text.find('"') != std::string_view::npos;
    const char quote = (has_single && !has_double) ? '"' : '\'';
    std::string out(1, quote);
    // Invalid UTF-8 arrives here already replaced by U+FFFD, which is printable and is copied out
    // as-is.
    for (char32_t cp : unicode::to_code_points(text)) {
        if (cp == '\\') {
            out += "\\\\";
        } else if (cp == static_cast<char32_t>(quote)) {
            out.push_back('\\');
            out.push_back(quote);
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (!unicode::is_printable(cp)) {
            char buf[16];
            if (cp < 0x100)
                std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
            else if (cp < 0x10000)
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
            else
                std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(cp));
            out += buf;
        } else {
            unicode::append_utf8(out, cp);
        }
    }
    out.push_back(quote);
    return out;
}

std::string literal_form(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            std::string out = "{";
            bool first = true;
            // Keys come out in the order that items() yields them.
            for (const auto& [key, item] : value.items()) {
                if (!first) out += ", ";
                first = false;
                out += quote_text(key) + ": " + literal_form(item);
            }
            return out + "}";
        }
        case Json::value_t::array: {
            std::string out = "[";
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (i) out += ", ";
                out += literal_form(value[i]);
            }
            return out + "]";
        }
        case Json::value_t::string: return quote_text(value.get_ref<const std::string&>());
        case Json::value_t::boolean: return value.get<bool>() ? "True" : "False";
        case Json::value_t::number_float: return format_real(value.get<double>());
        case Json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
        case Json::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
        // Null, and any other kind, prints as None.
        default: return "None";
    }
}

// Only a top-level string loses its quotes; strings nested inside lists or dicts still go through
// literal_form and keep them.
std::string display_form(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    return literal_form(value);
}

}  // namespace vantorix
