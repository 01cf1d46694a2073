/*
 * Checks how a Translator picks its language, looks texts up and reports the ones it lacks. Most
 * tests build an Env, a temporary folder with a small table, turn it into a setup and compare both
 * the returned text and what was printed to the Env's stream. Variables are handed over as a map
 * there, so the process's own environment has no part in the result; the last test goes through
 * the real environment and the process-wide translator instead.
 */
#include "korvane/base/language.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "korvane/base/paths.h"
#include "korvane/base/stored_files.h"
#include "support/test_support.h"
#include "tarvik/errors.h"

namespace {

// The small table covers the kinds of entry a lookup can meet: both languages, German only, no
// translation at all, and French only with markup in the key. The folder is a member with its own
// initializer, so it exists before the constructor body writes into it.
struct Env {
    kvtest::TempDir dir{"kvlang"};
    std::ostringstream out;

    Env() {
        kvtest::write_file(dir / "languages.yaml",
                           "\"Convert\":\n  deu: \"Konvertieren\"\n  fra: \"Convertir\"\n"
                           "\"Only German\":\n  deu: \"Nur Deutsch\"\n"
                           "\"Empty entry\":\n"
                           "\"<b>Note:</b> keep\":\n  fra: \"<b>Remarque :</b> garder\"\n");
        // Both folders start without a korvane.yaml, so a test that passes no KV_CONFIG finds no
        // configuration until it writes one.
        std::filesystem::create_directories(dir / "cwd");
        std::filesystem::create_directories(dir / "data");
    }
    // The setup carries the address of out, so the Env has to outlive a Translator built from it.
    korvane::TranslatorSetup setup(std::map<std::string, std::string> env) {
        return {.env = std::move(env), .cwd = dir / "cwd", .user_data_dir = dir / "data",
                .table = dir / "languages.yaml", .out = &out};
    }
};

}  // namespace

TEST(Language, ChoiceOfLanguage) {
    struct Case {
        std::string what;
        std::map<std::string, std::string> env;  // KV_CONFIG "@" means the test's config file
        std::optional<std::string> config;       // contents of that file; nullopt: no file
        std::string language;
        std::string printed;
    };
    // Expected when a file is there but yields no language. A missing file is silent, as the row
    // "no file at all" shows.
    const std::string no_lang = "WARNING: Could not get language from config file\n";
    // The row with the NUL passes its length, 14 + 14 = 28 bytes, because a string built from the
    // pointer alone would end at the NUL and leave a readable file.
    const Case cases[] = {
        {"KV_LANG wins over the file", {{"KV_LANG", "fra"}, {"KV_CONFIG", "@"}}, "language: deu\n", "fra", ""},
        {"the file's language", {{"KV_CONFIG", "@"}}, "language: deu\nversion: 5.8.2\n", "deu", ""},
        {"empty KV_LANG is not set", {{"KV_LANG", ""}, {"KV_CONFIG", "@"}}, "language: ita\n", "ita", ""},
        {"no file at all", {{"KV_CONFIG", "@"}}, std::nullopt, "eng", ""},
        {"no language key", {{"KV_CONFIG", "@"}}, "version: 5.8.2\n", "eng", no_lang},
        {"not a map", {{"KV_CONFIG", "@"}}, "- a\n- b\n", "eng", no_lang},
        {"not YAML", {{"KV_CONFIG", "@"}}, "language: [unclosed\n", "eng", no_lang},
        {"language not a text", {{"KV_CONFIG", "@"}}, "language: {a: 1}\n", "eng", no_lang},
        // Read as YAML, a raw NUL and a letter are an escape: the file is unreadable.
        {"a raw NUL in the file", {{"KV_CONFIG", "@"}}, std::string("language: deu\ntheme: da\0nrk\n", 28), "eng",
         no_lang},
        {"unsupported KV_LANG", {{"KV_LANG", "xyz"}}, std::nullopt, "eng",
         "WARNING: xyz is not a supported language, defaulting to eng\n"},
        {"codes are exact", {{"KV_LANG", "DEU"}}, std::nullopt, "eng",
         "WARNING: DEU is not a supported language, defaulting to eng\n"},
        {"unsupported in the file", {{"KV_CONFIG", "@"}}, "language: klingon\n", "eng",
         "WARNING: klingon is not a supported language, defaulting to eng\n"},
    };
    for (const auto& c : cases) {
        // A new Env for each row keeps the file and the output of one row out of the next.
        Env e;
        auto env = c.env;
        // The rows are written before the temporary folder exists, so the real path is put in
        // here. A row without the key stays without it and falls back to the search in the two
        // empty folders.
        if (env.count("KV_CONFIG")) env["KV_CONFIG"] = (e.dir / "cfg" / "korvane.yaml").string();
        // With nullopt nothing is written, and KV_CONFIG then names a file that does not exist.
        if (c.config) kvtest::write_file(e.dir / "cfg" / "korvane.yaml", *c.config);
        korvane::Translator tr(e.setup(env));
        EXPECT_EQ(tr.language(), c.language) << c.what;
        EXPECT_EQ(e.out.str(), c.printed) << c.what;
    }
}

