// Built lines run for real: every rate mode and pass count of each encoder this
// FFmpeg has is built for a generated clip, split as the runner splits it, run
// in the video's work folder, and the output read back with ffprobe. Lines for
// encoders this machine cannot run are taken as far as FFmpeg's option parsing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <sstream>
#include <string_view>

#include "korvane/encoders/setting_types.h"
#include "korvane/models/config.h"
#include "korvane/models/ffmpeg_settings.h"
#include "korvane/base/command_line.h"
#include "support/clip_readings.h"
#include "support/encoder_clips.h"
#include "support/media.h"
#include "korvane/encoders/common/ffmpeg_options.h"
#include "korvane/encoders/common/side_by_side.h"

using korvane::AnySettings;
using korvane::ordered_json;
namespace fs = std::filesystem;

using kvtest::ffmpeg_encoders;
using kvtest::foreign_options;

namespace {

using Builder = korvane::BuildFunction;

// The command builder of the encoder with that profile key, as its plug-in record holds it.
Builder build_of(std::string_view key) { return korvane::find_setting_type(key)->plugin()->build; }

// One build to run: the record, what it should yield and what to expect of the output.
struct Case {
    std::string label;
    std::function<AnySettings()> settings;
    std::size_t commands;
    std::string codec;
    std::string pix_fmt;  // empty: not checked
    std::string extension = ".mkv";
    bool hdr10 = false;  // from the HDR10 clip, colour tags and mastering data checked
};

template <class T>
std::function<AnySettings()> record(std::function<void(T&)> change) {
    return [change] {
        T s;
        change(s);
        return AnySettings(std::move(s));
    };
}


class BuiltLinesRun : public testing::Test {
protected:
    static void SetUpTestSuite() { clips_ = kvtest::make_encoder_clips().release(); }
    static void TearDownTestSuite() {
        delete clips_;
        clips_ = nullptr;
    }

    // The application state with the clip loaded and its own work folder.
    struct Loaded {
        kvtest::IsolatedHome home;
        kvtest::TempDir work{"kv_work"};
        korvane::Korvane korvane;
        fs::path output;
    };

    static std::unique_ptr<Loaded> load(const fs::path& clip, AnySettings settings, const std::string& extension) {
        auto loaded = std::make_unique<Loaded>();
        auto& k = loaded->korvane;
        k.config =
            std::make_shared<korvane::Config>();
        k.config->ffmpeg = "ffmpeg";
        k.ffmpeg_version = "n5.1";
        loaded->output = loaded->work / ("out put" + extension);
        k.current_video =
            std::make_shared<korvane::Video>(kvtest::probed_clip(clip, loaded->work.path(), loaded->output));
        k.current_video->video_settings.video_encoder_settings = std::move(settings);
        return loaded;
    }

    // Loads held together, each of which isolates the home anew: undone in the reverse order.
    template <class T>
    struct InReverse : std::vector<T> {
        ~InReverse() {
            while (!this->empty()) this->pop_back();
        }
    };

    // What a case's build made and its run left: the results of its commands
    // in order, up to the first that failed, and the readings of its output.
    struct Outcome {
        std::unique_ptr<Loaded> loaded;
        std::vector<korvane::Command> commands;
        std::vector<kvtest::RunResult> results;
        ordered_json probed;
        kvtest::Hdr10Data hdr;
    };

