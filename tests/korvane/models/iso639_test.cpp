/*
 * Checks the language table by lookup: codes and names of one language lead to the same entry, and
 * unknown texts lead to none. find reports a miss with a null pointer, lookup throws KeyError
 * instead, and same_language compares two texts by the language they stand for.
 */
#include "korvane/models/iso639.h"

#include <gtest/gtest.h>

#include "tarvik/errors.h"

namespace iso = korvane::iso639;

namespace {

TEST(Iso639, EveryCodeAndTheNameFindTheSameLanguage) {
    struct Case {
        std::vector<const char*> names;
        const char* name;
        // Empty for a language that has no such code, as with Yue Chinese.
        const char* part2b;
    };
    const Case cases[] = {
        {{"fr", "fre", "fra", "French", "french", "FRA"}, "French", "fre"},
        {{"de", "ger", "deu", "German"}, "German", "ger"},
        {{"en", "eng", "English"}, "English", "eng"},
        {{"zh", "chi", "zho", "Chinese"}, "Chinese", "chi"},
        {{"nl", "dut", "nld", "Dutch", "Flemish"}, "Dutch", "dut"},
        {{"yue", "Yue Chinese"}, "Yue Chinese", ""},
    };
    for (const auto& c : cases) {
        const auto* first = iso::find(c.names.front());
        ASSERT_NE(first, nullptr) << c.names.front();
        EXPECT_EQ(first->name(), c.name);
        EXPECT_EQ(first->part2b(), c.part2b);
        for (const char* n : c.names) {
            // Compares addresses, not contents: each spelling must reach the very same table
            // entry.
            EXPECT_EQ(iso::find(n), first) << n;
            EXPECT_TRUE(iso::same_language(n, c.names.front())) << n;
        }
    }
    EXPECT_FALSE(iso::same_language("fre", "ger"));
}

TEST(Iso639, UnknownValuesAreNotFound) {
    for (const char* v : {"", "xx", "qqq", "Klingonese", "*"}) {
        EXPECT_EQ(iso::find(v), nullptr) << v;
        EXPECT_THROW(iso::lookup(v), tarvik::KeyError) << v;
        // Equal texts are still not the same language when neither is known, so two unreadable
        // tags never count as a match.
        EXPECT_FALSE(iso::same_language(v, v)) << v;
    }
    EXPECT_EQ(iso::lookup("ita").name(), "Italian");
}

TEST(Iso639, TableHoldsTheTwoLetterLanguages) {
    std::size_t with_part1_and_2b = 0;
    for (const auto& lang : iso::languages())
        if (!lang.part1().empty() && !lang.part2b().empty()) ++with_part1_and_2b;
    EXPECT_GT(iso::languages().size(), 7000u);  // ISO 639-3 individual languages included
    EXPECT_GE(with_part1_and_2b, 180u);
}

}  // namespace
