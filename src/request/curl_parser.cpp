/*
 * Turns a pasted curl command into a ParsedRequest in three stages. normalize_curl_command trims
 * it, splits it on Unicode line breaks, and joins backslash-continued lines and then all lines
 * with single spaces. split_shell_words tokenizes the result with shell-like quoting. parse_curl
 * then takes one pass over the words to pick the method, headers, body and URL. Any failure
 * surfaces as a ValueError whose message starts with "Invalid curl command: ", and parse failures
 * are also logged as warnings.
 */
#include "request/curl_parser.hpp"

#include <algorithm>
#include <optional>

#include "core/errors.hpp"
#include "core/log.hpp"
#include "core/text_forms.hpp"
#include "core/unicode.hpp"

namespace vantorix {

namespace {

constexpr std::string_view INVALID = "Invalid curl command: ";

[[noreturn]] void invalid(std::string_view reason) { throw ValueError(std::string(INVALID) + std::string(reason)); }

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Trimming and line splitting look at bytes and decode only what they must: a pasted command of
// 10000 characters is trimmed once per line and once more as a whole.
std::size_t lead_length(unsigned char c) { return c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1; }

// Only the given bytes are decoded; a span that is not exactly one code point is not a space.
bool space_at(std::string_view text, std::size_t pos, std::size_t len) {
    const std::u32string cp = unicode::to_code_points(text.substr(pos, len));
    return cp.size() == 1 && unicode::is_space(cp[0]);
}

std::string_view trim_view(std::string_view text) {
    while (!text.empty()) {
        // The min guards a lead byte that promises more bytes than remain; a stray continuation
        // byte is taken as length 1.
        const std::size_t len = std::min(lead_length(static_cast<unsigned char>(text.front())), text.size());
        if (!space_at(text, 0, len)) break;
        text.remove_prefix(len);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        if (!space_at(text, start, text.size() - start)) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

std::string trim(std::string_view text) { return std::string(trim_view(text)); }

// Lines without their breaks (LF, CR, CR LF, VT, FF, FS, GS, RS, NEL, LS, PS).
std::vector<std::string_view> split_line_views(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t brk = 0;
        // A CR is a one-byte break here; when LF follows, both are consumed below.
        if (c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E) brk = 1;
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) brk = 2;
        else if (c == 0xE2 && text.substr(i + 1, 2) == "\x80\xa8") brk = 3;
        else if (c == 0xE2 && text.substr(i + 1, 2) == "\x80\xa9") brk = 3;
        if (brk == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        // CR LF is taken as one break, so no empty line appears between the two bytes.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++brk;
        i += brk;
        start = i;
    }
    // Adds the final segment when the text does not end with a break.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Words are separated only by these ASCII blanks, unlike the Unicode spaces that trimming removes.
bool is_shell_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The word after an option, or the failure for its missing value.
const std::string& option_value(const std::vector<std::string>& words, std::size_t& i, std::string_view missing) {
    // Throws when the option is the last word; otherwise advances i past the value it returns.
    if (i + 1 >= words.size()) invalid(missing);
    return words[++i];
}

void add_header(Headers& headers, const std::string& word) {
    const std::size_t colon = word.find(':');
    // The split is at the first colon: "A: b:c" gives name "A" and value "b:c", while "Accept
    // json" fails.
    if (colon == std::string::npos) invalid("malformed header '" + word + "'");
    set_header(headers, trim(std::string_view(word).substr(0, colon)), trim(std::string_view(word).substr(colon + 1)));
}

// JSON text becomes its value; anything else stays text. A number or boolean stays the text as typed,
// so the request replays exactly what the user wrote.
Json body_from_text(const std::string& text) {
    Json parsed;
    try {
        parsed = parse_json(text);
    } catch (const ValueError&) {
        return text;
    }
    // Example: -d 42 keeps the string "42", while -d '{"a":1}' becomes an object.
    if (parsed.is_number() || parsed.is_boolean()) return text;
    return parsed;
}

}  // namespace

std::string normalize_curl_command(std::string_view command) {
    std::vector<std::string> lines;
    std::string buffer;
    for (const std::string_view raw : split_line_views(trim_view(command))) {
        const std::string_view line = trim_view(raw);
        if (line.empty()) continue;
        // A trailing backslash continues the line: the text before it plus a space is joined with
        // the next line.
        if (line.back() == '\\') {
            buffer += trim_view(line.substr(0, line.size() - 1));
            buffer += ' ';
            continue;
        }
        buffer += line;
        lines.push_back(trim(buffer));
        buffer.clear();
    }
    // A continuation left open at the end of the input is still kept.
    if (!trim_view(buffer).empty()) lines.push_back(trim(buffer));
    std::string joined;
    for (const std::string& line : lines) {
        if (!joined.empty()) joined += ' ';
        joined += line;
    }
    return trim(joined);
}

std::vector<std::string> split_shell_words(std::string_view text) {
    enum class State { between, word, single_quote, double_quote, escape };
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;  // an empty pair of quotes still makes a word
    State state = State::between;
    State after_escape = State::word;
    auto finish_word = [&] {
        words.push_back(std::move(word));
        word.clear();
        quoted = false;
    };
    // Bytes are handled one at a time; UTF-8 multi-byte characters never match a quote, blank or
    // backslash, so they pass into the word as they are.
    for (const char c : text) {
        switch (state) {
            case State::between:
            case State::word:
                if (is_shell_blank(c)) {
                    if (state == State::word) finish_word();
                    state = State::between;
                } else if (c == '\'') {
                    state = State::single_quote;
                    quoted = true;
                } else if (c == '"') {
                    state = State::double_quote;
                    quoted = true;
                } else if (c == '\\') {
                    // Outside quotes the next character is taken literally, including a blank.
                    after_escape = State::word;
                    state = State::escape;
                } else {
                    word += c;
                    state = State::word;
                }
                break;
            case State::single_quote:
                // Inside single quotes nothing is escaped.
                if (c == '\'') state = State::word;
                else word += c;
                break;
            case State::double_quote:
                if (c == '"') {
                    state = State::word;
                } else if (c == '\\') {
                    after_escape = State::double_quote;
                    state = State::escape;
                } else {
                    word += c;
                }
                break;
            case State::escape:
                // Inside double quotes a backslash escapes only " and itself; before anything else it stays.
                if (after_escape == State::double_quote && c != '"' && c != '\\') word += '\\';
                word += c;
                state = after_escape;
                break;
        }
    }
    // An open quote or a trailing backslash throws; parse_curl wraps the message with the curl
    // prefix.
    if (state == State::single_quote || state == State::double_quote) throw ValueError("No closing quotation");
    if (state == State::escape) throw ValueError("No escaped character");
    // An empty pair of quotes, as in curl '', still yields one empty word.
    if (state == State::word || quoted) finish_word();
    return words;
}

std::string body_type_name(const Json& body) { return type_name(body); }

ParsedRequest parse_curl(std::string_view command) {
    const std::string normalized = normalize_curl_command(command);
    log::info(log::CURL_PARSER, "Разбираю curl-команду");

    std::vector<std::string> words;
    try {
        words = split_shell_words(normalized);
    } catch (const ValueError& e) {
        log::warning(log::CURL_PARSER, std::string("Ошибка парсинга curl из-за shell syntax error: ") + e.what());
        // The shell error is rethrown with the common prefix; invalid never returns.
        invalid(e.what());
    }
    // The first word must be exactly "curl".
    if (words.empty() || words.front() != "curl") {
        log::warning(log::CURL_PARSER, "Ошибка парсинга curl: команда не начинается с curl");
        invalid("command must start with curl");
    }

    std::optional<std::string> method;
    std::string url;  // empty: none found yet
    ParsedRequest request;
    // A later -X or -d overwrites an earlier one; each header goes through set_header.
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "-X" || word == "--request") {
            method = unicode::to_upper(option_value(words, i, "missing value for request method"));
        } else if (word == "-H" || word == "--header") {
            add_header(request.headers, option_value(words, i, "missing header value"));
        } else if (word == "-d" || word == "--data" || word == "--data-raw" || word == "--data-binary") {
            request.body = body_from_text(option_value(words, i, "missing body value"));
        } else if (starts_with(word, "http://") || starts_with(word, "https://")) {
            // An http or https word always replaces the URL, so it overrides an earlier bare word.
            url = word;
        } else if (!starts_with(word, "-") && url.empty()) {
            url = word;
        }
    }
    if (url.empty()) {
        log::warning(log::CURL_PARSER, "Ошибка парсинга curl: URL не найден");
        invalid("URL not found");
    }
    // An explicit -X wins; otherwise the method is POST when a body was given and GET when none
    // was.
    request.method = method.value_or(request.body.is_null() ? "GET" : "POST");
    request.url = std::move(url);
    log::info(log::CURL_PARSER, "Curl успешно разобран: method=" + request.method + " url=" + request.url +
                                    " headers=" + std::to_string(request.headers.size()) +
                                    " body_type=" + body_type_name(request.body));
    return request;
}

}  // namespace vantorix