    // Each case built, its commands run in order in its work folder and its
    // output probed, the cases side by side; then each checked.
    static void run_cases(const std::vector<Case>& cases, Builder build) {
        InReverse<Outcome> outcomes;
        outcomes.resize(cases.size());
        std::vector<std::function<void()>> jobs;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].label);
            Outcome& o = outcomes[i];
            o.loaded = load(cases[i].hdr10 ? clips_->hdr10 : clips_->sdr, cases[i].settings(), cases[i].extension);
            o.commands = build(o.loaded->korvane);
            jobs.push_back([&o, &c = cases[i]] {
                if (o.commands.size() != c.commands) return;
                for (const auto& command : o.commands) {
                    o.results.push_back(kvtest::run(korvane::split_command(command.command), o.loaded->work.path()));
                    if (o.results.back().exit_code != 0) return;
                }
                o.probed = kvtest::probe_file(o.loaded->output);
                if (c.hdr10) o.hdr = kvtest::first_frame_hdr10(o.loaded->output);
            });
        }
        kvtest::side_by_side(jobs);
        for (std::size_t i = 0; i < cases.size(); ++i) check(cases[i], outcomes[i]);
    }

    static void check(const Case& c, const Outcome& o) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(o.commands.size(), c.commands);
        for (std::size_t i = 0; i < o.results.size(); ++i)
            ASSERT_EQ(o.results[i].exit_code, 0)
                << o.commands[i].name << ": " << o.commands[i].command << "\n" << o.results[i].err;
        ASSERT_TRUE(o.probed.is_object()) << o.loaded->output;
        const auto& video = o.probed["streams"][0];
        EXPECT_EQ(video.value("codec_name", ""), c.codec);
        if (!c.pix_fmt.empty()) {
            EXPECT_EQ(video.value("pix_fmt", ""), c.pix_fmt);
        }
        EXPECT_NEAR(kvtest::duration_of(o.probed), 1.0, 0.25);
        if (c.hdr10) {
            EXPECT_EQ(video.value("color_primaries", ""), "bt2020");
            EXPECT_EQ(video.value("color_transfer", ""), "smpte2084");
            EXPECT_EQ(video.value("color_space", ""), "bt2020nc");
            ASSERT_TRUE(o.hdr.master_display.has_value());
            EXPECT_EQ(*o.hdr.master_display, *o.loaded->korvane.current_video->master_display());
            EXPECT_EQ(o.hdr.cll, "1000,400");
        }
    }

    static kvtest::EncoderClips* clips_;
};

kvtest::EncoderClips* BuiltLinesRun::clips_ = nullptr;

using korvane::x265Settings;

}  // namespace

TEST_F(BuiltLinesRun, X265) {
    auto fast = [](x265Settings& s) { s.preset = "ultrafast", s.x265_params = {"log-level=error"}; };
    run_cases(
        {{"two bitrate passes", record<x265Settings>([&](auto& s) { fast(s), s.bitrate = "300k"; }), 2, "hevc",
          "yuv420p10le"},
         {"one bitrate pass", record<x265Settings>([&](auto& s) { fast(s), s.bitrate = "300k", s.bitrate_passes = 1; }),
          1, "hevc", "yuv420p10le"},
         {"CRF", record<x265Settings>([&](auto& s) { fast(s), s.pix_fmt = "yuv420p"; }), 1, "hevc", "yuv420p"},
         {"HDR10 in two passes", record<x265Settings>([&](auto& s) { fast(s), s.bitrate = "300k"; }), 2, "hevc",
          "yuv420p10le", ".mkv", true},
         {"HDR10 by CRF", record<x265Settings>(fast), 1, "hevc", "yuv420p10le", ".mkv", true}},
        build_of("x265"));
}

TEST_F(BuiltLinesRun, X264) {
    using S = korvane::x264Settings;
    run_cases(
        {{"two bitrate passes", record<S>([](auto& s) { s.preset = "ultrafast", s.bitrate = "300k"; }), 2, "h264",
          "yuv420p", ".mp4"},
         {"one bitrate pass",
          record<S>([](auto& s) { s.preset = "ultrafast", s.bitrate = "300k", s.bitrate_passes = 1; }), 1, "h264",
          "yuv420p"},
         {"CRF", record<S>([](auto& s) { s.preset = "ultrafast", s.tune = "fastdecode"; }), 1, "h264", "yuv420p"}},
        build_of("x264"));
}

TEST_F(BuiltLinesRun, Aom) {
    using S = korvane::AOMAV1Settings;
    run_cases({{"two bitrate passes", record<S>([](auto& s) { s.cpu_used = "8", s.bitrate = "200k"; }), 2, "av1",
                "yuv420p10le"},
               {"CRF", record<S>([](auto& s) { s.cpu_used = "8", s.row_mt = "disabled"; }), 1, "av1", "yuv420p10le"}},
              build_of("aom_av1"));
}

