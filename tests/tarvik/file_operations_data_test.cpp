/*
 * Checks the CSV, JSON and INI helpers by writing text into a temporary folder, running the
 * library on it and comparing exact bytes, rows or dictionaries. CSV and JSON are tested both
 * ways, against fixed output text and by saving and then loading, while INI is tested for reading
 * alone. Short INI cases pass through ini(), which turns a string into a file and then into a
 * ConfigDict, and section() builds the values to compare with. The last tests call config_dict and
 * config_namespace directly, because they need several files, a folder search or attribute access.
 */
#include "tarvik/file_operations_data.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "support/test_support.h"
#include "tarvik/errors.h"
#include "tarvik_test_helpers.h"

namespace fs = std::filesystem;
using kvtest::read_file;
using kvtest::TempDir;
using kvtest::write_file;
using Rows = std::vector<std::vector<std::string>>;

// ---------------------------------------------------------------- CSV

TEST(Csv, WritesEveryFieldQuotedWithCrLf) {
    TempDir t;
    // A null cell becomes an empty quoted field, so it can't be told from an empty string when the
    // file is read back.
    tarvik::list_to_csv({{"a", "b"}, {nullptr, 1}}, t / "out.csv");
    EXPECT_EQ(read_file(t / "out.csv"), "\"a\",\"b\"\r\n\"\",\"1\"\r\n");

    // Writing to the same path again replaces the first content. The double 2.0 keeps its ".0",
    // the inner quote is doubled, and a row without cells leaves a bare CR LF.
    tarvik::list_to_csv({{1.5, 2.0, true, -7, std::string("x\"y")}, {}}, t / "out.csv");
    EXPECT_EQ(read_file(t / "out.csv"), "\"1.5\",\"2.0\",\"True\",\"-7\",\"x\"\"y\"\r\n\r\n");
}

TEST(Csv, RoundTripOfHardFields) {
    TempDir t;
    const Rows rows = {
        {"plain", "with, comma", "with \"quotes\"", ""},
        {"two\nlines", "cr lf\r\ninside", "\"", "trailing blank "},
        {"ünïcödé", " leading blank", ",", "\"\""},
        {"single"},
    };
    std::vector<tarvik::CsvRow> in;
    // Each string of the row becomes one cell, through the iterator-range constructor of CsvRow.
    for (const auto& r : rows) in.emplace_back(r.begin(), r.end());
    tarvik::list_to_csv(in, t / "rt.csv");
    Rows expected = rows;
    expected[1][1] = "cr lf\ninside";  // line breaks read back as line feeds
    EXPECT_EQ(tarvik::csv_to_list(t / "rt.csv"), expected);
}

TEST(Csv, ReadsLooseText) {
    struct Case {
        const char* what;
        std::string text;
        Rows expected;
    };
    // Reading is lenient where writing is strict. In "ab"c,d the closing quote ends the quoted
    // part, but the field runs on to the comma and gives abc. A quote counts as an opening one at
    // the start of a field, so a"b keeps its quote.
    const std::vector<Case> cases = {
        {"unquoted", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"no final line end", "a,b", {{"a", "b"}}},
        {"empty line is an empty row", "a\n\nb\n", {{"a"}, {}, {"b"}}},
        {"empty fields", ",,\n", {{"", "", ""}}},
        {"trailing comma", "a,\n", {{"a", ""}}},
        {"text after a closing quote", "\"ab\"c,d\n", {{"abc", "d"}}},
        {"quote inside an unquoted field", "a\"b,c\n", {{"a\"b", "c"}}},
        {"quoted line break", "\"x\ny\",z\r\n", {{"x\ny", "z"}}},
        {"quote left open at the end", "\"abc", {{"abc"}}},
        {"empty file", "", {}},
    };
    TempDir t;
    for (const auto& c : cases) {
        write_file(t / "in.csv", c.text);
        EXPECT_EQ(tarvik::csv_to_list(t / "in.csv"), c.expected) << c.what;
    }
    EXPECT_THROW(tarvik::csv_to_list(t / "missing.csv"), tarvik::FileNotFoundError);
}

// ---------------------------------------------------------------- JSON

