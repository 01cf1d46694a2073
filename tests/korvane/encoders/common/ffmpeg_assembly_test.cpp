/*
 * Checks the text of FFmpeg commands in parts, then as a whole: the head up to the codec and its
 * caps, the filter graph, the tail with tracks and output path, and the colour options. Many tests
 * are tables of options beside the tokens or graph they must give; heads and tails are split into
 * tokens first, so spacing between options does not count, while a graph is compared as exact
 * text. The generate_all tests start from a fresh probed_video(), change its settings or tracks,
 * and mostly go through assemble(), which supplies the tool and the Linux platform. There the
 * parts must agree with each other: a graph takes the place of the stream mapping in the head, and
 * a burned-in subtitle renumbers the output streams in the tail.
 */
#include "korvane/encoders/common/ffmpeg_assembly.h"

#include <gtest/gtest.h>

#include <functional>

#include "korvane/models/config.h"
#include "korvane/models/ffmpeg_settings.h"
#include "support/fixed_random.h"
#include "support/test_support.h"
#include "tarvik/errors.h"
#include "token_helpers.h"
#include "tracks_tail.h"

using korvane::FilterOptions;
using korvane::ordered_json;
using kvtest::cat;
using kvtest::has_run;
using kvtest::lacks;
using kvtest::Sequence;
using kvtest::Tokens;
using kvtest::tokens;

namespace {

// The bare graph for these options.
std::string graph(FilterOptions o) {
    // Raw mode leaves off the -filter_complex and -map around the graph. The options are taken by
    // value, so the caller can pass the same case on to the wrapped form afterwards.
    o.raw_filters = true;
    return korvane::generate_filters(o);
}

// The software tone map with the default curve, hable: to linear light, to BT.709 primaries, the
// curve itself, then back to BT.709 transfer in limited range as 8-bit 4:2:0. The curve works on
// linear light, so the first step must come before it. Tests that choose another curve spell their
// text out.
const std::string zscale =
    "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,zscale=t=bt709:m=bt709:"
    "r=tv,format=yuv420p";
// Bars of 140 rows above and below a 1920x1080 picture: 1080 - 140 - 140 = 800 rows remain. The
// crop filter takes width, height, left, top, so this must come out as crop=1920:800:0:140.
const korvane::Crop letterbox{.top = 140, .right = 0, .bottom = 140, .left = 0, .width = 1920, .height = 800};

}  // namespace

// The platform is an argument, not read from the host, so the three names can be checked on
// whichever system runs the tests.
TEST(NullDevice, PerPlatform) {
    EXPECT_EQ(korvane::null(tarvik::Platform::Windows), "NUL");
    EXPECT_EQ(korvane::null(tarvik::Platform::Linux), "/dev/null");
    EXPECT_EQ(korvane::null(tarvik::Platform::MacOS), "/dev/null");
}

TEST(MakeCommand, RecordWithADrawnIdentifier) {
    // A fixed sequence in place of real randomness. Each record draws two 64-bit words, so the
    // first call uses the ones and twos, the second the threes and fours; swapping the calls or
    // adding a draw between them changes both expected identifiers.
    Sequence random;
    const auto a = korvane::make_command("ffmpeg -i x", "Single pass CRF", "ffmpeg", random);
    const auto b = korvane::make_command("ffmpeg -i x", "Single pass CRF", std::nullopt, random);
    EXPECT_EQ(a.command, "ffmpeg -i x");
    EXPECT_EQ(a.item, "command");
    EXPECT_EQ(a.name, "Single pass CRF");
    EXPECT_EQ(a.exe, "ffmpeg");
    EXPECT_FALSE(a.shell);
    EXPECT_EQ(a.uuid, korvane::uuid4(0x1111111111111111ULL, 0x2222222222222222ULL));
    EXPECT_EQ(b.uuid, korvane::uuid4(0x3333333333333333ULL, 0x4444444444444444ULL));
    // A missing executable name stays missing and is not filled in from the command text.
    EXPECT_EQ(b.exe, std::nullopt);
}

// ---- head ---------------------------------------------------------------------------------

TEST(GenerateFfmpegStart, DefaultsMapTheSelectedTrack) {
    // Neither a track nor a pixel format is given, so 0:0 and yuv420p10le here are the defaults of
    // the options.
    const auto head = korvane::generate_ffmpeg_start(
        {.source = "/v/in.mkv", .ffmpeg = "/usr/bin/ffmpeg", .encoder = "libx265", .max_muxing_queue_size = "1024"});
    EXPECT_EQ(tokens(head), (Tokens{"/usr/bin/ffmpeg", "-y", "-i", "/v/in.mkv", "-max_muxing_queue_size", "1024",
                                    "-map", "0:0", "-c:v", "libx265", "-pix_fmt", "yuv420p10le"}));
    // Splitting into tokens drops blanks, so the two that close the head are checked on the raw
    // text.
    EXPECT_TRUE(head.ends_with("  "));
}