TEST_F(BuiltLinesRun, Rav1e) {
    using S = korvane::rav1eSettings;
    run_cases(
        {{"QP naming a pass log", record<S>([](auto& s) { s.speed = "10"; }), 1, "av1", "yuv420p10le"},
         {"QP in single pass", record<S>([](auto& s) { s.speed = "10", s.single_pass = true; }), 1, "av1",
          "yuv420p10le"},
         {"one bitrate pass", record<S>([](auto& s) { s.speed = "10", s.single_pass = true, s.bitrate = "200k"; }), 1,
          "av1", "yuv420p10le"},
         {"two bitrate passes", record<S>([](auto& s) { s.speed = "10", s.bitrate = "200k"; }), 2, "av1",
          "yuv420p10le"}},
        build_of("rav1e"));
}

TEST_F(BuiltLinesRun, SvtAv1) {
    using S = korvane::SVTAV1Settings;
    // On one logical processor: setting up for every core is most of an encode of this clip.
    const auto fast = [](S& s) { s.speed = "12", s.svtav1_params = {"lp=1"}; };
    run_cases(
        {{"QP in two passes", record<S>(fast), 2, "av1", "yuv420p10le"},
         {"QP in one pass", record<S>([&](auto& s) { fast(s), s.single_pass = true; }), 1, "av1", "yuv420p10le"},
         {"CRF in one pass",
          record<S>([&](auto& s) { fast(s), s.single_pass = true, s.qp_mode = "crf", s.qp = 35; }), 1, "av1",
          "yuv420p10le"},
         {"one bitrate pass", record<S>([&](auto& s) { fast(s), s.single_pass = true, s.bitrate = "200k"; }), 1,
          "av1", "yuv420p10le"},
         {"two bitrate passes", record<S>([&](auto& s) { fast(s), s.bitrate = "200k"; }), 2, "av1", "yuv420p10le"},
         {"HDR10", record<S>([&](auto& s) { fast(s), s.single_pass = true; }), 1, "av1", "yuv420p10le", ".mkv",
          true}},
        build_of("svt_av1"));
}

TEST_F(BuiltLinesRun, Avif) {
    using S = korvane::SVTAVIFSettings;
    // One line with parameters (one logical processor, as for SVT-AV1) and one without.
    run_cases(
        {{"QP", record<S>([](auto& s) { s.speed = "12", s.svtav1_params = {"lp=1"}; }), 1, "av1", "yuv420p10le",
          ".avif"},
         {"bitrate", record<S>([](auto& s) { s.speed = "12", s.bitrate = "200k"; }), 1, "av1", "yuv420p10le", ".avif"}},
        build_of("svt_av1_avif"));
}

TEST_F(BuiltLinesRun, Vp9) {
    using S = korvane::VP9Settings;
    run_cases(
        {{"realtime bitrate",
          record<S>([](auto& s) { s.quality = "realtime", s.speed = "8", s.bitrate = "200k", s.row_mt = 1; }), 1, "vp9",
          "yuv420p10le"},
         {"two bitrate passes", record<S>([](auto& s) { s.speed = "5", s.bitrate = "200k"; }), 2, "vp9", "yuv420p10le"},
         // Without "-passlogfile" the passes meet in FFmpeg's own log in the work folder.
         {"two bitrate passes without a log option",
          record<S>([](auto& s) { s.speed = "5", s.bitrate = "200k", s.single_pass = true; }), 2, "vp9", "yuv420p10le"},
         {"CRF in two passes", record<S>([](auto& s) { s.speed = "5", s.extra = "-cpu-used 5"; }), 2, "vp9",
          "yuv420p10le"},
         {"CRF in one pass", record<S>([](auto& s) { s.single_pass = true, s.extra = "-cpu-used 5"; }), 1, "vp9",
          "yuv420p10le"}},
        build_of("vp9"));
}