TEST(Json, SaveLayout) {
    TempDir t;
    nlohmann::ordered_json data;
    data["zeta"] = "café";
    data["alpha"] = {1, 2};
    data["empty"] = nlohmann::ordered_json::object();
    tarvik::save_json(data, t / "d.json");
    EXPECT_EQ(read_file(t / "d.json"),
              "{\n    \"zeta\": \"caf\\u00e9\",\n    \"alpha\": [\n        1,\n        2\n    ],\n    \"empty\": {}\n}");
    tarvik::save_json(data, t / "d.json", 2, {.ensure_ascii = false});
    EXPECT_EQ(read_file(t / "d.json"),
              "{\n  \"zeta\": \"café\",\n  \"alpha\": [\n    1,\n    2\n  ],\n  \"empty\": {}\n}");
}

TEST(Json, LoadRoundTripAndFailures) {
    TempDir t;
    const auto data = nlohmann::ordered_json::parse(R"({"b": {"x": [1, "two", null]}, "a": 1.5, "ü": "😀"})");
    tarvik::save_json(data, t / "d.json");
    const auto back = tarvik::load_json(t / "d.json");
    EXPECT_EQ(back, data);
    EXPECT_EQ(back.begin().key(), "b");  // stored order kept

    // Text that is no JSON, and numbers JSON cannot hold.
    for (const char* bad : {"{\"a\": ", "{\"a\": 1e400}", "[-1e400]", "{\"a\": 1e999999999999}"}) {
        write_file(t / "bad.json", bad);
        EXPECT_THROW(tarvik::load_json(t / "bad.json"), tarvik::ValueError) << bad;
    }
    // The same file is loaded twice, so the option alone decides between the refusal and the value
    // 1.
    write_file(t / "comments.json", "// note\n{\"a\": 1}");
    EXPECT_THROW(tarvik::load_json(t / "comments.json"), tarvik::ValueError);
    EXPECT_EQ(tarvik::load_json(t / "comments.json", {.ignore_comments = true})["a"], 1);
    EXPECT_THROW(tarvik::load_json(t / "missing.json"), tarvik::FileNotFoundError);
}

// ---------------------------------------------------------------- INI

namespace {

// Runs the reader on a text as if it were a config file. The false stands where AutoFindInAFolder
// passes a folder to search, and the true is the verify flag that FilesInOrderLaterWins tries both
// ways.
tarvik::ConfigDict ini(const std::string& text, tarvik::IniOptions options = {}) {
    TempDir t;
    write_file(t / "c.ini", text);
    return tarvik::config_dict((t / "c.ini").string(), false, true, std::move(options));
}

// Filled by assignment, so if a key were listed twice the last value would stay.
tarvik::ConfigSection section(std::initializer_list<std::pair<const std::string, std::string>> v) {
    tarvik::ConfigSection s;
    for (const auto& [k, x] : v) s[k] = x;
    return s;
}

}  // namespace

TEST(Ini, OptionNamesAreLowerCasedSectionNamesKept) {
    const auto d = ini("[Main]\nName=x\n");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d.at("Main"), section({{"name", "x"}}));
}

