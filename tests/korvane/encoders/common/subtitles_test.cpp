/*
 * Checks how a list of subtitle tracks becomes FFmpeg stream options plus a note of which track is
 * to be burned into the picture. Small helpers make the tracks and spell out the arguments
 * expected for a copied one; the tests split the built text and compare it with them. The main
 * rule under test is numbering: a burned-in track takes no output stream, so the tracks after it
 * move down.
 */
#include "korvane/encoders/common/subtitles.h"

#include <gtest/gtest.h>

#include "token_helpers.h"

using korvane::SubtitleTrack;
using kvtest::cat;
using kvtest::Tokens;
using kvtest::tokens;

namespace {

// Makes a text track that is copied unless changed afterwards. `index` is the stream's number in
// the source and `outdex` its planned place in the output.
SubtitleTrack sub(int index, int outdex, std::string language = "eng", korvane::FlagMap dispositions = {}) {
    SubtitleTrack t;
    t.index = index;
    t.outdex = outdex;
    t.language = std::move(language);
    t.subtitle_type = "text";
    t.dispositions = std::move(dispositions);
    return t;
}

// Takes the track by value and returns the changed copy, so it can wrap `sub` inside a table row.
// The type replaces the one `sub` set.
SubtitleTrack burned(SubtitleTrack t, std::string type = "text") {
    t.burn_in = true;
    t.subtitle_type = std::move(type);
    return t;
}

// `index` appears only in the -map argument, while `position` names the output stream in the other
// three options. They differ from the track's own numbers after a burn-in: sub(5, 5) behind one
// burned track is expected as copied(5, 4).
Tokens copied(int index, int position, const std::string& disposition = "0", const std::string& language = "eng") {
    const std::string p = std::to_string(position);
    return {"-map",
            "0:" + std::to_string(index),
            "-c:" + p,
            "copy",
            "-disposition:" + p,
            disposition,
            "-metadata:s:" + p,
            "language=" + language};
}

// Expected at the end whenever no copied track has its default or forced flag on.
const Tokens infer{"-default_mode", "infer_no_subs"};

}  // namespace

TEST(BuildSubtitle, PositionsDispositionsAndBurnIn) {
    struct Case {
        std::string name;
        std::vector<SubtitleTrack> tracks;
        Tokens expected;
        // Optional because 0 is a valid source index and must stay distinct from no burn-in at
        // all.
        std::optional<int> burn_index;
        std::optional<std::string> burn_type;
    };
    const korvane::FlagMap is_default{{"default", true}, {"forced", false}};
    const korvane::FlagMap is_forced{{"default", false}, {"forced", true}};
    // Two burned tracks shift by two: with outdex 2, 3 and 4, the last track lands on 4 - 2 = 2.
    // The burn-in reported is then source index 4, the later of the two marks.
    const std::vector<Case> cases{
        {"no tracks", {}, infer, std::nullopt, std::nullopt},
        {"one plain track", {sub(2, 2)}, cat({copied(2, 2), infer}), std::nullopt, std::nullopt},
        {"the middle of three burned in",
         {sub(3, 3), burned(sub(4, 4), "picture"), sub(5, 5)},
         cat({copied(3, 3), copied(5, 4), infer}),
         4,
         "picture"},
        {"a burned-in stream index of 0 still shifts",
         {sub(3, 3), burned(sub(0, 4)), sub(5, 5)},
         cat({copied(3, 3), copied(5, 4), infer}),
         0,
         "text"},
        {"burn-in after a track shifts nothing before it",
         {sub(3, 3), sub(4, 4), burned(sub(5, 5))},
         cat({copied(3, 3), copied(4, 4), infer}),
         5,
         "text"},
        {"a later burn-in mark replaces an earlier one; neither takes a stream",
         {burned(sub(3, 2)), burned(sub(4, 3), "picture"), sub(5, 4)},
         cat({copied(5, 2), infer}),
         4,
         "picture"},
        {"default on: no infer", {sub(2, 2, "eng", is_default)}, copied(2, 2, "default"), std::nullopt, std::nullopt},
        {"forced on: no infer",
         {sub(2, 2, "fre", is_forced)},
         copied(2, 2, "forced", "fre"),
         std::nullopt,
         std::nullopt},
        {"both on in stored order",
         {sub(2, 2, "eng", {{"forced", true}, {"default", true}})},
         copied(2, 2, "forced+default"),
         std::nullopt,
         std::nullopt},
        {"all off and an empty language",
         {sub(7, 1, "", {{"default", false}})},
         cat({copied(7, 1, "0", ""), infer}),
         std::nullopt,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = korvane::build_subtitle(c.tracks);
        EXPECT_EQ(tokens(got.text), c.expected) << c.name;
        EXPECT_EQ(got.burn_in_index, c.burn_index) << c.name;
        EXPECT_EQ(got.burn_in_type, c.burn_type) << c.name;
    }
}

TEST(BuildSubtitle, DisabledTracksAndInputNumber) {
    SubtitleTrack off = burned(sub(3, 2));
    off.enabled = false;
    SubtitleTrack hidden = sub(4, 2);
    hidden.enabled = false;
    // Disabled tracks neither take a stream nor shift others, burned in or not, so the last track
    // keeps position 2. The second argument is the input number and turns "0:5" into "1:5".
    const auto got = korvane::build_subtitle({off, hidden, sub(5, 2)}, 1);
    EXPECT_EQ(tokens(got.text),
              cat({{"-map", "1:5", "-c:2", "copy", "-disposition:2", "0", "-metadata:s:2", "language=eng"}, infer}));
    EXPECT_EQ(got.burn_in_index, std::nullopt);
}

TEST(BuildSubtitle, HostileLanguageStaysOneArgument) {
    const auto got = korvane::build_subtitle({sub(2, 2, "en' -y \"x\"")});
    // Including "-default_mode" in the run shows that nothing from the language spills out behind
    // it.
    EXPECT_TRUE(kvtest::has_run(tokens(got.text), {"-metadata:s:2", "language=en' -y \"x\"", "-default_mode"}));
}

TEST(BuildSubtitle, StoredDispositionNamesStayOneArgument) {
    const auto got = korvane::build_subtitle({sub(2, 2, "eng", {{"forced /tmp/y", true}})});
    // The flag's name is not exactly "forced", so it is written as stored and the infer option
    // still follows.
    EXPECT_EQ(tokens(got.text), cat({copied(2, 2, "forced /tmp/y"), infer}));
}
