/*
 * Checks the two FFmpeg commands built for hevc_nvenc. The first test compares both passes in full
 * with the default options, then removes the bitrate; the second changes the optional settings and
 * looks for runs of tokens in the lines. Both keep a reference to the settings record inside the
 * BuilderState and build again after changing it, so later checks depend on the earlier changes.
 */
#include "korvane/encoders/ffmpeg_hevc_nvenc/command_builder.h"

#include <gtest/gtest.h>

#include "korvane/encoders/builder_fixture.h"
#include "korvane/models/ffmpeg_settings.h"

using korvane::FFmpegNVENCSettings;
using kvtest::BuilderState;
using kvtest::cat;
using kvtest::has_run;
using kvtest::Tokens;

namespace {

const auto build = [](const korvane::Korvane& k, const korvane::BuildContext& c) {
    return korvane::encoders::ffmpeg_hevc_nvenc::build_with(k, c);
};
// The options stand in the order the builder writes them, because they are compared as part of a
// whole line. The passes share them, and the pass number follows directly after.
const Tokens options{"-tune:v", "hq", "-spatial_aq:v", "0",        "-tier:v",    "main", "-rc-lookahead:v", "0",
                     "-gpu",    "-1", "-b_ref_mode",   "disabled", "-profile:v", "main"};
const Tokens pass_log{"-passlogfile", kvtest::first_pass_log};

}  // namespace

TEST(NvencBuild, AlwaysTwoBitratePasses) {
    BuilderState state{FFmpegNVENCSettings{}};
    state.settings<FFmpegNVENCSettings>().qp = 28;  // never written
    const Tokens head = cat({kvtest::default_head("hevc_nvenc", "p010le"), options});
    const auto built = state.build(build);
    ASSERT_EQ(kvtest::names(built), (std::vector<std::string>{"First pass bitrate", "Second pass bitrate"}));
    EXPECT_EQ(
        built[0].line,
        cat({head,
             {"-pass", "1"},
             pass_log,
             {"-b:v", "6000k", "-preset:v", "slow", "-2pass", "1", "-an", "-sn", "-dn", "-f", "mp4", "/dev/null"}}));
    // The second pass writes -2pass before the bitrate and preset, while the first writes it after
    // them, so the two lists cannot share one constant.
    EXPECT_EQ(built[1].line, cat({head,
                                  {"-pass", "2"},
                                  pass_log,
                                  {"-2pass", "1", "-b:v", "6000k", "-preset:v", "slow"},
                                  kvtest::default_tail}));
    EXPECT_EQ(built[0].exe, "ffmpeg");

    // The qp of 28 is still set, yet it does not stand in for the bitrate: without a bitrate there
    // is no command.
    state.settings<FFmpegNVENCSettings>().bitrate.reset();
    EXPECT_TRUE(state.build(build).empty());
}

TEST(NvencBuild, OptionalOptionsAndHardwareDecoding) {
    BuilderState state{FFmpegNVENCSettings{}};
    auto& s = state.settings<FFmpegNVENCSettings>();
    s.hw_accel = true;
    // An empty tune or profile leaves out the whole option. The run below shows it: -spatial_aq:v
    // follows the colour option directly, and -rc:v follows the value of -b_ref_mode.
    s.tune = "";
    s.profile = "";
    s.rc = "vbr";
    s.level = "5.1";
    s.spatial_aq = 1;
    s.rc_lookahead = 20;
    s.gpu = 0;
    s.b_ref_mode = "middle";
    s.extra = "-bf 3";
    state.video_settings().color_primaries = "bt2020";
    auto built = state.build(build);
    for (const auto& b : built) {
        EXPECT_TRUE(has_run(b.line, {"/usr/bin/ffmpeg", "-hwaccel", "auto", "-y", "-i"}));
        EXPECT_TRUE(has_run(b.line, {"-pix_fmt", "p010le", "-color_primaries", "bt2020", "-spatial_aq:v", "1",
                                     "-tier:v", "main", "-rc-lookahead:v", "20", "-gpu", "0", "-b_ref_mode", "middle",
                                     "-rc:v", "vbr", "-level:v", "5.1", "-pass"}));
    }
    // Custom options go into the second pass alone until extra_both_passes is set; then they also
    // stand in the first, before the options that drop the other streams.
    EXPECT_TRUE(kvtest::lacks(built[0].line, "-bf"));
    EXPECT_TRUE(has_run(built[1].line, {"slow", "-bf", "3", "-map_metadata"}));
    s.extra_both_passes = true;
    built = state.build(build);
    EXPECT_TRUE(has_run(built[0].line, {"-2pass", "1", "-bf", "3", "-an", "-sn", "-dn"}));
}
