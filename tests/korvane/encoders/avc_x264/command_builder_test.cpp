/*
 * Checks the libx264 command lines for each rate mode and the placement of optional tokens.
 * Settings are changed in place in a BuilderState, and each build from it starts a fresh fixed
 * random sequence, so repeated builds name the same pass log. Expected lines are joined from a
 * shared head, the rate options of the case and the fixture's tail.
 */
#include "korvane/encoders/avc_x264/command_builder.h"

#include <gtest/gtest.h>

#include <functional>

#include "korvane/encoders/builder_fixture.h"
#include "korvane/models/ffmpeg_settings.h"

using korvane::x264Settings;
using kvtest::BuilderState;
using kvtest::cat;
using kvtest::Tokens;

namespace {

const auto build = [](const korvane::Korvane& k, const korvane::BuildContext& c) {
    return korvane::encoders::avc_x264::build_with(k, c);
};
// Ends at the pixel format: tune, colour and profile options would follow it, and none are written
// by default.
const Tokens head = kvtest::default_head("libx264", "yuv420p");

}  // namespace

TEST(X264Build, CommandsPerRateMode) {
    struct Case {
        std::string name;
        std::function<void(x264Settings&)> set;
        std::vector<std::string> names;
        std::vector<Tokens> lines;
    };
    const Tokens pass_log{"-passlogfile", kvtest::first_pass_log};
    // A bitrate alone means two passes; bitrate_passes = 1 drops both the pass number and the log.
    // The first pass writes to /dev/null without audio, subtitles or data, and only the second
    // carries the tail with the real output. A CRF of 0 or none gives no commands.
    const std::vector<Case> cases{
        {"two bitrate passes",
         [](x264Settings& s) { s.bitrate = "3000k"; },
         {"First pass bitrate", "Second pass bitrate"},
         {cat({head,
               {"-pass", "1"},
               pass_log,
               {"-b:v", "3000k", "-preset:v", "medium", "-an", "-sn", "-dn", "-f", "mp4", "/dev/null"}}),
          cat({head, {"-pass", "2"}, pass_log, {"-b:v", "3000k", "-preset:v", "medium"}, kvtest::default_tail})}},
        {"one bitrate pass",
         [](x264Settings& s) { s.bitrate = "3000k", s.bitrate_passes = 1, s.preset = "fast"; },
         {"Single pass bitrate"},
         {cat({head, {"-b:v", "3000k", "-preset:v", "fast"}, kvtest::default_tail})}},
        {"CRF",
         [](x264Settings&) {},
         {"Single pass CRF"},
         {cat({head, {"-crf:v", "23", "-preset:v", "medium"}, kvtest::default_tail})}},
        {"CRF 0", [](x264Settings& s) { s.crf = 0; }, {}, {}},
        {"no rate", [](x264Settings& s) { s.crf.reset(); }, {}, {}},
    };
    for (const auto& c : cases) {
        BuilderState state{x264Settings{}};
        c.set(state.settings<x264Settings>());
        const auto built = state.build(build);
        EXPECT_EQ(kvtest::names(built), c.names) << c.name;
        // Stops at the shorter list, since a failed name check above lets the test go on.
        for (std::size_t i = 0; i < built.size() && i < c.lines.size(); ++i) {
            EXPECT_EQ(built[i].line, c.lines[i]) << c.name << " #" << i;
            EXPECT_EQ(built[i].exe, "ffmpeg");
        }
    }
}

TEST(X264Build, TuneColoursProfileAndCustomOptions) {
    BuilderState state{x264Settings{}};
    auto& s = state.settings<x264Settings>();
    s.tune = "default";  // any tune is written
    s.profile = "high";
    s.extra = "-x264opts keyint=48";
    s.bitrate = "3000k";
    state.video_settings().color_primaries = "bt709";
    auto built = state.build(build);
    // ASSERT, because the checks below index both commands.
    ASSERT_EQ(built.size(), 2u);
    // Fixes the order: pixel format, tune, colours, profile. The closing "-pass" shows that
    // nothing else comes between the profile and the pass number.
    const Tokens options{"-pix_fmt", "yuv420p",    "-tune:v", "default", "-color_primaries",
                         "bt709",    "-profile:v", "high",    "-pass"};
    EXPECT_TRUE(kvtest::has_run(built[0].line, options));
    EXPECT_TRUE(kvtest::has_run(built[1].line, options));
    EXPECT_TRUE(kvtest::lacks(built[0].line, "-x264opts"));
    // The custom text is split into separate tokens, placed after the preset and before the tail.
    EXPECT_TRUE(kvtest::has_run(built[1].line, {"medium", "-x264opts", "keyint=48", "-map_metadata"}));

    // A "default" profile writes nothing, whereas a "default" tune was written above; a tune is
    // left out only when it is unset. With both gone, the colours directly follow the pixel
    // format.
    s.profile = "default";
    s.tune.reset();
    s.extra_both_passes = true;
    built = state.build(build);
    EXPECT_TRUE(kvtest::has_run(built[0].line, {"-pix_fmt", "yuv420p", "-color_primaries", "bt709", "-pass", "1"}));
    EXPECT_TRUE(kvtest::has_run(built[0].line, {"medium", "-x264opts", "keyint=48", "-an"}));
}