// A file larger than any configuration is not read for its language.
TEST(Language, AnOutsizedConfigurationGivesEnglishWithTheWarning) {
    Env e;
    const auto config = e.dir / "cfg" / "korvane.yaml";
    kvtest::write_file(config, "language: deu\n");
    // resize_file keeps the first line and adds zero bytes up to one byte past the limit, the
    // smallest size that has to be refused.
    std::filesystem::resize_file(config, korvane::most_config_file_bytes + 1);  // sparse
    korvane::Translator tr(e.setup({{"KV_CONFIG", config.string()}}));
    EXPECT_EQ(tr.language(), "eng");
    EXPECT_EQ(e.out.str(), "WARNING: Could not get language from config file\n");
}

// The steps build on each other: KV_CONFIG comes first unless it is empty, then a korvane.yaml in
// cwd, then the one in data. The check of the data path has to run before the local file is
// written, which would change its answer.
TEST(Language, ConfigPathRule) {
    Env e;
    const auto cwd = e.dir / "cwd", data = e.dir / "data";
    EXPECT_EQ(korvane::language_config_path({{"KV_CONFIG", "/x/k.yaml"}}, cwd, data), "/x/k.yaml");
    // The per-user path is returned although no file stands there yet, so a caller has to expect a
    // missing file.
    EXPECT_EQ(korvane::language_config_path({{"KV_CONFIG", ""}}, cwd, data), data / "korvane.yaml");
    kvtest::write_file(cwd / "korvane.yaml", "language: spa\n");
    EXPECT_EQ(korvane::language_config_path({}, cwd, data), cwd / "korvane.yaml");

    // The local file is used, and wins over the per-user one.
    kvtest::write_file(data / "korvane.yaml", "language: deu\n");
    // With neither variable set, the language can come only from one of the two files. Removing
    // the local one moves the answer from spa to deu.
    EXPECT_EQ(korvane::Translator(e.setup({})).language(), "spa");
    std::filesystem::remove(cwd / "korvane.yaml");
    EXPECT_EQ(korvane::Translator(e.setup({})).language(), "deu");
}

TEST(Language, Lookup) {
    Env e;
    // DEVMODE is on so that a miss leaves a trace in out, which tells an unknown key from an entry
    // that merely lacks German. Both return the key unchanged.
    korvane::Translator de(e.setup({{"KV_LANG", "deu"}, {"DEVMODE", "1"}}));
    EXPECT_EQ(de.translate("Convert"), "Konvertieren");
    EXPECT_EQ(de.translate("Only German"), "Nur Deutsch");
    // Present without this language, or without any: unchanged and not reported.
    EXPECT_EQ(de.translate("<b>Note:</b> keep"), "<b>Note:</b> keep");
    EXPECT_EQ(de.translate("Empty entry"), "Empty entry");
    // Keys are exact.
    EXPECT_EQ(de.translate("convert"), "convert");
    EXPECT_EQ(de.translate("Convert "), "Convert ");
    // Compared once after all lookups, so it also shows that the four entries found in the table
    // printed nothing.
    EXPECT_EQ(e.out.str(), "Cannot find translation for: \"convert\"\nCannot find translation for: \"Convert \"\n");

    Env f;
    korvane::Translator fr(f.setup({{"KV_LANG", "fra"}}));
    // In French the roles are swapped: the key with markup now has a text, and the German-only
    // entry falls back to its key.
    EXPECT_EQ(fr.translate("<b>Note:</b> keep"), "<b>Remarque :</b> garder");
    EXPECT_EQ(fr.translate("Only German"), "Only German");
}

TEST(Language, MissingTextReport) {
    struct Case {
        std::optional<std::string> devmode;
        bool reported;
    };
    // DEVMODE accepts fewer words than get_bool_env does: "yes", "on" and "t" switch nothing on
    // here.
    const Case cases[] = {{"TRUE", true}, {"1", true}, {"true", true}, {"yes", false},
                          {"on", false},  {"t", false}, {"", false},   {std::nullopt, false}};
    for (const auto& c : cases) {
        Env e;
        std::map<std::string, std::string> env;
        if (c.devmode) env["DEVMODE"] = *c.devmode;
        korvane::Translator tr(e.setup(env));
        EXPECT_EQ(tr.translate("Not in the table"), "Not in the table");
        // The second call adds no second line, because the answer now comes from the cache. A text
        // is reported again only after it has left the cache.
        EXPECT_EQ(tr.translate("Not in the table"), "Not in the table");
        EXPECT_EQ(e.out.str(), c.reported ? "Cannot find translation for: \"Not in the table\"\n" : "")
            << c.devmode.value_or("(unset)");
    }
}

