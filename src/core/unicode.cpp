/*
 * Provides strict UTF-8 decoding, conversion to UTF-16 for ICU case mapping, and code-point-based
 * tests for space, line breaks and printability. valid_sequence_length is the one decoder behind
 * both to_code_points and is_valid_utf8. Most helpers decode to code points, work on those, and
 * re-encode through append_utf8. length, prefix and cut_at_char_boundary instead scan raw bytes,
 * treating every byte that is not of the form 10xxxxxx as the start of a character.
 */
#include "core/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <stdexcept>

namespace vantorix::unicode {

namespace {

// Returns the length of the valid sequence starting at i, or 0 when it is not valid; max_valid
// receives the length of its longest valid prefix (the "maximal subpart").
std::size_t valid_sequence_length(std::string_view s, std::size_t i, std::size_t& subpart, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    subpart = 1;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    // Lead bytes C0, C1 and F5..FF are rejected outright. For some leads the second byte's range
    // is narrowed: E0 needs A0..BF and F0 needs 90..BF to reject overlong forms, ED allows only
    // 80..9F to exclude surrogates, and F4 allows only 80..8F to stay at or below U+10FFFF.
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // Only the second byte is checked against the narrowed range; the limits reset to 80..BF
    // afterwards. subpart counts the bytes accepted so far. For E2 82 41, the 41 fails with
    // subpart 2: one U+FFFD covers E2 82, and 41 then decodes as 'A'.
    for (std::size_t k = 1; k <= need; ++k) {
        // Input that ends mid-sequence also fails, leaving subpart as the number of bytes already
        // accepted.
        if (i + k >= s.size()) return 0;
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < lo || b > hi) return 0;
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
        subpart = k + 1;
    }
    return need + 1;
}

// Code points above the BMP become surrogate pairs. U+1F600 minus 0x10000 is 0xF600, which gives
// the pair D83D and DE00.
std::u16string to_utf16(std::string_view utf8) {
    std::u16string out;
    for (char32_t cp : to_code_points(utf8)) {
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string from_utf16(const std::u16string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high surrogate followed by a low one is joined into one code point; any other unit is
        // passed to append_utf8 unchanged.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        append_utf8(out, cp);
    }
    return out;
}

using IcuCaseMap = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// The target buffer holds three UTF-16 units per source unit plus 4, and the returned length n
// trims it. Any ICU failure status, including a result that does not fit, throws runtime_error.
std::string map_case(std::string_view text, IcuCaseMap fn) {
    const std::u16string src = to_utf16(text);
    std::u16string dst(src.size() * 3 + 4, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = fn(reinterpret_cast<UChar*>(dst.data()), static_cast<int32_t>(dst.size()),
                         reinterpret_cast<const UChar*>(src.data()), static_cast<int32_t>(src.size()), "", &status);
    if (U_FAILURE(status)) throw std::runtime_error("case mapping failed");
    dst.resize(static_cast<std::size_t>(n));
    return from_utf16(dst);
}

}  // namespace

// The encoding length is chosen only by the value thresholds 0x80, 0x800 and 0x10000; the value
// itself is not range-checked.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::u32string to_code_points(std::string_view s) {
    std::u32string out;
    // One code point per byte is the most that can occur, so this reservation is never exceeded.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t subpart = 0;
        char32_t cp = 0;
        const std::size_t n = valid_sequence_length(s, i, subpart, cp);
        if (n == 0) {
            out.push_back(0xFFFD);
            // subpart is at least 1, so the loop always advances, even over bytes it rejects.
            i += subpart;
        } else {
            out.push_back(cp);
            i += n;
        }
    }
    return out;
}

std::string to_utf8(std::u32string_view cps) {
    std::string out;
    out.reserve(cps.size());
    for (char32_t cp : cps) append_utf8(out, cp);
    return out;
}

bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t subpart = 0;
        char32_t cp = 0;
        const std::size_t n = valid_sequence_length(s, i, subpart, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string decode_lenient(std::string_view s) {
    // Valid input is copied unchanged, without a round trip through code points.
    if (is_valid_utf8(s)) return std::string(s);
    return to_utf8(to_code_points(s));
}

std::string_view cut_at_char_boundary(std::string_view s, std::size_t max_bytes) {
    if (s.size() <= max_bytes) return s;
    std::size_t end = max_bytes;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

// Besides ASCII space and the 09..0D controls, this counts 1C..1F, U+0085, no-break spaces and the
// U+2000..U+200A spaces as white space.
bool is_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 ||
           cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

// CR and LF are separate breaks here; split_lines joins a CR LF pair into one.
bool is_line_break(char32_t cp) {
    return cp == '\n' || cp == '\r' || cp == 0x0B || cp == 0x0C || cp == 0x1C || cp == 0x1D || cp == 0x1E ||
           cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

bool is_printable(char32_t cp) {
    // The space is listed first because its category, space separator, would otherwise count as
    // non-printable. Other spaces, such as U+00A0, stay non-printable, so quote_text escapes them.
    if (cp == 0x20) return true;
    switch (u_charType(static_cast<UChar32>(cp))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR:
            return false;
        default:
            return true;
    }
}

std::string trim_left(std::string_view text) {
    const std::u32string cps = to_code_points(text);
    std::size_t b = 0;
    while (b < cps.size() && is_space(cps[b])) ++b;
    return to_utf8(std::u32string_view(cps).substr(b));
}

std::string trim_right(std::string_view text) {
    const std::u32string cps = to_code_points(text);
    std::size_t e = cps.size();
    while (e > 0 && is_space(cps[e - 1])) --e;
    return to_utf8(std::u32string_view(cps).substr(0, e));
}

// Trims the right side first, then decodes that result again to trim the left.
std::string trim(std::string_view text) { return trim_left(trim_right(text)); }

bool is_blank(std::string_view text) {
    for (char32_t cp : to_code_points(text))
        if (!is_space(cp)) return false;
    return true;
}

std::string to_lower(std::string_view text) { return map_case(text, u_strToLower); }
std::string to_upper(std::string_view text) { return map_case(text, u_strToUpper); }

std::vector<std::string> split_whitespace(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    bool in_word = false;
    for (char32_t cp : to_code_points(text)) {
        if (is_space(cp)) {
            // Moving out and then clearing leaves current empty and ready for the next word.
            if (in_word) out.push_back(std::move(current));
            current.clear();
            in_word = false;
        } else {
            append_utf8(current, cp);
            in_word = true;
        }
    }
    if (in_word) out.push_back(std::move(current));
    return out;
}

std::string collapse_whitespace(std::string_view text) {
    std::string out;
    for (const std::string& word : split_whitespace(text)) {
        if (!out.empty()) out.push_back(' ');
        out += word;
    }
    return out;
}

// Empty lines between breaks are kept, and empty text gives no lines. For "a\r\n\nb\n" the result
// is "a", "", "b": the CR LF pair counts once, and the final break adds nothing.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> out;
    const std::u32string cps = to_code_points(text);
    std::size_t start = 0;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        if (!is_line_break(cps[i])) continue;
        out.push_back(to_utf8(std::u32string_view(cps).substr(start, i - start)));
        if (cps[i] == '\r' && i + 1 < cps.size() && cps[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < cps.size()) out.push_back(to_utf8(std::u32string_view(cps).substr(start)));
    return out;
}

// Counts bytes that are not continuation bytes; for valid UTF-8 this equals the number of code
// points.
std::size_t length(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string prefix(std::string_view s, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // Returns at the lead byte of character max_chars + 1, so the last kept character's
            // continuation bytes stay in the result; max_chars 0 gives an empty string.
            if (chars == max_chars) return std::string(s.substr(0, i));
            ++chars;
        }
    }
    return std::string(s);
}

std::string truncate(std::string_view s, std::size_t max_chars, std::string_view suffix) {
    // The suffix is added on top of the limit: "héllo" with limit 3 and suffix "..." gives
    // "hél...", which is 6 code points.
    if (length(s) <= max_chars) return std::string(s);
    return prefix(s, max_chars) + std::string(suffix);
}

}  // namespace vantorix::unicode