TEST(GenerateFfmpegStart, Pieces) {
    using O = korvane::FfmpegStartOptions;
    // The pixel format differs from the default, yuv420p10le, so the cases also show that a given
    // one is written.
    const O base{.source = "/v/in.mkv", .ffmpeg = "ffmpeg", .encoder = "libx264", .pix_fmt = "yuv420p"};
    // The end of the head that stays the same in most cases. Trims, extras and the film title go
    // before it, rate caps and the track title after it; a filter graph replaces its -map pair.
    const Tokens tail{"-map", "0:0", "-c:v", "libx264", "-pix_fmt", "yuv420p"};
    struct Case {
        std::string name;
        O options;
        Tokens expected;
    };
    // Each case changes its own copy of the base, so a field set in one case cannot reach the
    // next.
    auto with = [&](auto change) {
        O o = base;
        change(o);
        return o;
    };
    // The place of the trim matters to FFmpeg: before -i it seeks in the input, after -i it
    // decodes and drops frames up to the start. Fast seek is on unless switched off, so the cases
    // that do not mention it expect the trim before the input. A start or an end of 0 counts as
    // unset. Caps are given in kilobits: 8000 becomes 8000k. The OpenCL device needs both the
    // switch and HDR removal, which is on by default in these options.
    const std::vector<Case> cases{
        {"trimmed after the input without fast seek",
         with([](O& o) { o.start_time = 12.5, o.end_time = 60, o.fast_seek = false; }),
         cat({{"ffmpeg", "-y", "-i", "/v/in.mkv", "-ss", "12.5", "-to", "60"}, tail})},
        {"trimmed before the input with fast seek", with([](O& o) { o.start_time = 12.5, o.end_time = 60; }),
         cat({{"ffmpeg", "-y", "-ss", "12.5", "-to", "60", "-i", "/v/in.mkv"}, tail})},
        {"a start of 0 writes only the end", with([](O& o) { o.end_time = 30; }),
         cat({{"ffmpeg", "-y", "-to", "30", "-i", "/v/in.mkv"}, tail})},
        {"an end of 0 writes nothing", with([](O& o) { o.start_time = 3, o.end_time = 0; }),
         cat({{"ffmpeg", "-y", "-ss", "3", "-i", "/v/in.mkv"}, tail})},
        {"start extra, source rate and concatenation",
         with([](O& o) { o.start_extra = "-hwaccel auto", o.source_fps = "24000/1001", o.concat = true; }),
         cat({{"ffmpeg", "-hwaccel", "auto", "-y", "-r", "24000/1001", "-f", "concat", "-safe", "0", "-i", "/v/in.mkv"},
              tail})},
        {"OpenCL device with HDR removal", with([](O& o) { o.enable_opencl = true; }),
         cat({{"ffmpeg", "-init_hw_device", "opencl:0.0=ocl", "-filter_hw_device", "ocl", "-y", "-i", "/v/in.mkv"},
              tail})},
        {"no OpenCL device without HDR removal", with([](O& o) { o.enable_opencl = true, o.remove_hdr = false; }),
         cat({{"ffmpeg", "-y", "-i", "/v/in.mkv"}, tail})},
        {"rate caps and titles",
         with([](O& o) { o.maxrate = 8000, o.bufsize = 16000, o.video_title = "Film", o.video_track_title = "Main"; }),
         cat({{"ffmpeg", "-y", "-i", "/v/in.mkv", "-metadata", "title=Film"},
              tail,
              {"-maxrate:v", "8000k", "-bufsize:v", "16000k", "-metadata:s:v:0", "title=Main"}})},
        {"a filter graph replaces the mapping",
         with([](O& o) { o.filters = R"( -filter_complex "[0:0]yadif[v]" -map "[v]" )"; }),
         {"ffmpeg", "-y", "-i", "/v/in.mkv", "-filter_complex", "[0:0]yadif[v]", "-map", "[v]", "-c:v", "libx264",
          "-pix_fmt", "yuv420p"}},
        {"the tool and source keep backslashes, lose outer blanks and quotes",
         with([](O& o) { o.ffmpeg = R"(  "C:\Tools\ff mpeg\ffmpeg.exe" )", o.source = R"('D:\Films\a "b".mkv')"; }),
         cat({{R"(C:\Tools\ff mpeg\ffmpeg.exe)", "-y", "-i", R"(D:\Films\a "b".mkv)"}, tail})},
    };
    for (const auto& c : cases) EXPECT_EQ(tokens(korvane::generate_ffmpeg_start(c.options)), c.expected) << c.name;
}

TEST(GenerateFfmpegStart, FrameRateModeByVersionWord) {
    // The newer option name needs a lower-case n followed by a whole number of at least 5, read up
    // to the first dot or the end. It is compared as a number, so n10.0 counts as 10 and not as 1.
    // Words that do not fit the pattern fall back to -vsync: 5.1.9-0+deb12u1 has no n, and in
    // n5-dev the part after the n is not a plain number.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"n4.4", "-vsync"},  {"n4.4.2", "-vsync"},   {"n5.0", "-fps_mode"},         {"n6.1", "-fps_mode"},
        {"n7", "-fps_mode"}, {"n10.0", "-fps_mode"}, {"5.1.9-0+deb12u1", "-vsync"}, {"N-112233-gabcdef", "-vsync"},
        {"n", "-vsync"},     {"nx.1", "-vsync"},     {"n5-dev", "-vsync"},          {"", "-vsync"},
    };
    for (const auto& [version, option] : cases) {
        const auto head = tokens(korvane::generate_ffmpeg_start(
            {.source = "in.mkv", .ffmpeg = "ffmpeg", .encoder = "libx265", .ffmpeg_version = version, .vsync = "cfr"}));
        // The run also fixes the place of the option: after the mapping and directly before the
        // codec.
        EXPECT_TRUE(has_run(head, {"-map", "0:0", option, "cfr", "-c:v"})) << version;
    }
}

TEST(GenerateFfmpegStart, SourceTimingUnlessAVsyncIsChosen) {
    using O = korvane::FfmpegStartOptions;
    // The mapping ends this part and the codec starts the next, so whatever a case puts between
    // the two is exactly what the timing options add.
    const Tokens input{"ffmpeg", "-y", "-i", "in.mkv", "-map", "0:0"};
    const Tokens codec{"-c:v", "libx264", "-pix_fmt", "yuv420p10le"};
    struct Case {
        std::string name;
        O options;
        Tokens expected;
    };
    // Passthrough hands frames on with their own timestamps, and an encoder time base of -1 takes
    // over that of the input, so uneven steps are not rounded to a frame rate. Both options go
    // together. A chosen vsync suppresses the pair, time base included, even with source timing
    // asked for.
    const std::vector<Case> cases{
        {"passed through on the source's time base",
         {.ffmpeg_version = "n6.1", .keep_source_timing = true},
         cat({input, {"-fps_mode", "passthrough", "-enc_time_base:v", "-1"}, codec})},
        {"an older FFmpeg's option name",
         {.ffmpeg_version = "5.1.9-0+deb12u1", .keep_source_timing = true},
         cat({input, {"-vsync", "passthrough", "-enc_time_base:v", "-1"}, codec})},
        {"the user's vsync rules", {.ffmpeg_version = "n6.1", .vsync = "cfr", .keep_source_timing = true},
         cat({input, {"-fps_mode", "cfr"}, codec})},
        {"neither", {.ffmpeg_version = "n6.1"}, cat({input, codec})},
    };
    // Taken by value because the three fields common to the cases are filled in here; the table
    // names only what differs.
    for (auto c : cases) {
        c.options.source = "in.mkv", c.options.ffmpeg = "ffmpeg", c.options.encoder = "libx264";
        EXPECT_EQ(tokens(korvane::generate_ffmpeg_start(c.options)), c.expected) << c.name;
    }
}

