/*
 * Compares the FFmpeg commands for VP9 with full token lists, covering bitrate and CRF, one and
 * two passes, and realtime quality. The expected lines are joined from shared pieces, so two
 * passes of a case differ just in speed, pass number and ending. Each case edits a default record,
 * builds, and has its command names checked before its lines. A second test looks at options that
 * move between the passes or appear only on request.
 */
#include "korvane/encoders/vp9/command_builder.h"

#include <gtest/gtest.h>

#include <functional>

#include "korvane/encoders/builder_fixture.h"
#include "korvane/models/ffmpeg_settings.h"

using korvane::VP9Settings;
using kvtest::BuilderState;
using kvtest::cat;
using kvtest::Tokens;

namespace {

const auto build = [](const korvane::Korvane& k, const korvane::BuildContext& c) {
    return korvane::encoders::vp9::build_with(k, c);
};
const Tokens head = kvtest::default_head("libvpx-vp9", "yuv420p10le");
// Both passes must name the same file, because the second reads the statistics the first one
// wrote.
const Tokens pass_log{"-passlogfile", kvtest::first_pass_log};
const Tokens details{"-quality:v", "good", "-profile:v", "2", "-tile-columns:v", "-1", "-tile-rows:v", "-1"};
// The first pass is run for its statistics, so audio is dropped and the encoded output is
// discarded.
const Tokens first_end{"-an", "-f", "webm", "/dev/null"};

}  // namespace

TEST(Vp9Build, CommandsPerRateMode) {
    struct Case {
        std::string name;
        std::function<void(VP9Settings&)> set;
        std::vector<std::string> names;
        std::vector<Tokens> lines;
    };
    const Tokens realtime{"-quality:v", "realtime", "-profile:v", "2", "-tile-columns:v", "-1", "-tile-rows:v", "-1"};
    // By default the first bitrate pass runs at speed 4 and the second at the chosen speed. Single
    // pass is honoured for CRF and realtime, while an ordinary bitrate still gives two commands,
    // just without the log option. CRF lines carry "-b:v 0" because libvpx needs a zero bitrate
    // for constant quality. A CRF of 0 counts as no rate and gives no command.
    const std::vector<Case> cases{
        {"two bitrate passes, the first one fast",
         [](VP9Settings& s) { s.bitrate = "2M", s.speed = "1"; },
         {"First pass bitrate", "Second pass bitrate"},
         {cat({head, pass_log, {"-speed:v", "4", "-b:v", "2M"}, details, {"-pass", "1"}, first_end}),
          cat({head, pass_log, {"-speed:v", "1", "-b:v", "2M"}, details, {"-pass", "2"}, kvtest::default_tail})}},
        {"without a fast first pass both take the speed",
         [](VP9Settings& s) { s.bitrate = "2M", s.speed = "1", s.fast_first_pass = false; },
         {"First pass bitrate", "Second pass bitrate"},
         {cat({head, pass_log, {"-speed:v", "1", "-b:v", "2M"}, details, {"-pass", "1"}, first_end}),
          cat({head, pass_log, {"-speed:v", "1", "-b:v", "2M"}, details, {"-pass", "2"}, kvtest::default_tail})}},
        {"single pass still gives two bitrate passes, without a log option",
         [](VP9Settings& s) { s.bitrate = "2M", s.single_pass = true, s.fast_first_pass.reset(); },
         {"First pass bitrate", "Second pass bitrate"},
         {cat({head, {"-speed:v", "0", "-b:v", "2M"}, details, {"-pass", "1"}, first_end}),
          cat({head, {"-speed:v", "0", "-b:v", "2M"}, details, {"-pass", "2"}, kvtest::default_tail})}},
        {"realtime bitrate is one pass",
         [](VP9Settings& s) { s.bitrate = "2M", s.quality = "realtime", s.speed = "8", s.single_pass = true; },
         {"Single pass realtime bitrate"},
         {cat({head, {"-speed:v", "8", "-b:v", "2M"}, realtime, kvtest::default_tail})}},
        {"CRF in two passes, without speed",
         [](VP9Settings&) {},
         {"First pass CRF", "Second pass CRF"},
         {cat({head, pass_log, {"-b:v", "0", "-crf:v", "31"}, details, {"-pass", "1"}, first_end}),
          cat({head, pass_log, {"-b:v", "0", "-crf:v", "31"}, details, {"-pass", "2"}, kvtest::default_tail})}},
        {"CRF in one pass",
         [](VP9Settings& s) { s.single_pass = true, s.crf = 28; },
         {"Single pass CRF"},
         {cat({head, {"-b:v", "0", "-crf:v", "28"}, details, kvtest::default_tail})}},
        {"CRF 0", [](VP9Settings& s) { s.crf = 0; }, {}, {}},
    };
    for (const auto& c : cases) {
        BuilderState state{VP9Settings{}};
        c.set(state.settings<VP9Settings>());
        const auto built = state.build(build);
        EXPECT_EQ(kvtest::names(built), c.names) << c.name;
        // Bounded by both sizes so that a wrong number of commands is reported by the names check
        // instead of reading past the end.
        for (std::size_t i = 0; i < built.size() && i < c.lines.size(); ++i)
            EXPECT_EQ(built[i].line, c.lines[i]) << c.name << " #" << i;
    }
}

TEST(Vp9Build, RowThreadingColoursAndCustomOptions) {
    BuilderState state{VP9Settings{}};
    auto& s = state.settings<VP9Settings>();
    s.row_mt = 1;
    s.extra = "-lag-in-frames 25";
    state.video_settings().color_primaries = "bt2020";
    auto built = state.build(build);
    // The checks below index both commands, so the test must stop if one is absent.
    ASSERT_EQ(built.size(), 2u);
    EXPECT_TRUE(
        kvtest::has_run(built[0].line, {"yuv420p10le", "-row-mt", "1", "-color_primaries", "bt2020", "-passlogfile"}));
    // Extra options go to the second pass alone unless extra_both_passes is set; there they follow
    // the pass number.
    EXPECT_TRUE(kvtest::lacks(built[0].line, "-lag-in-frames"));
    EXPECT_TRUE(kvtest::has_run(built[1].line, {"-pass", "2", "-lag-in-frames", "25", "-map_metadata"}));
    // The reference still points into state, so building again picks up this change.
    s.extra_both_passes = true;
    built = state.build(build);
    EXPECT_TRUE(kvtest::has_run(built[0].line, {"-pass", "1", "-lag-in-frames", "25", "-an"}));
}
