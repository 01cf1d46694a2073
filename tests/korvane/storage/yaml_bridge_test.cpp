/*
 * Turns YAML text into JSON values and back, expecting nothing to be lost and input that is
 * malformed, too deep, too long or too far expanded to be refused. Two readers stand behind
 * parse_yaml: read_block_form takes the narrow form the writer produces and returns nothing for
 * text outside it, and read_full takes the wider language. Many tests feed one text to both and
 * compare the results, key order included. The writer is tested through the readers: what it dumps
 * has to come back equal, and in the fast reader's form.
 */
#include "korvane/storage/yaml_bridge.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <limits>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "korvane/base/stored_files.h"
#include "support/test_support.h"
#include "tarvik/errors.h"

using korvane::ordered_json;
namespace yaml_detail = korvane::yaml_detail;

namespace {

TEST(YamlRead, ScalarsAreTypedExplicitly) {
    const std::pair<const char*, ordered_json> cases[] = {
        {"1024", 1024},
        {"-7", -7},
        {"+7", 7},
        {"0x1F", 31},
        {"0o17", 15},
        {"22.0", 22.0},
        {"1.5e3", 1500.0},
        {".5", 0.5},
        {"18446744073709551615", 18446744073709551615ULL},
        {"true", true},
        {"False", false},
        {"yes", true},
        {"NO", false},
        {"on", true},
        {"Off", false},
        {"~", nullptr},
        {"null", nullptr},
        {"", nullptr},
        {"'1024'", "1024"},
        {"\"yes\"", "yes"},
        {"'null'", "null"},
        {"!!str 12", "12"},
        {"!!float 12", 12.0},
        {"!!int \"12\"", 12},
        {"1:1", "1:1"},
        {"5.8.2", "5.8.2"},
        {"0755x", "0755x"},
        {"yuv420p10le", "yuv420p10le"},
        {"2024-01-31", "2024-01-31"},
        {"|\n  two\n  lines", "two\nlines"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // The text stands as a map value, which lets the empty text be tried as well: "v: " has no
        // value and reads as null.
        const ordered_json v = korvane::parse_yaml(std::string("v: ") + text)["v"];
        EXPECT_EQ(v, expected);
        // JSON numbers compare equal across kinds, so 12 would pass for the 12.0 that "!!float 12"
        // must give. The type tells them apart, and also holds 1024 to a signed integer while
        // 18446744073709551615 is unsigned.
        EXPECT_EQ(v.type(), expected.type());
    }
    const ordered_json inf = korvane::parse_yaml("a: .inf\nb: -.Inf\nc: .nan");
    EXPECT_TRUE(std::isinf(inf["a"].get<double>()) && inf["a"].get<double>() > 0);
    EXPECT_TRUE(std::isinf(inf["b"].get<double>()) && inf["b"].get<double>() < 0);
    // NaN is unequal even to itself, so it cannot be checked by comparison as the table does.
    EXPECT_TRUE(std::isnan(inf["c"].get<double>()));
}

TEST(YamlRead, WholeNumbersPast64BitsKeepTheirValue) {
    // The values sit just outside 64 bits: 0x1 with sixteen zeros is 16^16, or 2^64, one more than
    // the largest unsigned number, and the octal 2 with twenty-one zeros is 2 * 8^21, the same
    // value. The last is one below the lowest signed number.
    const std::pair<const char*, double> cases[] = {
        {"0x10000000000000000", 18446744073709551616.0},
        {"0xFFFFFFFFFFFFFFFFFF", 4722366482869645213695.0},
        {"0o2000000000000000000000", 9223372036854775808.0 * 2},
        {"99999999999999999999", 1e20},
        {"-9223372036854775809", -9223372036854775809.0},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // The !!int tag asks for a whole number, yet one that does not fit must still come back as
        // a double rather than fail.
        for (const std::string& yaml : {std::string("v: ") + text + "\n", std::string("v: !!int ") + text + "\n"}) {
            const ordered_json v = korvane::parse_yaml(yaml)["v"];
            ASSERT_TRUE(v.is_number_float()) << v;
            EXPECT_DOUBLE_EQ(v.get<double>(), expected);
        }
    }
    // Still whole numbers at the edges of 64 bits.
    EXPECT_EQ(korvane::parse_yaml("v: 0xFFFFFFFFFFFFFFFF")["v"], 18446744073709551615ULL);
    // The lowest signed number has no positive counterpart in 64 bits: a reader that took the
    // digits as a signed number and then negated them would lose it.
    const ordered_json lowest = korvane::parse_yaml("v: -9223372036854775808")["v"];
    EXPECT_TRUE(lowest.is_number_integer()) << lowest;
    EXPECT_EQ(lowest, std::numeric_limits<long long>::min());
}

// Past a double's range a number has no value to read; below it, zero is
// the nearest. Both readers agree.
TEST(YamlRead, NumbersPastADoublesRangeAreRefused) {
    const std::string digits309 = "2" + std::string(308, '0');  // 2e308, past the largest double
    // What counts is the value, not how it is spelled. 0x1 with 256 zeros is 16^256, or 2^1024,
    // the first power of two past a double. 0.001e312 has a small leading part but is 1e309.
    const std::vector<std::string> refused = {
        digits309, "-" + digits309, std::string(400, '9'), "0x1" + std::string(256, '0'), "0o1" + std::string(342, '0'),
        "1e400", "-1e400", "1.8e308", "0.001e312", "!!float 1e999", "!!int " + digits309,
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text.substr(0, 40));
        // The number is tried as a map value and as a list entry, since a reader may come to a
        // scalar by either way.
        for (const std::string& yaml : {"v: " + text + "\n", "- 1\n- " + text + "\n"}) {
            try {
                korvane::parse_yaml(yaml);
                ADD_FAILURE() << "read";
            } catch (const korvane::YamlError& e) {
                EXPECT_TRUE(std::string(e.what()).starts_with("A number too large to read: ")) << e.what();
                // The refused digits run to 400 characters, so a message that quoted them whole
                // would break this bound.
                EXPECT_LT(std::string(e.what()).size(), 100u) << "the number is cut in the message";
            }
            EXPECT_THROW(yaml_detail::read_full(yaml), korvane::YamlError);
            // Within its form the fast reader refuses it too, rather than hand the text on to be refused again.
            if (!text.starts_with("!!")) {
                EXPECT_THROW(yaml_detail::read_block_form(yaml), korvane::YamlError);
            }
        }
    }
    // Here the number is the whole document, with no map or list around it.
    EXPECT_THROW(yaml_detail::read_block_form("9e999"), korvane::YamlError);
    // These are the near neighbours of the refused texts. 1000e-310 has an exponent below the
    // range but is worth 1e-307, and 1.7976931348623157e308 is the largest double itself.
    const std::pair<std::string, double> read[] = {
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"0." + std::string(400, '0') + "1", 0.0},
        {"!!float 1e-999", 0.0},
        {"1e308", 1e308},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"1" + std::string(307, '0'), 1e307},
        {"1000e-310", 1e-307},
    };
    for (const auto& [text, expected] : read) {
        SCOPED_TRACE(text.substr(0, 40));
        for (const ordered_json& v : {korvane::parse_yaml("v: " + text + "\n")["v"],
                                      yaml_detail::read_full("v: " + text + "\n")["v"]}) {
            ASSERT_TRUE(v.is_number_float()) << v;
            EXPECT_EQ(v.get<double>(), expected);
            // -0.0 equals 0.0, so only the sign bit shows that "-1e-400" kept its minus when it
            // became zero.
            EXPECT_EQ(std::signbit(v.get<double>()), std::signbit(expected));
        }
    }
    // Such a text is written quoted, so it reads back as the text it is.
    for (const std::string& text : {std::string("1e400"), digits309}) {
        const ordered_json value = {{"v", text}};
        EXPECT_EQ(korvane::parse_yaml(korvane::dump_yaml(value)), value);
    }
}