TEST_F(BuiltLinesRun, Webp) {
    using S = korvane::WebPSettings;
    // This FFmpeg reads no animated WebP back: the container is checked, and
    // the frames by counting the animation frames of the file.
    for (const auto& lossless : {"no", "yes"}) {
        SCOPED_TRACE(lossless);
        auto loaded = load(clips_->sdr, record<S>([&](auto& s) { s.lossless = lossless; })(), ".webp");
        const auto commands = build_of("webp")(loaded->korvane);
        ASSERT_EQ(commands.size(), 1u);
        const auto r = kvtest::run(korvane::split_command(commands[0].command), loaded->work.path());
        ASSERT_EQ(r.exit_code, 0) << commands[0].command << "\n" << r.err;
        const auto probed = kvtest::probe_file(loaded->output);
        EXPECT_EQ(probed["streams"][0].value("codec_name", ""), "webp");
        const std::string data = kvtest::read_file(loaded->output);
        ASSERT_TRUE(data.starts_with("RIFF") && data.find("ANIM") != std::string::npos);
        std::size_t frames = 0;
        for (auto at = data.find("ANMF"); at != std::string::npos; at = data.find("ANMF", at + 4)) ++frames;
        EXPECT_EQ(frames, 12u);
        EXPECT_EQ(data.find("VP8L") != std::string::npos, std::string(lossless) == "yes");
    }
}

TEST_F(BuiltLinesRun, Gif) {
    using S = korvane::GIFSettings;
    run_cases({{"palette then GIF", record<S>([](auto&) {}), 2, "gif", "bgra", ".gif"},
               {"fewer colours and frames", record<S>([](auto& s) { s.max_colors = "32", s.fps = "6"; }), 2, "gif",
                "bgra", ".gif"}},
              build_of("gif"));
}

TEST_F(BuiltLinesRun, Copy) {
    using S = korvane::CopySettings;
    run_cases({{"into Matroska", record<S>([](auto&) {}), 1, "h264", "yuv420p"}}, build_of("copy_settings"));

    // A quarter turn written as the rotation of an MP4 output: clockwise, as
    // the main window's turns are, which ffprobe counts as -90.
    auto loaded = load(clips_->sdr, AnySettings(S{}), ".mp4");
    loaded->korvane.current_video->video_settings.rotate = 1;
    const auto commands = build_of("copy_settings")(loaded->korvane);
    ASSERT_EQ(commands.size(), 1u);
    const auto r = kvtest::run(korvane::split_command(commands[0].command), loaded->work.path());
    ASSERT_EQ(r.exit_code, 0) << commands[0].command << "\n" << r.err;
    const auto probed = kvtest::probe_file(loaded->output);
    const auto& video = probed["streams"][0];
    EXPECT_EQ(video.value("codec_name", ""), "h264");
    EXPECT_NEAR(kvtest::duration_of(probed), 1.0, 0.25);
    ASSERT_TRUE(video.contains("side_data_list")) << video.dump();
    EXPECT_EQ(video["side_data_list"][0].value("rotation", 0), -90);
    EXPECT_EQ(probed["streams"][1].value("codec_name", ""), "aac");
}

// A copy into MP4 is shown as its source is, whichever way the source turns:
// the same display rotation read back, and the same first picture.
TEST_F(BuiltLinesRun, CopyIntoMp4KeepsTheSourcesTurn) {
    // The output of the built line run on `source`, with the main window's turn.
    const auto copied = [](const fs::path& source, int turn) {
        auto loaded = load(source, AnySettings(korvane::CopySettings{}), ".mp4");
        loaded->korvane.current_video->video_settings.rotate = turn;
        const auto commands = build_of("copy_settings")(loaded->korvane);
        EXPECT_EQ(commands.size(), 1u);
        const auto r = kvtest::run(korvane::split_command(commands.at(0).command), loaded->work.path());
        EXPECT_EQ(r.exit_code, 0) << commands[0].command << "\n" << r.err;
        return loaded;
    };
    const auto rotation = [](const ordered_json& probed) {
        for (const auto& entry : probed["streams"][0].value("side_data_list", ordered_json::array()))
            if (entry.value("side_data_type", "") == "Display Matrix") return entry.value("rotation", 0);
        return 0;
    };
    // The sources are read as their readings are kept; the copies afresh.
    const auto source_shown = [](const fs::path& source, const std::string& filters = {}) {
        const auto r = kvtest::run_reading(kvtest::first_frame_command(source, filters), source);
        return r.exit_code == 0 ? r.out : std::string();
    };
    const std::string unturned = source_shown(kvtest::banded_clip());
    ASSERT_FALSE(unturned.empty());
    for (const int tag : {-90, 90, 180, 270}) {
        SCOPED_TRACE("made with rotate=" + std::to_string(tag));
        const fs::path& source = kvtest::banded_clip(tag);
        const std::string shown = source_shown(source);
        ASSERT_FALSE(shown.empty());
        ASSERT_TRUE(shown != unturned) << "the source is not turned";
        const auto loaded = copied(source, 0);
        EXPECT_EQ(rotation(kvtest::probe_file(loaded->output)), rotation(kvtest::probe_source(source)));
        EXPECT_TRUE(kvtest::first_frame_shown(loaded->output) == shown) << "the copy shows another picture";
    }

    // The main window's quarter turn turns the shown picture clockwise, as its filters do.
    const auto loaded = copied(kvtest::banded_clip(-90), 1);
    EXPECT_TRUE(kvtest::first_frame_shown(loaded->output) == source_shown(kvtest::banded_clip(-90), "transpose=clock"))
        << "the copy is not turned clockwise";
}

