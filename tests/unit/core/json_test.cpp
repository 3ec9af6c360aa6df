/*
 * Tests the JSON reader and writers. parse_json keeps key order and number kinds, accepts NaN and
 * Infinity, and throws ValueError on malformed or overly deep text. compact_json,
 * sorted_compact_json and pretty_json render with a space after separators and keep float forms
 * such as 1.0.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/errors.hpp"
#include "core/json.hpp"

using namespace vantorix;

TEST(JsonReader, KeepsOrderIntegersAndSpecialReals) {
    // The big literal exceeds the signed 64-bit range and is kept as unsigned, and the surrogate
    // pair must decode to one code point.
    const Json v = parse_json(R"({"z": 1, "a": 1.0, "big": 12345678901234567890, "n": NaN, "i": -Infinity, "u": "\u00e9\ud83d\ude00"})");
    EXPECT_EQ(v.begin().key(), "z");
    EXPECT_TRUE(v["z"].is_number_integer());
    EXPECT_TRUE(v["a"].is_number_float());
    EXPECT_TRUE(v["big"].is_number_unsigned());
    EXPECT_TRUE(std::isnan(v["n"].get<double>()));
    EXPECT_EQ(v["i"].get<double>(), -INFINITY);
    EXPECT_EQ(v["u"], "é😀");
}

TEST(JsonReader, DuplicateKeyKeepsFirstPlaceAndLastValue) {
    // A repeated key overwrites the value but keeps the position of its first occurrence.
    EXPECT_EQ(compact_json(parse_json(R"({"a": 1, "b": 2, "a": 3})")), R"({"a": 3, "b": 2})");
}

TEST(JsonReader, RejectsBadTextAndDeepNesting) {
    // Single-quoted keys, raw control characters and invalid UTF-8 inside strings are rejected,
    // and so is any content left after a value.
    for (const char* bad : {"", "{", "[1,]", "{'a': 1}", "tru", "1 2", "\"\x01\"", "[1] x", "\"\xff\""})
        EXPECT_THROW(parse_json(bad), ValueError) << bad;
    // Nesting of 100000 levels must raise ValueError rather than overflow the stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_THROW(parse_json(deep), ValueError);
}

TEST(JsonWriter, CompactPrettySortedForms) {
    const Json v = parse_json(R"({"b": [1, 2.5, "Ж\n\u0001"], "a": {}, "c": [], "d": {"x": null, "y": 1e+16}})");
    EXPECT_EQ(compact_json(v), R"({"b": [1, 2.5, "Ж\n\u0001"], "a": {}, "c": [], "d": {"x": null, "y": 1e+16}})");
    // Sorting reorders only keys and leaves array order alone.
    EXPECT_EQ(sorted_compact_json(v), R"({"a": {}, "b": [1, 2.5, "Ж\n\u0001"], "c": [], "d": {"x": null, "y": 1e+16}})");
    EXPECT_EQ(pretty_json(v),
              "{\n  \"b\": [\n    1,\n    2.5,\n    \"Ж\\n\\u0001\"\n  ],\n  \"a\": {},\n  \"c\": [],\n  \"d\": {\n"
              "    \"x\": null,\n    \"y\": 1e+16\n  }\n}");
    // Special reals and negative zero are written back with their own spellings.
    EXPECT_EQ(compact_json(parse_json("[NaN, Infinity, -Infinity, 1.0, -0.0]")), "[NaN, Infinity, -Infinity, 1.0, -0.0]");
}
