/*
 * Checks the HTML links, text colours and group box style sheet built as strings for the widgets.
 * Whole strings are compared in places, so even a changed space, such as the one before the link's
 * closing bracket, fails a test.
 */
#include "korvane/widgets/common/style_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

TEST(Styles, LinkAndTextColourFollowTheTheme) {
    EXPECT_EQ(korvane::link("https://example.org/a", "docs", "dark"),
              "<a href=\"https://example.org/a\" style=\"color: #afccd5\" >docs</a>");
    EXPECT_EQ(korvane::link("https://example.org/a", "docs", "light"),
              "<a href=\"https://example.org/a\" style=\"color: black\" >docs</a>");
    for (const auto* theme : {"dark", "DARK", "rezu", "Rezu"})
        EXPECT_NE(korvane::link("u", "t", theme).find("color: #afccd5"), std::string::npos) << theme;
    // Any theme here but dark and rezu, even an empty name, gets black links.
    for (const auto* theme : {"light", "system", ""})
        EXPECT_NE(korvane::link("u", "t", theme).find("color: black"), std::string::npos) << theme;
    // A quote in the address cannot end the attribute.
    EXPECT_EQ(korvane::link("https://x.org/?a=1&b=\"2\"", "t", "light"),
              "<a href=\"https://x.org/?a=1&amp;b=&quot;2&quot;\" style=\"color: black\" >t</a>");

    // Without an address there is no dead anchor, only the text, as text.
    EXPECT_EQ(korvane::linked("", "NVEncC", "dark"), "NVEncC");
    EXPECT_EQ(korvane::linked("", "a <b> & \"c\"", "light"), "a &lt;b&gt; &amp; &quot;c&quot;");
    EXPECT_EQ(korvane::linked("https://example.org/a", "docs", "dark"), korvane::link("https://example.org/a", "docs", "dark"));

    // For rezu the two colours part: its links are light as in dark, but its text is black as in
    // light.
    const std::vector<std::pair<std::string, std::string>> colours = {
        {"dark", "255, 255, 255"}, {"Dark", "255, 255, 255"}, {"rezu", "0, 0, 0"},
        {"light", "0, 0, 0"},      {"system", "0, 0, 0"},
    };
    for (const auto& [theme, colour] : colours) EXPECT_EQ(korvane::get_text_color(theme), colour) << theme;
}

TEST(Styles, GroupBoxStyleFillsItsFields) {
    EXPECT_EQ(korvane::group_box_style(),
              "QGroupBox{padding-top: -10px; padding-bottom: 5px; margin-bottom: 0; margin-top: 5px; border: none; "
              "border-bottom: 1px solid #bab9b8; border-radius: 0; }");
    // The third argument is the top margin and the fourth the bottom one, though the style sheet
    // writes the bottom first: "3px", "4px" gives margin-bottom 4px, then margin-top 3px.
    EXPECT_EQ(korvane::group_box_style("1px", "2px", "3px", "4px", "none"),
              "QGroupBox{padding-top: 1px; padding-bottom: 2px; margin-bottom: 4px; margin-top: 3px; border: none; "
              "border-bottom: none; border-radius: 0; }");
}