// ---- filter graph ---------------------------------------------------------------------------

TEST(GenerateFilters, WorkedExampleAndWrapping) {
    // Cropping comes first so that the scale works on the picture without bars: 1920x800 at a
    // width of 1280 would be 533.3 rows high, and -8 makes FFmpeg choose a multiple of 8, here
    // 536. setsar then resets the pixel shape to square, and the tone map comes last.
    const FilterOptions o{.crop = letterbox, .scale = "1280:-8", .remove_hdr = true};
    const std::string expected = "[0:0]crop=1920:800:0:140,scale=1280:-8:flags=lanczos,setsar=1:1," + zscale + "[v]";
    EXPECT_EQ(graph(o), expected);
    EXPECT_EQ(tokens(korvane::generate_filters(o)), (Tokens{"-filter_complex", expected, "-map", "[v]"}));
    // With nothing to do the result is empty text in both forms, not an empty graph. The head then
    // writes its plain -map.
    EXPECT_EQ(korvane::generate_filters({}), "");
    EXPECT_EQ(graph({}), "");
}

TEST(GenerateFilters, ChainSteps) {
    struct Case {
        std::string name;
        FilterOptions options;
        std::string expected;
    };
    // The order of steps is fixed, whatever the order of the fields. Rotation 1 is a quarter turn
    // clockwise, 3 a quarter turn the other way, and 2 is two of the latter, a half turn; 4 adds
    // no step. The speed value multiplies the timestamps, so 0.5 plays twice as fast and 2 at half
    // speed. Colour values go into one eq filter as brightness, saturation, contrast, with unset
    // ones left out. The last case leaves the deblock size unset and gets 4.
    const std::vector<Case> cases{
        {"rotation 1", {.rotate = 1}, "[0:0]transpose=1[v]"},
        {"rotation 2", {.rotate = 2}, "[0:0]transpose=2,transpose=2[v]"},
        {"rotation 3", {.rotate = 3}, "[0:0]transpose=2[v]"},
        {"rotation 4 is nothing", {.rotate = 4}, ""},
        {"rotation 2 and both flips",
         {.rotate = 2, .vertical_flip = true, .horizontal_flip = true},
         "[0:0]transpose=2,transpose=2,vflip,hflip[v]"},
        {"start filters before deinterlacing",
         {.start_filters = "select='eq(pict_type,I)'", .deinterlace = true},
         "[0:0]select='eq(pict_type,I)',yadif[v]"},
        {"speed", {.video_speed = 0.5}, "[0:0]setpts=0.5*PTS[v]"},
        {"a speed of 1.0 is none", {.video_speed = 1.0}, ""},
        {"deblock and denoise",
         {.deblock = "weak", .deblock_size = 8, .denoise = "hqdn3d=4:3:6:4.5"},
         "[0:0]deblock=filter=weak:block=8,hqdn3d=4:3:6:4.5[v]"},
        {"colour adjustment in fixed order",
         {.contrast = "1.2", .brightness = "0.1", .saturation = "0.9"},
         "[0:0]eq=eval=frame:brightness=0.1:saturation=0.9:contrast=1.2[v]"},
        {"one colour value", {.contrast = "1.1"}, "[0:0]eq=eval=frame:contrast=1.1[v]"},
        {"empty texts count as unset", {.start_filters = "", .contrast = "", .deblock = "", .denoise = ""}, ""},
        {"custom filters alone", {.selected_track = 2, .custom_filters = "scale=320:-1"}, "[0:2]scale=320:-1[v]"},
        {"custom filters after the chain", {.vertical_flip = true, .custom_filters = "fps=15"}, "[0:0]vflip,fps=15[v]"},
        {"every step in order",
         {.crop = letterbox,
          .scale = "-8:720",
          .rotate = 1,
          .vertical_flip = true,
          .custom_filters = "fps=24",
          .start_filters = "null",
          .deinterlace = true,
          .brightness = "0.05",
          .video_speed = 2,
          .deblock = "strong",
          .denoise = "nlmeans"},
         "[0:0]null,yadif,crop=1920:800:0:140,scale=-8:720:flags=lanczos,setsar=1:1,transpose=1,vflip,setpts=2*PTS,"
         "deblock=filter=strong:block=4,nlmeans,eq=eval=frame:brightness=0.05,fps=24[v]"},
    };
    for (const auto& c : cases) EXPECT_EQ(graph(c.options), c.expected) << c.name;
}

TEST(GenerateFilters, HdrRemovalAndVaapi) {
    // The OpenCL filter works on frames in device memory, so the chain converts to p010, uploads,
    // maps, and downloads again as nv12. Without the download, later software steps and encoders
    // could not read the frames.
    const std::string opencl =
        "format=p010,hwupload,tonemap_opencl=tonemap=mobius:desat=0:r=tv:p=bt709:t=bt709:m=bt709:format=nv12,"
        "hwdownload,format=nv12";
    // This accepts frames already on the VAAPI device or uploads nv12 ones. It closes the software
    // part of a VAAPI chain, so anything placed after it runs on device frames.
    const std::string upload = "format=nv12|vaapi,hwupload";
    struct Case {
        std::string name;
        FilterOptions options;
        std::string expected;
    };
    // A crop runs in software, so a VAAPI chain with one first downloads the frames and uploads
    // them again at the end. A scale is left out of a VAAPI chain and does not cause a download by
    // itself. For HDR removal the OpenCL switch wins over the VAAPI filter, but the upload step
    // still comes before it.
    const std::vector<Case> cases{
        {"software tone map", {.remove_hdr = true}, "[0:0]" + zscale + "[v]"},
        {"OpenCL tone map",
         {.remove_hdr = true, .enable_opencl = true, .tone_map = "mobius"},
         "[0:0]" + opencl + "[v]"},
        {"VAAPI alone", {.vaapi = true}, "[0:0]" + upload + "[v]"},
        {"VAAPI with a crop downloads first",
         {.crop = letterbox, .vaapi = true},
         "[0:0]hwdownload,crop=1920:800:0:140," + upload + "[v]"},
        {"VAAPI writes no scale", {.scale = "1280:-8", .vaapi = true}, "[0:0]" + upload + "[v]"},
        {"VAAPI tone map",
         {.remove_hdr = true, .vaapi = true},
         "[0:0]" + upload + ",tonemap_vaapi=format=nv12:p=bt709:t=bt709:m=bt709[v]"},
        {"VAAPI with OpenCL uses OpenCL",
         {.remove_hdr = true, .vaapi = true, .enable_opencl = true, .tone_map = "mobius"},
         "[0:0]" + upload + "," + opencl + "[v]"},
    };
    for (const auto& c : cases) EXPECT_EQ(graph(c.options), c.expected) << c.name;
}