// ---- encoders this machine cannot run ------------------------------------------------------------

namespace {

template <class T>
AnySettings make(std::function<void(T&)> change) {
    T s;
    change(s);
    return AnySettings(std::move(s));
}

template <class T>
void every_vaapi_option(T& s) {
    s.low_power = true;
    s.bitrate = "2M";
    if constexpr (requires { s.aud; }) {
        s.aud = true;
        s.level = "4.1";
    }
}

}  // namespace

class HardwareLines : public BuiltLinesRun {
protected:
    // Runs every command built from each record; FFmpeg, lacking the device,
    // stops when it opens it, after it took every option. FFmpeg parses an
    // option of any encoder and checks it only when it opens its encoder, so
    // each option of the line is also checked against the named encoder's own
    // options and the general ones. Skipped, by name, when this FFmpeg lacks
    // the encoder.
    static void parse_options(const std::string& encoder, Builder build, std::vector<AnySettings> records) {
        if (!ffmpeg_encoders().contains(encoder)) GTEST_SKIP() << "this FFmpeg has no " << encoder;
        struct Line {
            std::string command;
            std::vector<std::string> argv;
            kvtest::RunResult result;
        };
        // Each record's lines, run in order in its work folder, the records side by side.
        InReverse<std::unique_ptr<Loaded>> loaded;
        std::vector<std::vector<Line>> runs;
        for (auto& settings : records) {
            loaded.push_back(load(clips_->sdr, std::move(settings), ".mkv"));
            const auto commands = build(loaded.back()->korvane);
            ASSERT_FALSE(commands.empty());
            auto& run = runs.emplace_back();
            for (const auto& command : commands) {
                auto argv = korvane::split_command(command.command);
                EXPECT_EQ(foreign_options(argv, encoder), std::vector<std::string>{}) << command.command;
                run.push_back({command.command, std::move(argv), {}});
            }
        }
        std::vector<std::function<void()>> jobs;
        for (std::size_t i = 0; i < runs.size(); ++i)
            jobs.push_back([&run = runs[i], &work = loaded[i]->work] {
                for (auto& line : run) line.result = kvtest::run(line.argv, work.path());
            });
        kvtest::side_by_side(jobs);
        for (const auto& run : runs)
            for (const auto& [command, argv, r] : run) {
                EXPECT_EQ(r.err.find("Unrecognized option"), std::string::npos) << command << "\n" << r.err;
                EXPECT_EQ(r.err.find("Error splitting the argument list"), std::string::npos) << command << "\n"
                                                                                              << r.err;
            }
    }
};

TEST_F(HardwareLines, HevcNvenc) {
    using S = korvane::FFmpegNVENCSettings;
    parse_options("hevc_nvenc", build_of("ffmpeg_hevc_nvenc"),
                  {make<S>([](auto&) {}), make<S>([](auto& s) {
                       s.hw_accel = true, s.rc = "vbr", s.level = "5.1", s.spatial_aq = 1, s.rc_lookahead = 16,
                       s.b_ref_mode = "middle", s.extra_both_passes = true, s.extra = "-bf 2";
                   })});
}

