#pragma once
#include <string>
#include <string_view>
#include <vector>

// Text helpers with the semantics the system's messages are defined by: white space, line breaks,
// lower-casing and printability follow full Unicode rules, lengths count code points.
namespace vantorix::unicode {

std::u32string to_code_points(std::string_view utf8);  // input must be valid UTF-8
std::string to_utf8(std::u32string_view code_points);
void append_utf8(std::string& out, char32_t cp);

bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD, one per maximal invalid subpart.
std::string decode_lenient(std::string_view bytes);
// Longest prefix of at most max_bytes that ends on a character boundary.
std::string_view cut_at_char_boundary(std::string_view utf8, std::size_t max_bytes);

bool is_space(char32_t cp);
bool is_line_break(char32_t cp);
// Not a control, format, private-use, surrogate, unassigned or separator character (U+0020 excepted).
bool is_printable(char32_t cp);

std::string trim(std::string_view text);
std::string trim_left(std::string_view text);
std::string trim_right(std::string_view text);
bool is_blank(std::string_view text);
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
// Splits at every white-space run; no empty pieces.
std::vector<std::string> split_whitespace(std::string_view text);
// Replaces every white-space run by one blank and trims the ends.
std::string collapse_whitespace(std::string_view text);
// Lines without their breaks; a final break gives no empty last line.
std::vector<std::string> split_lines(std::string_view text);

std::size_t length(std::string_view utf8);  // in code points
// The first max_chars code points.
std::string prefix(std::string_view utf8, std::size_t max_chars);
// max_chars code points, then the suffix when the text was longer.
std::string truncate(std::string_view utf8, std::size_t max_chars, std::string_view suffix);

}  // namespace vantorix::unicode