TEST(GenerateFilters, BurnIn) {
    struct Case {
        std::string name;
        FilterOptions options;
        std::string expected;
    };
    // A picture subtitle is a stream laid over the video, so its number is the stream index in the
    // source. It is joined before the chain, under the label subbed, so that crops apply to the
    // subtitle as well. A text subtitle is drawn by a filter at the end of the chain, which opens
    // the source file itself; its si counts subtitle streams alone. For both kinds 0 is a real
    // position and must not be taken as unset.
    const std::vector<Case> cases{
        {"picture, nothing else",
         {.burn_in_subtitle_track = 4, .burn_in_subtitle_type = "picture"},
         "[0:0][0:4]overlay[v]"},
        {"picture at stream 0",
         {.burn_in_subtitle_track = 0, .burn_in_subtitle_type = "picture"},
         "[0:0][0:0]overlay[v]"},
        {"picture under the chain",
         {.selected_track = 1, .crop = letterbox, .burn_in_subtitle_track = 3, .burn_in_subtitle_type = "picture"},
         "[0:1][0:3]overlay[subbed];[subbed]crop=1920:800:0:140[v]"},
        {"text, nothing else",
         {.source = "/media/in.mkv", .burn_in_subtitle_track = 1, .burn_in_subtitle_type = "text"},
         "[0:0]subtitles='/media/in.mkv':si=1[v]"},
        {"text at position 0 after the chain",
         {.source = "/media/in.mkv", .rotate = 1, .burn_in_subtitle_track = 0, .burn_in_subtitle_type = "text"},
         "[0:0]transpose=1,subtitles='/media/in.mkv':si=0[v]"},
        // The filter escapes of the path reach FFmpeg as written.
        {"text from a Windows path",
         {.source = R"( "C:\Films\it's.mkv" )", .burn_in_subtitle_track = 2, .burn_in_subtitle_type = "text"},
         R"([0:0]subtitles='C\:\\Films\\it'\\\''s.mkv':si=2[v])"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(graph(c.options), c.expected) << c.name;
        // The wrapped form must give back the same graph after the command text is split. This
        // matters most for the Windows path, whose quotes and backslashes pass through two layers
        // of quoting: one for the command and one for the filter.
        EXPECT_EQ(tokens(korvane::generate_filters(c.options)), (Tokens{"-filter_complex", c.expected, "-map", "[v]"}))
            << c.name;
    }
}

TEST(GenerateFilters, TakesEverySettingsValue) {
    // Values are set away from their defaults so that a field not carried over from the settings
    // shows up as a missing or changed step. No resolution is chosen, so there is no scale step
    // between crop and rotation.
    korvane::VideoSettings s;
    s.selected_track = 3;
    s.crop = letterbox;
    s.rotate = 3;
    s.horizontal_flip = true;
    s.deinterlace = true;
    s.video_speed = 1.5;
    s.deblock = "weak";
    s.deblock_size = 16;
    s.denoise = "atadenoise";
    s.saturation = "1.3";
    s.remove_hdr = true;
    s.tone_map = "reinhard";
    EXPECT_EQ(graph(korvane::filter_options(s)),
              "[0:3]yadif,crop=1920:800:0:140,transpose=2,hflip,setpts=1.5*PTS,deblock=filter=weak:block=16,atadenoise,"
              "eq=eval=frame:saturation=1.3,zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
              "tonemap=tonemap=reinhard:desat=0,zscale=t=bt709:m=bt709:r=tv,format=yuv420p[v]");
}

// ---- tail and colours ---------------------------------------------------------------------------

TEST(GenerateEnding, Pieces) {
    using O = korvane::EndingOptions;
    // The output rate is also returned by itself, with a blank after it; without a rate that text
    // is a single blank, not empty.
    struct Case {
        std::string name;
        O options;
        Tokens expected;
        std::string fps;
    };
    // An index of -1 drops metadata or chapters, 0 takes them from the first input. Metadata is
    // dropped and chapters are kept by default. When metadata is kept, the rotation tag is reset
    // to 0 ahead of it, unless that is disabled for a stream copy, whose frames are not redrawn. A
    // missing or empty path, or a null ending, writes to the null device of the platform. Quotes
    // inside a file name are removed for Windows, which does not allow them, and kept for Linux,
    // where the whole name must come back as one token.
    const std::vector<Case> cases{
        {"defaults",
         {.output_video = "/out/film.mkv"},
         {"-map_metadata", "-1", "-map_chapters", "0", "/out/film.mkv"},
         " "},
        {"metadata kept leads with the rotation reset",
         {.output_video = "/o.mkv", .remove_metadata = false},
         {"-metadata:s:v", "rotate=0", "-map_metadata", "0", "-map_chapters", "0", "/o.mkv"},
         " "},
        {"metadata kept for the stream copy",
         {.output_video = "/o.mkv", .remove_metadata = false, .disable_rotate_metadata = true},
         {"-map_metadata", "0", "-map_chapters", "0", "/o.mkv"},
         " "},
        {"no chapters, an output rate and the three texts",
         {.audio = "-map 0:1 -c:1 copy",
          .subtitles = "-map 0:2 -c:2 copy",
          .cover = " -attach \"c.jpg\" ",
          .output_video = "/o.mkv",
          .copy_chapters = false,
          .output_fps = "30"},
         {"-map_metadata", "-1", "-map_chapters", "-1", "-r", "30", "-map", "0:1", "-c:1", "copy", "-map", "0:2",
          "-c:2", "copy", "-attach", "c.jpg", "/o.mkv"},
         "-r 30 "},
        {"no output path", {}, {"-map_metadata", "-1", "-map_chapters", "0", "/dev/null"}, " "},
        {"an empty output path", {.output_video = ""}, {"-map_metadata", "-1", "-map_chapters", "0", "/dev/null"}, " "},
        {"null ending asked for",
         {.output_video = "/o.mkv", .null_ending = true},
         {"-map_metadata", "-1", "-map_chapters", "0", "/dev/null"},
         " "},
        {"Windows null device",
         {.platform = tarvik::Platform::Windows},
         {"-map_metadata", "-1", "-map_chapters", "0", "NUL"},
         " "},
        {"a Windows output keeps its backslashes",
         {.output_video = R"(C:\Videos\My "Film".mkv)", .platform = tarvik::Platform::Windows},
         {"-map_metadata", "-1", "-map_chapters", "0", R"(C:\Videos\My Film.mkv)"},
         " "},
        {"a Linux output with quotes and blanks",
         {.output_video = R"(/out/My "Film" $(x).mkv)"},
         {"-map_metadata", "-1", "-map_chapters", "0", R"(/out/My "Film" $(x).mkv)"},
         " "},
    };
    for (const auto& c : cases) {
        const auto got = korvane::generate_ending(c.options);
        EXPECT_EQ(tokens(got.ending), c.expected) << c.name;
        // Compared as exact text, since the blanks in it are part of what is returned.
        EXPECT_EQ(got.output_fps, c.fps) << c.name;
    }
}

TEST(GenerateColorDetails, OverridesUnlessHdrIsRemoved) {
    korvane::VideoSettings s;
    EXPECT_EQ(korvane::generate_color_details(s), "");
    // The transfer is left unset at first: each colour option is written by itself, and when the
    // transfer is added it goes between the other two.
    s.color_space = "bt2020nc";
    s.color_primaries = "bt2020";
    EXPECT_EQ(tokens(korvane::generate_color_details(s)),
              (Tokens{"-color_primaries", "bt2020", "-colorspace", "bt2020nc"}));
    s.color_transfer = "smpte2084";
    EXPECT_EQ(tokens(korvane::generate_color_details(s)),
              (Tokens{"-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc"}));
    // The tone map already produces BT.709, so HDR removal drops the overrides even though all
    // three are still set. Writing them would label the output as HDR.
    s.remove_hdr = true;
    EXPECT_EQ(korvane::generate_color_details(s), "");

    kvtest::IsolatedHome home;
    korvane::Korvane app;
    // The form that takes the application state gives empty text when no video is open; it does
    // not throw.
    EXPECT_EQ(korvane::generate_color_details(app), "");
    app.current_video = std::make_shared<korvane::Video>();
    app.current_video->video_settings.color_primaries = "bt709";
    EXPECT_EQ(korvane::generate_color_details(app), "-color_primaries bt709");
}

// ---- the whole assembly ---------------------------------------------------------------------------

namespace {

// The index is the stream number in the source, as in -map 0:1, and the outdex is the stored
// position in the output, as in -c:1. The two are passed separately because tests need them to
// differ.
korvane::AudioTrack audio_track(int index, int outdex, std::string title, std::string language) {
    korvane::AudioTrack t;
    t.index = index;
    t.outdex = outdex;
    t.title = std::move(title);
    t.language = std::move(language);
    t.raw_info = korvane::Tessel(ordered_json{{"index", index}, {"channel_layout", "stereo"}, {"channels", 2}});
    return t;
}

// The language is fixed to eng, which the expected tails repeat. By default the track is a text
// subtitle that is copied, not burned in.
korvane::SubtitleTrack subtitle_track(int index, int outdex, bool burn = false, std::string type = "text") {
    korvane::SubtitleTrack t;
    t.index = index;
    t.outdex = outdex;
    t.language = "eng";
    t.burn_in = burn;
    t.subtitle_type = std::move(type);
    return t;
}

korvane::AttachmentTrack cover_track(int outdex) {
    korvane::AttachmentTrack t;
    t.outdex = outdex;
    // The file name stored below has no extension. The tail is still expected to say cover.jpg
    // with an image/jpeg type, so the extension must come from this path.
    t.file_path = std::filesystem::path("/work/covers/cover.jpg");
    t.filename = "cover";
    return t;
}

// Stream 0 video, 1 audio, 2 and 3 subtitles.
korvane::Video probed_video() {
    korvane::Video v;
    v.source = "/media/in.mkv";
    // No frame rates are given, so this video counts as not probed for timing and gets no
    // passthrough options. Tests that need a variable rate add them. The subtitle streams 2 and 3
    // are positions 0 and 1 among subtitles, which the text burn-in tests rely on.
    v.streams = korvane::Tessel(ordered_json{
        {"video", {{{"index", 0}, {"width", 1920}, {"height", 1080}}}},
        {"audio", {{{"index", 1}}}},
        {"subtitle", {{{"index", 2}}, {{"index", 3}}}},
    });
    v.video_settings.output_path = std::filesystem::path("/out/film.mkv");
    // The head takes its pixel format and muxing queue size from this record: yuv420p10le and 1024
    // by default. Assembly throws without a record.
    v.video_settings.video_encoder_settings = korvane::x265Settings{};
    return v;
}

// The version selects -fps_mode over -vsync. OpenCL support is not claimed, so tests of the device
// pass a tool of their own.
const korvane::FfmpegTool tool{.ffmpeg = "/usr/bin/ffmpeg", .ffmpeg_version = "n6.1"};

// The codec name comes from these options, not from the encoder record in the video. A test can
// therefore ask for libwebp or copy and still see the pixel format of the x265 record.
korvane::FfmpegCommandParts assemble(const korvane::Video& v, korvane::GenerateAllOptions o = {.encoder = "libx265"},
                                     const korvane::FfmpegTool& t = tool) {
    return korvane::generate_all(v, t, o, tarvik::Platform::Linux);
}

}  // namespace

TEST(GenerateAll, DefaultSettings) {
    const auto parts = assemble(probed_video());
    EXPECT_EQ(tokens(parts.beginning), (Tokens{"/usr/bin/ffmpeg", "-y", "-i", "/media/in.mkv", "-max_muxing_queue_size",
                                               "1024", "-map", "0:0", "-c:v", "libx265", "-pix_fmt", "yuv420p10le"}));
    // The -default_mode option stands directly before the output path even without subtitle
    // tracks. It tells the Matroska muxer not to mark a subtitle as default by itself.
    EXPECT_EQ(tokens(parts.ending),
              (Tokens{"-map_metadata", "-1", "-map_chapters", "0", "-default_mode", "infer_no_subs", "/out/film.mkv"}));
    EXPECT_EQ(parts.output_fps, " ");
}

TEST(GenerateAll, TracksInTheTailOnWindows) {
    korvane::Video v = probed_video();
    // The path keeps its backslashes in the tail, while the cover path, given with forward
    // slashes, keeps those.
    v.video_settings.output_path = std::filesystem::path(R"(C:\Videos\film.mkv)");
    auto main = audio_track(1, 1, "Main", "eng");
    main.dispositions = {{"default", true}, {"dub", false}};
    v.audio_tracks = std::vector{main};
    auto sub = subtitle_track(2, 2);
    sub.dispositions = {{"default", false}};
    v.subtitle_tracks = std::vector{sub};
    v.attachment_tracks = std::vector{cover_track(3)};
    const auto parts = korvane::generate_all(v, tool, {.encoder = "libx265"}, tarvik::Platform::Windows);
    // The expected tail comes from a shared helper, given the cover and output paths, and
    // describes one audio, one subtitle and one cover track at outputs 1, 2 and 3.
    EXPECT_EQ(tokens(parts.ending), kvtest::one_track_each_tail("/work/covers/cover.jpg", R"(C:\Videos\film.mkv)"));
}

TEST(GenerateAll, BurnedInSubtitleShiftsLaterSubtitlesAndCovers) {
    korvane::Video v = probed_video();
    v.audio_tracks = std::vector{audio_track(1, 1, "Main", "eng")};
    // The first subtitle becomes part of the picture and takes no output stream. The second,
    // stored at 3, must therefore move to 2, the place left free.
    v.subtitle_tracks = std::vector{subtitle_track(2, 2, true, "text"), subtitle_track(3, 3)};
    v.attachment_tracks = std::vector{cover_track(4)};
    const auto parts = assemble(v);
    const auto tail = tokens(parts.ending);
    EXPECT_TRUE(has_run(tail, {"-map", "0:3", "-c:2", "copy", "-disposition:2", "0", "-metadata:s:2", "language=eng"}));
    // The cover is the fourth output stream (video, audio, one subtitle), so it is s:3, not its stored 4.
    EXPECT_TRUE(has_run(tail, {"-metadata:s:3", "mimetype=image/jpeg", "-metadata:s:3", "filename=cover.jpg"}));
    EXPECT_TRUE(lacks(tail, "-metadata:s:4"));
    // Source stream 2 is the first subtitle stream.
    EXPECT_TRUE(has_run(tokens(parts.beginning),
                        {"-filter_complex", "[0:0]subtitles='/media/in.mkv':si=0[v]", "-map", "[v]", "-c:v"}));
    // Whole tokens are compared, so the [0:0] inside the graph does not count. A separate -map 0:0
    // would put the unfiltered video in the output as well.
    EXPECT_TRUE(lacks(tokens(parts.beginning), "0:0"));
}

TEST(GenerateAll, BurnInIndexByKind) {
    struct Case {
        std::string name;
        int index;
        std::string type;
        std::string graph;
    };
    // Text indexes are turned into a position among the probed subtitle streams 2 and 3, so stream
    // 3 becomes si=1. An index not found there, such as 7, is passed on unchanged. Pictures skip
    // this step because overlay takes the stream index.
    const std::vector<Case> cases{
        {"text at the second subtitle stream", 3, "text", "[0:0]subtitles='/media/in.mkv':si=1[v]"},
        {"text not among the probed streams keeps its index", 7, "text", "[0:0]subtitles='/media/in.mkv':si=7[v]"},
        {"picture keeps the stream index", 3, "picture", "[0:0][0:3]overlay[v]"},
    };
    for (const auto& c : cases) {
        korvane::Video v = probed_video();
        v.subtitle_tracks = std::vector{subtitle_track(c.index, 1, true, c.type)};
        EXPECT_TRUE(has_run(tokens(assemble(v).beginning), {"-filter_complex", c.graph})) << c.name;
    }
}

TEST(GenerateAll, Switches) {
    // One video with a burned-in picture subtitle, a copied subtitle, audio and a cover, so that
    // each switch below has something to leave out.
    korvane::Video v = probed_video();
    v.audio_tracks = std::vector{audio_track(1, 1, "Main", "eng")};
    v.subtitle_tracks = std::vector{subtitle_track(2, 2, true, "picture"), subtitle_track(3, 2)};
    v.attachment_tracks = std::vector{cover_track(3)};

    {  // Without audio and subtitles: no burn-in, and the cover follows the video directly.
        const auto parts = assemble(v, {.encoder = "libwebp", .audio = false, .subs = false});
        const auto tail = tokens(parts.ending);
        // With both kinds of track off, the one remaining -map belongs to the video and stands in
        // the head.
        EXPECT_TRUE(lacks(tail, "-map"));
        EXPECT_TRUE(lacks(tail, "-default_mode"));
        EXPECT_TRUE(has_run(tail, {"-metadata:s:1", "mimetype=image/jpeg"}));
        // A plain mapping instead of an overlay graph shows that switching subtitles off also
        // switches off the burn-in.
        EXPECT_TRUE(has_run(tokens(parts.beginning), {"-map", "0:0", "-c:v", "libwebp"}));
    }
    {  // The stream copy: no graph even with a crop, no rotation reset with metadata kept.
        // A copy, so that the crop and the kept metadata do not affect the shared video.
        korvane::Video c = v;
        c.video_settings.crop = letterbox;
        c.video_settings.remove_metadata = false;
        const auto parts = assemble(c, {.encoder = "copy", .subs = false, .disable_filters = true});
        EXPECT_TRUE(has_run(tokens(parts.beginning), {"-map", "0:0", "-c:v", "copy", "-pix_fmt", "yuv420p10le"}));
        EXPECT_TRUE(lacks(tokens(parts.beginning), "-filter_complex"));
        // The first token is checked because a rotation reset would stand before the metadata
        // mapping.
        EXPECT_EQ(tokens(parts.ending)[0], "-map_metadata");
        // Any other encoder leads the tail with it.
        EXPECT_TRUE(has_run(tokens(assemble(c, {.encoder = "libx264"}).ending),
                            {"-metadata:s:v", "rotate=0", "-map_metadata", "0"}));
    }
    {  // VAAPI: the upload graph, no scale step; scale written otherwise.
        // A fresh video without tracks, so that the graph holds nothing but the upload or the
        // scale. A custom width of 1280 becomes 1280:-8, which leaves the height to FFmpeg.
        korvane::Video s = probed_video();
        s.video_settings.resolution_method = "width";
        s.video_settings.resolution_custom = "1280";
        EXPECT_TRUE(has_run(tokens(assemble(s, {.encoder = "h264_vaapi", .vaapi = true}).beginning),
                            {"-filter_complex", "[0:0]format=nv12|vaapi,hwupload[v]"}));
        EXPECT_TRUE(has_run(tokens(assemble(s).beginning),
                            {"-filter_complex", "[0:0]scale=1280:-8:flags=lanczos,setsar=1:1[v]"}));
    }
}

TEST(GenerateAll, OpenClSwitchAndFilterOverrides) {
    korvane::Video v = probed_video();
    // Needed throughout this test: the head sets up the OpenCL device only when HDR is being
    // removed.
    v.video_settings.remove_hdr = true;
    const korvane::FfmpegTool with_opencl{.ffmpeg = "ffmpeg", .ffmpeg_version = "n6.1", .opencl_support = true};
    const Tokens device{"ffmpeg", "-init_hw_device", "opencl:0.0=ocl", "-filter_hw_device", "ocl", "-y"};

    const auto on = tokens(assemble(v, {.encoder = "libx265"}, with_opencl).beginning);
    // Position 0 means that the device options follow the tool name directly and come before -y
    // and the input.
    EXPECT_EQ(kvtest::find_run(on, device), 0u);
    // The graph is the token after -filter_complex. It is searched for the filter name only, since
    // the full chain is compared in the filter tests.
    EXPECT_NE(on[std::find(on.begin(), on.end(), "-filter_complex") - on.begin() + 1].find("tonemap_opencl"),
              std::string::npos);

    // Off for both the head and the graph.
    const auto off =
        tokens(assemble(v, {.encoder = "h264_vaapi", .vaapi = true, .enable_opencl = false}, with_opencl).beginning);
    // The switch in the options overrides the support reported by the tool. HDR removal then falls
    // to the VAAPI filter.
    EXPECT_TRUE(lacks(off, "-init_hw_device"));
    EXPECT_TRUE(has_run(off, {"-filter_complex",
                              "[0:0]format=nv12|vaapi,hwupload,tonemap_vaapi=format=nv12:p=bt709:t=bt709:m=bt709[v]"}));

    // On without the application's support.
    EXPECT_EQ(
        kvtest::find_run(
            tokens(assemble(v, {.encoder = "libx265", .enable_opencl = true}, {.ffmpeg = "ffmpeg"}).beginning), device),
        0u);

    // An override changes the graph alone: the head still follows the settings' HDR removal.
    const auto overridden = tokens(assemble(v,
                                            {.encoder = "libx265",
                                             .filter_overrides =
                                                 [](FilterOptions& f) {
                                                     // The override receives options already filled from
                                                     // the settings and changes them before the graph is
                                                     // built. Clearing HDR removal here leaves the
                                                     // quarter turn as the sole step.
                                                     f.remove_hdr = false;
                                                     f.rotate = 1;
                                                 }},
                                            with_opencl)
                                       .beginning);
    EXPECT_EQ(kvtest::find_run(overridden, device), 0u);
    EXPECT_TRUE(has_run(overridden, {"-filter_complex", "[0:0]transpose=1[v]"}));
}

TEST(GenerateAll, HeadValuesFromTheSettings) {
    korvane::Video v = probed_video();
    v.concat = true;
    auto& s = v.video_settings;
    s.start_time = 12.5;
    s.end_time = 60;
    // This puts the trim after the input in the expected head. With the default it would stand
    // before -i.
    s.fast_seek = false;
    s.video_title = "Film";
    s.video_track_title = "Main";
    s.vsync = "vfr";
    s.source_fps = "25";
    s.output_fps = "50";
    s.maxrate = 9000;
    s.bufsize = 12000;
    s.selected_track = 1;
    // The record and its pixel format differ from those of probed_video(), so values left over
    // from the x265 record would show up in the head.
    korvane::x264Settings x264;
    x264.pix_fmt = "yuv420p";
    // The word default leaves the muxing queue option out, where the x265 record used above writes
    // 1024.
    x264.max_muxing_queue_size = "default";
    s.video_encoder_settings = x264;
    const auto parts = assemble(v, {.encoder = "libx264", .start_extra = "-hwaccel auto"});
    // The complete order of the head in one place: extras, input options, trim, film title,
    // mapping, timing, codec, caps and track title. FFmpeg applies an option to the next file
    // named, so the source rate of 25 must stay before -i.
    EXPECT_EQ(tokens(parts.beginning), (Tokens{"/usr/bin/ffmpeg",
                                               "-hwaccel",
                                               "auto",
                                               "-y",
                                               "-r",
                                               "25",
                                               "-f",
                                               "concat",
                                               "-safe",
                                               "0",
                                               "-i",
                                               "/media/in.mkv",
                                               "-ss",
                                               "12.5",
                                               "-to",
                                               "60",
                                               "-metadata",
                                               "title=Film",
                                               "-map",
                                               "0:1",
                                               "-fps_mode",
                                               "vfr",
                                               "-c:v",
                                               "libx264",
                                               "-pix_fmt",
                                               "yuv420p",
                                               "-maxrate:v",
                                               "9000k",
                                               "-bufsize:v",
                                               "12000k",
                                               "-metadata:s:v:0",
                                               "title=Main"}));
    // The output rate of 50 goes to the tail, where it applies to the output, and is not mixed up
    // with the source rate in the head.
    EXPECT_TRUE(has_run(tokens(parts.ending), {"-map_chapters", "0", "-r", "50"}));
    EXPECT_EQ(parts.output_fps, "-r 50 ");
}

// A phone recording: a fine time base, frames at uneven steps, so the
// stream's frame-rate text is its time base and the average another rate.
TEST(GenerateAll, AVariableRateSourceKeepsItsTimingUnlessARateIsChosen) {
    const Tokens passthrough{"-fps_mode", "passthrough", "-enc_time_base:v", "-1"};
    struct Case {
        std::string name;
        std::string frame_rate, average;  // empty: not probed
        std::function<void(korvane::VideoSettings&)> change;
        korvane::GenerateAllOptions options;
        bool passed_through;
    };
    const auto nothing = [](korvane::VideoSettings&) {};
    // A source counts as variable when its two rates differ: 600/1 against 12600/1703, about 7.4,
    // but also 30/1 against 2997/100, or 29.97. Equal rates, or none at all, add no timing
    // options. Choosing an output or source rate turns passthrough off, as keeping the old
    // timestamps would work against it. The last case turns it off through the options, for an
    // output that sets its own rate.
    const std::vector<Case> cases{
        {"variable", "600/1", "12600/1703", nothing, {.encoder = "libx264"}, true},
        {"variable with a filter graph", "600/1", "12600/1703",
         [](auto& s) { s.crop = letterbox; }, {.encoder = "libx264"}, true},
        {"variable on the VAAPI path", "30/1", "2997/100", nothing, {.encoder = "h264_vaapi", .vaapi = true}, true},
        {"constant", "30000/1001", "30000/1001", nothing, {.encoder = "libx264"}, false},
        {"not probed", "", "", nothing, {.encoder = "libx264"}, false},
        {"an output frame rate", "600/1", "12600/1703", [](auto& s) { s.output_fps = "30"; },
         {.encoder = "libx264"}, false},
        {"a source frame rate", "600/1", "12600/1703", [](auto& s) { s.source_fps = "30"; },
         {.encoder = "libx264"}, false},
        {"the output's own frame rate", "600/1", "12600/1703", nothing,
         {.encoder = "libwebp", .audio = false, .subs = false, .source_timing = false}, false},
    };
    for (const auto& c : cases) {
        // A new video for each case, because the stream data is edited in place and would
        // otherwise carry rates and settings over.
        korvane::Video v = probed_video();
        auto& stream = v.streams->json()["video"][0];
        // The two rates are set together or not at all. With empty texts the keys stay absent, as
        // in a source that was not probed.
        if (!c.frame_rate.empty()) stream["r_frame_rate"] = c.frame_rate, stream["avg_frame_rate"] = c.average;
        c.change(v.video_settings);
        const auto head = tokens(assemble(v, c.options).beginning);
        if (c.passed_through) {
            // Before the graph or codec, which it times.
            const auto at = kvtest::find_run(head, passthrough);
            // Stops the test before the position is used as an index; the message shows the head
            // that was built.
            ASSERT_NE(at, std::string::npos) << c.name << ": " << kvtest::show(head);
            // In this table a VAAPI path or a crop is what causes a graph, so these two decide
            // which token must follow the timing options.
            const bool graph = c.options.vaapi || v.video_settings.crop;
            EXPECT_EQ(head[at + passthrough.size()], graph ? "-filter_complex" : "-c:v") << c.name;
        } else {
            // Both options are checked, since one without the other would still change the timing.
            EXPECT_TRUE(lacks(head, "-enc_time_base:v")) << c.name;
            EXPECT_TRUE(lacks(head, "-fps_mode")) << c.name;
        }
    }

    // A chosen vsync is written as it stands.
    korvane::Video v = probed_video();
    v.streams->json()["video"][0]["r_frame_rate"] = "600/1";
    v.video_settings.vsync = "vfr";
    const auto head = tokens(assemble(v).beginning);
    EXPECT_TRUE(has_run(head, {"-map", "0:0", "-fps_mode", "vfr", "-c:v"}));
    EXPECT_TRUE(lacks(head, "-enc_time_base:v"));
}

TEST(GenerateAll, FailsWithoutSettingsOrVideo) {
    korvane::Video v = probed_video();
    // An empty encoder record is an error, not a reason to fall back to defaults, because the head
    // reads its pixel format from it.
    v.video_settings.video_encoder_settings = nullptr;
    EXPECT_THROW(assemble(v), tarvik::AttributeError);

    // The state form reads the tool from the configuration.
    kvtest::IsolatedHome home;
    korvane::Korvane state;
    state.config =
        std::make_shared<korvane::Config>();
    state.config->ffmpeg = "/opt/ff/ffmpeg";
    state.ffmpeg_version = "n4.4";
    // The tool path and version are set but no video is open, so the call throws. The same call
    // succeeds below once a video is there.
    EXPECT_THROW(korvane::generate_all(state, {.encoder = "libx265"}), tarvik::AttributeError);
    state.current_video = std::make_shared<korvane::Video>(probed_video());
    state.current_video->video_settings.vsync = "cfr";
    const auto head = tokens(korvane::generate_all(state, {.encoder = "libx265"}).beginning);
    // The first token is the path from the configuration. The version comes from the state itself,
    // and n4.4 gives the older -vsync name.
    EXPECT_EQ(head.front(), "/opt/ff/ffmpeg");
    EXPECT_TRUE(has_run(head, {"-vsync", "cfr"}));
}
