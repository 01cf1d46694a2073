#include "tarvik/string_manipulation.h"

#include <gtest/gtest.h>

#include "tarvik/errors.h"

using V = std::vector<std::string>;

TEST(Cut, Modes) {
    struct Case {
        std::string text;
        int characters;
        std::string trailing;
        V expected;
    };
    const std::vector<Case> cases = {
        {"abcdefghi", 2, "normal", {"ab", "cd", "ef", "gh", "i"}},
        {"abcdefghi", 2, "remove", {"ab", "cd", "ef", "gh"}},
        {"abcdefghi", 2, "COMBINE", {"ab", "cd", "ef", "ghi"}},
        {"abcdefghi", 3, "error", {"abc", "def", "ghi"}},  // no short piece: nothing to refuse
        {"abc", 5, "combine", {"abc"}},                    // a single piece stays
        {"abcde", 2, "other", {"ab", "cd", "e"}},
        {"", 2, "error", {}},
        {"äöüß€", 2, "normal", {"äö", "üß", "€"}},  // code points, not bytes
        {"a\xFF" "bc", 2, "normal", {"a\xFF", "bc"}},     // a stray byte is one character, kept as it is
    };
    for (const auto& c : cases)
        EXPECT_EQ(tarvik::cut(c.text, c.characters, c.trailing), c.expected) << c.text << " " << c.trailing;
    EXPECT_EQ(tarvik::cut("abcd"), (V{"ab", "cd"}));
    try {
        tarvik::cut("abcdefghi", 2, "error");
        FAIL();
    } catch (const tarvik::IndexError& e) {
        EXPECT_STREQ(e.what(), "String of length 9 not divisible by 2 to cut");
    }
    EXPECT_THROW(tarvik::cut("abc", 0), tarvik::ValueError);
}

TEST(Roman, BothDirections) {
    const std::vector<std::pair<long long, std::string>> cases = {
        {445, "CDXLV"}, {1994, "MCMXCIV"}, {4000, "MMMM"}, {3999, "MMMCMXCIX"}, {9, "IX"}, {0, ""}, {-5, ""}};
    for (const auto& [n, s] : cases) EXPECT_EQ(tarvik::int_to_roman(n), s) << n;
    EXPECT_THROW(tarvik::int_to_roman(2.5), tarvik::ValueError);

    const std::vector<std::pair<std::string, long long>> reads = {
        {"mcmxciv", 1994}, {"XXXVI", 36}, {"  xiv \n", 14}, {"XXXX", 40}, {"VV", 10}, {"", 0}, {"MMMM", 4000}};
    for (const auto& [s, n] : reads) EXPECT_EQ(tarvik::roman_to_int(s), n) << s;
    for (const char* bad : {"IM", "IIV", "IIII", "XIIII", "ABC", "X V"}) {
        try {
            tarvik::roman_to_int(bad);
            FAIL() << bad;
        } catch (const tarvik::ValueError& e) {
            EXPECT_STREQ(e.what(), "Malformed roman string");
        }
    }
}

TEST(IntToWords, Table) {
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"445", "four hundred forty-five"},
        {"100", "one hundred"},
        {"100000", "one hundred thousand"},
        {"1001", "one thousand one"},
        {"1,234,567", "one million, two hundred thirty-four thousand, five hundred sixty-seven"},
        {"0.5", "zero and five tenths"},
        {"3.1", "three and one tenths"},
        {"5.1234", "five and one thousand two hundred thirty-four ten-thousandths"},
        {"1234.5", "one thousand, two hundred thirty-four, and five tenths"},
        {"007", "seven"},
        {"0", "zero"},
        {"20", "twenty"},
        {"90", "ninety"},
        {"13", "thirteen"},
        {"1.001", "one and one thousandths"},
        {"1.2.3", "one and two tenths"},
        {"1,0,0", "one hundred"},
        {"1" + std::string(33, '0'), "one decillion"},
    };
    for (const auto& [in, out] : texts) EXPECT_EQ(tarvik::int_to_words(in), out) << in;

    EXPECT_EQ(tarvik::int_to_words(445), "four hundred forty-five");
    EXPECT_EQ(tarvik::int_to_words(1.45), "one and forty-five hundredths");
    EXPECT_EQ(tarvik::int_to_words(12.0), "twelve");
    EXPECT_EQ(tarvik::int_to_words("1.000,5", true), "one thousand and five tenths");
    EXPECT_EQ(tarvik::int_to_words(1.5, true), "fifteen");
}

TEST(IntToWords, Failures) {
    for (const char* bad : {"", "abc", "-5", ".5", "1e+16"}) {
        try {
            tarvik::int_to_words(bad);
            FAIL() << bad;
        } catch (const tarvik::ValueError& e) {
            EXPECT_STREQ(e.what(), "Number is not numeric") << bad;
        }
    }
    try {
        tarvik::int_to_words("1.5x");
        FAIL();
    } catch (const tarvik::ValueError& e) {
        EXPECT_STREQ(e.what(), "Decimal is not numeric");
    }
    EXPECT_THROW(tarvik::int_to_words(1e16), tarvik::ValueError);  // exponent form
    EXPECT_THROW(tarvik::int_to_words(-3), tarvik::ValueError);
    EXPECT_THROW(tarvik::int_to_words("1" + std::string(39, '0')), tarvik::LookupError);
    EXPECT_THROW(tarvik::int_to_words("0." + std::string(35, '0') + "1"), tarvik::LookupError);
    EXPECT_EQ(tarvik::int_to_words("0" + std::string(39, '0')), "zero");  // zero groups need no place
}
