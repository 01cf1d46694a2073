/*
 * Checks the list of language names and the two lookups that take a short code or a name. The list
 * is tested by its order and a few names present or absent, so other languages can be added
 * without touching the test.
 */
#include "korvane/widgets/common/language_list.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tarvik/string_manipulation_text.h"

TEST(LanguageList, TheLanguagesWithBothShortCodesSortedWithoutCase) {
    const auto& names = korvane::language_list();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return tarvik::text::lower_ascii(a) < tarvik::text::lower_ascii(b);
    }));
    for (const char* listed : {"English", "French", "German", "Japanese"})
        EXPECT_NE(std::find(names.begin(), names.end(), listed), names.end()) << listed;
    // No two-letter code: not offered.
    for (const char* missing : {"Undetermined", "Klingon", "Ainu (Japan)"})
        EXPECT_EQ(std::find(names.begin(), names.end(), missing), names.end()) << missing;
}

TEST(LanguageList, CodesAndNames) {
    struct Case {
        const char* given;
        const char* code;
        const char* name;
    };
    // A null name means the name lookup must hold no value, while the code lookup gives an empty
    // string. "deu" comes back as "ger": a valid three-letter code can still be exchanged for
    // another.
    const Case cases[] = {
        {"en", "eng", "English"}, {"eng", "eng", "English"}, {"deu", "ger", "German"}, {"French", "fre", "French"},
        {"und", "", nullptr},     {"", "", nullptr},         {"qqq", "", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(korvane::language_list_code(c.given), c.code) << c.given;
        const auto name = korvane::language_list_name(c.given);
        if (c.name) EXPECT_EQ(name, c.name) << c.given;
        else EXPECT_FALSE(name) << c.given;
    }
}
