/*
 * Compiles a multi-line human assertion text into a ParsedHumanQuery and renders it back as a
 * preview or as suggestions. parse_human_query trims each line and drops blank ones. If the first
 * line matches a Russian or English "find entity where field=value" pattern, the text is handled
 * in query mode. Otherwise it is handled in intents mode. In both modes, each line is tried
 * against a fixed table of intent patterns, the generic "field operator value" pattern and the
 * short "field value" pattern. Each builder turns a regex match into a HumanQueryCheck with a
 * fixed domain, check and operator. Its values are read by _parse_value or _parse_duration_to_ms.
 * Every pattern is compiled once into a function-local static.
 */
#include "assertions/human_query_parser.hpp"

#include <unicode/uchar.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

#include "core/errors.hpp"
#include "core/regex.hpp"
#include "core/text_forms.hpp"
#include "core/unicode.hpp"

namespace vantorix {

namespace {

// Thrown on its own for a text with no non-blank lines, and prepended to each per-line error in
// intents mode.
const std::string QUERY_ERROR_MESSAGE =
    "Не удалось разобрать human assertion.\n"
    "Ожидаемый формат:\n"
    "найди <entity> где <field>=<value>\n"
    "проверь что <field> <operator>";
// Thrown in query mode when the find line is the only line.
const std::string NO_CHECK_LINES_MESSAGE = "Нужно указать хотя бы одну строку проверки после find/query строки";

using Builder = HumanQueryCheck (*)(const RegexMatch&, const std::string& line);

// One row of the intent table. language is reported as the language of any line this row matches,
// so the row decides the language, not _detect_language.
struct IntentPattern {
    std::string language;
    Regex pattern;
    Builder builder;
};

// A group that did not take part in the match becomes an empty string.
std::string group(const RegexMatch& m, std::string_view name) { return m.named(name).value_or(""); }

// \d matches every Unicode decimal digit, so digits are read by their numeric value.
std::string ascii_digits(std::string_view text) {
    std::string out;
    for (char32_t cp : unicode::to_code_points(text)) {
        // Only a non-ASCII code point whose Unicode type is decimal digit is replaced. For
        // example, a fullwidth "２" becomes '2'. Every other code point is re-encoded unchanged.
        if (cp >= 0x80 && u_charType(static_cast<UChar32>(cp)) == U_DECIMAL_DIGIT_NUMBER)
            out.push_back(static_cast<char>('0' + u_charDigitValue(static_cast<UChar32>(cp))));
        else
            unicode::append_utf8(out, cp);
    }
    return out;
}

// Every pattern that calls this captures exactly three digits, so stoll sees three ASCII digits
// and cannot overflow.
std::int64_t status_number(const RegexMatch& m) { return std::stoll(ascii_digits(group(m, "status"))); }

// Sets the four fields that every builder fills in the same way; each caller adds only its own
// values.
HumanQueryCheck make_check(std::string domain, std::string check, std::string op, const std::string& line) {
    HumanQueryCheck c;
    c.domain = std::move(domain);
    c.check = std::move(check);
    c.operator_ = std::move(op);
    c.original_line = line;
    return c;
}

// The status comes from the three-digit group, so "assert response 204" gives equals 204.
HumanQueryCheck _build_status_equals(const RegexMatch& m, const std::string& line) {
    HumanQueryCheck c = make_check("http", "status_code", "equals", line);
    c.expected_value = status_number(m);
    return c;
}

HumanQueryCheck _build_status_not_equals(const RegexMatch& m, const std::string& line) {
    HumanQueryCheck c = make_check("http", "status_code", "not_equals", line);
    c.expected_value = status_number(m);
    return c;
}

HumanQueryCheck _build_request_success(const RegexMatch&, const std::string& line) {
    return make_check("http", "request_success", "successful", line);
}

HumanQueryCheck _build_response_json(const RegexMatch&, const std::string& line) {
    return make_check("http", "response_json", "is_json", line);
}

HumanQueryCheck _build_response_not_empty(const RegexMatch&, const std::string& line) {
    return make_check("http", "response_body", "not_empty", line);
}

// The filter field and value come from the "field" and "value" groups. The entity is supplied by
// the caller.
HumanQueryCheck object_exists_check(const RegexMatch& m, const std::string& line, std::string entity) {
    HumanQueryCheck c = make_check("json", "object_exists", "exists", line);
    c.entity_name = std::move(entity);
    c.filter_field = group(m, "field");
    c.filter_value = _parse_value(group(m, "value"));
    return c;
}

HumanQueryCheck _build_json_exists(const RegexMatch& m, const std::string& line) {
    return object_exists_check(m, line, group(m, "entity"));
}

HumanQueryCheck _build_json_field_exists(const RegexMatch& m, const std::string& line) {
    // The "find field=value" form names no entity, so the literal "object" is recorded in its
    // place.
    return object_exists_check(m, line, "object");
}

HumanQueryCheck _build_json_field_presence(const RegexMatch& m, const std::string& line) {
    HumanQueryCheck c = make_check("json", "field_check", "exists", line);
    c.assertion_field = group(m, "field");
    return c;
}

HumanQueryCheck _build_logs_no_errors(const RegexMatch&, const std::string& line) {
    return make_check("logs", "no_errors", "not_exists", line);
}

// The captured service name is stored in assertion_field and the captured three-digit status is
// the value that must not appear.
HumanQueryCheck _build_logs_service_not_500(const RegexMatch& m, const std::string& line) {
    HumanQueryCheck c = make_check("logs", "service_not_status", "not_equals", line);
    c.assertion_field = group(m, "service");
    c.expected_value = status_number(m);
    return c;
}

HumanQueryCheck _build_logs_not_contains(const RegexMatch& m, const std::string& line) {
    HumanQueryCheck c = make_check("logs", "logs_contains", "not_contains", line);
    // The rest of the sentence is read by _parse_value, so quotes around the text are removed:
    // "don't contain 'Traceback'" expects Traceback.
    c.expected_value = _parse_value(group(m, "value"));
    return c;
}

HumanQueryCheck _build_performance_faster(const RegexMatch& m, const std::string& line) {
    HumanQueryCheck c = make_check("performance", "duration_ms", "less_than", line);
    // An unreadable duration throws ValueError here, and the error leaves _parse_intent_line like
    // any other parse failure.
    c.expected_value = _parse_duration_to_ms(group(m, "duration"));
    return c;
}

HumanQueryCheck _build_kubernetes_ready(const RegexMatch&, const std::string& line) {
    return make_check("kubernetes", "pod_ready", "all_ready", line);
}

HumanQueryCheck _build_kubernetes_no_restarts(const RegexMatch&, const std::string& line) {
    HumanQueryCheck c = make_check("kubernetes", "pod_restart_count", "equals", line);
    // No restarts is expressed as the restart count equalling 0.
    c.expected_value = 0;
    return c;
}

// Every pattern is matched case-insensitively, so "Assert" and "ПРОВЕРЬ" are read the same way.
constexpr auto CI = Regex::IGNORE_CASE;

// The first matching row wins, and the whole table is tried before the generic and short patterns.
// For example, "assert that upstream did not return 500" becomes a logs check, even though the
// short pattern would also accept it as "upstream" equals "did not return 500".
const std::vector<IntentPattern>& intent_patterns() {
    static const std::vector<IntentPattern> table = [] {
        struct Row {
            const char* language;
            const char* pattern;
            Builder builder;
        };
        const Row rows[] = {
            {"ru", R"(^проверь\s*,?\s*что\s+(?:ответ|статус)\s+(?P<status>\d{3})$)", _build_status_equals},
            {"en", R"(^(?:assert|check)\s+(?:that\s+)?(?:response|status)\s+(?P<status>\d{3})$)", _build_status_equals},
            {"ru", R"(^проверь\s*,?\s*что\s+ответ\s+не\s+(?P<status>\d{3})$)", _build_status_not_equals},
            {"en", R"(^(?:assert|check)\s+(?:that\s+)?(?:response|status)\s+is\s+not\s+(?P<status>\d{3})$)",
             _build_status_not_equals},
            {"ru", R"(^проверь\s*,?\s*что\s+запрос\s+успешен$)", _build_request_success},
            {"en", R"(^(?:assert|check)\s+(?:that\s+)?(?:request\s+is\s+successful|request\s+succeeded)$)",
             _build_request_success},
            {"ru", R"(^проверь\s*,?\s*что\s+вернулся\s+json$)", _build_response_json},
            {"en", R"(^(?:assert|check)\s+(?:that\s+)?(?:response\s+is\s+json|json\s+was\s+returned)$)",
             _build_response_json},
            {"ru", R"(^проверь\s*,?\s*что\s+ответ\s+не\s+пустой$)", _build_response_not_empty},
            {"en", R"(^(?:assert|check)\s+(?:that\s+)?(?:response\s+is\s+not\s+empty|response\s+not\s+empty)$)",
             _build_response_not_empty},
            {"ru",
             R"(^проверь\s*,?\s*что\s+есть\s+(?P<entity>[A-Za-zА-Яа-я0-9_.-]+)\s+с\s+(?P<field>[A-Za-z0-9_.-]+)\s*=\s*(?P<value>.+)$)",
             _build_json_exists},
            {"en",
             R"(^(?:assert|check)\s+(?:that\s+)?(?:there\s+is|there's|there\s+exists)\s+(?P<entity>[A-Za-zА-Яа-я0-9_.-]+)\s+(?:with|where)\s+(?P<field>[A-Za-z0-9_.-]+)\s*=\s*(?P<value>.+)$)",
             _build_json_exists},
            {"ru", R"(^проверь\s*,?\s*что\s+есть\s+(?:поле\s+)?(?P<field>[A-Za-z0-9_.-]+)$)",
             _build_json_field_presence},
            {"en", R"(^(?:assert|check)\s+(?:that\s+)?(?P<field>[A-Za-z0-9_.-]+)\s+(?:exists|is\s+present)$)",
             _build_json_field_presence},
            {"ru", R"(^найди\s+(?:поле\s+)?(?P<field>[A-Za-z0-9_.-]+)\s*=\s*(?P<value>.+)$)", _build_json_field_exists},
            {"en", R"(^find\s+(?:field\s+)?(?P<field>[A-Za-z0-9_.-]+)\s*=\s*(?P<value>.+)$)", _build_json_field_exists},
            {"ru", R"(^проверь\s*,?\s*что\s+в\s+логах\s+нет\s+ошибок$)", _build_logs_no_errors},
            {"en",
             R"(^(?:assert|check)\s+(?:that\s+)?(?:there\s+are\s+no\s+errors\s+in\s+logs|logs\s+have\s+no\s+errors)$)",
             _build_logs_no_errors},
            {"ru", R"(^проверь\s*,?\s*что\s+(?P<service>[A-Za-z0-9_.-]+)\s+не\s+вернул[аи]?\s+(?P<status>\d{3})$)",
             _build_logs_service_not_500},
            {"en",
             R"(^(?:assert|check)\s+(?:that\s+)?(?P<service>[A-Za-z0-9_.-]+)\s+did\s+not\s+return\s+(?P<status>\d{3})$)",
             _build_logs_service_not_500},
            {"ru", R"(^проверь\s*,?\s*что\s+logs?\s+не\s+содержат\s+(?P<value>.+)$)", _build_logs_not_contains},
            {"en", R"(^(?:assert|check)\s+(?:that\s+)?logs?\s+(?:do\s+not|don't)\s+contain\s+(?P<value>.+)$)",
             _build_logs_not_contains},
            {"ru", R"(^проверь\s*,?\s*что\s+запрос\s+выполнился\s+быстрее\s+(?P<duration>.+)$)",
             _build_performance_faster},
            {"en",
             R"(^(?:assert|check)\s+(?:that\s+)?(?:request\s+finished|request\s+completed)\s+faster\s+than\s+(?P<duration>.+)$)",
             _build_performance_faster},
            {"ru", R"(^проверь\s*,?\s*что\s+pod\s+ready$)", _build_kubernetes_ready},
            {"en", R"(^(?:assert|check)\s+(?:that\s+)?pod\s+ready$)", _build_kubernetes_ready},
            {"ru", R"(^проверь\s*,?\s*что\s+pod\s+не\s+рестартился$)", _build_kubernetes_no_restarts},
            {"en", R"(^(?:assert|check)\s+(?:that\s+)?pod\s+(?:did\s+not\s+restart|not\s+restarted)$)",
             _build_kubernetes_no_restarts},
        };
        std::vector<IntentPattern> out;
        out.reserve(std::size(rows));
        // Each pattern is compiled once, inside the initializer of the function-local static, and
        // reused on every call.
        for (const Row& row : rows) out.push_back({row.language, Regex(row.pattern, CI), row.builder});
        return out;
    }();
    return table;
}

// Any language other than "ru" gets the English pattern.
const Regex& find_pattern(const std::string& language) {
    static const Regex ru(
        R"(^найди\s+(?P<entity>[A-Za-zА-Яа-я0-9_.-]+)\s+где\s+(?P<field>[A-Za-z0-9_.-]+)\s*=\s*(?P<value>.+)$)", CI);
    static const Regex en(
        R"(^find\s+(?P<entity>[A-Za-zА-Яа-я0-9_.-]+)\s+where\s+(?P<field>[A-Za-z0-9_.-]+)\s*=\s*(?P<value>.+)$)", CI);
    return language == "ru" ? ru : en;
}

// The value group is optional, so operators such as exists or not_empty can stand alone. Russian
// operators are matched as the literal words listed.
const Regex& check_pattern(const std::string& language) {
    static const Regex ru(
        R"(^проверь\s*,?\s*что\s+(?P<field>[A-Za-z0-9_.-]+)\s+(?P<operator>не пустой|пустой|существует|не существует|равен|не равен|содержит)(?:\s+(?P<value>.+))?$)",
        CI);
    static const Regex en(
        R"(^(?:assert|check)\s+(?:that\s+)?(?P<field>[A-Za-z0-9_.-]+)\s+(?P<operator>not_empty|empty|exists|not_exists|equals|not_equals|contains)(?:\s+(?P<value>.+))?$)",
        CI);
    return language == "ru" ? ru : en;
}

// Everything after the field becomes the value, so "assert status active" means status equals
// "active".
const Regex& short_pattern(const std::string& language) {
    static const Regex ru(R"(^проверь\s*,?\s*что\s+(?P<field>[A-Za-z0-9_.-]+)\s+(?P<value>.+)$)", CI);
    static const Regex en(R"(^(?:assert|check)\s+(?:that\s+)?(?P<field>[A-Za-z0-9_.-]+)\s+(?P<value>.+)$)", CI);
    return language == "ru" ? ru : en;
}

// The captured operator is trimmed and lowercased. For Russian, "Равен" becomes "равен" and then
// maps to "equals". English operators are returned lowercased as captured.
std::string _normalize_check_operator(std::string_view captured, const std::string& language) {
    static const std::array<std::pair<std::string_view, std::string_view>, 7> RU_OPERATOR_MAP{{
        {"не пустой", "not_empty"},
        {"пустой", "empty"},
        {"существует", "exists"},
        {"не существует", "not_exists"},
        {"равен", "equals"},
        {"не равен", "not_equals"},
        {"содержит", "contains"},
    }};
    std::string op = unicode::to_lower(unicode::trim(captured));
    if (language != "ru") return op;
    for (const auto& [word, name] : RU_OPERATOR_MAP)
        if (op == word) return std::string(name);
    return op;
}

HumanQueryCheck _query_check(const std::string& field, std::string op, const Json& expected, const std::string& line) {
    HumanQueryCheck c = make_check("json", "field_check", std::move(op), line);
    c.assertion_field = field;
    c.expected_value = expected;
    return c;
}

// Returns nullopt when the line does not fit the operator pattern, so callers can try other forms.
// A missing value gives a null expected value.
std::optional<HumanQueryCheck> _parse_query_check_line(const std::string& line, const std::string& language) {
    const auto m = check_pattern(language).match(line);
    if (!m) return std::nullopt;
    const std::optional<std::string> value = m->named("value");
    return _query_check(group(*m, "field"), _normalize_check_operator(group(*m, "operator"), language),
                        value ? _parse_value(*value) : Json(nullptr), line);
}

struct IntentLine {
    HumanQueryCheck check;
    std::string language;
};

// The order is: the intent table, then the generic operator pattern, then the short pattern. The
// last two use the language detected from the line's first word. line_number is 1-based and
// appears only in the thrown message.
IntentLine _parse_intent_line(const std::string& line, std::size_t line_number) {
    for (const IntentPattern& row : intent_patterns())
        if (const auto m = row.pattern.match(line)) return {row.builder(*m, line), row.language};
    const std::string language = _detect_language(line);
    if (auto check = _parse_query_check_line(line, language)) return {std::move(*check), language};
    if (const auto m = short_pattern(language).match(line))
        return {_query_check(group(*m, "field"), "equals", _parse_value(unicode::trim(group(*m, "value"))), line),
                language};
    throw ValueError("Не удалось разобрать строку " + std::to_string(line_number) + ": " + line);
}

struct FindLine {
    std::string language;
    std::string entity;
    std::string field;
    Json value;
};

// Only the first line is passed here. The Russian form is tried before the English one, and the
// first that matches decides the query's language.
std::optional<FindLine> _parse_find_line(const std::string& line) {
    for (const std::string language : {"ru", "en"})
        if (const auto m = find_pattern(language).match(line))
            return FindLine{language, group(*m, "entity"), group(*m, "field"), _parse_value(group(*m, "value"))};
    return std::nullopt;
}

// lines[0] is the find line, so checks start at index 1. Each later line is tried first as an
// operator check in the find line's language, then through the full intent parsing. Errors from
// that path carry only the per-line message, without QUERY_ERROR_MESSAGE.
ParsedHumanQuery parse_query_mode(const std::vector<std::string>& lines, FindLine find) {
    ParsedHumanQuery parsed;
    parsed.language = find.language;
    parsed.mode = "query";
    parsed.entity_name = std::move(find.entity);
    parsed.filter_field = std::move(find.field);
    parsed.filter_value = std::move(find.value);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (auto check = _parse_query_check_line(lines[i], parsed.language))
            parsed.checks.push_back(std::move(*check));
        else
            parsed.checks.push_back(_parse_intent_line(lines[i], i + 1).check);
    }
    // Each later line either adds a check or throws, so this is reached only when nothing follows
    // the find line.
    if (parsed.checks.empty()) throw ValueError(NO_CHECK_LINES_MESSAGE);
    return parsed;
}

// The language is taken from the first line's result only; later lines may be in either language.
// Any ValueError is rethrown with the format description in front, including a bad duration.
ParsedHumanQuery parse_intents_mode(const std::vector<std::string>& lines) {
    ParsedHumanQuery parsed;
    parsed.mode = "intents";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        try {
            IntentLine read = _parse_intent_line(lines[i], i + 1);
            if (i == 0) parsed.language = read.language;
            parsed.checks.push_back(std::move(read.check));
        } catch (const ValueError& e) {
            throw ValueError(QUERY_ERROR_MESSAGE + "\n\n" + e.what());
        }
    }
    return parsed;
}

