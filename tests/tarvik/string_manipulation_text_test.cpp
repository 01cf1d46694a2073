#include "tarvik/string_manipulation_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace text = tarvik::text;

TEST(TextHelpers, StripAndCase) {
    const std::vector<std::tuple<std::string, std::string, std::string>> strips = {
        // input, strip, rstrip
        {"", "", ""},
        {" \t\n\r\v\f", "", ""},
        {"  a b \n", "a b", "  a b"},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // only ASCII blanks go
    };
    for (const auto& [in, both, right] : strips) {
        EXPECT_EQ(text::strip(in), both) << in;
        EXPECT_EQ(text::rstrip(in), right) << in;
    }
    EXPECT_EQ(text::strip("'x'", "'\""), "x");
    // Bytes past ASCII are never touched, so UTF-8 text keeps its bytes.
    EXPECT_EQ(text::lower_ascii("MiXeD \xC3\x89 Z"), "mixed \xC3\x89 z");
    EXPECT_EQ(text::upper_ascii("mixed \xC3\xA9 a"), "MIXED \xC3\xA9 A");
    EXPECT_TRUE(text::iequals_ascii("Content-Length", "content-LENGTH"));
    EXPECT_FALSE(text::iequals_ascii("content-length", "content-lengths"));
    EXPECT_FALSE(text::iequals_ascii("\xC3\x89", "\xC3\xA9"));
}

TEST(TextHelpers, JoinAndHasText) {
    using V = std::vector<std::string>;
    EXPECT_EQ(text::join(V{}, ", "), "");
    EXPECT_EQ(text::join(V{"a"}, ", "), "a");
    EXPECT_EQ(text::join(V{"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(text::join(V{"", "b", ""}, "/"), "/b/");  // empty parts keep their separators
    EXPECT_EQ(text::join(V{"x", "y"}, ""), "xy");
    EXPECT_FALSE(text::has_text(std::nullopt));
    EXPECT_FALSE(text::has_text(std::string()));
    EXPECT_TRUE(text::has_text(std::string(" ")));
}

TEST(TextHelpers, SplitLines) {
    using V = std::vector<std::string_view>;
    const std::vector<std::pair<std::string, V>> table = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\n\n", {"", ""}},
        {"progress 1\rprogress 2\rdone\n", {"progress 1", "progress 2", "done"}},
    };
    for (const auto& [in, out] : table) EXPECT_EQ(text::split_lines(in), out) << in;
}
