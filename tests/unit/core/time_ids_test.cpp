/*
 * Tests time formatting, run ids, language choice and the regex wrapper. iso_utc prints an offset
 * form and adds six-digit microseconds only when they are nonzero. new_run_id yields version-4
 * UUIDs as 32 hex digits. t picks the second text only for ru, and Regex supports caseless Unicode
 * matching, named groups and callback replacement.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/i18n.hpp"
#include "core/ids.hpp"
#include "core/regex.hpp"
#include "core/time.hpp"

using namespace vantorix;
using namespace std::chrono;

TEST(IsoTime, MicrosecondsLeftOutWhenZero) {
    const system_clock::time_point whole{seconds(1700000000)};
    EXPECT_EQ(iso_utc(whole), "2023-11-14T22:13:20+00:00");
    EXPECT_EQ(iso_utc(whole + microseconds(120)), "2023-11-14T22:13:20.000120+00:00");
    EXPECT_EQ(now_iso_utc_z().back(), 'Z');
}

TEST(Ids, VersionFourUuidHexIsRandomAndWellFormed) {
    // No dashes, with the version nibble 4 at position 13 and the variant nibble 8 to b at
    // position 17.
    const Regex shape("^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = new_run_id();
        EXPECT_TRUE(shape.fullmatch(id)) << id;
        seen.insert(id);
    }
    // All 200 ids must differ, so a single collision fails here.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Language, RussianOnlyForRu) {
    EXPECT_EQ(t("ru", "Hello", "Привет"), "Привет");
    EXPECT_EQ(t("en", "Hello", "Привет"), "Hello");
    EXPECT_EQ(t("de", "Hello", "Привет"), "Hello");
}

TEST(Regex, UnicodeCaselessNamedGroupsAndReplace) {
    // Caseless matching must fold Cyrillic letters, and \s must match the no-break space.
    const Regex re(R"((?P<word>статус)\s+(?P<code>\d+))", Regex::IGNORE_CASE);
    const auto m = re.search("Ответ: СТАТУС\u00a0200");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->named("word"), "СТАТУС");
    EXPECT_EQ(m->named("code"), "200");
    // Empty matches are replaced as well, including the one right after aa, so baac gives -b--c-.
    EXPECT_EQ(Regex("a*").replace("baac", [](const RegexMatch&) { return "-"; }), "-b--c-");
}
