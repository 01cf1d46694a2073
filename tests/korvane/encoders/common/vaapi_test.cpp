/*
 * Builds H.264, HEVC, MPEG-2 and VP9 commands for VA-API and compares their arguments. A table
 * holds the four encoders, and a flag in each row covers the options that only some of them take,
 * so one test body can serve them all. The expected default line is put together from the device
 * setup, the filter graph, the encoder options and the common tail. Other tests change the record
 * or the video settings first and build afterwards, since a command reflects the state at the time
 * of the build.
 */
#include "korvane/encoders/common/vaapi.h"

#include <gtest/gtest.h>

#include <functional>

#include "korvane/encoders/builder_fixture.h"
#include "korvane/encoders/vaapi_h264/command_builder.h"
#include "korvane/encoders/vaapi_hevc/command_builder.h"
#include "korvane/encoders/vaapi_mpeg2/command_builder.h"
#include "korvane/encoders/vaapi_vp9/command_builder.h"

using kvtest::BuilderState;
using kvtest::cat;
using kvtest::has_run;
using kvtest::lacks;
using kvtest::Tokens;

namespace {

struct Encoder {
    std::string codec;
    // Also decides how the quantiser is expected: "-qp" where true, "-global_quality:v" where
    // false.
    bool full;  // queue depth, delimiters and level
    std::function<korvane::AnySettings()> record;
    std::function<std::vector<korvane::Command>(const korvane::Korvane&, const korvane::BuildContext&)> build;
};

const std::vector<Encoder> encoders{
    {"h264_vaapi", true, [] { return korvane::AnySettings(korvane::VAAPIH264Settings{}); },
     korvane::encoders::vaapi_h264::build_with},
    {"hevc_vaapi", true, [] { return korvane::AnySettings(korvane::VAAPIHEVCSettings{}); },
     korvane::encoders::vaapi_hevc::build_with},
    {"mpeg2_vaapi", false, [] { return korvane::AnySettings(korvane::VAAPIMPEG2Settings{}); },
     korvane::encoders::vaapi_mpeg2::build_with},
    {"vp9_vaapi", false, [] { return korvane::AnySettings(korvane::VAAPIVP9Settings{}); },
     korvane::encoders::vaapi_vp9::build_with},
};

// Changes the record, whichever of the four it is.
template <class F>
void change_record(BuilderState& state, F&& change) {
    // The state holds one record type, so only the matching pointer is set and `change` runs once.
    // It is still compiled for all four types, so a generic lambda passed here may use only fields
    // that every record has.
    if (auto* s = state.settings_ptr<korvane::VAAPIH264Settings>()) change(*s);
    if (auto* s = state.settings_ptr<korvane::VAAPIHEVCSettings>()) change(*s);
    if (auto* s = state.settings_ptr<korvane::VAAPIMPEG2Settings>()) change(*s);
    if (auto* s = state.settings_ptr<korvane::VAAPIVP9Settings>()) change(*s);
}

// Order matters: the device is created under the name "hwdev" before "-hwaccel_device" refers to
// it, and the hwaccel options must stand before "-i" to apply to that input. The output format
// keeps decoded frames on the device.
const Tokens device{"/usr/bin/ffmpeg",
                    "-init_hw_device",
                    "vaapi=hwdev:/dev/dri/renderD128",
                    "-hwaccel",
                    "vaapi",
                    "-hwaccel_device",
                    "hwdev",
                    "-hwaccel_output_format",
                    "vaapi",
                    "-y",
                    "-i",
                    "/media/in.mkv",
                    "-max_muxing_queue_size",
                    "1024"};

// The queue depth goes between the rate control mode and "-b_depth", not at the end, because the
// lines are compared in order.
Tokens encoder_options(const Encoder& e) {
    Tokens out{"-rc_mode", "auto"};
    if (e.full) out.insert(out.end(), {"-async_depth", "2"});
    out.insert(out.end(), {"-b_depth", "1", "-idr_interval", "0"});
    return out;
}

}  // namespace

TEST(VaapiBuild, DefaultsGiveOneQpCommandWithoutALevel) {
    for (const auto& e : encoders) {
        BuilderState state{e.record()};
        const auto built = state.build(e.build);
        ASSERT_EQ(kvtest::names(built), (std::vector<std::string>{"QP"})) << e.codec;
        // Comparing the whole line also proves what is absent, such as a level or a bitrate. The
        // graph reads stream 0 of input 0 and labels its result [v], which "-map" then picks up;
        // "nv12|vaapi" admits both software frames and frames already on the device.
        EXPECT_EQ(built[0].line, cat({device,
                                      {"-filter_complex", "[0:0]format=nv12|vaapi,hwupload[v]", "-map", "[v]", "-c:v",
                                       e.codec, "-pix_fmt", "vaapi"},
                                      encoder_options(e),
                                      {"-filter_hw_device", "hwdev", e.full ? "-qp" : "-global_quality:v", "26"},
                                      kvtest::default_tail}))
            << e.codec;
        EXPECT_EQ(built[0].exe, "ffmpeg");
    }
}