// A few hundred bytes of chained aliases stand for billions of values.
TEST(YamlRead, AliasesThatExpandWithoutBoundAreRefused) {
    // Each line holds nine of the line before it: `a` has 9 texts, `b` 81, and so on up to `i`
    // with 9^9, which is 387,420,489.
    std::string laughs = "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
    for (char c = 'b'; c <= 'i'; ++c) {
        const char prev = static_cast<char>(c - 1);
        laughs += fmt::format("{0}: &{0} [*{1},*{1},*{1},*{1},*{1},*{1},*{1},*{1},*{1}]\n", c, prev);
    }
    // This one has few values but long ones. Each line repeats the one before it eight times, so
    // `e` stands for 8^4 = 4096 copies of a text of 4000 characters, over 16 million characters. A
    // bound that counted only values could let it through.
    const std::string wide_text = "a: &a \"" + std::string(4000, 'x') + "\"\nb: &b [*a,*a,*a,*a,*a,*a,*a,*a]\n" +
                                  "c: &c [*b,*b,*b,*b,*b,*b,*b,*b]\nd: &d [*c,*c,*c,*c,*c,*c,*c,*c]\n" +
                                  "e: [*d,*d,*d,*d,*d,*d,*d,*d]\n";
    for (const std::string& text : {laughs, wide_text}) {
        const auto start = std::chrono::steady_clock::now();
        try {
            korvane::parse_yaml(text);
            ADD_FAILURE() << "read " << text;
        } catch (const korvane::YamlError& e) {
            EXPECT_NE(std::string(e.what()).find("Refusing YAML whose aliases expand it past"), std::string::npos)
                << e.what();
        }
        // Expanding first and refusing afterwards would give the right error but take far too
        // long. The steady clock is used because it is not moved when the system's time is set.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    // Aliases used as a hand-written file would use them still read.
    const ordered_json shared = korvane::parse_yaml("base: &b {crf: 22, preset: slow}\none: *b\ntwo: *b\n");
    EXPECT_EQ(shared["two"], (ordered_json{{"crf", 22}, {"preset", "slow"}}));
}

// What aliases may add does not grow with the file: 5 MB of plain values
// (a list, or a map of 80,000 keys) before the chained aliases buy them
// nothing. The refusal comes before anything is built, so it holds no more
// memory than the plain values (its time is measured by `make bench`).
TEST(YamlRead, ALargeHostileFileIsRefusedSmall) {
    std::string padding = "padding:\n", map_padding = "padding:\n";
    while (padding.size() < 5'000'000)
        padding += fmt::format("  - \"a plain value of some length, number {}\"\n", padding.size());
    for (int i = 0; map_padding.size() < 5'000'000; ++i)
        map_padding += fmt::format("  key_{}: \"a plain value of some length, number {}\"\n", i, i);
    std::string laughs = "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
    for (char c = 'b'; c <= 'i'; ++c)
        laughs += fmt::format("{0}: &{0} [*{1},*{1},*{1},*{1},*{1},*{1},*{1},*{1},*{1}]\n", c, static_cast<char>(c - 1));
    // Reads the most memory the process has ever held, in kB on Linux. The figure never falls, so
    // what earlier tests used is already in `before`, and the difference shows only growth past
    // that mark.
    const auto peak_kb = [] {
        rusage use{};
        ::getrusage(RUSAGE_SELF, &use);
        return use.ru_maxrss;
    };
    const long before = peak_kb();
    // This parse comes before the others so that nothing else in the test has raised the peak. The
    // joined text itself, some 5 MB, is part of what is measured.
    EXPECT_THROW(korvane::parse_yaml(padding + laughs), korvane::YamlError);
    // An instrumented build uses extra memory of its own, so there the bound would say nothing
    // about the reader.
    if (!kvtest::instrumented_build()) {
        EXPECT_LT(peak_kb() - before, 100'000) << "kB more at the peak";
    }
    // The padding stands once after the aliases and once before them, as a list and as a map, so
    // neither its place nor its shape may widen what the aliases are allowed.
    for (const std::string& text : {laughs + padding, map_padding + laughs}) {
        try {
            korvane::parse_yaml(text);
            ADD_FAILURE() << "read the aliases";
        } catch (const korvane::YamlError& e) {
            EXPECT_NE(std::string(e.what()).find("Refusing YAML whose aliases expand it past"), std::string::npos)
                << e.what();
        }
    }

    // Shared by a hand-written file, an alias may stand for a great deal; the budget is far above that.
    std::string shared = "base: &b {";
    for (int i = 0; i < 100; ++i) shared += fmt::format("k{}: {},", i, i);
    shared += "}\n";
    // 300 aliases to a map of 100 entries stand for 30,000 entries, and with `base` the result has
    // 301 keys.
    for (int i = 0; i < 300; ++i) shared += fmt::format("p{}: *b\n", i);
    const ordered_json read = korvane::parse_yaml(shared);
    EXPECT_EQ(read.size(), 301u);
    EXPECT_EQ(read["p299"]["k99"], 99);
}

TEST(YamlRead, MapsKeepTheirOrderAndBadInputFails) {
    const ordered_json v = korvane::parse_yaml("zeta: 1\nalpha:\n  - {b: 2, a: 1}\n  - x\nmid: {}\nempty: []\n");
    ASSERT_TRUE(v.is_object());
    std::vector<std::string> keys;
    for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid", "empty"}));
    // The inner map is in flow form and out of alphabetical order, so `b` coming first shows that
    // order is kept there too.
    EXPECT_EQ(v["alpha"][0].begin().key(), "b");
    EXPECT_TRUE(v["mid"].is_object() && v["mid"].empty());
    EXPECT_TRUE(v["empty"].is_array() && v["empty"].empty());
    EXPECT_TRUE(korvane::parse_yaml("").is_null());

    // In turn: a list left open, a second key on a value's line, a key that is itself a list, and
    // a tag that its text cannot satisfy.
    for (const char* bad : {"a: [1, 2", "a: b: c", "? [a, b]\n: 1", "a: !!int abc"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(korvane::parse_yaml(bad), korvane::YamlError);
    }
}

// The name of entry `i` of a map of `keys` entries: all different, and out of
// their sorted order, so a reader that sorted them would show.
std::string entry_key(int i, int keys) { return fmt::format("k{}", static_cast<long long>(i) * 7919 % keys); }

// A block-form map under "settings", one entry a line.
std::string long_map(int keys) {
    std::string out = "settings:\n";
    for (int i = 0; i < keys; ++i)
        out += fmt::format("  {}: \"a value of some length, entry {}\"\n", entry_key(i, keys), i);
    return out;
}

// A text the block reader leaves to the full reader from its first line on.
const std::string by_hand = "# edited by hand\n";

// A long map keeps its order on either reader (`make bench` measures that
// it reads in linear time: long_inputs_bench).
TEST(YamlRead, LongMapsReadInTheirOrder) {
    for (const bool block : {true, false}) {
        SCOPED_TRACE(block ? "block form" : "full reader");
        const std::string large = (block ? "" : by_hand) + long_map(100'000);
        // This makes sure that each pass tests the reader it names: the map's text is the same,
        // and only the comment line at its head sends it to the other reader.
        ASSERT_EQ(yaml_detail::read_block_form(large).has_value(), block);
        const ordered_json read = korvane::parse_yaml(large);
        const ordered_json& map = read["settings"];
        ASSERT_EQ(map.size(), 100'000u);
        int i = 0, out_of_place = 0;
        // Misplaced keys are counted rather than reported one by one, since a single shift could
        // otherwise print 100,000 failures.
        for (auto it = map.begin(); it != map.end(); ++it, ++i) out_of_place += it.key() != entry_key(i, 100'000);
        EXPECT_EQ(out_of_place, 0);
        EXPECT_EQ(map[entry_key(99'999, 100'000)], "a value of some length, entry 99999");
    }
}

// A key given twice keeps the place of its first entry and takes the later
// value, on either reader, in a map long enough to be indexed as in a short one.
TEST(YamlRead, AKeyGivenTwiceKeepsItsFirstPlaceAndTakesTheLaterValue) {
    std::string long_text;
    ordered_json long_read = ordered_json::object();
    for (int i = 0; i < 100; ++i) {
        long_text += fmt::format("k{}: {}\n", i, i);
        // The expected value follows the same rule by itself: assigning to a key an ordered object
        // already has changes the value and leaves the key in its place.
        long_read[fmt::format("k{}", i)] = i;
    }
    // k3 comes three times in all, so the last of them has to win and not merely the second. k99
    // repeats the key that was newest when the repeats began.
    long_text += "k3: again\nk99: last\nk3: third\n";
    long_read["k3"] = "third";
    long_read["k99"] = "last";
    const std::pair<std::string, ordered_json> cases[] = {
        {"k: 1\nj: 2\nk: 3\n", {{"k", 3}, {"j", 2}}},
        {"a:\n  k: 1\n  j: 2\n  k: 3\nb: 4\n", {{"a", {{"k", 3}, {"j", 2}}}, {"b", 4}}},
        {"k: 1\nj: 2\nk:\n  x: []\n", {{"k", {{"x", ordered_json::array()}}}, {"j", 2}}},
        {"- k: 1\n  k: 2\n- k: 3\n", ordered_json::array({{{"k", 2}}, {{"k", 3}}})},
        {long_text, long_read},
    };
    // The dumped text also shows kinds, as 3 and 3.0 are printed differently.
    const auto text_of = [](const ordered_json& v) { return v.dump(); };  // key order included
    for (const auto& [text, expected] : cases) {
        for (const std::string& head : {std::string(), by_hand}) {
            SCOPED_TRACE(head + text.substr(0, 60));
            // A repeated key is no reason to leave the fast path: only the comment line at the
            // head is.
            EXPECT_EQ(yaml_detail::read_block_form(head + text).has_value(), head.empty());
            EXPECT_EQ(text_of(korvane::parse_yaml(head + text)), text_of(expected));
        }
    }
    // The null key reads as "null": two spellings of it are one key given twice.
    EXPECT_EQ(text_of(korvane::parse_yaml("~: 1\nk: 2\nnull: 3\n")), R"({"null":3,"k":2})");
}

TEST(YamlWrite, TextsThatLookLikeOtherValuesAreQuoted) {
    // Each must read back as the same text, under any YAML reader's rules.
    const char* texts[] = {"1024", "yes", "No", "on", "1:1", "null", "~", "", "True", "0x1F", "1e5", ".inf",
                           "2024-01-31", "2024-01-31 12:30:05", "0755", "1_000", "0b101", "y", "N", "=", "<<",
                           "- x", "#x", "a: b", " lead", "trail ", "é", "C:\\path\\x", "line\nbreak", "5.8.2",
                           "-8:1080", "[a]", "{a}", "*star", "&amp", "!tag", "%pct", "@at", "`tick", "'", "\""};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // The text is used as a value and as a key, because quoting has to be right in both
        // places.
        const ordered_json value = {{"k", text}, {text, "as key"}};
        const std::string dumped = korvane::dump_yaml(value);
        const ordered_json back = korvane::parse_yaml(dumped);
        EXPECT_EQ(back, value) << dumped;
    }
    for (const char* text : {"1024", "yes", "1:1", "null", "~", "2024-01-31"}) {
        EXPECT_TRUE(korvane::yaml_needs_quotes(text)) << text;
        // The predicate and the writer have to agree: a text said to need quotes must appear in
        // the dump between double quotes.
        EXPECT_NE(korvane::dump_yaml({{"k", text}}).find(std::string("\"") + text + "\""), std::string::npos);
    }
    // Blanks inside, brackets in mid-text, slashes and leading letters do not make a text look
    // like another value, so these must stay unquoted.
    for (const char* text : {"HEVC (x265)", "medium", "yuv420p10le", "/dev/dri/renderD128"})
        EXPECT_FALSE(korvane::yaml_needs_quotes(text)) << text;
}

// YAML 1.1's forms of numbers, dates and times as its specification writes
// them, against the matcher the writer uses: every short text over the
// characters the forms use, and each form's samples with every character
// changed, dropped or doubled.
TEST(YamlWrite, OldRulesNonTextsAreExactlyYaml11Forms) {
    // One alternative for each form: single words, whole numbers in base 2, 8, 10, 16 and 60,
    // decimals, base 60 with a fraction, infinities and NaN, dates, and times. regex_match needs
    // the whole text to fit, so a form with anything left over is an ordinary text.
    const std::regex yaml11(
        "y|Y|n|N|=|<<"
        "|[-+]?0b[0-1_]+|[-+]?0[0-7_]+|[-+]?(0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+|[-+]?[1-9][0-9_]*(:[0-5]?[0-9])+"
        "|[-+]?([0-9][0-9_]*)?\\.[0-9_.]*([eE][-+]?[0-9]+)?|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*"
        "|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)"
        "|[0-9]{4}-[0-9]{2}-[0-9]{2}"
        "|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt]|[ \\t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}(\\.[0-9]*)?"
        "(([ \\t]*)Z|[-+][0-9]{1,2}(:[0-9]{2})?)?");
    // The characters include the edges of the forms: 8 is no octal digit, so 08 is a text, and 6
    // cannot begin a later part of a base 60 number, so 1:60 is one too. With 20 characters,
    // lengths 1 to 4 give 168,420 texts besides the empty one.
    const std::string alphabet = "0168_.:-+eExbfTZ \tin";
    std::set<std::string> texts{""};
    std::vector<std::string> level{""};
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> next;
        for (const auto& t : level)
            for (char c : alphabet) next.push_back(t + c);
        texts.insert(next.begin(), next.end());
        // The texts of this length are the stems of the next, so each pass is 20 times as long as
        // the one before.
        level = std::move(next);
    }
    // A few samples are near misses in themselves. -0o17 is not how these rules write octal, 1:60
    // has a part past 59, and the last has a blank before its offset, which is allowed only before
    // Z.
    const char* samples[] = {"0b1_01", "-0o17", "0755", "+0x1F_a", "-1_000", "190:20:30", "1:5", "1:60",
                             "3.14", "-.5e+10", "1_0.5_5.5E-3", "1:20:30.25", "-.inf", "+.Inf", ".NaN",
                             "2024-01-31", "2024-1-3t1:02:03", "2024-01-31 12:30:05.125 Z",
                             "2024-01-31\t\t12:30:05+5", "2024-01-31T12:30:05-05:30", "2024-01-31 12:30:05 +05:00"};
    for (const std::string sample : samples) {
        texts.insert(sample);
        for (std::size_t i = 0; i < sample.size(); ++i) {
            texts.insert(sample.substr(0, i) + sample.substr(i + 1));
            texts.insert(sample.substr(0, i) + sample[i] + sample.substr(i));
            for (char c : alphabet) texts.insert(sample.substr(0, i) + c + sample.substr(i + 1));
        }
    }
    std::size_t non_texts = 0;
    for (const std::string& text : texts) {
        const bool expected = std::regex_match(text, yaml11);
        non_texts += expected;
        // Stops at the first mismatch, as one wrong rule would fail for thousands of texts.
        ASSERT_EQ(yaml_detail::old_rules_non_text(text), expected) << '"' << text << '"';
    }
    // If nearly all the texts were ordinary ones, a matcher that always said no would be tested
    // very little. This makes sure that enough real forms are among them.
    EXPECT_GT(non_texts, 1000u);
}

TEST(YamlWrite, ValuesRoundTripWithTheirKindsInBlockStyle) {
    const ordered_json value = {
        {"version", "5.8.2"},
        {"crf", 22},
        {"qp", 22.0},
        {"speed", 0.5},
        {"big", 1e20},
        {"flag", false},
        {"none", nullptr},
        {"list", ordered_json::array({1, "two", ordered_json::array(), ordered_json::object()})},
        {"nested", {{"z", {{"deep", ordered_json::array({{{"b", 1}, {"a", 2}}})}}}, {"a", "x"}}},
    };
    const std::string text = korvane::dump_yaml(value);
    EXPECT_EQ(korvane::parse_yaml(text), value) << text;
    const ordered_json back = korvane::parse_yaml(text);
    // Equality alone would accept 22 for 22.0, so the two kinds are asked for by name, and the
    // decimal point is looked for in the text.
    EXPECT_TRUE(back["qp"].is_number_float()) << text;
    EXPECT_TRUE(back["crf"].is_number_integer());
    EXPECT_NE(text.find("qp: 22.0"), std::string::npos) << text;
    // A nested map goes on lines of its own, two blanks further in, and not in braces.
    EXPECT_NE(text.find("nested:\n  z:\n"), std::string::npos) << text;
    EXPECT_EQ(back.dump(), value.dump());  // key order included
}

// Texts that plain YAML cannot carry, or that would read back as another value.
const std::vector<std::string>& hostile_texts() {
    // The text with a NUL is given its length, since a literal alone would end at the NUL. The
    // byte order mark is split from "bom" because a hex escape takes in every hex digit after it,
    // and `b` is one. The text of 1500 characters is longer than the 1024 YAML allows a plain key
    // on one line, so as a key it needs another way of writing.
    static const std::vector<std::string> texts = {
        "", " ", "null", "Null", "~", "true", "no", "1:1", "0x1F", "1e3", "1_000", "-1", "+1", ".5", "-.inf",
        ".nan", "2024-01-31", "\"", "'", "\"quoted\"", "it's", "a \"b\" c", "\\", "C:\\dir\\file.mkv",
        "a:b", "a: b", "a:", ":a", ": a", "-", "- a", "-a", "--", "---", "...", "... x", "--- x", "-8:1080",
        "#", "#x", "a #b", "a#b", "?", "? a", "[a, b]", "{a: b}", "a, b", "x[0]", "a]", "a}", ",a", "*a",
        "&a", "!a", "!!str", "|", ">", "%a", "@a", "`a", "<<", "=", "line\nbreak", "\n", "trail\n",
        "tab\there", "cr\rlf", std::string("nul\0byte", 8), "bell\a", "del\x7f", " lead", "trail ",
        "\xc3\xa9t\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x8e\xac film", "nbsp\xc2\xa0",
        "nel\xc2\x85", "ls\xe2\x80\xa8", "ps\xe2\x80\xa9", "\xef\xbb\xbf" "bom", "bad\xff" "utf8",
        "\"/usr/bin/ffmpeg\" -i \"in.mkv\" -x265-params \"dhdr10-info='/a b/meta.json'\" out.mkv",
        std::string(1500, 'k'),
    };
    return texts;
}

TEST(YamlWrite, HostileTextsRoundTripAsValuesAndKeys) {
    for (const std::string& text : hostile_texts()) {
        // Some texts are not valid UTF-8, for which dump() would throw by default. The replace
        // handler lets the trace name them.
        SCOPED_TRACE(ordered_json(text).dump(-1, ' ', true, ordered_json::error_handler_t::replace));
        // The text is placed as a map value, a key, a list entry, and a key and entry further
        // down, where quoting and indentation work together.
        const ordered_json value = {
            {"value", text},
            {text, "as key"},
            {"list", ordered_json::array({text, {{text, ordered_json::array({text})}}})},
        };
        const std::string dumped = korvane::dump_yaml(value);
        EXPECT_EQ(korvane::parse_yaml(dumped), value) << dumped;
        EXPECT_EQ(yaml_detail::read_full(dumped), value) << dumped;
        // Whatever the writer writes stays on the fast reader's path.
        const auto fast = yaml_detail::read_block_form(dumped);
        ASSERT_TRUE(fast.has_value()) << dumped;
        EXPECT_EQ(*fast, value) << dumped;
        // A text dumped alone must be written just as it is after "value: ", which starts the
        // first line and is 7 characters long. For the text null that line is value: "null", and
        // the part cut out is "null" with its quotes. The cut works only because line ends are
        // escaped, so a value never runs over its line.
        EXPECT_EQ(korvane::dump_yaml(text), dumped.substr(dumped.find("value: ") + 7, dumped.find('\n') - 7) + "\n");
    }
}

// Every short text over the characters that matter to YAML: what is written
// reads back the same through both readers.
TEST(YamlWrite, EveryShortTextOfSpecialCharactersRoundTrips) {
    // The last entry is two bytes that belong together, so no text built from these can hold half
    // a character. The 34 entries give 34 + 1,156 + 39,304 texts, and the empty one.
    const std::vector<std::string> alphabet = {" ", "-", ":", "#", ",", "[", "]", "{", "}", "'", "\"", "\\",
                                               "?", "!", "&", "*", "|", ">", "%", "@", "`", ".", "0", "1",
                                               "e", "x", "y", "~", "<", "=", "+", "\n", "\t", "\xc3\xa9"};
    std::vector<std::string> texts = {""};
    for (std::size_t length = 1, from = 0; length <= 3; ++length) {
        // `from` to `to` spans the texts of the previous length. `to` is fixed before the loop
        // because the list grows inside it.
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i)
            for (const auto& c : alphabet) texts.push_back(texts[i] + c);
        from = to;
    }
    int failures = 0;
    for (const std::string& text : texts) {
        const ordered_json value = {{"k", text}, {text, 1}};
        const std::string dumped = korvane::dump_yaml(value);
        const auto fast = yaml_detail::read_block_form(dumped);
        ordered_json full;
        try {
            full = yaml_detail::read_full(dumped);
        } catch (const korvane::YamlError& e) {
            // A refusal is turned into a text, which can never equal the map that was written, so
            // the check below counts it as a failure and prints it.
            full = e.what();
        }
        if (!fast || *fast != value || full != value) {
            ADD_FAILURE() << ordered_json(text).dump() << " written as\n" << dumped;
            // A broken rule could fail tens of thousands of texts, so the test gives up at the
            // eleventh.
            if (++failures > 10) return;
        }
    }
}

// The fast reader either reads a text exactly as the complete reader does or
// leaves it to that reader.
TEST(YamlRead, BlockReaderAgreesWithTheFullReader) {
    // 600 maps, one inside the other and each indented by two more blanks, with a last key at
    // 1200. That is deeper than the 512 levels parse_yaml allows.
    const std::string deep = [] {
        std::string out;
        for (int i = 0; i < 600; ++i) out += std::string(static_cast<std::size_t>(i) * 2, ' ') + "a:\n";
        return out + std::string(1200, ' ') + "b: 1\n";
    }();
    const std::string texts[] = {
        // the block form
        "a: 1\nb:\n  - x\n  - y: 2\n    z: []\n",
        "- - 1\n  - 2\n- c: {}\n  d: []\n",
        "\"k\": \"v\"\n\"y\": ~\nn: 0x10\nf: 1.5e3\nt: yes\n",
        "k:\n  nested value\n",
        "abc",
        "[]",
        "~\n",
        "- a\n- b",
        // forms the fast reader leaves alone
        "a: 1\n  b: 2\n",
        "k: v # comment\n",
        "# head\nk: v\n",
        "k:\n- a\n- b\n",
        "a: b\n---\nc: d\n",
        "--- a\n",
        "k: 'single'\n",
        "k: &anchor x\nj: *anchor\n",
        "k: !!str 12\n",
        "\"k\":v\n",
        "k:  two blanks\n",
        "k: trailing \n",
        "- a\n-  b\n",
        "? a\n: b\n",
        "a:\n  b\n  c\n",
        "k: \"open\n  close\"\n",
        "k: \"\\q\"\n",
        "k: \"\\ud800\"\n",
        "Null: 1\n",
        "~: 1\n",
        "<<: {a: 1}\n",
        "a: 1\n\nb: 2\n",
        "a: 1\r\nb: 2\r\n",
        "a:\n\t- 1\n",
        "k: [1, 2]\n",
        "k: {a: 1}\n",
        "k: |\n  x\n",
        "k:\n",
        "k:",
        "  k: v\n",
        "k: v\nk: w\n",
        "k: - a\n",
        "- a\nk: v\n",
        "k: v\n- a\n",
        "%YAML 1.2\n---\nk: v\n",
        "k: \"\\x41\\u00e9\\U0001F3AC\\L\\P\\e\\/\\ \\t\\0\"\n",
        "k: \"\\N\\_\"\n",
        std::string(1100, 'k') + ": 1\n",
        "\"" + std::string(1100, 'k') + "\": 1\n",
        deep,
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        // Stays empty when the full reader refuses the text. In that case the fast reader must
        // return nothing as well.
        std::optional<ordered_json> full;
        try {
            full = yaml_detail::read_full(text);
        } catch (const korvane::YamlError&) {
        }
        const auto fast = yaml_detail::read_block_form(text);
        // Returning nothing is accepted here for each text, because parse_yaml can then go to the
        // full reader. What must not happen is an answer that differs.
        if (fast) {
            ASSERT_TRUE(full.has_value()) << "the fast reader took text the full reader refuses";
            EXPECT_EQ(*fast, *full);
            const auto text_of = [](const ordered_json& v) {
                return v.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
            };
            EXPECT_EQ(text_of(*fast), text_of(*full));  // key order included
        }
    }
    // The block form itself stays on the fast path.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(yaml_detail::read_block_form(texts[i]).has_value()) << texts[i];
}

// Long lists near the top (the queue's videos) are read and written an entry
// at a time on several threads: the same texts and values as one at a time,
// and the same refusals wherever an entry goes wrong.
TEST(YamlRead, LongListsReadApartAgreeWithTheFullReader) {
    const auto entry = [](int i) {
        return fmt::format("  - source: /videos/{}.mkv\n    tracks:\n      - index: {}\n        lang: \"und\"\n"
                           "    flags: {{}}\n",
                           i, i);
    };
    // `change` gets each entry's number and usual text and returns what is to stand there, so a
    // case can spoil one entry and leave the other 39 as they are.
    const auto queue = [&](int n, auto&& change) {
        std::string out = "queue:\n";
        for (int i = 0; i < n; ++i) out += change(i, entry(i));
        return out;
    };
    const auto same = [](int, std::string e) { return e; };
    struct Case {
        const char* name;
        std::string text;
        bool fast;  // stays on the fast path
    };
    // The spoiled entries stand at the start, near the end and at the very end, so that the
    // trouble falls in different parts of a list read in pieces. An entry's dash is at column 2
    // and its keys at column 4, counted from 0: "odd" with three blanks before it fits neither,
    // and with two it lines up with the dashes.
    const std::vector<Case> cases = {
        {"a long queue", queue(40, same), true},
        {"then a key after it", queue(40, same) + "version: 7\n", true},
        {"no final line end", [&] { auto t = queue(40, same); t.pop_back(); return t; }(), true},
        {"a document that is a long list", [] {
             std::string out;
             for (int i = 0; i < 40; ++i) out += fmt::format("- a: {}\n  b:\n    - {}\n", i, i);
             return out;
         }(), true},
        {"long lists of lists", [] {
             std::string out = "k:\n";
             for (int i = 0; i < 40; ++i) out += fmt::format("  - - {}\n    - x\n", i);
             return out;
         }(), true},
        {"a blank line in entry 33",
         queue(40, [](int i, std::string e) { return i == 33 ? e + "\n" : e; }), false},
        {"a comment line in entry 34",
         queue(40, [](int i, std::string e) { return i == 34 ? e + "    # note\n" : e; }), false},
        {"an entry one column out",
         queue(40, [](int i, std::string e) { return i == 35 ? e + "   odd: 1\n" : e; }), false},
        {"a line at the dash column that is no entry",
         queue(40, [](int i, std::string e) { return i == 36 ? e + "  odd: 1\n" : e; }), false},
        {"a dash with two blanks",
         queue(40, [](int i, std::string e) { return i == 37 ? "  -  x: 1\n" : e; }), false},
        {"a single-quoted text in the last entry",
         queue(40, [](int i, std::string e) { return i == 39 ? "  - 'x'\n" : e; }), false},
        {"an anchor in entry 0",
         queue(40, [](int i, std::string e) { return i == 0 ? "  - &a x\n" : e; }), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ordered_json> full;
        try {
            full = yaml_detail::read_full(c.text);
        } catch (const korvane::YamlError&) {
        }
        const auto fast = yaml_detail::read_block_form(c.text);
        // One bad entry must send the whole text to the full reader, as a list put together from
        // the good ones would be wrong. The unspoiled texts must in turn not be given up.
        EXPECT_EQ(fast.has_value(), c.fast);
        if (fast) {
            ASSERT_TRUE(full.has_value());
            EXPECT_EQ(fast->dump(), full->dump());
        }
    }
}

TEST(YamlWrite, LongListsWrittenApartMatchEachEntryWrittenAlone) {
    ordered_json value = ordered_json::object();
    // `list` refers into `value`, whose ordered object keeps its members in a vector. Adding
    // another key to `value` could move them and leave the reference dangling.
    ordered_json& list = value["queue"] = ordered_json::array();
    for (int i = 0; i < 50; ++i)
        list.push_back({{"source", fmt::format("/videos/{}.mkv", i)},
                        {"tracks", ordered_json::array({{{"index", i}, {"lang", "1024"}}})},
                        {"empty", ordered_json::array()}});
    // The list also ends in a plain text and a list, so entries that are not maps are joined on
    // correctly as well.
    list.push_back("a text");
    list.push_back(ordered_json::array({1, 2}));
    std::string expected = "queue:\n";
    for (const auto& item : list) {
        // One entry is written the plain way.
        const std::string alone = korvane::dump_yaml({{"queue", ordered_json::array({item})}});
        expected += alone.substr(std::string("queue:\n").size());
    }
    const std::string dumped = korvane::dump_yaml(value);
    EXPECT_EQ(dumped, expected);
    EXPECT_EQ(yaml_detail::read_block_form(dumped)->dump(), value.dump());

    // A value no YAML holds fails the write as it would one entry at a time.
    list[40]["tracks"][0]["blob"] = ordered_json::binary({1, 2, 3});
    EXPECT_THROW(korvane::dump_yaml(value), korvane::YamlError);
}

// Every kind of value the writer stores comes back through the fast reader,
// exactly as the complete reader reads it.
TEST(YamlRead, EveryKindOfStoredValueStaysOnTheFastPath) {
    const double inf = std::numeric_limits<double>::infinity();
    // The numbers include the ends of the signed and unsigned ranges, the largest double and
    // 5e-324, the smallest above zero. The texts include stray bytes and characters cut short,
    // which are not valid UTF-8. -0.0 has to stay at index 9, where its sign is checked at the
    // end.
    const ordered_json scalars = ordered_json::array({
        nullptr, true, false, 0, -1, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max(),
        std::numeric_limits<unsigned long long>::max(), 0.0, -0.0, 0.1, 22.0, -1.5e-7, 1e20, 1e300, 5e-324,
        std::numeric_limits<double>::max(), inf, -inf, "", "text", "1024", "\xff", "a\xc3", "\xed\xa0\x80",
        "/videos/caf\xe9 \x80\xfe.mkv", "\xc3\xa9\xe2\x82", std::string(1200, 'p'), std::string(1200, '\xfe'),
        ordered_json::array(), ordered_json::object()});
    ordered_json value = ordered_json::object();
    value["scalars"] = scalars;
    // NaN is kept out of the list under a key of its own, so that it can be taken out before the
    // comparison, which it would always fail.
    value["nan"] = std::numeric_limits<double>::quiet_NaN();
    ordered_json& keys = value["keys"] = ordered_json::object();
    for (const auto& s : scalars)
        if (s.is_string()) keys[s.get<std::string>()] = s;
    value["nested"] = ordered_json::array({ordered_json::array({ordered_json::array({1}), ordered_json::object()}),
                                           {{std::string(1100, 'k'), {{"x", ordered_json::array({1, 2})}}},
                                            {std::string(1100, '\xfe'), ordered_json::array({"y"})}}});
    value["lists of maps"] = ordered_json::array({{{"a", 1}, {"b", {{"c", ordered_json::array({{{"d", "e"}}})}}}}});

    const std::string dumped = korvane::dump_yaml(value);
    const auto fast = yaml_detail::read_block_form(dumped);
    ASSERT_TRUE(fast.has_value()) << dumped.substr(0, 2000);
    const ordered_json full = yaml_detail::read_full(dumped);
    for (const ordered_json* back : {&*fast, &full}) {
        ASSERT_TRUE(std::isnan(back->at("nan").get<double>()));
        ordered_json without_nan = *back;
        without_nan.erase("nan");
        ordered_json expected = value;
        expected.erase("nan");
        // Kinds and key order too; compared as texts, not printed (the values are long).
        const auto text = [](const ordered_json& v) { return v.dump(-1, ' ', false, ordered_json::error_handler_t::replace); };
        // This comparison is the one that proves the bytes: the text form on the next line
        // replaces invalid ones, so two different bad bytes would look the same there.
        EXPECT_TRUE(without_nan == expected);
        EXPECT_TRUE(text(without_nan) == text(expected));
        EXPECT_TRUE(std::signbit(back->at("scalars")[9].get<double>()));
    }
}

TEST(YamlFiles, SaveReplacesThroughATemporaryFile) {
    constexpr auto most = korvane::most_config_file_bytes;
    kvtest::TempDir dir;
    const auto file = dir / "queue.yaml";
    korvane::save_yaml_file(file, {{"queue", ordered_json::array()}}, most);
    EXPECT_EQ(korvane::load_yaml_file(file, most), (ordered_json{{"queue", ordered_json::array()}}));
    // The second save meets a file that already exists, and the new content has to take its place
    // entirely.
    korvane::save_yaml_file(file, {{"queue", ordered_json::array({"a"})}}, most);
    EXPECT_EQ(korvane::load_yaml_file(file, most)["queue"][0], "a");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary left behind

    EXPECT_THROW(korvane::save_yaml_file(dir / "missing" / "x.yaml", {{"a", 1}}, most), tarvik::OSError);
    // The failed save must not have created the folder it was missing.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_THROW(korvane::load_yaml_file(dir / "absent.yaml", most), tarvik::FileNotFoundError);

    // Past its limit a text is neither written nor read.
    const std::string held = kvtest::read_file(file);
    // The limit is the size of the file as it stands. A second entry makes the text longer than
    // that, so the save is refused, and the file must still hold the old text.
    EXPECT_THROW(korvane::save_yaml_file(file, {{"queue", ordered_json::array({"a", "b"})}}, held.size()),
                 korvane::YamlError);
    EXPECT_EQ(kvtest::read_file(file), held);
    // One byte below the file's size is enough for the read to be refused.
    EXPECT_THROW(korvane::load_yaml_file(file, held.size() - 1), korvane::YamlError);

    kvtest::write_file(dir / "bom.yaml", "\xEF\xBB\xBFname: caf\xC3\xA9\n");
    // If the byte order mark were taken as part of the text, the first key would not be "name" and
    // this lookup would miss it.
    EXPECT_EQ(korvane::load_yaml_file(dir / "bom.yaml", most)["name"], "caf\xC3\xA9");
}

}  // namespace

namespace {

// What is wrong with a text is told in the program's words, with where it was found.
TEST(YamlRead, WhatIsWrongIsToldInTheProgramsWords) {
    const auto repeat = [](const std::string& part, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += part;
        return out;
    };
    // The position is checked only up to the word "column", which leaves open the exact column at
    // which a reader gives up.
    const std::pair<std::string, std::string> cases[] = {
        // Past the complete reader's own depth: it stops where it gave up.
        {repeat("- ", 100'000) + "x\n", "The text is nested more than 512 levels deep (line 1, column "},
        {repeat("[", 100'000), "The text is nested more than 512 levels deep (line 1, column "},
        // Past the program's depth, within the complete reader's.
        {repeat("[", 600) + repeat("]", 600) + "\n", "The text is nested more than 512 levels deep"},
        {"version: 5.8.2\ntheme: [dark\n", "Invalid YAML: "},
    };
    for (const auto& [text, told] : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        try {
            korvane::parse_yaml(text);
            ADD_FAILURE() << "read";
        } catch (const korvane::YamlError& e) {
            const std::string what = e.what();
            EXPECT_TRUE(what.starts_with(told)) << what;
            // The library begins its own messages with its name, so finding it would mean that one
            // was passed on as it came.
            EXPECT_EQ(what.find("yaml-cpp"), std::string::npos) << what;
        }
    }
}

// A list at the top, or one level below it, of more entries than allowed is
// refused whichever reader takes the text; deeper lists are not counted.
TEST(YamlRead, AListPastItsMostEntriesIsRefusedByEitherReader) {
    const auto entries = [](int n, const std::string& each) {
        std::string out;
        for (int i = 0; i < n; ++i) out += each;
        return out;
    };
    // The limit used below is 40. The flow form case repeats its entry 40 times and adds one
    // without a comma, which makes 41, and the comment line in another case keeps the text from
    // the fast reader. The two long inner lists pass the limit by far but lie inside an entry.
    const struct {
        const char* label;
        std::string text;
        bool refused;
    } cases[] = {
        {"at the most", "queue:\n" + entries(40, "  - a: 1\n"), false},
        {"one past, block form", "queue:\n" + entries(41, "  - a: 1\n"), true},
        {"one past, with a comment", "# by hand\nqueue:\n" + entries(41, "  - a: 1\n"), true},
        {"one past, flow form", "queue: [" + entries(40, "{a: 1}, ") + "{a: 1}]\n", true},
        {"one past, at the top", entries(41, "- 1\n"), true},
        {"a long list inside an entry", "queue:\n  - a:\n" + entries(100, "      - 1\n"), false},
        {"a long list inside an entry, flow form", "queue: [{a: [" + entries(100, "1, ") + "1]}]\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.refused) {
            EXPECT_NO_THROW(korvane::parse_yaml(c.text, 40));
            continue;
        }
        try {
            korvane::parse_yaml(c.text, 40);
            ADD_FAILURE() << "read";
        } catch (const korvane::TooManyEntries& e) {
            // The error carries both numbers, so a caller can tell how many entries were met and
            // how many are allowed.
            EXPECT_EQ(e.entries, 41u);
            EXPECT_EQ(e.most, 40u);
        }
        // With no limit given the same text is read, so the refusal came from the count of entries
        // and from nothing else in the text.
        EXPECT_NO_THROW(korvane::parse_yaml(c.text));
    }
}

}  // namespace
