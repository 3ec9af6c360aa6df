/*
 * Reads and writes JSON text for the shared Json type. parse_json first checks that the whole text
 * is UTF-8. A recursive-descent Parser then walks it with a single position cursor, building
 * objects, arrays, strings and numbers, and throws ValueError with the position at the first
 * error. Writing is one recursive write_value driven by a JsonStyle: indent chooses one-line or
 * multi-line layout, and the separators and key sorting are applied per container. pretty_json,
 * compact_json and sorted_compact_json are presets of dump_json.
 */
#include "core/json.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/errors.hpp"
#include "core/text_forms.hpp"
#include "core/unicode.hpp"

namespace vantorix {

namespace {

class Parser {
public:
    Parser(std::string_view text, int max_depth) : s_(text), max_depth_(max_depth) {}

    // The whole text must be one value with only whitespace around it, so "1 2" fails with Extra
    // data.
    Json parse_document() {
        skip_ws();
        Json value = parse_value(0);
        skip_ws();
        if (pos_ != s_.size()) fail("Extra data");
        return value;
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
    int max_depth_;

    // Every error message ends with the byte offset where reading stopped. For example, an empty
    // text gives "Expecting value at position 0".
    [[noreturn]] void fail(const std::string& what) const {
        throw ValueError(what + " at position " + std::to_string(pos_));
    }

    void skip_ws() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }

    bool consume(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // depth counts the containers open above this value. Anything nested deeper than max_depth is
    // refused before recursing further, which bounds stack use.
    Json parse_value(int depth) {
        if (depth > max_depth_) fail("JSON nesting is too deep");
        if (pos_ >= s_.size()) fail("Expecting value");
        const char c = s_[pos_];
        if (c == '{') return parse_object(depth);
        if (c == '[') return parse_array(depth);
        if (c == '"') return parse_string();
        // Keywords are tried before numbers so that "-Infinity" is taken whole. Otherwise it would
        // go to parse_number, which would fail on the 'I'.
        if (consume("true")) return true;
        if (consume("false")) return false;
        if (consume("null")) return nullptr;
        if (consume("NaN")) return std::numeric_limits<double>::quiet_NaN();
        if (consume("Infinity")) return std::numeric_limits<double>::infinity();
        if (consume("-Infinity")) return -std::numeric_limits<double>::infinity();
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number();
        fail("Expecting value");
    }

    // Entered on '{'. A trailing comma, as in {"a": 1,}, fails with the property-name error
    // because the loop then expects another key.
    Json parse_object(int depth) {
        ++pos_;
        Json out = Json::object();
        skip_ws();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            return out;
        }
        for (;;) {
            skip_ws();
            if (pos_ >= s_.size() || s_[pos_] != '"') fail("Expecting property name enclosed in double quotes");
            std::string key = parse_string().get<std::string>();
            skip_ws();
            if (pos_ >= s_.size() || s_[pos_] != ':') fail("Expecting ':' delimiter");
            ++pos_;
            skip_ws();
            // A repeated key keeps its first position and takes the last value, since operator[]
            // assigns to the member that already exists.
            out[key] = parse_value(depth + 1);
            skip_ws();
            if (pos_ < s_.size() && s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < s_.size() && s_[pos_] == '}') {
                ++pos_;
                return out;
            }
            fail("Expecting ',' delimiter");
        }
    }

    Json parse_array(int depth) {
        ++pos_;
        Json out = Json::array();
        skip_ws();
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return out;
        }
        // A trailing comma, as in [1,], reaches parse_value on ']' and fails with Expecting value.
        for (;;) {
            skip_ws();
            out.push_back(parse_value(depth + 1));
            skip_ws();
            if (pos_ < s_.size() && s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < s_.size() && s_[pos_] == ']') {
                ++pos_;
                return out;
            }
            fail("Expecting ',' delimiter");
        }
    }

    // Advances over exactly four hex digits in either case and returns their value. Having fewer
    // than four characters left is an error.
    unsigned read_hex4() {
        if (pos_ + 4 > s_.size()) fail("Invalid \\uXXXX escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = s_[pos_++];
            v <<= 4;
            if (h >= '0' && h <= '9') v |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f') v |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') v |= static_cast<unsigned>(h - 'A' + 10);
            else fail("Invalid \\uXXXX escape");
        }
        return v;
    }

