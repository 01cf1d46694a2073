/*
 * Checks the commands for the H.264 and HEVC VideoToolbox encoders, which differ here only in
 * codec name and pixel format. With the defaults a single constant-quality command is expected; a
 * stored bitrate turns that into two passes sharing a log, and with neither there is no command.
 * Each test makes a state from the table, changes the record if needed, builds, and compares the
 * split arguments in order.
 */
#include "korvane/encoders/common/videotoolbox.h"

#include <gtest/gtest.h>

#include <functional>

#include "korvane/encoders/builder_fixture.h"
#include "korvane/encoders/h264_videotoolbox/command_builder.h"
#include "korvane/encoders/hevc_videotoolbox/command_builder.h"

using kvtest::BuilderState;
using kvtest::cat;
using kvtest::Tokens;

namespace {

struct ToolboxEncoder {
    std::string codec;
    // The format expected when none is stored; it goes into the common head of the line.
    std::string pix_fmt;
    std::function<korvane::AnySettings()> record;
    std::function<std::vector<korvane::Command>(const korvane::Korvane&, const korvane::BuildContext&)> build;
};

const std::vector<ToolboxEncoder> toolbox_encoders{
    {"h264_videotoolbox", "yuv420p", [] { return korvane::AnySettings(korvane::H264VideoToolboxSettings{}); },
     korvane::encoders::h264_videotoolbox::build_with},
    {"hevc_videotoolbox", "p010le", [] { return korvane::AnySettings(korvane::HEVCVideoToolboxSettings{}); },
     korvane::encoders::hevc_videotoolbox::build_with},
};

// Changes the record, whichever of the two it is.
template <class F>
void change_toolbox_record(BuilderState& state, F&& change) {
    // Both calls are compiled whichever record is held, so `change` may touch only fields the two
    // types share.
    if (auto* s = state.settings_ptr<korvane::H264VideoToolboxSettings>()) change(*s);
    if (auto* s = state.settings_ptr<korvane::HEVCVideoToolboxSettings>()) change(*s);
}

// These switches are written even when off, as the words "true" and "false", and the profile as a
// number. A changed field therefore alters a value but never the length of this part.
const Tokens default_details{"-profile:v", "0",     "-allow_sw",      "false", "-require_sw",   "false",
                             "-realtime",  "false", "-frames_before", "false", "-frames_after", "false"};

}  // namespace

TEST(VideoToolboxBuild, ConstantQualityByDefault) {
    for (const auto& e : toolbox_encoders) {
        BuilderState state{e.record()};
        const auto built = state.build(e.build);
        ASSERT_EQ(kvtest::names(built), (std::vector<std::string>{"Single pass constant quality"})) << e.codec;
        EXPECT_EQ(
            built[0].line,
            cat({kvtest::default_head(e.codec, e.pix_fmt), {"-q:v", "50"}, default_details, kvtest::default_tail}))
            << e.codec;
        EXPECT_EQ(built[0].exe, "ffmpeg");
    }
}

TEST(VideoToolboxBuild, TwoPassesWithABitrateNamingOneLog) {
    for (const auto& e : toolbox_encoders) {
        BuilderState state{e.record()};
        change_toolbox_record(state, [](auto& s) {
            s.bitrate = "4M";
            s.profile = 2;
            s.allow_sw = true;
            s.frames_after = true;
            s.extra = "-g 60";
        });
        state.video_settings().color_space = "bt709";
        // Both passes must encode with the same settings, so everything up to "-pass" is spelled
        // out once and used for each.
        const Tokens head = cat({kvtest::default_head(e.codec, e.pix_fmt),
                                 {"-colorspace", "bt709", "-b:v", "4M"},
                                 {"-profile:v", "2", "-allow_sw", "true", "-require_sw", "false", "-realtime", "false",
                                  "-frames_before", "false", "-frames_after", "true"}});
        // The second pass reads the statistics the first one wrote, so both have to name the same
        // log.
        const Tokens pass_log{"-passlogfile", kvtest::first_pass_log};
        auto built = state.build(e.build);
        ASSERT_EQ(kvtest::names(built), (std::vector<std::string>{"First pass bitrate", "Second pass bitrate"}));
        // The first pass is run only for its log: audio is dropped and the output goes to
        // /dev/null, which has no file extension, so the format must be given. "-g 60" is missing
        // here because extra options go to the second pass alone by default.
        EXPECT_EQ(built[0].line, cat({head, {"-pass", "1"}, pass_log, {"-an", "-f", "mp4", "/dev/null"}})) << e.codec;
        EXPECT_EQ(built[1].line, cat({head, {"-pass", "2"}, pass_log, {"-g", "60"}, kvtest::default_tail})) << e.codec;

        // With this switch the extra options enter the first pass too, directly before "-an".
        change_toolbox_record(state, [](auto& s) { s.extra_both_passes = true; });
        built = state.build(e.build);
        EXPECT_TRUE(kvtest::has_run(built[0].line, {"-g", "60", "-an", "-f", "mp4"})) << e.codec;
    }
}

TEST(VideoToolboxBuild, NoQualityAndNoBitrateIsNoRateMode) {
    for (const auto& e : toolbox_encoders) {
        BuilderState state{e.record()};
        // Quality is optional, so clearing it means none was chosen, which differs from a quality
        // of 0.
        change_toolbox_record(state, [](auto& s) { s.q.reset(); });
        EXPECT_TRUE(state.build(e.build).empty()) << e.codec;
    }
}
