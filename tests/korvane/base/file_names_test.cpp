/*
 * Checks which characters and names sanitize changes on three platforms, and the shape of the text
 * file_date returns.
 */
#include "korvane/base/file_names.h"

#include <gtest/gtest.h>

#include <regex>

TEST(Sanitize, FollowsThePlatformRules) {
    using tarvik::Platform;
    EXPECT_EQ(korvane::sanitize("C:\\out\\a<b>:c?.mkv", Platform::Windows), "C:\\out\\abc.mkv");
    // The reserved device name gets its underscore after the extension, not after the stem.
    EXPECT_EQ(korvane::sanitize("C:\\out\\con.mkv", Platform::Windows), "C:\\out\\con.mkv_");
    EXPECT_EQ(korvane::sanitize("C:\\out\\name. ", Platform::Windows), "C:\\out\\name");
    EXPECT_EQ(korvane::sanitize("/out/a<b>:c?.mkv", Platform::Linux), "/out/a<b>:c?.mkv");
    EXPECT_EQ(korvane::sanitize("/out/a\tb.mkv", Platform::MacOS), "/out/ab.mkv");
}

TEST(FileDate, IsNineteenCharactersWithoutColons) {
    const auto d = korvane::file_date();
    // regex_match has to cover the whole text, so 10 + 1 + 8 = 19 characters and nothing more.
    EXPECT_TRUE(std::regex_match(d, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}\.\d{2}\.\d{2})"))) << d;
}