    Json parse_string() {
        ++pos_;
        std::string out;
        for (;;) {
            if (pos_ >= s_.size()) fail("Unterminated string");
            const char c = s_[pos_++];
            if (c == '"') return out;
            // Raw bytes below 0x20 must be escaped inside strings. Bytes from 0x80 up are copied
            // as they are, because parse_json has already checked them as UTF-8.
            if (static_cast<unsigned char>(c) < 0x20) fail("Invalid control character");
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos_ >= s_.size()) fail("Unterminated string");
            const char e = s_[pos_++];
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    char32_t cp = read_hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
                        // save marks the second backslash. When the two halves do not pair, the
                        // cursor returns there and that escape is decoded on its own on the next
                        // pass.
                        const std::size_t save = pos_;
                        pos_ += 2;
                        const unsigned low = read_hex4();
                        if (low >= 0xDC00 && low <= 0xDFFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        else pos_ = save;
                    }
                    // A lone surrogate cannot be carried in UTF-8.
                    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
                    unicode::append_utf8(out, cp);
                    break;
                }
                default: fail("Invalid \\escape");
            }
        }
    }

    // Scans the longest number allowed by JSON's grammar and leaves whatever follows to the
    // caller. "01" stops after the 0 and "1." stops before the dot, so both end in a later error
    // instead of being read here.
    Json parse_number() {
        const std::size_t start = pos_;
        if (s_[pos_] == '-') ++pos_;
        if (pos_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[pos_]))) fail("Expecting value");
        if (s_[pos_] == '0') ++pos_;
        else
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        bool is_real = false;
        if (pos_ + 1 < s_.size() && s_[pos_] == '.' && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1]))) {
            is_real = true;
            ++pos_;
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        }
        // An 'e' with no digit after it, even with a sign, is not consumed, so "1e" reads 1 and
        // leaves "e" behind.
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            std::size_t p = pos_ + 1;
            if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) ++p;
            if (p < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p]))) {
                is_real = true;
                pos_ = p;
                while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
            }
        }
        const std::string text(s_.substr(start, pos_ - start));
        // Integers stay integers: values up to the int64 maximum become int64, and larger ones up
        // to 18446744073709551615 become uint64. A value outside either range sets ERANGE and
        // falls through to strtod as a real.
        if (!is_real) {
            errno = 0;
            if (text[0] == '-') {
                const long long v = std::strtoll(text.c_str(), nullptr, 10);
                if (errno != ERANGE) return static_cast<std::int64_t>(v);
            } else {
                const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
                if (errno != ERANGE) {
                    if (v <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
                        return static_cast<std::int64_t>(v);
                    return static_cast<std::uint64_t>(v);
                }
            }
        }
        return std::strtod(text.c_str(), nullptr);
    }
};

void write_string(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += buf;
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

// Non-finite values are written as the bare words the parser accepts, so they read back here,
// although strict JSON readers reject them.
void write_real(std::string& out, double v) {
    if (std::isnan(v)) out += "NaN";
    else if (std::isinf(v)) out += v < 0 ? "-Infinity" : "Infinity";
    else out += format_real(v);
}

void write_value(std::string& out, const Json& v, const JsonStyle& style, int level);

void newline_indent(std::string& out, const JsonStyle& style, int level) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(style.indent * level), ' ');
}

// With an indent, items are separated by a bare comma and a new line, and item_separator is not
// used. Without an indent, item_separator goes between items only, never before the first.
void write_container_item(std::string& out, const JsonStyle& style, int level, bool first) {
    if (style.indent >= 0) {
        if (!first) out.push_back(',');
        newline_indent(out, style, level);
    } else if (!first) {
        out += style.item_separator;
    }
}

void write_value(std::string& out, const Json& v, const JsonStyle& style, int level) {
    switch (v.type()) {
        case Json::value_t::object: {
            if (v.empty()) {
                out += "{}";
                return;
            }
            // Members are collected as pointers so that sorting reorders references without
            // copying values. When sorted, keys compare byte by byte.
            std::vector<std::pair<const std::string*, const Json*>> members;
            for (const auto& [key, item] : v.items()) members.emplace_back(&key, &item);
            if (style.sort_keys)
                std::stable_sort(members.begin(), members.end(),
                                 [](const auto& a, const auto& b) { return *a.first < *b.first; });
            out.push_back('{');
            bool first = true;
            for (const auto& [key, item] : members) {
                write_container_item(out, style, level + 1, first);
                first = false;
                write_string(out, *key);
                out += style.key_separator;
                write_value(out, *item, style, level + 1);
            }
            // The closing bracket goes on its own line at the parent's indent. Empty containers
            // returned earlier stay as {} or [] even when indented.
            if (style.indent >= 0) newline_indent(out, style, level);
            out.push_back('}');
            return;
        }
        case Json::value_t::array: {
            if (v.empty()) {
                out += "[]";
                return;
            }
            out.push_back('[');
            bool first = true;
            for (const Json& item : v) {
                write_container_item(out, style, level + 1, first);
                first = false;
                write_value(out, item, style, level + 1);
            }
            if (style.indent >= 0) newline_indent(out, style, level);
            out.push_back(']');
            return;
        }
        case Json::value_t::string: write_string(out, v.get_ref<const std::string&>()); return;
        case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_float: write_real(out, v.get<double>()); return;
        // Signed and unsigned integers are written by separate cases so that values above the
        // int64 maximum keep all their digits.
        case Json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); return;
        case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); return;
        default: out += "null"; return;
    }
}

}  // namespace

Json parse_json(std::string_view text, int max_depth) {
    // Checking UTF-8 up front lets the parser copy string bytes through unchanged and still return
    // valid UTF-8 text.
    if (!unicode::is_valid_utf8(text)) throw ValueError("JSON text is not valid UTF-8");
    return Parser(text, max_depth).parse_document();
}

std::string dump_json(const Json& value, const JsonStyle& style) {
    std::string out;
    write_value(out, value, style, 0);
    return out;
}

std::string pretty_json(const Json& value) {
    JsonStyle style;
    style.indent = 2;
    return dump_json(value, style);
}

std::string compact_json(const Json& value) { return dump_json(value); }

std::string sorted_compact_json(const Json& value) {
    JsonStyle style;
    style.sort_keys = true;
    return dump_json(value, style);
}

std::string quote_json_string(std::string_view text) {
    std::string out;
    write_string(out, text);
    return out;
}

// Only objects are searched; any other type, including null, gives nullptr.
const Json* find_member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(std::string(key));
    return it == object.end() ? nullptr : &*it;
}

}  // namespace vantorix