// The report of a missing text serves as the probe: a text that is not in the table prints a line
// when it is looked up afresh and nothing when it is cached.
TEST(Language, CacheKeepsTheLastTexts) {
    Env e;
    korvane::Translator tr(e.setup({{"DEVMODE", "true"}}));
    tr.translate("first");
    // For a cache of n texts, "first" and the fillers 0 to n - 2 make exactly n, so nothing has
    // been pushed out yet.
    for (size_t i = 0; i < korvane::Translator::cache_size - 1; ++i) tr.translate("filler " + std::to_string(i));
    tr.translate("first");  // still cached: the most recent again
    // This is text n + 1, so the one unused for longest has to go. That is "filler 0"; without the
    // repeated lookup above it would be "first".
    tr.translate("one more");
    // Drops the reports from filling the cache, so only the two lookups below are compared.
    e.out.str("");
    tr.translate("first");  // survived, since it was used again
    tr.translate("filler 0");  // pushed out by "one more"
    EXPECT_EQ(e.out.str(), "Cannot find translation for: \"filler 0\"\n");
}

TEST(Language, ConcurrentLookups) {
    Env e;
    korvane::Translator tr(e.setup({{"KV_LANG", "deu"}}));
    std::vector<std::thread> threads;
    // Atomic because all four threads may count a mismatch at the same time.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i) {
                if (tr.translate("Convert") != "Konvertieren") ++wrong;
                // 7 and 3000 share no factor, so 5000 rounds take each thread through all 3000
                // texts, in an order shifted by t. Thread 1 asks for 1, 8, 15 and so on, and at i
                // = 429 wraps from 3004 to 4.
                tr.translate("text " + std::to_string((i * 7 + t) % 3000));
            }
        });
    // The threads use tr and wrong by reference, so they have to end before the count is read and
    // before either is destroyed.
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, 0);
}

TEST(Language, TableIsRequired) {
    Env e;
    // One setup is reused with only its table changed. An absent table gives FileNotFoundError,
    // while a list and broken YAML both give ValueError.
    auto s = e.setup({});
    s.table = e.dir / "missing.yaml";
    EXPECT_THROW(korvane::Translator{s}, tarvik::FileNotFoundError);
    kvtest::write_file(e.dir / "bad.yaml", "- a list\n- not a table\n");
    s.table = e.dir / "bad.yaml";
    EXPECT_THROW(korvane::Translator{s}, tarvik::ValueError);
    kvtest::write_file(e.dir / "broken.yaml", "\"a\": [\n");
    s.table = e.dir / "broken.yaml";
    EXPECT_THROW(korvane::Translator{s}, tarvik::ValueError);
}

TEST(Language, ShippedTableHasTheShapeAndOnlyKnownCodes) {
    // Loaded with yaml-cpp instead of through a Translator, so the raw shape is seen and not just
    // the texts of one language.
    const YAML::Node table = YAML::LoadFile(korvane::data_file("languages.yaml").string());
    ASSERT_TRUE(table.IsMap());
    EXPECT_GT(table.size(), 5u);
    for (const auto& entry : table) {
        ASSERT_TRUE(entry.first.IsScalar());
        // The assertion leaves the test here, before the loop below would walk an entry that is
        // not a map.
        ASSERT_TRUE(entry.second.IsMap()) << entry.first.as<std::string>();
        for (const auto& tr : entry.second) {
            const auto code = tr.first.as<std::string>();
            // A code outside this list cannot be chosen as a language, so its text would never be
            // shown.
            EXPECT_NE(std::find(korvane::supported_languages.begin(), korvane::supported_languages.end(), code),
                      korvane::supported_languages.end())
                << code;
            EXPECT_TRUE(tr.second.IsScalar());
        }
    }
    // The worker's own texts are in it.
    for (const char* text : {"Error detected while converting", "Conversion worker shutting down",
                             "The GUI might have died, but I'm going to keep converting!",
                             "Cancel has been requested, killing encoding",
                             "Command worker received request to pause current encode",
                             "Command worker received request to resume paused encode"})
        EXPECT_TRUE(table[text].IsMap()) << text;
}

TEST(Language, ProcessWideTranslatorReadsTheEnvironment) {
    // The home and KV_LANG are in place before the first lookup, since the shared translator takes
    // its language from the environment. No test table is passed here.
    kvtest::IsolatedHome home;
    kvtest::ScopedEnv lang("KV_LANG", "deu");
    EXPECT_EQ(korvane::t("Convert"), "Konvertieren");
    EXPECT_EQ(korvane::translate("Convert"), "Konvertieren");
    EXPECT_EQ(korvane::translator().language(), "deu");
}
