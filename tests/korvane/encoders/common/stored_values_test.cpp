// Stored values (presets, rates, pixel formats, colours) reach FFmpeg as one
// argument each, whatever a profile or queue file holds: a blank must not add
// arguments, a quote must not leave the line unsplittable, and an empty value
// must not take the next option as its own.

#include <gtest/gtest.h>

#include <functional>

#include "korvane/encoders/av1_aom/command_builder.h"
#include "korvane/encoders/avc_x264/command_builder.h"
#include "korvane/encoders/builder_fixture.h"
#include "korvane/encoders/ffmpeg_hevc_nvenc/command_builder.h"
#include "korvane/encoders/gif/command_builder.h"
#include "korvane/encoders/h264_videotoolbox/command_builder.h"
#include "korvane/encoders/hevc_x265/command_builder.h"
#include "korvane/encoders/rav1e/command_builder.h"
#include "korvane/encoders/svt_av1/command_builder.h"
#include "korvane/encoders/svt_av1_avif/command_builder.h"
#include "korvane/encoders/vaapi_h264/command_builder.h"
#include "korvane/encoders/vp9/command_builder.h"
#include "korvane/encoders/vvc/command_builder.h"
#include "korvane/encoders/webp/command_builder.h"
#include "korvane/models/ffmpeg_settings.h"

namespace enc = korvane::encoders;
using kvtest::BuilderState;
using kvtest::has_run;
using kvtest::Tokens;

namespace {

using Build = std::function<std::vector<korvane::Command>(const korvane::Korvane&, const korvane::BuildContext&)>;

// One row ties a settings record to the builder that reads it and to a setter for one stored
// value. Both table tests take every row through the same steps: make the record, store the value,
// build, then look at the last command.
struct Case {
    std::string name;
    // Makes a new record on each call, so a value stored in one run cannot show up in the next.
    std::function<korvane::AnySettings()> record;
    Build build;
    // Stores `value` in the record or the video settings.
    std::function<void(BuilderState&, const std::string&)> store;
    std::string option;  // the option the value follows
    // Selects the check for an empty value: true wants the option followed by an empty argument,
    // false wants the option nowhere in the line.
    bool written_when_empty;  // else an empty value counts as unset
};

// S needs a default constructor; the record starts from those defaults, and a row then changes
// only what its setter touches.
template <class S>
std::function<korvane::AnySettings()> record() {
    return [] { return korvane::AnySettings(S{}); };
}

// Adapts a setter for one record type to the common `store` signature. S must be the type the
// row's `record` makes, since it is what the state is asked for. It has to be named in each row,
// because it cannot be deduced from a lambda.
template <class S>
std::function<void(BuilderState&, const std::string&)> field(std::function<void(S&, const std::string&)> set) {
    return [set](BuilderState& state, const std::string& value) { set(state.settings<S>(), value); };
}

// The counterpart of `field` for values kept in the video settings. Nothing ties it to a record
// type, so a row using it may pair it with whichever record and builder it wants to examine.
std::function<void(BuilderState&, const std::string&)> video(
    std::function<void(korvane::VideoSettings&, const std::string&)> set) {
    // Captured by copy, because the returned function outlives the parameter `set`.
    return [set](BuilderState& state, const std::string& value) { set(state.video_settings(), value); };
}

// Built once, on the first call, and handed out by reference, so both table tests walk the same
// rows. To cover another stored value, add a row here.
const std::vector<Case>& cases() {
    using korvane::x264Settings;
    using korvane::x265Settings;
    // Two setters fix a second field as well: the x264 bitrate row asks for one pass, and the VP9
    // speed row gives a bitrate. The source and output frame rate rows share "-r", which works
    // because each row stores only its own field and the checks search the whole line.
    static const std::vector<Case> list{
        {"x265 preset", record<x265Settings>(), enc::hevc_x265::build_with,
         field<x265Settings>([](auto& s, auto& v) { s.preset = v; }), "-preset:v", true},
        {"x265 tune", record<x265Settings>(), enc::hevc_x265::build_with,
         field<x265Settings>([](auto& s, auto& v) { s.tune = v; }), "-tune:v", false},
        {"x264 bitrate", record<x264Settings>(), enc::avc_x264::build_with,
         field<x264Settings>([](auto& s, auto& v) { s.bitrate = v, s.bitrate_passes = 1; }), "-b:v", false},
        {"x264 profile", record<x264Settings>(), enc::avc_x264::build_with,
         field<x264Settings>([](auto& s, auto& v) { s.profile = v; }), "-profile:v", false},
        {"AOM usage", record<korvane::AOMAV1Settings>(), enc::av1_aom::build_with,
         field<korvane::AOMAV1Settings>([](auto& s, auto& v) { s.usage = v; }), "-usage", true},
        {"rav1e speed", record<korvane::rav1eSettings>(), enc::rav1e::build_with,
         field<korvane::rav1eSettings>([](auto& s, auto& v) { s.speed = v; }), "-speed", true},
        {"SVT-AV1 speed", record<korvane::SVTAV1Settings>(), enc::svt_av1::build_with,
         field<korvane::SVTAV1Settings>([](auto& s, auto& v) { s.speed = v; }), "-preset", true},
        {"AVIF bitrate", record<korvane::SVTAVIFSettings>(), enc::svt_av1_avif::build_with,
         field<korvane::SVTAVIFSettings>([](auto& s, auto& v) { s.bitrate = v; }), "-b:v", false},
        {"VP9 speed", record<korvane::VP9Settings>(), enc::vp9::build_with,
         field<korvane::VP9Settings>([](auto& s, auto& v) { s.speed = v, s.bitrate = "2M"; }), "-speed:v", true},
        {"VVC tier", record<korvane::VVCSettings>(), enc::vvc::build_with,
         field<korvane::VVCSettings>([](auto& s, auto& v) { s.tier = v; }), "-tier:v", false},
        {"WebP preset", record<korvane::WebPSettings>(), enc::webp::build_with,
         field<korvane::WebPSettings>([](auto& s, auto& v) { s.preset = v; }), "-preset", true},
        {"NVENC rate control", record<korvane::FFmpegNVENCSettings>(), enc::ffmpeg_hevc_nvenc::build_with,
         field<korvane::FFmpegNVENCSettings>([](auto& s, auto& v) { s.rc = v; }), "-rc:v", false},
        {"VAAPI rate control mode", record<korvane::VAAPIH264Settings>(), enc::vaapi_h264::build_with,
         field<korvane::VAAPIH264Settings>([](auto& s, auto& v) { s.rc_mode = v; }), "-rc_mode", true},
        {"VideoToolbox bitrate", record<korvane::H264VideoToolboxSettings>(), enc::h264_videotoolbox::build_with,
         field<korvane::H264VideoToolboxSettings>([](auto& s, auto& v) { s.bitrate = v; }), "-b:v", false},
        {"pixel format", record<x264Settings>(), enc::avc_x264::build_with,
         field<x264Settings>([](auto& s, auto& v) { s.pix_fmt = v; }), "-pix_fmt", true},
        {"muxing queue size", record<x264Settings>(), enc::avc_x264::build_with,
         field<x264Settings>([](auto& s, auto& v) { s.max_muxing_queue_size = v; }), "-max_muxing_queue_size", true},
        {"source frame rate", record<x264Settings>(), enc::avc_x264::build_with,
         video([](auto& vs, auto& v) { vs.source_fps = v; }), "-r", false},
        {"frame-rate mode", record<x264Settings>(), enc::avc_x264::build_with,
         video([](auto& vs, auto& v) { vs.vsync = v; }), "-fps_mode", false},
        {"output frame rate", record<x264Settings>(), enc::avc_x264::build_with,
         video([](auto& vs, auto& v) { vs.output_fps = v; }), "-r", false},
        {"colour override", record<x264Settings>(), enc::avc_x264::build_with,
         video([](auto& vs, auto& v) { vs.color_transfer = v; }), "-color_trc", false},
        {"GIF source frame rate", record<korvane::GIFSettings>(), enc::gif::build_with,
         video([](auto& vs, auto& v) { vs.source_fps = v; }), "-r", false},
    };
    return list;
}

}  // namespace