// Compares bytes. substr clamps to the text, so a prefix longer than the text compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// Renders "Find: entity where field == value", then one "- field -> operator [expected]" line per
// check. "None" is written for a missing entity or filter field.
std::string preview_query_mode(const ParsedHumanQuery& parsed) {
    std::vector<std::string> lines{"Find: " + parsed.entity_name.value_or("None") + " where " +
                                       parsed.filter_field.value_or("None") + " == " + compact_json(parsed.filter_value),
                                   "Checks:"};
    for (const HumanQueryCheck& c : parsed.checks) {
        std::string line = "- " + display_form(c.assertion_field ? Json(*c.assertion_field) : Json(nullptr)) +
                           " -> " + c.operator_;
        // A null expected value is left out. This is the case for checks such as exists or
        // not_empty given without a value.
        if (!c.expected_value.is_null()) line += " " + compact_json(c.expected_value);
        lines.push_back(std::move(line));
    }
    return join(lines, "\n");
}

// Renders each check as one line of "key=value" items joined by "; ". Optional items are added
// only when they are present and non-empty.
std::string preview_intents_mode(const ParsedHumanQuery& parsed) {
    std::vector<std::string> lines{"Intent checks:"};
    for (const HumanQueryCheck& c : parsed.checks) {
        std::vector<std::string> items{"domain=" + c.domain, "check=" + c.check, "operator=" + c.operator_};
        if (c.assertion_field && !c.assertion_field->empty()) items.push_back("field=" + *c.assertion_field);
        if (c.entity_name && !c.entity_name->empty()) items.push_back("entity=" + *c.entity_name);
        if (c.filter_field && !c.filter_field->empty())
            items.push_back("where " + *c.filter_field + "=" + compact_json(c.filter_value));
        if (!c.expected_value.is_null()) items.push_back("expected=" + compact_json(c.expected_value));
        lines.push_back("- " + join(items, "; "));
    }
    return join(lines, "\n");
}

