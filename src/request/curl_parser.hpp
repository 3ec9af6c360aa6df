#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "request/request_records.hpp"

// Turning a pasted curl command into a ParsedRequest, without ever running a shell.
namespace vantorix {

// Joins continuation lines (trailing backslashes), drops blank lines and indentation: one line.
std::string normalize_curl_command(std::string_view command);

// Splits like a POSIX shell with no expansions: blanks separate words, single quotes are literal,
// a backslash escapes the next character (inside double quotes only " and \). Throws ValueError
// describing the problem ("No closing quotation", "No escaped character").
std::vector<std::string> split_shell_words(std::string_view text);

// The request a curl command describes. Throws ValueError whose message starts "Invalid curl command: ".
ParsedRequest parse_curl(std::string_view command);

// Kind of a body for log lines: "dict", "list", "str", "NoneType".
std::string body_type_name(const Json& body);

}  // namespace vantorix
