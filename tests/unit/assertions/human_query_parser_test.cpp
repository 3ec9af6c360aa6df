/*
 * Pins the behaviour of the human assertion parser through its public functions. parse_human_query
 * turns free-text lines in Russian or English into a ParsedHumanQuery with a mode, a language and
 * compiled checks, or throws ValueError with a fixed Russian message. Input is either a query, a
 * find line with a where filter followed by check lines, or independent intent lines each compiled
 * to a domain and a check. The value and duration helpers are tested directly, and the compiled
 * preview and the prefix suggestions are compared as exact strings.
 */
#include <gtest/gtest.h>

#include "assertions/human_query_parser.hpp"
#include <cmath>

#include "core/errors.hpp"

namespace vantorix {
namespace {

Json J(const char* text) { return parse_json(text); }

// Shared header of every intents-mode failure; line-specific detail is appended after a blank
// line.
const std::string FORMAT =
    "Не удалось разобрать human assertion.\nОжидаемый формат:\nнайди <entity> где <field>=<value>\n"
    "проверь что <field> <operator>";

// Returns the exception text, or <parsed> when parsing succeeds, so an unexpected success fails
// the comparison visibly.
std::string parse_error(const std::string& text) {
    try {
        parse_human_query(text);
    } catch (const ValueError& e) {
        return e.what();
    }
    return "<parsed>";
}

// One line in intents mode compiled to (domain, check, operator, field, expected).
TEST(HumanQueryParserTest, IntentLinesCompileToTheirChecks) {
    struct Case {
        const char* line;
        const char* language;
        const char* domain;
        const char* check;
        const char* op;
        const char* field;  // nullptr: none
        const char* expected;
    };
    // Only the Russian words for response or status, or English status or response followed by a
    // number, compile to an HTTP status check; Latin status inside a Russian line and a
    // non-numeric value become JSON field checks. Keywords match in any case while field names
    // keep theirs. The phrase is not empty stays a literal expected string, while the token
    // not_empty is an operator. Seconds become milliseconds, and the Arabic-Indic digits in the
    // last row still read as 200.
    const Case cases[] = {
        {"проверь что ответ 200", "ru", "http", "status_code", "equals", nullptr, "200"},
        {"проверь что статус 200", "ru", "http", "status_code", "equals", nullptr, "200"},
        {"ПРОВЕРЬ ЧТО ОТВЕТ 200", "ru", "http", "status_code", "equals", nullptr, "200"},
        {"проверь что status 200", "ru", "json", "field_check", "equals", "status", "200"},
        {"assert status 200", "en", "http", "status_code", "equals", nullptr, "200"},
        {"assert status active", "en", "json", "field_check", "equals", "status", "\"active\""},
        {"assert items is not empty", "en", "json", "field_check", "equals", "items", "\"is not empty\""},
        {"assert items not_empty", "en", "json", "field_check", "not_empty", "items", "null"},
        {"Assert Items NOT_EMPTY", "en", "json", "field_check", "not_empty", "Items", "null"},
        {"Проверь, что ОТВЕТ не 404", "ru", "http", "status_code", "not_equals", nullptr, "404"},
        {"check that response is not 500", "en", "http", "status_code", "not_equals", nullptr, "500"},
        {"check that price equals", "en", "json", "field_check", "equals", "price", "null"},
        {"проверь что items не пустой", "ru", "json", "field_check", "not_empty", "items", "null"},
        {"проверь что id не равен 5", "ru", "json", "field_check", "not_equals", "id", "5"},
        {"проверь что запрос успешен", "ru", "http", "request_success", "successful", nullptr, "null"},
        {"check request succeeded", "en", "http", "request_success", "successful", nullptr, "null"},
        {"проверь что вернулся json", "ru", "http", "response_json", "is_json", nullptr, "null"},
        {"assert json was returned", "en", "http", "response_json", "is_json", nullptr, "null"},
        {"проверь что ответ не пустой", "ru", "http", "response_body", "not_empty", nullptr, "null"},
        {"assert response not empty", "en", "http", "response_body", "not_empty", nullptr, "null"},
        {"проверь что есть поле price", "ru", "json", "field_check", "exists", "price", "null"},
        {"assert price is present", "en", "json", "field_check", "exists", "price", "null"},
        {"проверь что в логах нет ошибок", "ru", "logs", "no_errors", "not_exists", nullptr, "null"},
        {"check there are no errors in logs", "en", "logs", "no_errors", "not_exists", nullptr, "null"},
        {"проверь что upstream не вернула 502", "ru", "logs", "service_not_status", "not_equals", "upstream", "502"},
        {"assert Upstream did not return 500", "en", "logs", "service_not_status", "not_equals", "Upstream", "500"},
        {"проверь что logs не содержат Traceback", "ru", "logs", "logs_contains", "not_contains", nullptr,
         "\"Traceback\""},
        {"assert log don't contain 'x y'", "en", "logs", "logs_contains", "not_contains", nullptr, "\"x y\""},
        {"проверь что запрос выполнился быстрее 1 секунды", "ru", "performance", "duration_ms", "less_than", nullptr,
         "1000"},
        {"assert request completed faster than 1.5 seconds", "en", "performance", "duration_ms", "less_than", nullptr,
         "1500"},
        {"проверь что pod ready", "ru", "kubernetes", "pod_ready", "all_ready", nullptr, "null"},
        {"check pod not restarted", "en", "kubernetes", "pod_restart_count", "equals", nullptr, "0"},
        {"проверь что pod не рестартился", "ru", "kubernetes", "pod_restart_count", "equals", nullptr, "0"},
        {"проверь что ответ ٢٠٠", "ru", "http", "status_code", "equals", nullptr, "200"},
    };
    for (const Case& c : cases) {
        const ParsedHumanQuery q = parse_human_query(c.line);
        ASSERT_EQ(q.checks.size(), 1u) << c.line;
        const HumanQueryCheck& check = q.checks[0];
        EXPECT_EQ(q.mode, "intents") << c.line;
        EXPECT_EQ(q.language, c.language) << c.line;
        EXPECT_EQ(check.domain, c.domain) << c.line;
        EXPECT_EQ(check.check, c.check) << c.line;
        EXPECT_EQ(check.operator_, c.op) << c.line;
        // A null field column means the check carries no assertion field at all, not an empty one.
        EXPECT_EQ(check.assertion_field, c.field ? std::optional<std::string>(c.field) : std::nullopt) << c.line;
        // The expected column is JSON text parsed by J, so 200 means a number and a quoted value
        // means a string.
        EXPECT_EQ(check.expected_value, J(c.expected)) << c.line;
        EXPECT_EQ(check.original_line, c.line);
    }
}

// Object-existence lines keep the entity name and split the filter into field and parsed value,
// with spaces around = allowed, so id = 42 gives the number 42.
TEST(HumanQueryParserTest, ObjectExistenceLines) {
    const ParsedHumanQuery en = parse_human_query("assert there's order where id = 42");
    EXPECT_EQ(en.checks[0].check, "object_exists");
    EXPECT_EQ(en.checks[0].entity_name, "order");
    EXPECT_EQ(en.checks[0].filter_field, "id");
    EXPECT_EQ(en.checks[0].filter_value, J("42"));
    const ParsedHumanQuery ru = parse_human_query("проверь что есть товар с sku=\"A-1\"");
    EXPECT_EQ(ru.checks[0].entity_name, "товар");
    EXPECT_EQ(ru.checks[0].filter_value, J("\"A-1\""));
    // A find line without "where" is an intent line, not the start of query mode.
    const ParsedHumanQuery find = parse_human_query("find id=5");
    EXPECT_EQ(find.mode, "intents");
    EXPECT_EQ(find.checks[0].check, "object_exists");
    // The entity name object fills in for the entity word that this line lacks.
    EXPECT_EQ(find.checks[0].entity_name, "object");
    EXPECT_EQ(find.checks[0].filter_field, "id");
}

// In query mode the find filter belongs to the query itself, and each following line becomes a
// check.
TEST(HumanQueryParserTest, QueryModeInBothLanguages) {
    const ParsedHumanQuery ru = parse_human_query("найди item где id=1\nпроверь что id равен 1");
    EXPECT_EQ(ru.mode, "query");
    EXPECT_EQ(ru.language, "ru");
    EXPECT_EQ(ru.entity_name, "item");
    EXPECT_EQ(ru.filter_field, "id");
    EXPECT_EQ(ru.filter_value, J("1"));
    ASSERT_EQ(ru.checks.size(), 1u);
    EXPECT_EQ(ru.checks[0].assertion_field, "id");
    EXPECT_EQ(ru.checks[0].operator_, "equals");
    EXPECT_EQ(ru.checks[0].expected_value, J("1"));

    // Outer spaces, a CRLF, an empty line and the U+2028 separator add no checks, and an intent
    // line inside a query still compiles to its HTTP check.
    const ParsedHumanQuery en =
        parse_human_query("  find order where id = 42 \r\n\n\u2028check that status equals paid\ncheck that request succeeded");
    EXPECT_EQ(en.language, "en");
    EXPECT_EQ(en.filter_field, "id");
    ASSERT_EQ(en.checks.size(), 2u);
    EXPECT_EQ(en.checks[0].expected_value, J("\"paid\""));
    EXPECT_EQ(en.checks[1].domain, "http");
    EXPECT_EQ(en.checks[1].check, "request_success");

    // A check with an operator and no value gets a null expected value in query mode, as in
    // intents mode.
    const ParsedHumanQuery no_value = parse_human_query("find a where b=c\ncheck that price equals");
    EXPECT_TRUE(no_value.checks[0].expected_value.is_null());
}

TEST(HumanQueryParserTest, FailureMessages) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"", FORMAT},
        {" \n\t\n", FORMAT},
        {"найди item где id=1", "Нужно указать хотя бы одну строку проверки после find/query строки"},
        {"проверь ответ 200", FORMAT + "\n\nНе удалось разобрать строку 1: проверь ответ 200"},
        {"assert response 200\nfind item where id=1", FORMAT + "\n\nНе удалось разобрать строку 2: find item where id=1"},
        {"проверь что запрос выполнился быстрее 2 минуты",
         FORMAT + "\n\nНе удалось разобрать длительность: 2 минуты"},
        {"assert response 200\n\n\n   \nassert pod ready\nнепонятно",
         FORMAT + "\n\nНе удалось разобрать строку 3: непонятно"},
        // In query mode a bad check line carries its own message only.
        {"find item where id=1\nwhat is this", "Не удалось разобрать строку 2: what is this"},
        {"find item where id=1\ncheck request completed faster than soon",
         "Не удалось разобрать длительность: soon"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.message) << c.text;
}