// Kept in a fixed order; an empty text gets the first six of these.
const std::array<const char*, 13> RU_SUGGESTIONS{
    "проверь что ответ 200",
    "проверь что запрос успешен",
    "проверь что вернулся json",
    "проверь что есть item с id=123",
    "проверь что items не пустой",
    "проверь что status active",
    "проверь что localization содержит uz",
    "проверь что в логах нет ошибок",
    "проверь что upstream не вернул 500",
    "проверь что logs не содержат traceback",
    "проверь что запрос выполнился быстрее 1 секунды",
    "проверь что pod ready",
    "проверь что pod не рестартился",
};
const std::array<const char*, 13> EN_SUGGESTIONS{
    "assert response 200",
    "assert request is successful",
    "assert response is json",
    "assert there is item with id=123",
    "assert items not_empty",
    "assert status active",
    "assert localization contains uz",
    "assert logs have no errors",
    "assert upstream did not return 500",
    "assert logs do not contain traceback",
    "assert request finished faster than 1 second",
    "assert pod ready",
    "assert pod did not restart",
};

}  // namespace

// Lines are split, trimmed, and dropped when empty, so later steps never see blank lines or
// surrounding whitespace.
std::vector<std::string> _human_lines(std::string_view text) {
    std::vector<std::string> out;
    for (const std::string& line : unicode::split_lines(text)) {
        std::string trimmed = unicode::trim(line);
        if (!trimmed.empty()) out.push_back(std::move(trimmed));
    }
    return out;
}

