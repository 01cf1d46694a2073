/*
 * Checks the FFmpeg commands built for libx265. A worked example compares whole lines for two
 * passes and for CRF, and further tests take the choice of rate mode, the custom options and the
 * -x265-params list one at a time. The params helper builds from a state and returns that list
 * from the last command. Building can also write into the settings record, so a state that has
 * been built once may differ from a new one. The last tests cover random names and the errors for
 * a missing video or a wrong record type.
 */
#include "korvane/encoders/hevc_x265/command_builder.h"

#include <gtest/gtest.h>

#include <functional>

#include "korvane/encoders/builder_fixture.h"
#include "korvane/encoders/common/tracks_tail.h"
#include "korvane/models/ffmpeg_settings.h"
#include "tarvik/errors.h"

namespace x265 = korvane::encoders::hevc_x265;
using korvane::x265Settings;
using kvtest::after;
using kvtest::BuilderState;
using kvtest::cat;
using kvtest::has_run;
using kvtest::lacks;
using kvtest::Tokens;

namespace {

const auto build = [](const korvane::Korvane& k, const korvane::BuildContext& c) { return x265::build_with(k, c); };

// The list for an SDR source with default settings. The HDR10 flags are written even when they are
// 0, so changing a default in the record or the builder alters many expected lines.
const std::string sdr_params =
    "aq-mode=2:repeat-headers=0:strong-intra-smoothing=1:bframes=4:b-adapt=2:frame-threads=0:colorprim=bt709:"
    "transfer=bt709:colormatrix=bt709:hdr10_opt=0:hdr10=0:chromaloc=0";

// The "-x265-params" list of the only or last command.
std::string params(BuilderState& state) {
    // With two passes this reads the second, whose list also ends in a pass entry. The check is an
    // EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a value;
    // the empty string then avoids calling back() on an empty list.
    const auto built = state.build(build);
    EXPECT_FALSE(built.empty());
    return built.empty() ? std::string{} : after(built.back().line, "-x265-params");
}

}  // namespace

TEST(X265Build, WorkedExampleOnWindows) {
    BuilderState state{x265Settings{}};
    const std::string work = R"(C:\Users\me\AppData\Roaming\Korvane\temp_1)";
    state.korvane.config->ffmpeg = R"(C:\FFmpeg\bin\ffmpeg.exe)";
    auto& v = state.video();
    v.source = R"(C:\Videos\source.mkv)";
    v.work_path = std::filesystem::path(work);
    v.video_settings.output_path = std::filesystem::path(R"(C:\Videos\source-korvane-a1b2.mkv)");
    auto& s = state.settings<x265Settings>();
    s.bitrate = "6000k";
    s.preset = "slow";

    auto& audio = state.add_audio_track();
    audio.title = "Main";
    audio.language = "eng";
    audio.dispositions = {{"default", true}};
    auto& subtitle = state.add_text_subtitle(2);
    subtitle.language = "eng";
    subtitle.dispositions = {{"default", false}};
    korvane::AttachmentTrack cover;
    // The cover is output stream 3, after the video, the audio track and the subtitle at 2.
    cover.outdex = 3;
    cover.file_path = std::filesystem::path(R"(C:\Users\me\covers\cover.jpg)");
    cover.filename = "cover";
    v.attachment_tracks = {cover};

    const Tokens head{R"(C:\FFmpeg\bin\ffmpeg.exe)",
                      "-y",
                      "-i",
                      R"(C:\Videos\source.mkv)",
                      "-max_muxing_queue_size",
                      "1024",
                      "-map",
                      "0:0",
                      "-c:v",
                      "libx265",
                      "-pix_fmt",
                      "yuv420p10le"};
    // The path is joined by std::filesystem, so the expected separator is that of the machine
    // running the test, even though the folder is a Windows one. Twenty hex digits are 80 bits,
    // more than one 64-bit draw can give, hence two draws.
    const std::string log = (std::filesystem::path(work) / ("pass_log_file_" + kvtest::first_draw_hex)).string();
    const Tokens rate{"-passlogfile", log, "-b:v", "6000k", "-preset:v", "slow"};
    const Tokens tail =
        kvtest::one_track_each_tail(R"(C:\Users\me\covers\cover.jpg)", R"(C:\Videos\source-korvane-a1b2.mkv)");

    // The platform is passed in, so Windows output can be checked on another system. It decides
    // the null device that ends the first pass: NUL here.
    const auto built = state.build(build, tarvik::Platform::Windows);
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built[0].name, "First pass bitrate");
    EXPECT_EQ(built[1].name, "Second pass bitrate");
    EXPECT_EQ(built[0].exe, "ffmpeg");
    EXPECT_EQ(built[1].exe, "ffmpeg");
    // x265 gets the pass number inside its parameter list, not as a separate -pass option. Both
    // passes name the same log, since the second reads the statistics that the first wrote.
    EXPECT_EQ(built[0].line, cat({head,
                                  {"-x265-params", sdr_params + ":pass=1:no-slow-firstpass=1"},
                                  rate,
                                  {"-an", "-sn", "-dn", "-f", "mp4", "NUL"}}));
    EXPECT_EQ(built[1].line, cat({head, {"-x265-params", sdr_params + ":pass=2"}, rate, tail}));
    // The pass-log name takes the first two draws; each command then draws its identifier.
    EXPECT_EQ(built[0].uuid, korvane::uuid4(3 * 0x1111111111111111ULL, 4 * 0x1111111111111111ULL));
    EXPECT_EQ(built[1].uuid, korvane::uuid4(5 * 0x1111111111111111ULL, 6 * 0x1111111111111111ULL));

    // The CRF form: one command, no pass entries.
    s.bitrate.reset();
    // The bitrate has to be cleared first, because it would win over the CRF. The CRF line has no
    // log file, and its parameter list is the plain one.
    s.crf = 18;
    const auto crf = state.build(build, tarvik::Platform::Windows);
    ASSERT_EQ(crf.size(), 1u);
    EXPECT_EQ(crf[0].name, "Single pass CRF");
    EXPECT_EQ(crf[0].line, cat({head, {"-x265-params", sdr_params, "-crf:v", "18", "-preset:v", "slow"}, tail}));
}

