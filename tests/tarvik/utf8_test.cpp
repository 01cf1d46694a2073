/*
 * Holds the UTF-8 functions to one another and to fixed tables of bytes. Each row of the shared
 * table is decoded unit by unit, and counting, validating and repairing the same bytes must then
 * agree with that result. Separate tables cover encoding, cutting at a number of units and
 * lower-casing. One rule runs through them: a byte that is not part of a well-formed sequence is a
 * unit of its own, one byte long.
 */
#include "tarvik/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace utf8 = tarvik::utf8;

namespace {

constexpr char32_t bad = utf8::invalid;

// units and lengths run in parallel, and the lengths add up to the number of bytes: in the row
// "mixed", 2 + 1 + 3 covers all six. A row of valid text must repeat its bytes in replaced,
// because the expected answer of is_valid is taken from that.
struct Case {
    const char* name;
    std::string bytes;
    std::vector<char32_t> units;  // what decoding unit by unit gives
    std::vector<std::size_t> lengths;
    std::string replaced;  // make_valid with U+FFFD
    std::string dropped;   // make_valid dropping
};

const std::vector<Case>& cases() {
    // Where a hex escape is followed by a letter that is itself a hex digit, the literal is split,
    // because the escape would otherwise swallow that letter. A broken sequence counts byte by
    // byte: E2 82 at the end of the text gives two units and two U+FFFD, not one for the pair.
    static const std::vector<Case> list = {
        {"empty", "", {}, {}, "", ""},
        {"ascii", "a~\x7f", {'a', '~', 0x7F}, {1, 1, 1}, "a~\x7f", "a~\x7f"},
        {"nul", std::string("a\0b", 3), {'a', 0, 'b'}, {1, 1, 1}, std::string("a\0b", 3), std::string("a\0b", 3)},
        {"two bytes", "\xC2\x80\xC3\xA9\xDF\xBF", {0x80, 0xE9, 0x7FF}, {2, 2, 2}, "\xC2\x80\xC3\xA9\xDF\xBF",
         "\xC2\x80\xC3\xA9\xDF\xBF"},
        {"three bytes", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF", {0x800, 0x20AC, 0xFFFF}, {3, 3, 3},
         "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"},
        {"four bytes", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {0x10000, 0x10FFFF}, {4, 4}, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"overlong slash", "\xC0\xAF", {bad, bad}, {1, 1}, "\xEF\xBF\xBD\xEF\xBF\xBD", ""},
        {"overlong three", "\xE0\x80\xAF", {bad, bad, bad}, {1, 1, 1}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", ""},
        {"overlong four", "\xF0\x8F\xBF\xBFx", {bad, bad, bad, bad, 'x'}, {1, 1, 1, 1, 1},
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx", "x"},
        {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", {bad, bad, bad, bad, bad, bad}, {1, 1, 1, 1, 1, 1},
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", ""},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {bad, bad, bad, bad}, {1, 1, 1, 1},
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", ""},
        {"lead bytes F8 and FF", "\xF8\xFF", {bad, bad}, {1, 1}, "\xEF\xBF\xBD\xEF\xBF\xBD", ""},
        {"stray continuation", "a\x80z", {'a', bad, 'z'}, {1, 1, 1}, "a\xEF\xBF\xBDz", "az"},
        {"truncated at the end", "ok\xE2\x82", {'o', 'k', bad, bad}, {1, 1, 1, 1}, "ok\xEF\xBF\xBD\xEF\xBF\xBD", "ok"},
        {"truncated by ascii", "\xF0\x9F\x8E" "A", {bad, bad, bad, 'A'}, {1, 1, 1, 1},
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "A", "A"},
        // After whole words of ASCII, and inside one.
        {"bad after ascii words", "abcdefgh12345678\xFF", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', '1', '2', '3', '4', '5', '6', '7', '8', bad},
         std::vector<std::size_t>(17, 1), "abcdefgh12345678\xEF\xBF\xBD", "abcdefgh12345678"},
        {"bad inside a word", "abc\x80" "defgh", {'a', 'b', 'c', bad, 'd', 'e', 'f', 'g', 'h'}, std::vector<std::size_t>(9, 1),
         "abc\xEF\xBF\xBD" "defgh", "abcdefgh"},
        {"mixed", "\xC3\xA9\xFF\xE2\x82\xAC", {0xE9, bad, 0x20AC}, {2, 1, 3}, "\xC3\xA9\xEF\xBF\xBD\xE2\x82\xAC",
         "\xC3\xA9\xE2\x82\xAC"},
    };
    return list;
}

}  // namespace

TEST(Utf8, DecodeCountValidate) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<char32_t> units;
        std::vector<std::size_t> lengths;
        // The step is the decoded length, so decode must report at least 1 even for a bad byte, or
        // this loop would not end.
        for (std::size_t i = 0; i < c.bytes.size();) {
            const utf8::Decoded d = utf8::decode(c.bytes, i);
            EXPECT_EQ(d.valid(), d.code_point != bad);
            units.push_back(d.code_point);
            lengths.push_back(d.length);
            i += d.length;
        }
        EXPECT_EQ(units, c.units);
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_EQ(utf8::count(c.bytes), c.units.size());
        EXPECT_EQ(utf8::is_valid(c.bytes), c.replaced == c.bytes);
        EXPECT_EQ(utf8::make_valid(c.bytes), c.replaced);
        EXPECT_EQ(utf8::make_valid(c.bytes, utf8::Invalid::drop), c.dropped);
        EXPECT_TRUE(utf8::is_valid(utf8::make_valid(c.bytes)));
    }
}

TEST(Utf8, EncodeRoundTripsEveryLength) {
    // The values sit where the length changes: 0x7F still takes one byte and 0x80 two, 0x7FF two
    // and 0x800 three. The NUL needs the counted constructor, as a literal would give an empty
    // string.
    const std::vector<std::pair<char32_t, std::string>> table = {
        {0, std::string(1, '\0')}, {'A', "A"},           {0x7F, "\x7F"},         {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},       {0x800, "\xE0\xA0\x80"}, {0xFFFD, "\xEF\xBF\xBD"}, {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [cp, bytes] : table) {
        EXPECT_EQ(utf8::encode(cp), bytes) << std::hex << static_cast<unsigned>(cp);
        const utf8::Decoded d = utf8::decode(bytes);
        EXPECT_EQ(d.code_point, cp);
        EXPECT_EQ(d.length, bytes.size());
    }
    // What has no UTF-8 form becomes U+FFFD, so encoding never writes invalid text.
    for (char32_t cp : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, bad})
        EXPECT_EQ(utf8::encode(cp), utf8::replacement) << std::hex << static_cast<unsigned>(cp);
    std::string out = "x";
    utf8::append(out, 0x20AC);
    EXPECT_EQ(out, "x\xE2\x82\xAC");
}

TEST(Utf8, CutNeverSplitsASequence) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC" "b";  // a é € 🎬 b
    // The number counts units, not bytes: 3 keeps 1 + 2 + 3 = 6 bytes. A number past the end gives
    // the whole text.
    const std::vector<std::pair<std::size_t, std::string>> table = {
        {0, ""},
        {1, "a"},
        {2, "a\xC3\xA9"},
        {3, "a\xC3\xA9\xE2\x82\xAC"},
        {4, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC"},
        {5, text},
        {99, text},
    };
    for (const auto& [n, expected] : table) EXPECT_EQ(utf8::cut(text, n), expected) << n;
    // An invalid byte is one unit of its own.
    EXPECT_EQ(utf8::cut("\xFF\xC3\xA9z", 2), "\xFF\xC3\xA9");
    // E2 82 lacks its third byte, so it is two units here as in decode, and z would be the third.
    EXPECT_EQ(utf8::cut("\xE2\x82" "z", 2), "\xE2\x82");
}

TEST(Utf8, WholeTextAndLowerCase) {
    // An invalid byte becomes its own value rather than the invalid marker, so FF cannot be told
    // from U+00FF in the result.
    EXPECT_EQ(utf8::to_u32("a\xC3\xA9\xFF"), (std::u32string{'a', 0xE9, 0xFF}));
    EXPECT_EQ(utf8::from_u32(U"a\u00e9\u20ac"), "a\xC3\xA9\xE2\x82\xAC");
    // Adding 0x20 to a whole range would not do: × is U+00D7, among the Latin capitals, and would
    // turn into ÷ (U+00F7). Ё moves by 0x50 (U+0401 to U+0451) and Я by 0x20.
    const std::vector<std::pair<std::string, std::string>> table = {
        {"ABC xyz", "abc xyz"},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},          // ÉTÉ
        {"\xC3\x97", "\xC3\x97"},                            // × has no case
        {"\xC5\xB8", "\xC3\xBF"},                            // Ÿ -> ÿ
        {"\xC4\xB0", "\xC4\xB0"},                            // İ has no one-code-point lower case
        {"\xCE\x91\xCE\xA9", "\xCE\xB1\xCF\x89"},            // ΑΩ
        {"\xD0\x81\xD0\xAF", "\xD1\x91\xD1\x8F"},            // ЁЯ
        {"A\xFF" "B\xC3", "a\xFF" "b\xC3"},                  // bytes that are not UTF-8 stay
    };
    for (const auto& [in, out] : table) EXPECT_EQ(utf8::lower(in), out) << in;
}