TEST_F(HardwareLines, ALineForAnotherEncoderIsCaught) {
    // VAAPI's own options are not NVENC's, and NVENC's are not VAAPI's.
    for (const char* encoder : {"h264_vaapi", "hevc_nvenc"})
        if (!ffmpeg_encoders().contains(encoder)) GTEST_SKIP() << "this FFmpeg has no " << encoder;
    auto vaapi = load(clips_->sdr, make<korvane::VAAPIH264Settings>(every_vaapi_option<korvane::VAAPIH264Settings>),
                      ".mkv");
    const auto vaapi_line = korvane::split_command(build_of("vaapi_h264")(vaapi->korvane).at(0).command);
    EXPECT_EQ(foreign_options(vaapi_line, "h264_vaapi"), std::vector<std::string>{});
    const auto for_nvenc = foreign_options(vaapi_line, "hevc_nvenc");
    EXPECT_NE(std::find(for_nvenc.begin(), for_nvenc.end(), "-rc_mode"), for_nvenc.end()) << vaapi_line.size();
    EXPECT_NE(std::find(for_nvenc.begin(), for_nvenc.end(), "-low_power"), for_nvenc.end());

    auto nvenc = load(clips_->sdr, make<korvane::FFmpegNVENCSettings>([](auto& s) { s.spatial_aq = 1; }), ".mkv");
    const auto nvenc_line =
        korvane::split_command(build_of("ffmpeg_hevc_nvenc")(nvenc->korvane).at(0).command);
    const auto for_vaapi = foreign_options(nvenc_line, "h264_vaapi");
    EXPECT_NE(std::find(for_vaapi.begin(), for_vaapi.end(), "-spatial_aq:v"), for_vaapi.end())
        << testing::PrintToString(for_vaapi);
}

TEST_F(HardwareLines, H264VideoToolbox) {
    using S = korvane::H264VideoToolboxSettings;
    parse_options("h264_videotoolbox", build_of("h264_videotoolbox"),
                  {make<S>([](auto&) {}), make<S>([](auto& s) { s.bitrate = "2M", s.allow_sw = true; })});
}

TEST_F(HardwareLines, HevcVideoToolbox) {
    using S = korvane::HEVCVideoToolboxSettings;
    parse_options("hevc_videotoolbox", build_of("hevc_videotoolbox"),
                  {make<S>([](auto&) {}), make<S>([](auto& s) { s.bitrate = "2M", s.realtime = true; })});
}

TEST_F(HardwareLines, VaapiH264) {
    using S = korvane::VAAPIH264Settings;
    parse_options("h264_vaapi", build_of("vaapi_h264"),
                  {make<S>([](auto&) {}), make<S>(every_vaapi_option<S>)});
}

TEST_F(HardwareLines, VaapiHevc) {
    using S = korvane::VAAPIHEVCSettings;
    parse_options("hevc_vaapi", build_of("vaapi_hevc"),
                  {make<S>([](auto&) {}), make<S>(every_vaapi_option<S>)});
}

TEST_F(HardwareLines, VaapiVp9) {
    using S = korvane::VAAPIVP9Settings;
    parse_options("vp9_vaapi", build_of("vaapi_vp9"),
                  {make<S>([](auto&) {}), make<S>(every_vaapi_option<S>)});
}

TEST_F(HardwareLines, VaapiMpeg2) {
    using S = korvane::VAAPIMPEG2Settings;
    parse_options("mpeg2_vaapi", build_of("vaapi_mpeg2"),
                  {make<S>([](auto&) {}), make<S>(every_vaapi_option<S>)});
}

TEST_F(HardwareLines, Vvc) {
    using S = korvane::VVCSettings;
    parse_options("libvvenc", build_of("vvc"),
                  {make<S>([](auto& s) { s.preset = "faster"; }),
                   make<S>([](auto& s) { s.bitrate = "1M", s.levelidc = "5.1", s.vvc_params = {"IntraPeriod=24"}; })});
}