// Only a line that starts with these two Russian verbs, in any case, is taken as Russian. Every
// other line, including other Russian text, is taken as English.
std::string _detect_language(std::string_view line) {
    const std::string lowered = unicode::to_lower(unicode::trim(line));
    return starts_with(lowered, "найди") || starts_with(lowered, "проверь") ? "ru" : "en";
}

// The checks run in order: empty text gives "", matching quotes give the inner text as written,
// then true, false and null in any case, then JSON, and otherwise the text itself. For example,
// '123' gives the string 123, 123 gives a number, [1,2] gives an array, and active gives the
// string active.
Json _parse_value(std::string_view raw) {
    const std::string text = unicode::trim(raw);
    if (text.empty()) return "";
    const char first = text.front();
    const char last = text.back();
    if ((first == '"' && last == '"') || (first == '\'' && last == '\''))
        return text.size() < 2 ? std::string() : text.substr(1, text.size() - 2);
    const std::string lowered = unicode::to_lower(text);
    if (lowered == "true") return true;
    if (lowered == "false") return false;
    if (lowered == "null") return nullptr;
    try {
        return parse_json(text);
    } catch (const ValueError&) {
        return text;
    }
}

// The text is lowercased and commas become dots, so "1,5 секунды" reads as 1.5 seconds, which is
// 1500. Without a unit the number means seconds. Only ms and мс mean milliseconds.
Json _parse_duration_to_ms(std::string_view raw) {
    static const Regex DURATION_PATTERN(
        R"((?P<number>\d+(?:\.\d+)?)\s*(?P<unit>ms|мс|s|sec|secs|second|seconds|секунд[аы]?|секунда|секунды)?)");
    std::string normalized = unicode::to_lower(unicode::trim(raw));
    for (char& c : normalized)
        if (c == ',') c = '.';
    const auto m = DURATION_PATTERN.fullmatch(normalized);
    if (!m) throw ValueError("Не удалось разобрать длительность: " + std::string(raw));
    // The number group may hold non-ASCII digits; converting them first lets strtod read all of
    // them.
    const double number = std::strtod(ascii_digits(group(*m, "number")).c_str(), nullptr);
    const std::string unit = group(*m, "unit");
    // The fraction is cut toward zero, so "1.9ms" gives 1 and "0.0005s" gives 0.
    const double ms = std::trunc(unit == "ms" || unit == "мс" ? number : number * 1000);
    // Beyond the 64-bit range the value stays a real rather than overflowing.
    if (std::fabs(ms) < 9.2e18) return static_cast<std::int64_t>(ms);
    return ms;
}

