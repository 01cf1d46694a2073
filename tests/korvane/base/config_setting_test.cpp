#include "korvane/base/config_setting.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "support/test_support.h"

namespace {

using Outcome = korvane::TopLevelSetting::Outcome;

struct ByYaml {
    std::string text;
    bool quoted = false;  // a quoted scalar carries the non-specific tag "!"
    bool operator==(const ByYaml&) const = default;
};

// What a YAML reader makes of the same text: the language text, or nothing.
std::optional<ByYaml> by_yaml(const std::string& text) {
    try {
        const YAML::Node config = YAML::Load(text);
        if (!config.IsMap()) return std::nullopt;
        const YAML::Node language = config["language"];
        if (!language.IsDefined() || !language.IsScalar()) return std::nullopt;
        return ByYaml{language.as<std::string>(), language.Tag() == "!"};
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

// The lean reading takes the forms the program writes (and plain hand edits
// of them) and gives what a YAML reader gives; anything else it leaves to one.
TEST(TopLevelSetting, ReadsTheWrittenFormsAsYamlDoesAndLeavesTheRest) {
    const std::pair<std::string, Outcome> cases[] = {
        {"version: 5.8.2\nlanguage: deu\ntheme: dark\n", Outcome::Found},
        {"language: \"fra\"\n", Outcome::Found},
        {"language: 'ita'\n", Outcome::Found},
        {"\"language\": spa\n", Outcome::Found},
        {"language: deu  # my choice\n", Outcome::Found},
        {"language: true\n", Outcome::Found},
        {"# edited by hand\n\nlanguage: rus\n", Outcome::Found},
        {"profiles:\n  Mine:\n    language: jpn\n    x265: ~\nlanguage: kor\n", Outcome::Found},  // only the top level
        {"custom_after_run_scripts:\n  beep: \"echo \\\"language: x\\\"\"\nlanguage: pol\n", Outcome::Found},
        {"notes: |\n  language: swe\n\n  more\nlanguage: por\n", Outcome::Found},
        {"sane_audio_selection: []\nnvencc_devices: {}\nlanguage: ukr\n", Outcome::Found},
        {"version: 5.8.2\ntheme: dark\n", Outcome::Missing},
        {"language:\nversion: 5.8.2\n", Outcome::Missing},  // null
        {"language: ~\n", Outcome::Missing},
        {"language: null  # none\n", Outcome::Missing},
        {"profiles:\n  language: deu\n", Outcome::Missing},
        // Left to the YAML reader.
        {"language:\n  deu\n", Outcome::Unsure},           // the value on the next line
        {"language: de\n  u\n", Outcome::Unsure},          // a plain text going on
        {"language: \"d\\u0065u\"\n", Outcome::Unsure},    // an escape
        {"language: 'it''s'\n", Outcome::Unsure},
        {"language: deu\nlanguage: fra\n", Outcome::Unsure},  // given twice
        {"language: *lang\n", Outcome::Unsure},
        {"base: &b {language: deu}\n<<: *b\n", Outcome::Unsure},
        {"sane_audio_selection: [aac, ac3]\nlanguage: deu\n", Outcome::Unsure},
        {"{language: deu}\n", Outcome::Unsure},
        {"- language\n- deu\n", Outcome::Unsure},
        {"language: deu\r\n", Outcome::Unsure},
        {"language:\tdeu\n", Outcome::Unsure},
        {"---\nlanguage: deu\n", Outcome::Unsure},
        {"? language\n: deu\n", Outcome::Unsure},
        {"just words\nlanguage: deu\n", Outcome::Unsure},
        {"notes: \"an unclosed\n  text\"\nlanguage: deu\n", Outcome::Unsure},
        {"", Outcome::Unsure},
        {"# only a comment\n", Outcome::Unsure},
    };
    for (const auto& [text, outcome] : cases) {
        SCOPED_TRACE(text);
        const korvane::TopLevelSetting lean = korvane::read_top_level_setting(text, "language");
        EXPECT_EQ(lean.outcome, outcome);
        if (lean.outcome == Outcome::Found) {
            EXPECT_EQ(std::optional<ByYaml>(ByYaml{lean.text, lean.quoted}), by_yaml(text));
        } else if (lean.outcome == Outcome::Missing) {
            EXPECT_EQ(by_yaml(text), std::nullopt);
        }
    }
}

// Any other top-level key is read the same way, and only that key.
TEST(TopLevelSetting, ReadsOtherKeysOfTheTopLevel) {
    const std::string text = "language: deu\nui_scale: 1.5\nprofiles:\n  Mine:\n    theme: dark\ntheme: \"light\"\n";
    struct Case {
        const char* key;
        Outcome outcome;
        std::string value;
        bool quoted;
    };
    const Case cases[] = {
        {"ui_scale", Outcome::Found, "1.5", false},
        {"theme", Outcome::Found, "light", true},
        {"Mine", Outcome::Missing, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const korvane::TopLevelSetting lean = korvane::read_top_level_setting(text, c.key);
        EXPECT_EQ(lean.outcome, c.outcome);
        EXPECT_EQ(lean.text, c.value);
        EXPECT_EQ(lean.quoted, c.quoted);
    }
}

// A setting of the file itself: its mark and control bytes are dealt with
// before either reading, and the whole text goes to the full reading only
// where the lean one cannot tell.
TEST(ConfigSetting, ReadsTheFileBeforeEitherReading) {
    kvtest::TempDir dir{"kvsetting"};
    const auto read = [&](const std::string& content) {
        const auto path = dir / "korvane.yaml";
        kvtest::write_file(path, content);
        return korvane::read_config_setting<std::string>(
            path, "language", [](const korvane::TopLevelSetting& found) { return "lean " + found.text; },
            [](std::string_view text) -> std::optional<std::string> {
                if (text.starts_with("throw")) throw std::runtime_error("unreadable");
                return "whole " + std::string(text);
            });
    };
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"language: deu\n", "lean deu"},
        {"\xEF\xBB\xBFlanguage: deu\n", "lean deu"},
        {"theme: dark\n", std::nullopt},
        {"language: deu\n\x01\n", std::nullopt},
        {"\xEF\xBB\xBFlanguage:\n  deu\n", "whole language:\n  deu\n"},
        {"throw: [\nlanguage: deu\n", std::nullopt},
    };
    for (const auto& [content, expected] : cases) {
        SCOPED_TRACE(content);
        EXPECT_EQ(read(content), expected);
    }
    EXPECT_EQ(korvane::read_config_setting<std::string>(
                  dir / "missing.yaml", "language", [](const korvane::TopLevelSetting&) { return std::string("x"); },
                  [](std::string_view) { return std::optional<std::string>("x"); }),
              std::nullopt);
}

}  // namespace
