// The translation table's direct reader against a full YAML reader: whatever
// it reads, it reads as YAML does; whatever it cannot be sure of, it leaves to
// the full reader.
#include "korvane/base/translation_reader.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include "korvane/base/language.h"
#include "korvane/base/paths.h"
#include "support/test_support.h"

namespace {

// The entries and their `language` texts as a full YAML reader gives them.
korvane::TranslationMap through_yaml(const std::string& text, const std::string& language) {
    korvane::TranslationMap out;
    const YAML::Node table = YAML::Load(text);
    if (!table.IsMap()) return out;
    for (const auto& entry : table) {
        std::optional<std::string> translated;
        if (entry.second.IsMap()) {
            const YAML::Node found = entry.second[language];
            if (found.IsDefined() && found.IsScalar()) translated = found.as<std::string>();
        }
        out.insert_or_assign(entry.first.as<std::string>(), std::move(translated));
    }
    return out;
}

TEST(TranslationReader, ReadsTheShippedTableAsYamlDoesInEveryLanguage) {
    const std::string text = kvtest::read_file(korvane::data_file("languages.yaml"));
    for (std::string_view code : korvane::supported_languages) {
        const auto direct = korvane::read_translations(text, code);
        // The shipped table keeps to the form, so no start pays for a full parse.
        ASSERT_TRUE(direct) << "the shipped table leaves the reader's form";
        const auto expected = through_yaml(text, std::string(code));
        EXPECT_GT(expected.size(), 100u);
        EXPECT_EQ(*direct, expected) << code;
    }
}

TEST(TranslationReader, ReadsItsFormAsYamlDoes) {
    const char* const tables[] = {
        "",
        "# only a comment\n\n",
        "\"Convert\":\n  deu: \"Konvertieren\"\n  fra: \"Convertir\"\n",
        // No final line end, blank and comment lines inside a block, a comment after a value.
        "\"A\":\n    fra: \"x\"\n\n    # between\n    deu: \"y\"  # after\n\"B\":\n  deu: \"z\"",
        // An entry without translations, and one without the asked language.
        "\"Empty entry\":\n\"Only French\":\n  fra: \"Seulement\"\n\"Key\":  # a note\n  deu: \"K\"\n",
        // The escapes of the form; '#', ':' and quotes inside texts.
        "\"Say \\\"hi\\\"\":\n  deu: \"Sag \\\"hallo\\\" \\\\ \\n\\t # : 'x'\"\n\"a: b # c\":\n  deu: \"  padded  \"\n",
        // A later duplicate entry replaces an earlier one; within an entry, the first text of a code counts.
        "\"Twice\":\n  deu: \"first\"\n\"Twice\":\n  fra: \"second\"\n",
        "\"Code twice\":\n  deu: \"first\"\n  fra: \"x\"\n  deu: \"second\"\n",
        "\"Unicode ü 转换\":\n  deu: \"Ünïcödé 변환\"\n",
    };
    for (const char* table : tables) {
        const auto direct = korvane::read_translations(table, "deu");
        ASSERT_TRUE(direct) << table;
        EXPECT_EQ(*direct, through_yaml(table, "deu")) << table;
    }
}

TEST(TranslationReader, LeavesEveryOtherFormToTheFullReader) {
    const char* const tables[] = {
        "- a list\n- not a table\n",
        "\"a\": [\n",
        "\"a\": \"inline value\"\n",
        "plain key:\n  deu: \"x\"\n",
        "'single':\n  deu: \"x\"\n",
        "\"a\":\n  deu: plain text\n",
        "\"a\":\n  deu: 'single'\n",
        "\"a\":\n  deu: \"continued\n    line\"\n",
        "\"a\":\n  deu: \"\\u00fc\"\n",
        "\"a\":\n  deu: \"\\x41\"\n",
        "\"a\":\n  deu:\n",
        "\"a\":\n  deu: \"x\"\n   fra: \"y\"\n",
        "\"a\":\n  deu: \"x\" \"y\"\n",
        "\"a\":\n  deu: \"x\"# no blank\n",
        "\"a\":\n  deu:\"x\"\n",
        "\"a\":\n  \"deu\": \"x\"\n",
        "\"a\":\n  DEU: \"x\"\n",
        "\"a\": &anchor\n  deu: \"x\"\n",
        "\"a\" :\n  deu: \"x\"\n",
        "---\n\"a\":\n  deu: \"x\"\n",
        "  \"indented\":\n    deu: \"x\"\n",
        "\"a\":\r\n  deu: \"x\"\r\n",
        "\"a\":\n\tdeu: \"x\"\n",
        "\xEF\xBB\xBF\"a\":\n  deu: \"x\"\n",
        "\"a\":\n  deu: \"line\xE2\x80\xA8separator\"\n",
        "\"a\":\n  deu: \"\xFF invalid\"\n",
        // The same in a language not asked for: the table is still not of the form.
        "\"a\":\n  deu: \"x\"\n  fra: \"\\u00fc\"\n",
        "\"a\":\n  fra: \"continued\n    line\"\n  deu: \"x\"\n",
    };
    for (const char* table : tables) EXPECT_FALSE(korvane::read_translations(table, "deu")) << table;
}

// A table in another YAML form still gives its texts, through the full reader.
TEST(TranslationReader, TranslatorReadsOtherFormsThroughTheFullReader) {
    kvtest::TempDir dir{"kvreader"};
    kvtest::write_file(dir / "languages.yaml", "Convert: {deu: Konvertieren}\n'Open': {deu: '\\u00d6ffnen'}\n");
    std::ostringstream out;
    korvane::Translator tr({.env = {{"KV_LANG", "deu"}}, .cwd = dir.path(), .user_data_dir = dir.path(),
                            .table = dir / "languages.yaml", .out = &out});
    EXPECT_EQ(tr.translate("Convert"), "Konvertieren");
    EXPECT_EQ(tr.translate("Open"), "\\u00d6ffnen");
    EXPECT_EQ(out.str(), "");
}

}  // namespace
