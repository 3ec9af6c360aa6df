/*
 * Drives parse_curl through table-driven cases. Each ParseCase gives a command and the method,
 * URL, headers and body it must yield. Each FailCase gives a command and the exact ValueError
 * message it must raise. The cases pin down several rules: a later -d or http URL replaces an
 * earlier one, and a bare word counts as the URL only while none is set. A repeated header
 * replaces the earlier one in place, matching names case-sensitively. JSON objects, arrays and
 * strings are decoded, while numbers and booleans stay as text. normalize_curl_command and
 * split_shell_words are also tested directly.
 */
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "request/curl_parser.hpp"

namespace vantorix {
namespace {

struct ParseCase {
    const char* name;
    std::string command;
    std::string method;
    std::string url;
    Headers headers;
    Json body;
};

class ParseCurl : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCurl, GivesTheRequest) {
    const ParseCase& c = GetParam();
    const ParsedRequest r = parse_curl(c.command);
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.url, c.url);
    EXPECT_EQ(r.headers, c.headers);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.body.type(), c.body.type());  // "42" as text is not 42 as a number
}

// Parsed once so that every case sending this object compares against the same decoded value.
const Json OBJECT = Json::parse(R"({"name": "x", "n": 1})");

// Several rows define the parser's rules. In continuation_lines, backslash-newline, a blank line,
// a CRLF break and a leading tab all vanish before splitting. In json_null_is_no_body, -d null
// leaves no body, so the method stays GET. same_header_replaced_in_place keeps A in its first
// position with value 3, while 'a: 4' is a separate name. user_before_url shows that -u consumes
// the next word, so user:pw is never taken as the URL. The lambda turns each name into the
// test-name suffix, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCurl,
    ::testing::Values(
        ParseCase{"plain_get", "curl https://api.example.com/v1", "GET", "https://api.example.com/v1", {}, nullptr},
        ParseCase{"continuation_lines",
                  "curl -X POST \\\n    'https://api.example.com/items' \\\n\n  -H 'Content-Type: application/json' \\\r\n"
                  "\t-d '{\"name\": \"x\", \"n\": 1}'\n",
                  "POST", "https://api.example.com/items", {{"Content-Type", "application/json"}}, OBJECT},
        ParseCase{"data_without_method_is_post", "curl https://h.example -d '{\"name\": \"x\", \"n\": 1}'", "POST",
                  "https://h.example", {}, OBJECT},
        ParseCase{"lower_case_method", "curl -X put https://h.example", "PUT", "https://h.example", {}, nullptr},
        ParseCase{"long_options", "curl --request delete --header 'A: 1' --data-raw x https://h.example", "DELETE",
                  "https://h.example", {{"A", "1"}}, "x"},
        ParseCase{"form_body_stays_text", "curl https://h.example --data 'a=1&b=2'", "POST", "https://h.example", {},
                  "a=1&b=2"},
        ParseCase{"json_array_body", "curl https://h.example --data-binary '[1, 2]'", "POST", "https://h.example", {},
                  Json::array({1, 2})},
        ParseCase{"number_body_kept_as_typed", "curl https://h.example -d ' 42.50 '", "POST", "https://h.example", {},
                  " 42.50 "},
        ParseCase{"boolean_body_kept_as_typed", "curl https://h.example -d true", "POST", "https://h.example", {}, "true"},
        ParseCase{"json_string_body_decoded", "curl https://h.example -d '\"a\\u00e9\"'", "POST", "https://h.example", {},
                  "a\xc3\xa9"},
        ParseCase{"json_null_is_no_body", "curl https://h.example -d null", "GET", "https://h.example", {}, nullptr},
        ParseCase{"second_body_wins", "curl https://h.example -d first -d '{\"name\": \"x\", \"n\": 1}'", "POST",
                  "https://h.example", {}, OBJECT},
        ParseCase{"second_http_url_wins", "curl https://one.example https://two.example", "GET", "https://two.example",
                  {}, nullptr},
        ParseCase{"bare_word_only_when_no_url_yet", "curl https://one.example other.example", "GET",
                  "https://one.example", {}, nullptr},
        ParseCase{"bare_word_is_url", "curl example.com/path", "GET", "example.com/path", {}, nullptr},
        ParseCase{"user_before_url", "curl -u user:pw https://h.example", "GET", "https://h.example", {}, nullptr},
        ParseCase{"user_after_url", "curl https://h.example -u user:pw", "GET", "https://h.example", {}, nullptr},
        ParseCase{"header_value_keeps_colons", "curl https://h.example -H 'Authorization:  Bearer a:b:c '", "GET",
                  "https://h.example", {{"Authorization", "Bearer a:b:c"}}, nullptr},
        ParseCase{"same_header_replaced_in_place", "curl https://h.example -H 'A: 1' -H 'B: 2' -H 'A: 3' -H 'a: 4'",
                  "GET", "https://h.example", {{"A", "3"}, {"B", "2"}, {"a", "4"}}, nullptr},
        ParseCase{"empty_header_value", "curl https://h.example -H 'X-Empty:'", "GET", "https://h.example",
                  {{"X-Empty", ""}}, nullptr},
        ParseCase{"other_options_ignored", "curl -L -k --compressed --location -s https://h.example", "GET",
                  "https://h.example", {}, nullptr},
        ParseCase{"shell_quoting",
                  "curl https://h.example -H \"A: say \\\"hi\\\" \\\\ \\n\" -H 'B: $HOME `x` \\n' -H C:\\ one' 'two\"\"",
                  "GET", "https://h.example", {{"A", "say \"hi\" \\ \\n"}, {"B", "$HOME `x` \\n"}, {"C", "one two"}},
                  nullptr},
        ParseCase{"hash_is_not_a_comment", "curl https://h.example/#frag -d a#b", "POST", "https://h.example/#frag", {},
                  "a#b"},
        ParseCase{"empty_quoted_word_is_a_word", "curl -d '' https://h.example", "POST", "https://h.example", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A command that must be rejected, with the full text the ValueError must carry.
struct FailCase {
    const char* name;
    std::string command;
    std::string message;
};

class ParseCurlFails : public ::testing::TestWithParam<FailCase> {};

// If parse_curl returns normally, FAIL records the failure. An exception of any type other than
// ValueError escapes the catch, and gtest reports it as an uncaught exception.
TEST_P(ParseCurlFails, WithItsMessage) {
    const FailCase& c = GetParam();
    try {
        parse_curl(c.command);
        FAIL() << "parsed: " << c.command;
    } catch (const ValueError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

// The first five rows require the command to begin with the exact lowercase word curl as its own
// word: no suffix, no path and no capitals. The quoting errors keep the shell splitter's wording
// behind the common prefix. A trailing backslash, written as two in the command, leaves the final
// escape with no character after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCurlFails,
    ::testing::Values(
        FailCase{"empty", "", "Invalid curl command: command must start with curl"},
        FailCase{"blank", " \n\t ", "Invalid curl command: command must start with curl"},
        FailCase{"curl_exe", "curl.exe https://h.example", "Invalid curl command: command must start with curl"},
        FailCase{"curl_with_path", "/usr/bin/curl https://h.example", "Invalid curl command: command must start with curl"},
        FailCase{"capital_curl", "CURL https://h.example", "Invalid curl command: command must start with curl"},
        FailCase{"header_without_value", "curl https://h.example -H", "Invalid curl command: missing header value"},
        FailCase{"malformed_header", "curl https://h.example -H 'NoColonHere'",
                 "Invalid curl command: malformed header 'NoColonHere'"},
        FailCase{"method_without_value", "curl https://h.example -X", "Invalid curl command: missing value for request method"},
        FailCase{"body_without_value", "curl https://h.example --data-binary", "Invalid curl command: missing body value"},
        FailCase{"no_url", "curl -H 'A: 1' -X POST", "Invalid curl command: URL not found"},
        FailCase{"only_options", "curl -L -k", "Invalid curl command: URL not found"},
        FailCase{"unclosed_single_quote", "curl 'https://h.example", "Invalid curl command: No closing quotation"},
        FailCase{"unclosed_double_quote", "curl https://h.example -d \"{", "Invalid curl command: No closing quotation"},
        FailCase{"final_backslash", "curl https://h.example \\\\", "Invalid curl command: No escaped character"}),
    [](const auto& info) { return std::string(info.param.name); });

// Surrounding blanks are trimmed, a backslash before a line break joins the lines, blank lines
// disappear, and CRLF counts as a single break.
TEST(NormalizeCurlCommand, JoinsContinuationsAndDropsBlankLines) {
    EXPECT_EQ(normalize_curl_command("  curl \\\n\n   -X POST\\\r\n https://h.example  \n"),
              "curl -X POST https://h.example");
    // A line break inside a quoted argument becomes one blank.
    EXPECT_EQ(normalize_curl_command("curl -d 'a\nb' x"), "curl -d 'a b' x");
    // Unicode line separators split too; a trailing continuation leaves nothing behind.
    EXPECT_EQ(normalize_curl_command("curl\u2028x \\"), "curl x");
}

TEST(SplitShellWords, FollowsPosixQuotingWithoutExpansion) {
    const std::vector<std::string> expected{"a", "b c", "", "d'e", "f\\g", "$X", "h\"i", "j\\k"};
    EXPECT_EQ(split_shell_words(R"(a  'b c' '' "d'e" f\\g $X h\"i "j\k")"), expected);
    // Whitespace-only input yields no words at all, unlike '', which yields one empty word.
    EXPECT_TRUE(split_shell_words(" \t ").empty());
}

}  // namespace
}  // namespace vantorix