TEST(X265Build, RateModes) {
    struct Case {
        std::string name;
        std::function<void(x265Settings&)> set;
        std::vector<std::string> commands;
    };
    // The default record already has a CRF, so the cases that expect no command must clear it or
    // set it to 0. A bitrate without a pass count gives two passes.
    const std::vector<Case> cases{
        {"bitrate in two passes",
         [](x265Settings& s) { s.bitrate = "4000k"; },
         {"First pass bitrate", "Second pass bitrate"}},
        {"bitrate in one pass",
         [](x265Settings& s) { s.bitrate = "4000k", s.bitrate_passes = 1; },
         {"Single pass bitrate"}},
        {"bitrate wins over CRF",
         [](x265Settings& s) { s.bitrate = "4000k", s.crf = 20, s.bitrate_passes = 1; },
         {"Single pass bitrate"}},
        {"CRF", [](x265Settings& s) { s.crf = 20.5; }, {"Single pass CRF"}},
        {"CRF 0 is no rate mode", [](x265Settings& s) { s.crf = 0; }, {}},
        {"neither", [](x265Settings& s) { s.crf.reset(); }, {}},
        {"an empty bitrate is none", [](x265Settings& s) { s.bitrate = "", s.crf.reset(); }, {}},
    };
    for (const auto& c : cases) {
        BuilderState state{x265Settings{}};
        c.set(state.settings<x265Settings>());
        EXPECT_EQ(kvtest::names(state.build(build)), c.commands) << c.name;
    }

    // One pass at a bitrate writes neither a pass entry nor a log file. The custom options come
    // last before the stream mapping of the tail.
    BuilderState state{x265Settings{}};
    auto& s = state.settings<x265Settings>();
    s.bitrate = "4000k";
    s.bitrate_passes = 1;
    s.extra = "-g 48";
    const auto one = state.build(build);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].line, cat({kvtest::default_head("libx265", "yuv420p10le"),
                                {"-x265-params", sdr_params, "-b:v", "4000k", "-preset:v", "medium", "-g", "48"},
                                kvtest::default_tail}));
}

TEST(X265Build, CustomOptionsInTheFirstPassOnlyWhenAskedFor) {
    BuilderState state{x265Settings{}};
    auto& s = state.settings<x265Settings>();
    s.bitrate = "4000k";
    s.extra = "-g 48";
    auto built = state.build(build);
    // By default the custom options stand only in the pass that writes the real output. They
    // follow the preset, and in the first pass they must still come before the null output to
    // apply to it.
    EXPECT_FALSE(has_run(built[0].line, {"-g", "48"}));
    EXPECT_TRUE(has_run(built[1].line, {"-preset:v", "medium", "-g", "48", "-map_metadata"}));
    s.extra_both_passes = true;
    built = state.build(build);
    EXPECT_TRUE(has_run(built[0].line, {"-preset:v", "medium", "-g", "48", "-an", "-sn", "-dn", "-f", "mp4"}));
    EXPECT_EQ(built[0].line.back(), "/dev/null");
}

