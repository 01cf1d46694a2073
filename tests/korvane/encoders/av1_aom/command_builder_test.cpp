/*
 * Compares the libaom-av1 command lines with the expected ones, token by token. Each test changes
 * the settings held by a BuilderState and then builds from that same state, whose fixed random
 * source makes the pass-log name predictable. The first test covers which commands each rate mode
 * yields, the second where optional tokens are placed in the line.
 */
#include "korvane/encoders/av1_aom/command_builder.h"

#include <gtest/gtest.h>

#include <functional>

#include "korvane/encoders/builder_fixture.h"
#include "korvane/models/ffmpeg_settings.h"

using korvane::AOMAV1Settings;
using kvtest::BuilderState;
using kvtest::cat;
using kvtest::Tokens;

namespace {

// Wraps build_with as a callable that BuilderState::build can take; the fixture supplies the
// context with the random source and platform.
const auto build = [](const korvane::Korvane& k, const korvane::BuildContext& c) {
    return korvane::encoders::av1_aom::build_with(k, c);
};
// What precedes the rate options when the settings are untouched. Colour options would go between
// "good" and "-row-mt", so this holds only while none are set.
const Tokens head = cat({kvtest::default_head("libaom-av1", "yuv420p10le"),
                         {"-strict", "experimental", "-cpu-used", "4", "-tile-rows", "0", "-tile-columns", "0",
                          "-usage", "good", "-row-mt", "1"}});

}  // namespace

TEST(AomBuild, CommandsPerRateMode) {
    struct Case {
        std::string name;
        std::function<void(AOMAV1Settings&)> set;
        std::vector<std::string> names;
        std::vector<Tokens> lines;
    };
    const Tokens pass_log{"-passlogfile", kvtest::first_pass_log};
    // The default CRF of 26 is still set in the bitrate case, so a bitrate takes precedence over
    // it. CRF mode also writes a bitrate of 0, without which libaom would treat the CRF as a
    // quality bound under a target bitrate. A CRF of 0 yields no commands, just like an unset one.
    const std::vector<Case> cases{
        {"a bitrate is always two passes",
         [](AOMAV1Settings& s) { s.bitrate = "2M"; },
         {"First Pass bitrate", "Second Pass bitrate"},
         {cat({head, pass_log, {"-b:v", "2M", "-pass", "1", "-an", "-f", "matroska", "/dev/null"}}),
          cat({head, pass_log, {"-b:v", "2M", "-pass", "2"}, kvtest::default_tail})}},
        {"CRF",
         [](AOMAV1Settings&) {},
         {"Single Pass CRF"},
         {cat({head, {"-b:v", "0", "-crf", "26"}, kvtest::default_tail})}},
        {"CRF 0", [](AOMAV1Settings& s) { s.crf = 0; }, {}, {}},
        {"no rate", [](AOMAV1Settings& s) { s.crf.reset(); }, {}, {}},
    };
    for (const auto& c : cases) {
        BuilderState state{AOMAV1Settings{}};
        c.set(state.settings<AOMAV1Settings>());
        const auto built = state.build(build);
        EXPECT_EQ(kvtest::names(built), c.names) << c.name;
        // Bounded by both sizes, because a wrong number of commands doesn't stop the test above
        // and indexing must stay in range.
        for (std::size_t i = 0; i < built.size() && i < c.lines.size(); ++i) {
            EXPECT_EQ(built[i].line, c.lines[i]) << c.name << " #" << i;
            EXPECT_EQ(built[i].exe, std::nullopt) << "AOM commands carry no tool label";
        }
    }
}

TEST(AomBuild, RowThreadingColoursAndCustomOptions) {
    const std::vector<std::pair<std::string, bool>> row_mt{
        {"enabled", true}, {"Enabled", true}, {"ENABLED", true}, {"disabled", false}, {"", false}};
    for (const auto& [value, written] : row_mt) {
        BuilderState state{AOMAV1Settings{}};
        state.settings<AOMAV1Settings>().row_mt = value;
        EXPECT_EQ(kvtest::contains(state.build(build).at(0).line, "-row-mt"), written) << value;
    }

    BuilderState state{AOMAV1Settings{}};
    auto& s = state.settings<AOMAV1Settings>();
    s.bitrate = "2M";
    s.extra = "-lag-in-frames 35";
    state.video_settings().color_transfer = "smpte2084";
    auto built = state.build(build);
    EXPECT_TRUE(kvtest::has_run(built[0].line, {"good", "-color_trc", "smpte2084", "-row-mt", "1", "-passlogfile"}));
    // Custom options go to the second pass only, until extra_both_passes is set.
    EXPECT_TRUE(kvtest::lacks(built[0].line, "-lag-in-frames"));
    EXPECT_TRUE(kvtest::has_run(built[1].line, {"-pass", "2", "-lag-in-frames", "35", "-map_metadata"}));
    // s refers into the state, so the next build sees this change. The options then follow "-pass
    // 1" and precede the output part.
    s.extra_both_passes = true;
    built = state.build(build);
    EXPECT_TRUE(kvtest::has_run(built[0].line, {"-pass", "1", "-lag-in-frames", "35", "-an"}));
}
