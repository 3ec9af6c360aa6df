#include "request/curl_parser.hpp"

#include <optional>

#include "core/errors.hpp"
#include "core/log.hpp"
#include "core/text_forms.hpp"
#include "core/unicode.hpp"

namespace vantorix {

namespace {

constexpr std::string_view INVALID = "Invalid curl command: ";

[[noreturn]] void invalid(std::string_view reason) { throw ValueError(std::string(INVALID) + std::string(reason)); }

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool is_shell_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The word after an option, or the failure for its missing value.
const std::string& option_value(const std::vector<std::string>& words, std::size_t& i, std::string_view missing) {
    if (i + 1 >= words.size()) invalid(missing);
    return words[++i];
}

void add_header(Headers& headers, const std::string& word) {
    const std::size_t colon = word.find(':');
    if (colon == std::string::npos) invalid("malformed header '" + word + "'");
    set_header(headers, unicode::trim(std::string_view(word).substr(0, colon)),
               unicode::trim(std::string_view(word).substr(colon + 1)));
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
    if (parsed.is_number() || parsed.is_boolean()) return text;
    return parsed;
}

}  // namespace

std::string normalize_curl_command(std::string_view command) {
    std::vector<std::string> lines;
    std::string buffer;
    for (const std::string& raw : unicode::split_lines(unicode::trim(command))) {
        const std::string line = unicode::trim(raw);
        if (line.empty()) continue;
        if (line.back() == '\\') {
            buffer += unicode::trim(std::string_view(line).substr(0, line.size() - 1)) + " ";
            continue;
        }
        buffer += line;
        lines.push_back(unicode::trim(buffer));
        buffer.clear();
    }
    if (!unicode::is_blank(buffer)) lines.push_back(unicode::trim(buffer));
    std::string joined;
    for (const std::string& line : lines) {
        if (!joined.empty()) joined += ' ';
        joined += line;
    }
    return unicode::trim(joined);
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
                    after_escape = State::word;
                    state = State::escape;
                } else {
                    word += c;
                    state = State::word;
                }
                break;
            case State::single_quote:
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
    if (state == State::single_quote || state == State::double_quote) throw ValueError("No closing quotation");
    if (state == State::escape) throw ValueError("No escaped character");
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
        invalid(e.what());
    }
    if (words.empty() || words.front() != "curl") {
        log::warning(log::CURL_PARSER, "Ошибка парсинга curl: команда не начинается с curl");
        invalid("command must start with curl");
    }

    std::optional<std::string> method;
    std::string url;  // empty: none found yet
    ParsedRequest request;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "-X" || word == "--request") {
            method = unicode::to_upper(option_value(words, i, "missing value for request method"));
        } else if (word == "-H" || word == "--header") {
            add_header(request.headers, option_value(words, i, "missing header value"));
        } else if (word == "-d" || word == "--data" || word == "--data-raw" || word == "--data-binary") {
            request.body = body_from_text(option_value(words, i, "missing body value"));
        } else if (starts_with(word, "http://") || starts_with(word, "https://")) {
            url = word;
        } else if (!starts_with(word, "-") && url.empty()) {
            url = word;
        }
    }
    if (url.empty()) {
        log::warning(log::CURL_PARSER, "Ошибка парсинга curl: URL не найден");
        invalid("URL not found");
    }
    request.method = method.value_or(request.body.is_null() ? "GET" : "POST");
    request.url = std::move(url);
    log::info(log::CURL_PARSER, "Curl успешно разобран: method=" + request.method + " url=" + request.url +
                                    " headers=" + std::to_string(request.headers.size()) +
                                    " body_type=" + body_type_name(request.body));
    return request;
}

}  // namespace vantorix