TEST(Ini, ReadingRules) {
    struct Case {
        const char* what;
        std::string text;
        // A list of pairs and not a map, because the loop below also compares the order of the
        // sections.
        std::vector<std::pair<std::string, tarvik::ConfigSection>> expected;
    };
    // DEFAULT gives its options to the other sections but is no entry of its own, so that case
    // expects two sections and not three. In the reference case Data is stored as data, giving
    // /srv/data, and %(DATA)s is lower-cased before the lookup, so logs becomes /srv/data/logs.
    // The header [a]b] rest ends at its last bracket, which gives the name a]b.
    const std::vector<Case> cases = {
        {"colon delimiter and blanks around",
         "[s]\nkey : value with blanks  \nother=a=b\n",
         {{"s", section({{"key", "value with blanks"}, {"other", "a=b"}})}}},
        {"comments and empty lines",
         "# top\n; also\n[s]\n  # indented comment\na = 1\n\n",
         {{"s", section({{"a", "1"}})}}},
        {"continuation lines",
         "[s]\ntext = first\n  second\n\n  after blank\nnext = 2\n",
         {{"s", section({{"text", "first\nsecond\n\nafter blank"}, {"next", "2"}})}}},
        {"comment inside a continued value is skipped",
         "[s]\ntext = first\n# note\n  second\n",
         {{"s", section({{"text", "first\nsecond"}})}}},
        {"DEFAULT applies to every section, own values win",
         "[DEFAULT]\nhost = local\nport = 1\n[a]\nport = 2\n[b]\nx = y\n",
         {{"a", section({{"host", "local"}, {"port", "2"}})},
          {"b", section({{"host", "local"}, {"port", "1"}, {"x", "y"}})}}},
        {"references within the section and from DEFAULT",
         "[DEFAULT]\nroot = /srv\n[paths]\nData = %(root)s/data\nlogs = %(DATA)s/logs\npct = 100%%\n",
         {{"paths", section({{"root", "/srv"},
                             {"data", "/srv/data"},
                             {"logs", "/srv/data/logs"},
                             {"pct", "100%"}})}}},
        {"a reference takes the section's own value",
         "[DEFAULT]\nname = d\ngreet = hi %(name)s\n[s]\nname = s\n",
         {{"s", section({{"name", "s"}, {"greet", "hi s"}})}}},
        {"section header text after the bracket",
         "[a]b] rest\nk = v\n",
         {{"a]b", section({{"k", "v"}})}}},
        {"CR LF line ends",
         "[s]\r\nk = v\r\n  more\r\n",
         {{"s", section({{"k", "v\nmore"}})}}},
    };
    for (const auto& c : cases) {
        const auto d = ini(c.text);
        // Stops the test on a wrong count, since the loop below indexes c.expected by position.
        ASSERT_EQ(d.size(), c.expected.size()) << c.what;
        std::size_t i = 0;
        for (const auto& [name, values] : d) {
            EXPECT_EQ(name, c.expected[i].first) << c.what;
            EXPECT_EQ(values, c.expected[i].second) << c.what;
            ++i;
        }
    }
}

TEST(Ini, Refusals) {
    EXPECT_THROW(ini("[s]\na = 1\n[s]\n"), tarvik::DuplicateSectionError);
    // The two names clash after lower-casing, when both are a.
    EXPECT_THROW(ini("[s]\na = 1\nA = 2\n"), tarvik::DuplicateOptionError);
    // A second DEFAULT header is accepted as such; the error is about the option that it sets
    // again.
    EXPECT_THROW(ini("[DEFAULT]\na = 1\n[DEFAULT]\na = 2\n"), tarvik::DuplicateOptionError);
    EXPECT_THROW(ini("a = 1\n[s]\n"), tarvik::MissingSectionHeaderError);
    EXPECT_THROW(ini("[s]\njust words\n"), tarvik::IniParsingError);
    EXPECT_THROW(ini("[s]\n= no name\n"), tarvik::IniParsingError);
    // A percent sign must start a reference or be doubled, so 50% is a syntax error where 100%%
    // reads as 100%.
    EXPECT_THROW(ini("[s]\nbad = 50%\n"), tarvik::InterpolationSyntaxError);
    EXPECT_THROW(ini("[s]\nbad = %(open\n"), tarvik::InterpolationSyntaxError);
    // Each option refers to the other, so expansion would go on without end if its depth were not
    // limited.
    EXPECT_THROW(ini("[s]\na = %(b)s\nb = %(a)s\n"), tarvik::InterpolationDepthError);
    try {
        ini("[s]\nwhere = %(missing)s/x\n");
        FAIL();
    } catch (const tarvik::InterpolationMissingOptionError& e) {
        EXPECT_NE(std::string(e.what()).find("'missing'"), std::string::npos) << e.what();
    }
    // Every refusal is an INI failure and an invalid value.
    EXPECT_THROW(ini("[s]\na = %(x)s\n"), tarvik::IniError);
    EXPECT_THROW(ini("[s]\na = %(x)s\n"), tarvik::ValueError);
}