TEST(X265Build, TuneAndProfileBeforeTheParameters) {
    BuilderState state{x265Settings{}};
    auto& s = state.settings<x265Settings>();
    s.tune = "grain";
    s.profile = "main10";
    auto line = state.build(build).at(0).line;
    EXPECT_TRUE(has_run(line, {"-pix_fmt", "yuv420p10le", "-tune:v", "grain", "-profile:v", "main10", "-x265-params"}));
    // The word "default" means no option at all: the parameter list then follows the pixel format
    // directly.
    s.tune = "default";
    s.profile = "default";
    line = state.build(build).at(0).line;
    EXPECT_TRUE(has_run(line, {"-pix_fmt", "yuv420p10le", "-x265-params"}));
}

TEST(X265Build, ParameterList) {
    struct Case {
        std::string name;
        std::function<void(BuilderState&)> set;
        std::string expected;
    };
    const std::string base = "aq-mode=2:repeat-headers=0:strong-intra-smoothing=1:bframes=4:b-adapt=2:frame-threads=0";
    // Wraps a change to the settings, video settings and video as a function of the whole state,
    // so each case can name just the parts it touches. The change is captured by value because the
    // returned function outlives this call.
    auto with = [](auto change) {
        return [change](BuilderState& st) { change(st.settings<x265Settings>(), st.video_settings(), st.video()); };
    };
    using S = x265Settings;
    using VS = korvane::VideoSettings;
    using V = korvane::Video;
    const std::vector<Case> cases{
        {"defaults of an SDR source", [](BuilderState&) {}, sdr_params},
        {"own entries first, then the flags", with([](S& s, VS&, V&) {
             // The user's own entries lead the list and the generated ones follow.
             s.x265_params = {"rd=4", "psy-rd=1.0"};
             // Switching smoothing off changes the key to no-strong-intra-smoothing=1 instead of
             // writing a 0.
             s.aq_mode = 3, s.repeat_headers = true, s.intra_smoothing = false, s.bframes = 8, s.b_adapt = 0,
             s.frame_threads = 2;
         }),
         "rd=4:psy-rd=1.0:aq-mode=3:repeat-headers=1:no-strong-intra-smoothing=1:bframes=8:b-adapt=0:"
         "frame-threads=2:colorprim=bt709:transfer=bt709:colormatrix=bt709:hdr10_opt=0:hdr10=0:chromaloc=0"},
        {"chosen colours are written as they stand", with([](S&, VS& vs, V&) {
             // Values chosen by the user are not looked up or checked, so even "pq-ish" reaches
             // the list unchanged.
             vs.color_primaries = "bt2020", vs.color_transfer = "pq-ish", vs.color_space = "x";
         }),
         base + ":colorprim=bt2020:transfer=pq-ish:colormatrix=x:hdr10_opt=0:hdr10=0:chromaloc=0"},
        {"source names mapped to x265's", with([](S&, VS&, V& v) {
             auto& st = v.streams->json()["video"][0];
             // Values read from the source go through a table: smpte428_1 becomes smpte428,
             // bt2020_10 becomes bt2020-10 and bt2020_ncl becomes bt2020nc.
             st["color_primaries"] = "smpte428_1", st["color_transfer"] = "bt2020_10", st["color_space"] = "bt2020_ncl";
         }),
         base + ":colorprim=smpte428:transfer=bt2020-10:colormatrix=bt2020nc:hdr10_opt=0:hdr10=0:chromaloc=0"},
        {"source values in neither table give no entry", with([](S&, VS&, V& v) {
             auto& st = v.streams->json()["video"][0];
             // A source value that cannot be mapped drops its whole entry. No replacement such as
             // bt709 is written, and an unspecified chroma location is left out in the same way.
             st["color_primaries"] = "jedec-p22", st["color_transfer"] = "weird", st["color_space"] = "",
             st["chroma_location"] = "unspecified";
         }),
         base + ":hdr10_opt=0:hdr10=0"},
        {"8-bit output has no HDR10 entries",
         [](BuilderState& st) {
             st.make_hdr10();
             // The pixel format decides this: at 8 bits even the two zero flags disappear, but the
             // source's colours and chroma location stay.
             st.settings<S>().pix_fmt = "yuv420p";
         },
         base + ":colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:chromaloc=2"},
        {"12-bit output of an HDR10 source",
         [](BuilderState& st) {
             st.make_hdr10();
             st.settings<S>().pix_fmt = "yuv420p12le";
             // This sets hdr10_opt alone. The hdr10=1 in the expected list comes from the
             // mastering data and stands after max-cll, not beside hdr10_opt.
             st.settings<S>().hdr10_opt = true;
         },
         base + ":colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:hdr10_opt=1:"
                "master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1):"
                "max-cll=1000,400:hdr10=1:chromaloc=2"},
        {"HDR removal drops colours, HDR10 and chroma location but keeps the HDR10+ file",
         [](BuilderState& st) {
             st.make_hdr10();
             st.video_settings().remove_hdr = true;
             // The metadata path is put in single quotes inside the list, and its entries survive
             // although the other HDR values are dropped.
             st.settings<S>().hdr10plus_metadata = "/work/temp_1/metadata.json";
             st.settings<S>().dhdr10_opt = true;
         },
         base + ":dhdr10-info='/work/temp_1/metadata.json':dhdr10_opt=1"},
        {"HDR10+ optimisation needs a metadata file", with([](S& s, VS&, V&) { s.dhdr10_opt = true; }), sdr_params},
        {"key frames, intra refresh, lossless and rate caps", with([](S& s, VS& vs, V&) {
             s.intra_encoding = true, s.intra_refresh = true, s.lossless = true;
             // The rate caps come after the key frame and lossless flags, at the very end of the
             // list.
             vs.maxrate = 20000, vs.bufsize = 40000;
         }),
         sdr_params + ":keyint=1:intra-refresh=1:lossless=1:vbv-maxrate=20000:vbv-bufsize=40000"},
    };
    for (const auto& c : cases) {
        BuilderState state{x265Settings{}};
        c.set(state);
        EXPECT_EQ(params(state), c.expected) << c.name;
    }
}

