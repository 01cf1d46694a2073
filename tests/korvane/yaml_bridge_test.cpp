/*
 * Checks the bridge between YAML text and ordered_json: parse_yaml gives plain scalars their
 * types, dump_yaml writes values so that they come back the same, and the file functions add
 * saving and loading on disk. The reader takes words such as yes and on as booleans, so the writer
 * has to quote any text that could be mistaken for another kind of value. Key order is kept in
 * both directions.
 */
#include "korvane/yaml_bridge.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/test_support.h"
#include "tarvik/errors.h"

using korvane::ordered_json;

namespace {

TEST(YamlRead, ScalarsAreTypedExplicitly) {
    // Quotes or an explicit tag override the look of a scalar: '1024' stays text, and !!int "12"
    // becomes a number. Things that merely start like a number, such as 5.8.2 or 1:1, remain text.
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
        const ordered_json v = korvane::parse_yaml(std::string("v: ") + text)["v"];
        EXPECT_EQ(v, expected);
        // The value check is not enough, because this JSON library holds 22 and 22.0 to be equal.
        // The type tells an integer from a float, and the largest 64-bit number, which fits only
        // an unsigned integer, from a signed one.
        EXPECT_EQ(v.type(), expected.type());
    }
    // Kept out of the table because NaN is not equal even to itself, so an equality check could
    // not pass.
    const ordered_json inf = korvane::parse_yaml("a: .inf\nb: -.Inf\nc: .nan");
    EXPECT_TRUE(std::isinf(inf["a"].get<double>()) && inf["a"].get<double>() > 0);
    EXPECT_TRUE(std::isinf(inf["b"].get<double>()) && inf["b"].get<double>() < 0);
    EXPECT_TRUE(std::isnan(inf["c"].get<double>()));
}

TEST(YamlRead, MapsKeepTheirOrderAndBadInputFails) {
    const ordered_json v = korvane::parse_yaml("zeta: 1\nalpha:\n  - {b: 2, a: 1}\n  - x\nmid: {}\nempty: []\n");
    ASSERT_TRUE(v.is_object());
    std::vector<std::string> keys;
    for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid", "empty"}));
    // Order holds in inner flow maps too: b was written before a and must still come first.
    EXPECT_EQ(v["alpha"][0].begin().key(), "b");
    EXPECT_TRUE(v["mid"].is_object() && v["mid"].empty());
    EXPECT_TRUE(v["empty"].is_array() && v["empty"].empty());
    EXPECT_TRUE(korvane::parse_yaml("").is_null());

    // In turn: a list left open, a second mapping on the same line, a key that is not a scalar,
    // and an integer tag on a word. Each must throw and not give a partial value.
    for (const char* bad : {"a: [1, 2", "a: b: c", "? [a, b]\n: 1", "a: !!int abc"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(korvane::parse_yaml(bad), korvane::YamlError);
    }
}

TEST(YamlWrite, TextsThatLookLikeOtherValuesAreQuoted) {
    // Each must read back as the same text, under any YAML reader's rules.
    const char* texts[] = {"1024", "yes", "No", "on", "1:1", "null", "~", "", "True", "0x1F", "1e5", ".inf",
                           "2024-01-31", "2024-01-31 12:30:05", "0755", "1_000", "0b101", "y", "N", "=", "<<",
                           "- x", "#x", "a: b", " lead", "trail ", "é", "C:\\path\\x", "line\nbreak", "5.8.2",
                           "-8:1080", "[a]", "{a}", "*star", "&amp", "!tag", "%pct", "@at", "`tick", "'", "\""};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // The text is used both as a value and as a key, since an unquoted key such as null or yes
        // can be misread just as a value can.
        const ordered_json value = {{"k", text}, {text, "as key"}};
        const std::string dumped = korvane::dump_yaml(value);
        const ordered_json back = korvane::parse_yaml(dumped);
        EXPECT_EQ(back, value) << dumped;
    }
    for (const char* text : {"1024", "yes", "1:1", "null", "~", "2024-01-31"}) {
        EXPECT_TRUE(korvane::yaml_needs_quotes(text)) << text;
        // Looks for the double quotes in the output itself. A round trip alone would not show
        // them, since the text could come back right through this reader and still be misread by
        // another.
        EXPECT_NE(korvane::dump_yaml({{"k", text}}).find(std::string("\"") + text + "\""), std::string::npos);
    }
    for (const char* text : {"HEVC (x265)", "medium", "yuv420p10le", "/dev/dri/renderD128"})
        EXPECT_FALSE(korvane::yaml_needs_quotes(text)) << text;
}

TEST(YamlWrite, ValuesRoundTripWithTheirKindsInBlockStyle) {
    // Every kind of value is present, with empty and nested containers. 1e20 is beyond the largest
    // 64-bit integer, about 1.8e19, so it can only survive as a float.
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
    // The equality above would accept an integer 22 here, so the kind is checked separately. The
    // writer keeps it by printing the ".0".
    EXPECT_TRUE(back["qp"].is_number_float()) << text;
    EXPECT_TRUE(back["crf"].is_number_integer());
    EXPECT_NE(text.find("qp: 22.0"), std::string::npos) << text;
    EXPECT_NE(text.find("nested:\n  z:\n"), std::string::npos) << text;
    EXPECT_EQ(back.dump(), value.dump());  // key order included
}

TEST(YamlFiles, SaveReplacesThroughATemporaryFile) {
    kvtest::TempDir dir;
    const auto file = dir / "queue.yaml";
    korvane::save_yaml_file(file, {{"queue", ordered_json::array()}});
    EXPECT_EQ(korvane::load_yaml_file(file), (ordered_json{{"queue", ordered_json::array()}}));
    // The second save goes over an existing file and must replace its content, not add to it or
    // fail.
    korvane::save_yaml_file(file, {{"queue", ordered_json::array({"a"})}});
    EXPECT_EQ(korvane::load_yaml_file(file)["queue"][0], "a");
    std::size_t entries = 0;
    // Only the count matters, so the loop variable is marked as deliberately unused to keep the
    // compiler quiet.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary left behind

    // Saving does not create a missing folder; it throws, and the next check sees that none was
    // made on the way.
    EXPECT_THROW(korvane::save_yaml_file(dir / "missing" / "x.yaml", {{"a", 1}}), tarvik::OSError);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    EXPECT_THROW(korvane::load_yaml_file(dir / "absent.yaml"), tarvik::FileNotFoundError);

    // The file begins with the three bytes of a UTF-8 byte order mark. They must be skipped, or
    // they would become part of the first key and looking up "name" would not find it.
    kvtest::write_file(dir / "bom.yaml", "\xEF\xBB\xBFname: caf\xC3\xA9\n");
    EXPECT_EQ(korvane::load_yaml_file(dir / "bom.yaml")["name"], "caf\xC3\xA9");
}

}  // namespace