// If the first non-blank line is a find line, the text is compiled in query mode; otherwise every
// line is an intent.
ParsedHumanQuery parse_human_query(std::string_view text) {
    const std::vector<std::string> lines = _human_lines(text);
    if (lines.empty()) throw ValueError(QUERY_ERROR_MESSAGE);
    if (std::optional<FindLine> find = _parse_find_line(lines.front()))
        return parse_query_mode(lines, std::move(*find));
    return parse_intents_mode(lines);
}

std::string build_human_query_compiled_preview(const ParsedHumanQuery& parsed) {
    return parsed.mode == "query" ? preview_query_mode(parsed) : preview_intents_mode(parsed);
}

// For an empty text, returns the first six Russian suggestions. Otherwise the list is chosen by
// the language of the last line, and up to six sentences are kept whose lowercase form starts with
// that line lowercased. When none fit, the first four of the list are returned. For example,
// "assert p" gives "assert pod ready" and "assert pod did not restart".
std::vector<std::string> suggest_human_assertions(std::string_view text) {
    const std::vector<std::string> lines = _human_lines(text);
    if (lines.empty()) return {RU_SUGGESTIONS.begin(), RU_SUGGESTIONS.begin() + 6};
    const std::string& last = lines.back();
    const auto& library = _detect_language(last) == "ru" ? RU_SUGGESTIONS : EN_SUGGESTIONS;
    const std::string prefix = unicode::to_lower(last);
    std::vector<std::string> out;
    for (const char* sentence : library)
        if (out.size() < 6 && starts_with(unicode::to_lower(sentence), prefix)) out.emplace_back(sentence);
    if (out.empty()) out.assign(library.begin(), library.begin() + 4);
    return out;
}

}  // namespace vantorix