TEST(X265Build, MasteringDataForcesTheHdr10FlagIntoTheRecord) {
    BuilderState state{x265Settings{}};
    state.make_hdr10();
    // Only light levels, no mastering display.
    state.video().hdr10_streams[0].json()["master_display"] = nullptr;
    // The flag must start as false, or the check after the build would prove nothing. The build
    // itself sets it, because light levels alone are enough to count as HDR10 data.
    ASSERT_FALSE(state.settings<x265Settings>().hdr10);
    EXPECT_TRUE(params(state).ends_with(":max-cll=1000,400:hdr10=1:chromaloc=2"));
    EXPECT_TRUE(state.settings<x265Settings>().hdr10);
    // The queued copy of the video keeps it.
    EXPECT_EQ(state.video_settings().video_encoder_settings->dump()["hdr10"], true);

    // Data of another track is not this track's.
    BuilderState other{x265Settings{}};
    other.make_hdr10();
    // The data now belongs to stream 5, so the flags stay 0 and the record is not changed. The
    // chroma location comes from the stream itself and is still written.
    other.video().hdr10_streams[0].json()["index"] = 5;
    EXPECT_TRUE(params(other).ends_with(":hdr10_opt=0:hdr10=0:chromaloc=2"));
    EXPECT_FALSE(other.settings<x265Settings>().hdr10);
}

TEST(X265Build, QuotesInOwnEntriesStayInsideTheList) {
    BuilderState state{x265Settings{}};
    // Commas and double quotes are part of the entry. They must come through the command's quoting
    // unchanged, with the whole list still one token.
    state.settings<x265Settings>().x265_params = {"zones=0,100,\"b=2\""};
    EXPECT_TRUE(params(state).starts_with("zones=0,100,\"b=2\":aq-mode=2"));
}

TEST(X265Build, PassLogNamesAreNewAtEveryBuild) {
    BuilderState state{x265Settings{}};
    state.settings<x265Settings>().bitrate = "4000k";
    // The public build function draws new random values each time, unlike the repeatable ones of
    // state.build.
    const auto first = x265::build(state.korvane);
    const auto second = x265::build(state.korvane);
    const auto log = [](const korvane::Command& c) { return after(kvtest::tokens(c.command), "-passlogfile"); };
    ASSERT_EQ(first.size(), 2u);
    // The passes of one build must share a log, while two builds must not, or one could overwrite
    // the other's statistics.
    EXPECT_EQ(log(first[0]), log(first[1]));
    EXPECT_NE(log(first[0]), log(second[0]));
    EXPECT_NE(first[0].uuid, first[1].uuid);
    const std::string name = std::filesystem::path(log(first[0])).filename().string();
    EXPECT_EQ(name.size(), std::string("pass_log_file_").size() + 20);
    // The search starts at 14, the length of "pass_log_file_", so it covers just the 20 random
    // digits; npos means that they are all lower-case hex.
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 14), std::string::npos) << name;
    EXPECT_EQ(std::filesystem::path(log(first[0])).parent_path(), kvtest::work_folder);
}

TEST(X265Build, FailsWithoutAVideoOrWithAnotherEncodersRecord) {
    BuilderState state{x265Settings{}};
    // A record of another encoder is refused with a TypeError instead of being read as if it were
    // x265's.
    state.video_settings().video_encoder_settings = korvane::x264Settings{};
    EXPECT_THROW(state.build(build), tarvik::TypeError);
    // With no current video there is no record to look at, so the failure is an AttributeError,
    // not the TypeError above.
    state.korvane.current_video.reset();
    EXPECT_THROW(state.build(build), tarvik::AttributeError);
}
