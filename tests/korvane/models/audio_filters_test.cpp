/*
 * Applies lists of audio rules to probed tracks and checks which pairs of track and rule come
 * back, and in what order. The shared track list is read from a fixture, and a helper turns each
 * result into a track index and a rule position, so expected results can be written as short
 * number pairs. Further tests cover empty rule lists, inputs that are no whole number, odd number
 * forms in stored tracks, and the independence of the returned tracks from the source list.
 */
#include <gtest/gtest.h>

#include "korvane/models/profile.h"
#include "support/test_support.h"
#include "tarvik/errors.h"

using korvane::AudioMatch;
using korvane::MatchItem;
using korvane::MatchType;
using korvane::ordered_json;

namespace {

// Indexes 1 eng "English 5.1" 6ch, 2 ger "Director's COMMENTARY", 3 eng "Commentary",
// 4 fra "Français", 5 "fr" 6ch without title, 6 no tags mono.
const ordered_json& tracks() {
    // Parsed once, on first use, and handed out as a constant reference, so no test can alter the
    // tracks another one sees.
    static const ordered_json t =
        ordered_json::parse(kvtest::read_file(kvtest::fixtures_dir() / "probe/audio_streams.json"))["audio"];
    return t;
}

bool records_equal(const AudioMatch& a, const AudioMatch& b) {
    // Compares the dumped form, so two rules count as equal when they would be stored alike.
    return korvane::records::dump(a) == korvane::records::dump(b);
}

AudioMatch rule(MatchType type, MatchItem item, std::string input) {
    return AudioMatch{.match_type = type, .match_item = item, .match_input = std::move(input)};
}

// (track index, position of the rule in the list) for each pair returned.
std::vector<std::pair<int, int>> picks(const std::vector<AudioMatch>& rules) {
    std::vector<std::pair<int, int>> out;
    for (const auto& [track, r] : korvane::apply_audio_filters(rules, tracks())) {
        // Stays at -1 if the returned rule matches none of those passed in, which then shows up as
        // a wrong pair. For equal rules the later position wins, so the cases keep the rules in a
        // list distinct.
        int pos = -1;
        for (std::size_t i = 0; i < rules.size(); ++i)
            if (records_equal(rules[i], r)) pos = static_cast<int>(i);
        out.emplace_back(track["index"].get<int>(), pos);
    }
    return out;
}

TEST(ApplyAudioFilters, EachItemAndType) {
    using P = std::vector<std::pair<int, int>>;
    struct Case {
        const char* what;
        std::vector<AudioMatch> rules;
        P expected;
    };
    // Titles match on a part of the text without regard to case, also beyond ASCII: "FRANÇ" finds
    // "Français". Languages are compared by meaning, so "fre" finds tracks tagged fra and fr. In
    // the last case the pairs are ordered by track index first and rule position second, which is
    // why track 1 appears with rule 1 and then rule 2.
    const Case cases[] = {
        {"all/all", {rule(MatchType::ALL, MatchItem::ALL, "*")}, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}},
        {"all/first", {rule(MatchType::FIRST, MatchItem::ALL, "*")}, {{1, 0}}},
        {"all/last", {rule(MatchType::LAST, MatchItem::ALL, "*")}, {{6, 0}}},
        {"title", {rule(MatchType::ALL, MatchItem::TITLE, "Commentary")}, {{2, 0}, {3, 0}}},
        {"title first", {rule(MatchType::FIRST, MatchItem::TITLE, "COMMENT")}, {{2, 0}}},
        {"title non-ascii", {rule(MatchType::ALL, MatchItem::TITLE, "FRANÇ")}, {{4, 0}}},
        {"title no match", {rule(MatchType::ALL, MatchItem::TITLE, "Isolated")}, {}},
        {"track ignores type", {rule(MatchType::LAST, MatchItem::TRACK, "3")}, {{3, 0}}},
        {"track absent", {rule(MatchType::ALL, MatchItem::TRACK, "42")}, {}},
        {"language code", {rule(MatchType::ALL, MatchItem::LANGUAGE, "fre")}, {{4, 0}, {5, 0}}},
        {"language name", {rule(MatchType::LAST, MatchItem::LANGUAGE, "English")}, {{3, 0}}},
        {"language two letters", {rule(MatchType::ALL, MatchItem::LANGUAGE, "de")}, {{2, 0}}},
        {"language unknown", {rule(MatchType::ALL, MatchItem::LANGUAGE, "xx")}, {}},
        {"channels", {rule(MatchType::ALL, MatchItem::CHANNELS, "6")}, {{1, 0}, {5, 0}}},
        {"channels last", {rule(MatchType::LAST, MatchItem::CHANNELS, "2")}, {{4, 0}}},
        {"sorted by index, rules in order",
         {rule(MatchType::ALL, MatchItem::LANGUAGE, "fra"), rule(MatchType::ALL, MatchItem::ALL, "*"),
          rule(MatchType::FIRST, MatchItem::LANGUAGE, "eng")},
         {{1, 1}, {1, 2}, {2, 1}, {3, 1}, {4, 0}, {4, 1}, {5, 0}, {5, 1}, {6, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(picks(c.rules), c.expected);
    }
}

TEST(ApplyAudioFilters, NoRulesAndBadInputs) {
    EXPECT_TRUE(korvane::apply_audio_filters(korvane::AudioFilters{}, tracks()).empty());
    EXPECT_TRUE(korvane::apply_audio_filters(korvane::AudioFilters{false}, tracks()).empty());
    EXPECT_TRUE(korvane::apply_audio_filters(std::vector<AudioMatch>{}, tracks()).empty());
    // These two items compare numbers, so the input must be a whole number. A star, a fraction and
    // an empty text throw, whereas a valid number without a matching track, like 42 above, just
    // gives no result.
    for (auto item : {MatchItem::TRACK, MatchItem::CHANNELS})
        for (const char* input : {"*", "2.5", ""})
            EXPECT_THROW(korvane::apply_audio_filters(std::vector{rule(MatchType::ALL, item, input)}, tracks()),
                         tarvik::ValueError)
                << input;
}

TEST(ApplyAudioFilters, StoredNumbersOfEveryFormAndOutOfRange) {
    // A hand-edited queue or an odd probe: whole floats and digit texts count,
    // fractions and floats beyond any whole number do not (and must not be converted).
    const ordered_json list = ordered_json::parse(R"([
        {"index": 1, "channels": 6.0},
        {"index": "2", "channels": 1e300},
        {"index": 3.5, "channels": -1e300},
        {"index": 1e19, "channels": "6"},
        {"index": 5, "channels": 6.5}
    ])");
    std::vector<ordered_json> got;
    for (const auto& [track, r] :
         korvane::apply_audio_filters(std::vector{rule(MatchType::ALL, MatchItem::CHANNELS, "6")}, list))
        got.push_back(track.json());
    // The track whose index is no whole number sorts first.
    EXPECT_EQ(got, (std::vector<ordered_json>{list[3], list[0]}));

    got.clear();
    for (const auto& [track, r] :
         korvane::apply_audio_filters(std::vector{rule(MatchType::ALL, MatchItem::TRACK, "2")}, list))
        got.push_back(track.json());
    // The index stored as the text "2" matches the number 2, while 3.5 and 1e19 are passed over
    // without an error.
    EXPECT_EQ(got, std::vector<ordered_json>{list[1]});
}

TEST(ApplyAudioFilters, ReturnsCopiesOfTheTracks) {
    ordered_json original = tracks();
    auto result = korvane::apply_audio_filters(std::vector{rule(MatchType::FIRST, MatchItem::ALL, "*")}, original);
    ASSERT_EQ(result.size(), 1u);
    // Changes the returned track and then looks at the source: a result that still shared data
    // with it would carry the 99 back.
    result[0].first.set("index", 99);
    EXPECT_EQ(original, tracks());
}

}  // namespace
