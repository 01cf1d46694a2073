/*
 * Writes small configs into a sandbox, loads them, and checks which profiles result, which one is
 * selected and what a save puts back on disk. Loading works in place: a Config begins as
 * defaults() and load() then fills it, so the tests make the calls in that order. Built-in
 * profiles are supplied by the load and left out of the save. The step from version 1 to version 2
 * is checked twice, by calling the conversion directly and through a load, a save and a second
 * load, with log lines as evidence that an upgrade ran or did not.
 */
#include <gtest/gtest.h>

#include "korvane/storage/config_file.h"
#include "support/config_sandbox.h"
#include "support/log_capture.h"
#include "tarvik/errors.h"

namespace {

namespace fs = std::filesystem;
using korvane::AudioMatch;
using korvane::Config;
using korvane::MatchItem;
using korvane::MatchType;
using korvane::ordered_json;
using korvane::Profile;
using kvtest::ConfigSandbox;

TEST(BuiltinProfiles, RestoredAtLoadAndNeverSaved) {
    ConfigSandbox box;
    // The two stored built-ins carry auto_crop values opposite to the expected ones (true for
    // Standard Profile, false for 1080p Film), so a load that kept either would fail below. Mine
    // is the control whose values must survive.
    box.write_config(
        "selected_profile: Mine\n"
        "profiles:\n"
        "  Mine:\n    profile_version: 2\n    encoder: VP9\n    rotate: 1\n"
        "  Standard Profile:\n    profile_version: 2\n    encoder: VP9\n    auto_crop: true\n"
        "  1080p Film:\n    profile_version: 2\n    auto_crop: false\n");
    const korvane::ConfigFile c_file = box.file();
    Config c = c_file.defaults();
    ASSERT_NO_THROW(c_file.load(c));

    // Three stored names give four profiles: Mine, the two built-ins that overwrite their stored
    // namesakes, and UHD HDR10 Film, which the file lacks.
    ASSERT_EQ(c.profiles.size(), 4u);
    EXPECT_EQ(c.selected_profile, "Mine");
    EXPECT_EQ(c.profile().encoder, "VP9");
    EXPECT_EQ(c.profile().rotate, 1);
    // The stored "Standard Profile" is replaced by the built-in one.
    const Profile& standard = c.profiles.at("Standard Profile");
    EXPECT_FALSE(standard.auto_crop);
    EXPECT_EQ(standard.encoder, "HEVC (x265)");
    ASSERT_TRUE(standard.x265);
    // Comparing dumps checks the settings as a whole against default-constructed ones, so a
    // changed default moves both sides together.
    EXPECT_EQ(standard.x265->dump(), korvane::x265Settings{}.dump());
    const Profile& uhd = c.profiles.at("UHD HDR10 Film");
    EXPECT_TRUE(uhd.auto_crop);
    ASSERT_TRUE(uhd.x265);
    EXPECT_EQ(uhd.x265->crf, korvane::Number(18));
    EXPECT_TRUE(uhd.x265->hdr10 && uhd.x265->hdr10_opt && uhd.x265->repeat_headers);
    EXPECT_EQ(uhd.x265->preset, "slow");
    const Profile& film = c.profiles.at("1080p Film");
    EXPECT_TRUE(film.auto_crop);
    EXPECT_EQ(film.encoder, "AVC (x264)");
    ASSERT_TRUE(film.x264);
    EXPECT_EQ(film.x264->crf, korvane::Number(22));
    EXPECT_EQ(film.x264->preset, "slow");
    EXPECT_FALSE(film.x265);

    // A built-in profile changed in memory is still not written.
    c.profiles.at("Standard Profile").rotate = 3;
    c_file.save(c);
    const ordered_json saved = box.saved()["profiles"];
    // Of the four profiles in memory the three built-in ones are left out, the one just modified
    // included.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.begin().key(), "Mine");
    EXPECT_EQ(saved["Mine"], korvane::records::dump(c.profiles.at("Mine")));
}

TEST(BuiltinProfiles, SelectedProfileThatIsGoneFallsBack) {
    // Deleted names no profile, Mine comes from the file, and UHD HDR10 Film is only built in. The
    // last case fails if the selected name is checked against the stored profiles alone.
    for (const std::string& stored : std::vector<std::string>{"Deleted", "Mine", "UHD HDR10 Film"}) {
        SCOPED_TRACE(stored);
        ConfigSandbox box;
        box.write_config("selected_profile: " + stored + "\nprofiles:\n  Mine:\n    profile_version: 2\n");
        const korvane::ConfigFile c_file = box.file();
        Config c = c_file.defaults();
        ASSERT_NO_THROW(c_file.load(c));
        EXPECT_EQ(c.selected_profile, stored == "Deleted" ? "Standard Profile" : stored);
    }
}

TEST(ProfileUpgrade, VersionOneAudioSwitchesBecomeOneRule) {
    struct Case {
        const char* what;
        ordered_json v1;  // the audio part of a version-1 profile
        // Empty when the upgrade must leave no rule at all.
        std::optional<AudioMatch> rule;
    };
    auto rule = [](MatchType type, MatchItem item, std::string input) {
        AudioMatch m;
        m.match_type = type;
        m.match_item = item;
        m.match_input = std::move(input);
        return m;
    };
    // audio_select gates everything. The first-matching switch chooses FIRST over ALL, and the
    // preferred-language switch chooses LANGUAGE over any track. A stored language counts only
    // with that second switch: "ger" without it still gives "*", while the switch without a
    // language gives "en".
    const std::vector<Case> cases = {
        {"preferred language, first match",
         {{"audio_select", true},
          {"audio_select_preferred_language", true},
          {"audio_select_first_matching", true},
          {"audio_language", "ger"}},
         rule(MatchType::FIRST, MatchItem::LANGUAGE, "ger")},
        {"preferred language, every match",
         {{"audio_select", true}, {"audio_select_preferred_language", true}, {"audio_language", "jpn"}},
         rule(MatchType::ALL, MatchItem::LANGUAGE, "jpn")},
        {"preferred language without a language",
         {{"audio_select", true}, {"audio_select_preferred_language", true}},
         rule(MatchType::ALL, MatchItem::LANGUAGE, "en")},
        {"every track", {{"audio_select", true}, {"audio_language", "ger"}}, rule(MatchType::ALL, MatchItem::ALL, "*")},
        {"first track of any language",
         {{"audio_select", true}, {"audio_select_first_matching", true}},
         rule(MatchType::FIRST, MatchItem::ALL, "*")},
        {"no selection", {{"audio_select", false}, {"audio_select_preferred_language", true}}, std::nullopt},
        {"nothing stored", ordered_json::object(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ordered_json stored = c.v1;
        stored["encoder"] = "AVC (x264)";
        stored["auto_crop"] = true;
        stored["audio_filters"] = {{{"match_type", 3}, {"match_item", 1}}};  // dropped by the upgrade
        stored["x264"] = {{"name", "AVC (x264)"}, {"crf", 19}};

        // One capture per case: the expected line is the same for all of them, so a shared capture
        // could pass on an earlier case's line.
        kvtest::LogCapture logs;
        const Profile p = Config::profile_v1_to_v2("Old One", stored);
        EXPECT_TRUE(logs.has("INFO:Upgrading profile \"Old One\" to version 2"));
        EXPECT_EQ(p.profile_version, 2);
        EXPECT_EQ(p.encoder, "AVC (x264)");
        EXPECT_TRUE(p.auto_crop);
        ASSERT_TRUE(p.x264);
        EXPECT_EQ(p.x264->crf, korvane::Number(19));
        EXPECT_FALSE(p.audio_language || p.audio_select || p.audio_select_preferred_language ||
                     p.audio_select_first_matching);
        if (c.rule) {
            // get_if yields null when the variant holds another alternative, so a missing rule is
            // reported by the assertion instead of being dereferenced.
            const auto* rules = std::get_if<std::vector<AudioMatch>>(&p.audio_filters);
            ASSERT_TRUE(rules);
            ASSERT_EQ(rules->size(), 1u);
            EXPECT_EQ(korvane::records::dump(rules->front()), korvane::records::dump(*c.rule));
        } else {
            // No selection must leave the variant unset; an empty list of rules would fail here.
            EXPECT_TRUE(std::holds_alternative<std::monostate>(p.audio_filters));
        }
    }
}

TEST(ProfileUpgrade, OnlyOldProfilesAreUpgradedWhenLoaded) {
    ConfigSandbox box;
    // Covers a missing version, which counts as old, an explicit 1, and a 2 that still carries an
    // old switch beside its own rule.
    box.write_config(
        "profiles:\n"
        "  No Version:\n    audio_select: true\n    audio_select_preferred_language: true\n"
        "    audio_language: fre\n"
        "  Version One:\n    profile_version: 1\n    audio_select: true\n"
        "  Version Two:\n    profile_version: 2\n    audio_select: true\n"
        "    audio_filters:\n    - match_type: 3\n      match_item: 5\n      match_input: '6'\n");
    kvtest::LogCapture logs;
    const korvane::ConfigFile c_file = box.file();
    Config c = c_file.defaults();
    ASSERT_NO_THROW(c_file.load(c));
    EXPECT_TRUE(logs.has("INFO:Upgrading profile \"No Version\" to version 2"));
    EXPECT_TRUE(logs.has("INFO:Upgrading profile \"Version One\" to version 2"));
    // Matching by prefix rules out an upgrade line for this profile whatever target version it
    // names.
    EXPECT_FALSE(logs.has_prefix("INFO:Upgrading profile \"Version Two\""));

    const auto& no_version = std::get<std::vector<AudioMatch>>(c.profiles.at("No Version").audio_filters);
    EXPECT_EQ(no_version.front().match_item, MatchItem::LANGUAGE);
    EXPECT_EQ(no_version.front().match_input, "fre");
    EXPECT_EQ(c.profiles.at("Version One").profile_version, 2);
    const Profile& two = c.profiles.at("Version Two");
    EXPECT_EQ(two.audio_select, true);  // a version-2 profile is taken as stored
    const auto& rules = std::get<std::vector<AudioMatch>>(two.audio_filters);
    // The stored numbers 3 and 5 must read back as LAST and CHANNELS, so renumbering either enum
    // would change the meaning of existing files.
    EXPECT_EQ(rules.front().match_type, MatchType::LAST);
    EXPECT_EQ(rules.front().match_item, MatchItem::CHANNELS);

    // Saved in the new layout, so the next load upgrades nothing.
    c_file.save(c);
    EXPECT_EQ(box.saved()["profiles"]["No Version"]["profile_version"], 2);
    // A fresh capture is needed because the first one already holds the upgrade lines of the first
    // load.
    kvtest::LogCapture again;
    const korvane::ConfigFile reloaded_file = box.file();
    Config reloaded = reloaded_file.defaults();
    ASSERT_NO_THROW(reloaded_file.load(reloaded));
    EXPECT_FALSE(again.has_prefix("INFO:Upgrading profile"));
}

}  // namespace