TEST(Ini, ReaderOptions) {
    // Each line changes one option. The first cuts "1 ; note" at the prefix and drops the blank
    // before it, and the third lets the later of two equal names win, where Refusals shows an
    // error.
    EXPECT_EQ(ini("[s]\na = 1 ; note\n", {.inline_comment_prefixes = {";"}}).at("s"), section({{"a", "1"}}));
    EXPECT_EQ(ini("[s]\na = 50%\n", {.interpolation = false}).at("s"), section({{"a", "50%"}}));
    EXPECT_EQ(ini("[s]\na = 1\na = 2\n", {.strict = false}).at("s"), section({{"a", "2"}}));
    EXPECT_EQ(ini("[s]\na -> 1\n", {.delimiters = {"->"}}).at("s"), section({{"a", "1"}}));
}

TEST(ConfigDict, FilesInOrderLaterWins) {
    TempDir t;
    write_file(t / "one.ini", "[s]\na = 1\nb = 1\n[only_one]\nx = 1\n");
    write_file(t / "two.ini", "[s]\nb = 2\n[only_two]\ny = 2\n");
    // The missing file stands in the middle, so the test also shows that reading goes on after it,
    // whatever the verify flag says.
    const std::vector<std::string> files = {(t / "one.ini").string(), (t / "missing.ini").string(),
                                            (t / "two.ini").string()};
    kvtest::LogCapture log{"tarvik"};
    for (bool verify : {true, false}) {
        const auto d = tarvik::config_dict(files, false, verify);
        EXPECT_EQ(d.at("s"), section({{"a", "1"}, {"b", "2"}}));
        std::vector<std::string> names;
        for (const auto& [n, v] : d) names.push_back(n);
        // Sections keep the place of their first appearance: two.ini changes s, yet s stays in
        // front.
        EXPECT_EQ(names, (std::vector<std::string>{"s", "only_one", "only_two"}));
    }
    // The message names the files as they were passed, the missing one included.
    EXPECT_TRUE(log.has("INFO:config files to be used: ['" + files[0] + "', '" + files[1] + "', '" + files[2] + "']"))
        << log.text();
    EXPECT_TRUE(tarvik::config_dict().empty());
    EXPECT_TRUE(tarvik::config_dict("").empty());
}

TEST(ConfigDict, AutoFindInAFolder) {
    TempDir t;
    fs::create_directories(t / "deep/er");
    write_file(t / "a.INI", "[a]\nk = 1\n");
    write_file(t / "deep/er/b.cfg", "[b]\nk = 2\n");
    write_file(t / "deep/c.config", "[c]\nk = 3\n");
    write_file(t / "deep/not.txt", "[d]\nk = 4\n");
    const auto d = tarvik::config_dict({}, t.path());
    EXPECT_EQ(d.size(), 3u);
    // Counted by name and not compared in order, because a folder listing has no fixed order.
    EXPECT_EQ(d.count("a") + d.count("b") + d.count("c"), 3u);
    EXPECT_EQ(d.count("d"), 0u);
}

TEST(ConfigNamespace, SectionsWithLowerCaseFallback) {
    TempDir t;
    write_file(t / "c.ini", "[Main]\nName = x\n[other]\nk = v\n");
    const auto ns = tarvik::config_namespace((t / "c.ini").string());
    // An exact name is found directly. "NAME" and "OTHER" match nothing as written and are found
    // on a second try in lower case, as name and other.
    EXPECT_EQ(ns.get_attr("Main").as_config_namespace().get_attr("name").as_string(), "x");
    EXPECT_EQ(ns.get_attr("Main").as_config_namespace().get_attr("NAME").as_string(), "x");
    EXPECT_EQ(ns.get_attr("OTHER").as_config_namespace().get_attr("k").as_string(), "v");
    EXPECT_THROW(ns.get_attr("none"), tarvik::AttributeError);

    write_file(t / "p.ini", "[s]\nkeys = 1\n");
    try {
        tarvik::config_namespace((t / "p.ini").string());
        FAIL();
    } catch (const tarvik::AttributeError& e) {
        EXPECT_STREQ(e.what(), "Key name 'keys' is protected");
    }
    // Protected names are refused for sections as well as for options: here list is a section,
    // above keys is an option.
    write_file(t / "q.ini", "[list]\nk = 1\n");
    EXPECT_THROW(tarvik::config_namespace((t / "q.ini").string()), tarvik::AttributeError);
}