TEST(HumanQueryParserTest, ValueParts) {
    struct Case {
        const char* raw;
        const char* value;
    };
    // Integers with an optional minus and no leading zero become numbers, so 007, +5 and .5 stay
    // strings while 1e3 becomes the float 1000.0. Literals match in any case, one pair of quotes
    // is stripped (a lone double quote yields an empty string), backslashes stay as written, JSON
    // arrays and objects are parsed and outer spaces are trimmed.
    const Case cases[] = {
        {"007", R"("007")"},  {"5", "5"},          {"-5", "-5"},          {"TRUE", "true"},
        {"False", "false"},   {"NULL", "null"},    {"'x y'", R"("x y")"}, {"\"a'b\"", R"("a'b")"},
        {"\"", R"("")"},      {"[1, 2]", "[1, 2]"}, {"1e3", "1000.0"},     {"1.5", "1.5"},
        {"+5", R"("+5")"},    {".5", R"(".5")"},   {" active ", R"("active")"}, {"text with blanks", R"("text with blanks")"},
        {"{\"a\": 1}", R"({"a": 1})"}, {"", R"("")"}, {"'\\n'", R"("\\n")"},
    };
    for (const Case& c : cases) {
        const Json v = _parse_value(c.raw);
        EXPECT_EQ(v, J(c.value)) << c.raw;
        // The type comparison makes integer versus float part of the expectation, as for 1e3,
        // which must come back as a float.
        EXPECT_EQ(v.type(), J(c.value).type()) << c.raw;
    }
    // NaN compares unequal to itself, so it is checked with isnan instead of through the table.
    EXPECT_TRUE(std::isnan(_parse_value("NaN").get<double>()));
}

TEST(HumanQueryParserTest, Durations) {
    struct Case {
        const char* raw;
        std::int64_t ms;
    };
    // A bare number means seconds and a comma works as a decimal point. Fractions of a millisecond
    // are dropped, so 2.9ms gives 2 and 1.005 s gives 1004. Short Russian abbreviations, minutes,
    // words, negative values and exponent notation are rejected with the raw text in the message.
    const Case cases[] = {
        {"1 секунды", 1000}, {"250ms", 250},  {"250 мс", 250},   {"0,5", 500},      {"1.5 s", 1500},
        {"1.005 s", 1004},   {"2", 2000},     {"3 SECONDS", 3000}, {"1 секунда", 1000}, {"10 секунд", 10000},
        {"2.9ms", 2},        {"1 sec", 1000}, {"4 secs", 4000},
    };
    for (const Case& c : cases) EXPECT_EQ(_parse_duration_to_ms(c.raw), Json(c.ms)) << c.raw;
    for (const char* bad : {"1 с", "1 сек", "2 минуты", "fast", "-1 s", "1e3 ms"}) {
        try {
            _parse_duration_to_ms(bad);
            ADD_FAILURE() << bad;
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Не удалось разобрать длительность: ") + bad);
        }
    }
}

// Intents-mode previews list one line per check, joining its parts with semicolons and leaving out
// parts that are absent, such as expected for pod_ready.
TEST(HumanQueryParserTest, CompiledPreview) {
    EXPECT_EQ(build_human_query_compiled_preview(parse_human_query("проверь что ответ 200")),
              "Intent checks:\n- domain=http; check=status_code; operator=equals; expected=200");
    EXPECT_EQ(build_human_query_compiled_preview(parse_human_query(
                  "assert there is item with name=\"Ёж\"\nassert upstream did not return 500\ncheck pod ready")),
              "Intent checks:\n"
              "- domain=json; check=object_exists; operator=exists; entity=item; where name=\"Ёж\"\n"
              "- domain=logs; check=service_not_status; operator=not_equals; field=upstream; expected=500\n"
              "- domain=kubernetes; check=pod_ready; operator=all_ready");
    // Query-mode previews show the filter with ==, keep 1.0 as written, render values as JSON and
    // print None for a check without a field.
    EXPECT_EQ(build_human_query_compiled_preview(parse_human_query(
                  "find order where id=1.0\ncheck that tags contains [\"a\", 2]\ncheck that note not_exists\n"
                  "check that flag equals false\nassert response 200")),
              "Find: order where id == 1.0\nChecks:\n- tags -> contains [\"a\", 2]\n- note -> not_exists\n"
              "- flag -> equals false\n- None -> equals 200");
    // A zero expected value is still printed, so absence is judged by null rather than by the
    // value being zero.
    EXPECT_EQ(build_human_query_compiled_preview(parse_human_query("check that n equals 0")),
              "Intent checks:\n- domain=json; check=field_check; operator=equals; field=n; expected=0");
}

// Suggestions complete the last non-blank line, trimmed and matched case-insensitively, against
// the starter phrases.
TEST(HumanQueryParserTest, Suggestions) {
    using V = std::vector<std::string>;
    EXPECT_EQ(suggest_human_assertions("проверь что з"),
              (V{"проверь что запрос успешен", "проверь что запрос выполнился быстрее 1 секунды"}));
    // Text matching no starter, such as xyz, yields these four English starters.
    EXPECT_EQ(suggest_human_assertions("xyz"), (V{"assert response 200", "assert request is successful",
                                                  "assert response is json", "assert there is item with id=123"}));
    const V first_six_ru{"проверь что ответ 200",          "проверь что запрос успешен",
                         "проверь что вернулся json",      "проверь что есть item с id=123",
                         "проверь что items не пустой",    "проверь что status active"};
    // Empty input and the bare keyword ПРОВЕРЬ both give the same six Russian starters.
    EXPECT_EQ(suggest_human_assertions(""), first_six_ru);
    EXPECT_EQ(suggest_human_assertions("assert response 200\n  ASSERT P  \n"),
              (V{"assert pod ready", "assert pod did not restart"}));
    EXPECT_EQ(suggest_human_assertions("ПРОВЕРЬ"), first_six_ru);
}

}  // namespace
}  // namespace vantorix
