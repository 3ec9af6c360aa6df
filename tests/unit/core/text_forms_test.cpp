/*
 * Tests the Python-style text forms of values. format_real gives the shortest round-trip digits,
 * with an exponent for values below 1e-4 and from 1e16 up. literal_form and display_form render
 * JSON like Python literals. quote_text escapes non-printables by Unicode category, and type_name
 * maps JSON kinds to Python type names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json.hpp"
#include "core/text_forms.hpp"

using namespace vantorix;

TEST(FormatReal, ShortestDigitsWithExponentThresholds) {
    // 0.0001 stays positional but 0.00001 becomes 1e-05. 1e15 prints positionally with .0, while
    // 1e16 switches to 1e+16. Exponents have at least two digits, and whole values keep .0.
    // Infinities and NaN print as inf, -inf and nan.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2.0, "2.0"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.2345678901234568e+17, "1.2345678901234568e+17"},
        {12345.678, "12345.678"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-0.0, "-0.0"},
        {-1.5e-7, "-1.5e-07"},
        {1e100, "1e+100"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_real(c.value), c.text) << c.text;
}

TEST(LiteralForm, PythonStyleQuotingAndContainers) {
    // Quotes are single unless the text holds an apostrophe and no double quote; when it holds
    // both, the apostrophe is escaped. display_form drops the quotes only from a top-level string,
    // while nested strings keep literal form.
    const struct {
        Json value;
        const char* literal;
        const char* display;
    } cases[] = {
        {"active", "'active'", "active"},
        {"a'b", "\"a'b\"", "a'b"},
        {"a\"b", "'a\"b'", "a\"b"},
        {"a'\"b", "'a\\'\"b'", "a'\"b"},
        {"tab\there\\", "'tab\\there\\\\'", "tab\there\\"},
        {"Привет 👋", "'Привет 👋'", "Привет 👋"},
        {Json::array({1, "a"}), "[1, 'a']", "[1, 'a']"},
        {Json::parse(R"({"k": "v", "n": null, "b": true, "f": 2.0})"), "{'k': 'v', 'n': None, 'b': True, 'f': 2.0}",
         "{'k': 'v', 'n': None, 'b': True, 'f': 2.0}"},
        {nullptr, "None", "None"},
        {false, "False", "False"},
        {-42, "-42", "-42"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(literal_form(c.value), c.literal);
        EXPECT_EQ(display_form(c.value), c.display);
    }
}

TEST(LiteralForm, NonPrintablesAreEscapedByCategory) {
    // NUL, DEL, zero-width space (Cf), private use, a blank, no-break space (Zs), line separator (Zl), U+10FFFF.
    const std::string text = std::string("\x00\x7f", 2) + "\u200b\ue000 \u00a0\u2028\U0010ffff";
    EXPECT_EQ(quote_text(text), "'\\x00\\x7f\\u200b\\ue000 \\xa0\\u2028\\U0010ffff'");
}

TEST(TypeName, EveryJsonKind) {
    EXPECT_EQ(type_name(Json::object()), "dict");
    EXPECT_EQ(type_name(Json::array()), "list");
    EXPECT_EQ(type_name("x"), "str");
    EXPECT_EQ(type_name(1), "int");
    // Integer and float are told apart by the stored kind, so 1.0 reports float.
    EXPECT_EQ(type_name(1.0), "float");
    EXPECT_EQ(type_name(true), "bool");
    EXPECT_EQ(type_name(nullptr), "NoneType");
}
