/*
 * Builds the text of a pytest module that replays one recorded request and checks its assertions.
 * generate_pytest_code writes a header, a note when masked text appears in the headers or body,
 * and the Python helpers find_objects_by_field and get_by_path. It then writes a test function
 * named by _to_snake_case, the request call from request_lines, one JSON decode when any assertion
 * reads the body, and one block per assertion from _assertion_to_code. Values become Python source
 * through literal_form or dump_json followed by pythonize, while in_double_quotes and comment
 * escape text placed in strings or comments. Lines gather in a vector and are joined with
 * newlines.
 */
#include "assertions/pytest_generator.hpp"

#include <cctype>
#include <cmath>
#include <string_view>
#include <vector>

#include "assertions/human_query_parser.hpp"
#include "config/settings.hpp"
#include "core/errors.hpp"
#include "core/text_forms.hpp"
#include "core/unicode.hpp"
#include "security/masking.hpp"

namespace vantorix {

namespace {

using Lines = std::vector<std::string>;

// Indents for the function body and for one and two nested levels.
const std::string I4(4, ' ');
const std::string I8(8, ' ');
const std::string I12(12, ' ');

// Text placed between double quotes in the generated module: unchanged unless it holds a
// character that would end or corrupt the string, which is then escaped.
std::string in_double_quotes(std::string_view text) {
    std::string out;
    // The text is walked by code point, so printable multibyte characters stay as UTF-8. A space
    // stays literal whatever is_printable says.
    for (char32_t cp : unicode::to_code_points(text)) {
        if (cp == '\\') out += "\\\\";
        else if (cp == '"') out += "\\\"";
        else if (cp == '\t') out += "\\t";
        else if (cp == '\n') out += "\\n";
        else if (cp == '\r') out += "\\r";
        else if (!unicode::is_printable(cp) && cp != ' ') {
            char buf[16];
            if (cp < 0x100) std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
            else if (cp < 0x10000) std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
            else std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(cp));
            out += buf;
        } else {
            unicode::append_utf8(out, cp);
        }
    }
    return out;
}

// A comment runs to the end of its line; a NUL byte is the one character Python source cannot hold.
std::string comment(std::string_view text) {
    std::string out = "# ";
    for (char c : text) {
        // A NUL byte is written as the four characters \x00.
        if (c == '\0') out += "\\x00";
        else out.push_back(c);
    }
    return out;
}

bool is_word_char(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Rewrites the bare words of a JSON text or a literal form that Python does not know (true, null,
// NaN, nan, ...) into Python expressions; quoted texts are left alone.
std::string pythonize(std::string_view text) {
    // Only a whole letter run is compared, so "nullable" stays unchanged, while "-Infinity"
    // becomes "-float('inf')".
    static const std::pair<std::string_view, std::string_view> WORDS[] = {
        {"true", "True"},           {"false", "False"},        {"null", "None"},       {"NaN", "float('nan')"},
        {"Infinity", "float('inf')"}, {"nan", "float('nan')"}, {"inf", "float('inf')"},
    };
    std::string out;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Inside a quoted text, a backslash also copies the next character, so an escaped quote as
        // in "a\"b" does not end the text.
        if (quote) {
            out.push_back(c);
            if (c == '\\' && i + 1 < text.size()) out.push_back(text[++i]);
            else if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            out.push_back(c);
            continue;
        }
        // Only the first letter of a run starts a lookup. Digits are not word characters, so the
        // "e" in 1e5 forms its own run, matches nothing and stays as it is.
        if (!is_word_char(c) || (i > 0 && is_word_char(text[i - 1]))) {
            out.push_back(c);
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && is_word_char(text[end])) ++end;
        const std::string_view word = text.substr(i, end - i);
        std::string_view replacement = word;
        for (const auto& [from, to] : WORDS)
            if (word == from) replacement = to;
        out += replacement;
        // The loop's ++i then lands on the first character after the run.
        i = end - 1;
    }
    return out;
}

std::string literal(const Json& value) { return pythonize(literal_form(value)); }

std::string target(std::string_view data, std::string_view path) {
    return "get_by_path(" + std::string(data) + ", \"" + in_double_quotes(path) + "\")";
}

// The generated test passes when get_by_path raises one of these three exceptions, and fails if
// the lookup returns a value.
void not_exists_block(Lines& out, const std::string& tgt) {
    out.push_back(I4 + "try:");
    out.push_back(I8 + tgt);
    out.push_back(I8 + "assert False, 'Expected path to be missing'");
    out.push_back(I4 + "except (KeyError, IndexError, TypeError):");
    out.push_back(I8 + "pass");
}

// The lines shared by JSON-path assertions and human field checks; false when the operator has none.
bool operator_lines(Lines& out, std::string_view op, const std::string& tgt, const Json& expected,
                    const std::string& empty_note, const std::string& not_empty_note) {
    // Each operator becomes one assert line, except not_exists, which becomes a try block.
    if (op == "equals") out.push_back(I4 + "assert " + tgt + " == " + literal(expected));
    else if (op == "not_equals") out.push_back(I4 + "assert " + tgt + " != " + literal(expected));
    else if (op == "exists") out.push_back(I4 + "assert " + tgt + " is not None");
    else if (op == "not_exists") not_exists_block(out, tgt);
    else if (op == "empty") out.push_back(I4 + "assert not " + tgt + ", \"" + empty_note + "\"");
    else if (op == "not_empty") out.push_back(I4 + "assert " + tgt + ", \"" + not_empty_note + "\"");
    else if (op == "contains") out.push_back(I4 + "assert " + literal(expected) + " in " + tgt);
    else return false;
    return true;
}

// A missing filter field appears as the text None. The failure message in the generated code is in
// Russian.
void find_lines(Lines& out, const std::optional<std::string>& filter_field, const Json& filter_value) {
    const std::string field = in_double_quotes(filter_field.value_or("None"));
    out.push_back(I4 + "matches = find_objects_by_field(data, \"" + field + "\", " + literal(filter_value) + ")");
    out.push_back(I4 + "assert matches, \"Объект не найден: " + field + "=" + in_double_quotes(display_form(filter_value)) +
                  "\"");
}

void field_check_lines(Lines& out, const HumanQueryCheck& c, std::string_view data) {
    const std::string field = c.assertion_field.value_or("None");
    const std::string shown = in_double_quotes(field);
    operator_lines(out, c.operator_, target(data, field), c.expected_value, "Ожидали, что " + shown + " пустой",
                   "Ожидали, что " + shown + " не пустой");
}

// A float is truncated toward zero, so 250.9 gives "250". The 9.2e18 bound stays below 2^63, so
// the cast cannot overflow. Null gives "0", and every other value is written as its literal.
std::string integer_ms(const Json& value) {
    if (value.is_null()) return "0";
    if (value.is_number_float()) {
        const double ms = std::trunc(value.get<double>());
        if (std::isfinite(ms) && std::fabs(ms) < 9.2e18) return std::to_string(static_cast<std::int64_t>(ms));
    }
    return literal(value);
}

void intent_check_lines(Lines& out, const HumanQueryCheck& c) {
    // Any operator other than equals produces != in the generated line.
    if (c.domain == "http" && c.check == "status_code") {
        out.push_back(I4 + "assert response.status_code " + (c.operator_ == "equals" ? "==" : "!=") + " " +
                      display_form(c.expected_value));
    } else if (c.domain == "http" && c.check == "request_success") {
        out.push_back(I4 + "assert 200 <= response.status_code < 400");
    } else if (c.domain == "http" && c.check == "response_json") {
        out.push_back(I4 + "assert response.headers.get('content-type', '').startswith('application/json')");
    } else if (c.domain == "http" && c.check == "response_body") {
        out.push_back(I4 + "assert response.text");
    } else if (c.domain == "json" && c.check == "object_exists") {
        find_lines(out, c.filter_field, c.filter_value);
    } else if (c.domain == "json") {
        field_check_lines(out, c, "data");
    } else if (c.domain == "performance") {
        out.push_back(I4 + "assert response.elapsed.total_seconds() * 1000 < " + integer_ms(c.expected_value));
    } else if (c.domain == "logs" || c.domain == "kubernetes") {
        out.push_back(I4 + comment("TODO: validate " + c.domain + " intent `" + c.original_line +
                                   "` in environment-specific test setup"));
    }
}

// The query text is copied line by line as Python comments. In query mode, field checks run
// against the first matched object. In intent mode, the body is decoded once, and only if some
// check belongs to the json domain.
Lines human_block(const AssertionInput& a) {
    const std::string text = a.query.value_or("");
    const ParsedHumanQuery parsed = parse_human_query(text);
    const bool query_mode = parsed.mode == "query";
    Lines out{I4 + (query_mode ? "# Human assertion:" : "# Human assertion intents:")};
    for (const std::string& line : unicode::split_lines(text)) out.push_back(I4 + comment(line));
    if (query_mode) {
        find_lines(out, parsed.filter_field, parsed.filter_value);
        // The assert written by find_lines just before guarantees at least one match when this
        // line runs.
        out.push_back(I4 + "matched = matches[0]");
    } else {
        for (const HumanQueryCheck& c : parsed.checks)
            if (c.domain == "json") {
                out.push_back(I4 + "data = response.json()");
                break;
            }
    }
    for (const HumanQueryCheck& c : parsed.checks) {
        // An object-existence line searches the whole response, as the evaluation does.
        if (query_mode && c.domain == "json" && c.check != "object_exists") field_check_lines(out, c, "matched");
        else intent_check_lines(out, c);
    }
    return out;
}

std::string join(const Lines& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += "\n";
        out += lines[i];
    }
    return out;
}

// Python versions of the lookups: get_by_path indexes lists with int(part), so a missing path
// raises the exceptions that not_exists_block catches. The two empty strings leave two blank lines
// after each def.
const char* HELPERS[] = {
    "def find_objects_by_field(data, field, expected_value):",
    "    matches = []",
    "    if isinstance(data, dict):",
    "        if data.get(field) == expected_value:",
    "            matches.append(data)",
    "        for value in data.values():",
    "            matches.extend(find_objects_by_field(value, field, expected_value))",
    "    elif isinstance(data, list):",
    "        for item in data:",
    "            matches.extend(find_objects_by_field(item, field, expected_value))",
    "    return matches",
    "",
    "",
    "def get_by_path(data, path):",
    "    current = data",
    "    for part in path.split(\".\"):",
    "        if isinstance(current, list):",
    "            current = current[int(part)]",
    "        else:",
    "            current = current[part]",
    "    return current",
    "",
    "",
};

Json headers_json(const RequestResult& request) {
    return records::Convert<records::OrderedMap<Json>>::write(request.headers_masked);
}

// Only lowercase letters, digits and underscores pass, with no leading digit; "GET" passes because
// it is lowered first, and the call becomes requests.get(.
bool is_python_name(std::string_view text) {
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text.front()))) return false;
    for (char c : text)
        if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

