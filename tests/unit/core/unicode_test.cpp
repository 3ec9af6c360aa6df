/*
 * Tests the Unicode helpers that work on UTF-8 strings. Trimming and blank checks use the full
 * white-space set, and lowering is full and context-sensitive. Line splitting honours every line
 * boundary, lenient decoding replaces invalid subparts, and lengths and cuts count code points.
 */
#include <gtest/gtest.h>

#include "core/unicode.hpp"

using namespace vantorix;
namespace u = vantorix::unicode;

TEST(Unicode, TrimUsesTheFullWhiteSpaceSet) {
    // No-break space, ideographic space, line separator, NEL and the \x1c control all count as
    // white space.
    EXPECT_EQ(u::trim("\u00a0\u3000 \t x y \u2028\u0085\x1c"), "x y");
    // Zero-width space is not white space.
    EXPECT_EQ(u::trim("\u200bx"), "\u200bx");
    EXPECT_TRUE(u::is_blank(" \u2009\n"));
    EXPECT_FALSE(u::is_blank(" . "));
}

TEST(Unicode, LowerCaseIsFullAndContextSensitive) {
    EXPECT_EQ(u::to_lower("ΣΑΣ"), "σας");
    EXPECT_EQ(u::to_lower("İ"), "i\u0307");
    EXPECT_EQ(u::to_lower("Статус OK"), "статус ok");
}

TEST(Unicode, SplitLinesAtEveryLineBoundary) {
    // A CRLF pair is one boundary. A trailing newline adds no empty line, but an empty line in the
    // middle is kept.
    const auto lines = u::split_lines("a\r\nb\rc\u2028d\x0b" "e\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(u::split_lines("x\n\ny"), (std::vector<std::string>{"x", "", "y"}));
    EXPECT_TRUE(u::split_lines("").empty());
}

TEST(Unicode, LenientDecodingReplacesEachInvalidSubpart) {
    EXPECT_EQ(u::decode_lenient("ok\xff!"), "ok\uFFFD!");
    // A truncated three-byte sequence is one replacement; a surrogate encoding is three.
    EXPECT_EQ(u::decode_lenient("\xe2\x82"), "\uFFFD");
    EXPECT_EQ(u::decode_lenient("\xed\xa0\x80"), "\uFFFD\uFFFD\uFFFD");
    EXPECT_TRUE(u::is_valid_utf8("Привет"));
    // An overlong two-byte encoding is invalid.
    EXPECT_FALSE(u::is_valid_utf8("\xc0\xaf"));
}

TEST(Unicode, LengthsAndCutsCountCodePoints) {
    EXPECT_EQ(u::length("Жук🙂"), 4u);
    // The suffix is added only when the text has more code points than the limit.
    EXPECT_EQ(u::truncate("Жукибука", 3, "..."), "Жук...");
    EXPECT_EQ(u::truncate("Жук", 3, "..."), "Жук");
    // A cut at byte 2 would split the two-byte letter, so it backs up to the previous boundary.
    EXPECT_EQ(u::cut_at_char_boundary("aЖ", 2), "a");
    EXPECT_EQ(u::collapse_whitespace("  a \n\t b  "), "a b");
}