TEST(StoredValues, EachStaysOneArgumentAfterItsOption) {
    // Each value strains the splitting in another way: blanks followed by what looks like an
    // option and a path, a lone single quote, a pair of double quotes, and a backslash with shell
    // syntax. The last one holds a single backslash once the compiler has read the literal.
    for (const std::string value : {"slow -y /tmp/elsewhere.mkv", "it's", "say \"hi\"", "back\\slash $(x)"}) {
        for (const auto& c : cases()) {
            // A new state for every pair of value and row keeps the runs independent of each other
            // and of their order.
            BuilderState state{c.record()};
            c.store(state, value);
            const auto built = state.build(c.build);
            // Must come before back(), which has no defined result on an empty vector. A failure
            // here ends the whole test, so later rows are not tried.
            ASSERT_FALSE(built.empty()) << c.name;
            // For "x265 preset" and the first value the run is two arguments, "-preset:v" and
            // "slow -y /tmp/elsewhere.mkv". Had the blanks split the value, "-preset:v" would be
            // followed by "slow" alone and no run would match. Only the last command is looked at
            // when a builder makes more than one.
            EXPECT_TRUE(has_run(built.back().line, {c.option, value})) << c.name << ": " << value;
        }
    }
}

TEST(StoredValues, AnEmptyValueDoesNotTakeTheNextOption) {
    for (const auto& c : cases()) {
        BuilderState state{c.record()};
        c.store(state, "");
        const auto built = state.build(c.build);
        ASSERT_FALSE(built.empty()) << c.name;
        const auto& line = built.back().line;
        // An option that is written needs the empty argument as a placeholder: without it, FFmpeg
        // would read whatever comes next as the value. An option that counts as unset has to go
        // together with its value, so its name alone is searched for.
        if (c.written_when_empty)
            EXPECT_TRUE(has_run(line, {c.option, ""})) << c.name;
        else
            EXPECT_TRUE(kvtest::lacks(line, c.option)) << c.name;
    }
}

// Kept out of the table because the stored mode becomes the option's name, not the value after a
// fixed option: "crf -y" turns into the single argument "-crf -y". No quantiser is stored here, so
// the 24 that follows is the one used by default.
TEST(StoredValues, QuantiserModeStaysOneArgument) {
    BuilderState state{korvane::SVTAV1Settings{}};
    state.settings<korvane::SVTAV1Settings>().qp_mode = "crf -y";
    EXPECT_TRUE(has_run(state.build(enc::svt_av1::build_with).back().line, {"-crf -y", "24"}));
}