void request_lines(Lines& out, const RequestResult& request) {
    const std::string method = unicode::to_lower(request.method);
    if (is_python_name(method)) {
        out.push_back(I4 + "response = requests." + method + "(");
    } else {
        // A method that is no attribute name of `requests` goes through requests.request.
        out.push_back(I4 + "response = requests.request(");
        // The fallback keeps the method exactly as recorded, including its case.
        out.push_back(I8 + literal(request.method) + ",");
    }
    out.push_back(I8 + literal(request.url) + ",");
    out.push_back(I8 + "headers=" + _repr_json(headers_json(request)) + ",");
    const Json& body = request.body_masked;
    // An object or array body goes as json=, a string as data=, and null, number or boolean bodies
    // send no body argument.
    if (body.is_object() || body.is_array()) out.push_back(I8 + "json=" + _repr_json(body) + ",");
    else if (body.is_string()) out.push_back(I8 + "data=" + literal(body) + ",");
    // The timeout is truncated to whole seconds, so 2.5 becomes 2.
    const auto timeout = static_cast<std::int64_t>(settings().request_timeout_seconds);
    out.push_back(I8 + "timeout=" + std::to_string(timeout) + ",");
    out.push_back(I4 + ")");
}

}  // namespace

// Runs of non-alphanumeric characters collapse to one underscore, and leading and trailing
// underscores are dropped. For example, "  Create User! " gives "create_user_" and then
// "create_user". Empty or all-symbol names give "generated_scenario".
std::string _to_snake_case(const std::optional<std::string>& name) {
    const std::string lowered = unicode::to_lower(unicode::trim(name.value_or("")));
    std::string out;
    bool in_run = false;
    for (char c : lowered) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            out.push_back(c);
            in_run = false;
        } else if (!in_run) {
            out.push_back('_');
            in_run = true;
        }
    }
    const std::size_t first = out.find_first_not_of('_');
    if (first == std::string::npos) return "generated_scenario";
    return out.substr(first, out.find_last_not_of('_') - first + 1);
}