TEST(VaapiBuild, SwitchesLevelAndBitrate) {
    for (const auto& e : encoders) {
        BuilderState state{e.record()};
        // Only fields shared by all four records are set here; the access unit delimiter and the
        // level exist for H.264 and HEVC, so they are stored separately below.
        change_record(state, [](auto& s) {
            s.low_power = true;
            s.bitrate = "8M";
            s.extra = "-bf 2";
            s.rc_mode = "VBR";
            // The blank in the path checks that the device stays inside one argument.
            s.vaapi_device = "/dev/dri/render D129";
        });
        if (auto* s = state.settings_ptr<korvane::VAAPIH264Settings>()) s->aud = true, s->level = "4.1";
        if (auto* s = state.settings_ptr<korvane::VAAPIHEVCSettings>()) s->aud = true, s->level = "4.1";
        state.video_settings().color_primaries = "bt709";
        const auto built = state.build(e.build);
        // The default quantiser is still stored, so this also shows that a bitrate wins over it.
        ASSERT_EQ(kvtest::names(built), (std::vector<std::string>{"bitrate"})) << e.codec;
        const auto& line = built[0].line;
        EXPECT_TRUE(has_run(line, {"-init_hw_device", "vaapi=hwdev:/dev/dri/render D129", "-hwaccel"})) << e.codec;
        EXPECT_TRUE(has_run(line, {"-idr_interval", "0", "-color_primaries", "bt709", "-filter_hw_device", "hwdev"}));
        // Starting the run at "hwdev" pins the order directly after the filter device: switches,
        // level, bitrate, then the extra options split at their blank.
        const Tokens after_device =
            e.full ? Tokens{"hwdev", "-aud", "1", "-low_power", "1", "-level", "4.1", "-b:v", "8M", "-bf", "2"}
                   : Tokens{"hwdev", "-low_power", "1", "-b:v", "8M", "-bf", "2"};
        EXPECT_TRUE(has_run(line, after_device)) << e.codec << kvtest::show(line);
        EXPECT_TRUE(lacks(line, "-low-power"));
        EXPECT_TRUE(lacks(line, "-qp"));
        EXPECT_TRUE(lacks(line, "-global_quality:v"));
        EXPECT_EQ(kvtest::contains(line, "-async_depth"), e.full) << e.codec;
    }
}

TEST(VaapiBuild, AutoLevelIsLeftToTheEncoder) {
    // Both spellings mean that no level was chosen, so the option must be left out and not written
    // with an empty value.
    for (const std::string level : {"auto", ""}) {
        BuilderState state{korvane::VAAPIHEVCSettings{}};
        state.settings<korvane::VAAPIHEVCSettings>().level = level;
        EXPECT_TRUE(lacks(state.build(korvane::encoders::vaapi_hevc::build_with).at(0).line, "-level")) << level;
    }
}

TEST(VaapiBuild, FilterGraphOnTheDevice) {
    BuilderState state{korvane::VAAPIH264Settings{}};
    state.korvane.opencl_support = true;  // turned off for VA-API
    auto& vs = state.video_settings();
    // 140 + 800 + 140 gives the 1080 lines of the source. The crop filter takes width, height, x
    // and y, hence 1920:800:0:140, with the left edge before the top.
    vs.crop = korvane::Crop{.top = 140, .right = 0, .bottom = 140, .left = 0, .width = 1920, .height = 800};
    vs.resolution_method = "width";
    vs.resolution_custom = "1280";
    vs.remove_hdr = true;
    // Copied, not bound by reference, because the vector of commands is a temporary that ends with
    // this statement.
    const auto line = state.build(korvane::encoders::vaapi_h264::build_with).at(0).line;
    // Cropping happens in system memory, so frames are downloaded first and uploaded again before
    // the tone mapping, which runs on the device.
    EXPECT_EQ(kvtest::after(line, "-filter_complex"),
              "[0:0]hwdownload,crop=1920:800:0:140,format=nv12|vaapi,hwupload,"
              "tonemap_vaapi=format=nv12:p=bt709:t=bt709:m=bt709[v]");
    EXPECT_TRUE(lacks(line, "opencl:0.0=ocl"));

    // Reuses the same state: with the quantiser cleared and no bitrate stored there is no rate
    // mode left, and the builder returns no command.
    change_record(state, [](auto& s) { s.qp.reset(); });
    EXPECT_TRUE(state.build(korvane::encoders::vaapi_h264::build_with).empty());
}