// dump_json writes strings in double quotes, so pythonize changes only the bare words such as true
// and null.
std::string _repr_json(const Json& value) {
    JsonStyle style;
    style.indent = 8;
    return pythonize(dump_json(value, style));
}

std::string _assertion_to_code(const AssertionInput& a) {
    // Human queries are rendered entirely by human_block, including their own comments and
    // lookups.
    if (a.type == "human_query") return join(human_block(a));
    const std::string op = a.operator_.value_or("");
    if (a.type == "status_code")
        return I4 + "assert response.status_code " + (op == "equals" ? "==" : "!=") + " " + display_form(a.expected);
    const std::string path = a.path.value_or("");
    const std::string shown = in_double_quotes(path);
    Lines out;
    // An operator without generated code, such as less_than, throws here even though
    // _matches_operator can evaluate it.
    if (!operator_lines(out, op, target("data", path), a.expected, "Expected " + shown + " to be empty",
                        "Expected " + shown + " to be not empty"))
        throw ValueError("Unsupported operator: " + op);
    return join(out);
}

std::string generate_pytest_code(const PytestGenerationInput& input) {
    Lines out{"# Generated by Vantorix. Review before using in production test suite.", "import requests"};
    Json shown = Json::object();
    shown["headers"] = headers_json(input.request);
    shown["body"] = input.request.body_masked;
    // The masking note appears only when MASK_TEXT occurs somewhere in the compact JSON of the
    // masked headers and body.
    if (compact_json(shown).find(MASK_TEXT) != std::string::npos)
        out.push_back("# Some sensitive values are masked and must be replaced with test-safe values.");
    out.push_back("");
    out.push_back("");
    out.insert(out.end(), std::begin(HELPERS), std::end(HELPERS));
    // The test_ prefix makes pytest collect the generated function.
    out.push_back("def test_" + _to_snake_case(input.scenario_name) + "():");
    request_lines(out, input.request);
    bool reads_json = false;
    // The body is decoded once up front for every json_path or human_query assertion, and
    // status-code-only tests skip the decode.
    for (const AssertionInput& a : input.assertions) reads_json |= a.type == "json_path" || a.type == "human_query";
    if (reads_json) {
        out.push_back("");
        out.push_back(I4 + "data = response.json()");
    }
    for (const AssertionInput& a : input.assertions) {
        out.push_back("");
        out.push_back(_assertion_to_code(a));
    }
    // join adds no newline after the last line, so one is appended here.
    return join(out) + "\n";
}

}  // namespace vantorix
