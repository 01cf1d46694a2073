// Probing and source analysis with the real FFmpeg and ffprobe on clips made
// at test time; the HDR10+ tool is the fixture stand-in.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

#include "korvane/encoders/common/ffmpeg_assembly.h"
#include "korvane/probe/vane.h"
#include "korvane/probe/vane_analysis.h"
#include "korvane/probe/vane_tasks.h"
#include "korvane/probe/vane_test_support.h"
#include "support/config_sandbox.h"
#include "support/log_capture.h"
#include "support/media.h"
#include "support/processes.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using korvane::ordered_json;
using korvane::Tessel;
using korvane::Video;
using kvtest::LogCapture;
using vanetest::vane_error;

// Fills the record with the real ffprobe. A failed parse throws, so the calling test ends there
// instead of checking a half-filled record. The result comes back by value: tests that go on to
// the HDR or HDR10+ step keep a non-const copy, since those calls write into it.
Video parsed(const fs::path& source) {
    Video video{.source = source};
    korvane::parse(video, kvtest::ffprobe_tool());
    return video;
}

// Collects ffprobe's own stream numbers for one group, not positions within the group: in the
// tracks clip the two audio streams give {1, 2}, although they sit at places 0 and 1 of "audio".
// The streams are dereferenced unchecked, so the video must have been parsed first.
std::vector<int> indexes(const Video& video, const char* kind) {
    std::vector<int> out;
    for (const auto& s : (*video.streams)[kind]) out.push_back(s["index"].get<int>());
    return out;
}

// --- start-up queries on the real FFmpeg --------------------------------------------------

TEST(StartupQueries, ReadTheRealTools) {
    kvtest::IsolatedHome home;
    korvane::Korvane app;
    const auto ffmpeg = kvtest::ffmpeg_tool();
    korvane::ffmpeg_configuration(app, ffmpeg);
    korvane::ffprobe_configuration(app, kvtest::ffprobe_tool());

    // Kept in a named string because the match results below hold iterators into it.
    const auto banner = kvtest::run({ffmpeg.string(), "-version"}).out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(banner, m, std::regex(R"(^ffmpeg version (\S+))")));
    EXPECT_EQ(app.ffmpeg_version, m[1].str());
    EXPECT_EQ(app.ffprobe_version, app.ffmpeg_version) << "one build gives both tools";

    // Every --enable- switch of the configuration line, and nothing else.
    ASSERT_TRUE(std::regex_search(banner, m, std::regex(R"(configuration: ([^\n]*))")));
    // The expected list is built in the order of the line, and the comparison below is of whole
    // vectors, so order and duplicates count as well as the names.
    std::vector<std::string> expected;
    // The capture stops at the line end, so nothing printed below the configuration line can add
    // to the list.
    const std::string line = m[1].str();
    // Takes what follows the prefix up to the next blank: "--enable-libx264" gives "libx264",
    // while a "--disable-" switch does not match.
    const std::regex enable(R"(--enable-(\S+))");
    for (std::sregex_iterator it(line.begin(), line.end(), enable), end; it != end; ++it)
        expected.push_back((*it)[1].str());
    EXPECT_EQ(app.ffmpeg_config, expected);
    // Two empty lists would also compare equal, so a few features that the build must have are
    // looked up by name.
    for (const char* feature : {"libx264", "libx265", "gpl"})
        EXPECT_NE(std::find(app.ffmpeg_config.begin(), app.ffmpeg_config.end(), feature), app.ffmpeg_config.end())
            << feature;

    const auto encoders = korvane::ffmpeg_audio_encoders(app, ffmpeg);
    ASSERT_TRUE(app.audio_encoders);
    EXPECT_EQ(*app.audio_encoders, encoders);
    // Gives the position of a name, or the size of the list when it is missing. Below the size
    // therefore means present, and equal to the size means absent.
    auto at = [&](const char* name) { return std::find(encoders.begin(), encoders.end(), name) - encoders.begin(); };
    EXPECT_LT(at("aac"), at("flac")) << "FFmpeg's order";
    // Needed beside the order check: with "flac" missing its position would be the list size, and
    // "aac" would still count as coming before it.
    EXPECT_LT(at("flac"), static_cast<long>(encoders.size()));
    EXPECT_LT(at("libopus"), static_cast<long>(encoders.size()));
    EXPECT_EQ(at("libx264"), static_cast<long>(encoders.size())) << "video encoders stay out";

    const bool opencl = korvane::ffmpeg_opencl_support(app, ffmpeg);
    // Whether OpenCL works depends on the machine, so no fixed answer can be expected. The same
    // device is opened directly, and the exit code of that run decides what the query should have
    // said.
    const auto direct = kvtest::run({ffmpeg.string(), "-hide_banner", "-loglevel", "error", "-init_hw_device",
                                     "opencl:0.0", "-h"});
    EXPECT_EQ(opencl, direct.exit_code == 0);
    EXPECT_EQ(app.opencl_support, opencl);
}

// --- probing and parsing the clips ------------------------------------------------------------

TEST(ParseClips, H264WithAac) {
    const Video video = parsed(kvtest::h264_clip());
    EXPECT_FALSE(video.concat);
    EXPECT_EQ(indexes(video, "video"), (std::vector<int>{0}));
    EXPECT_EQ(indexes(video, "audio"), (std::vector<int>{1}));
    const auto& stream = (*video.streams)["video"][0];
    EXPECT_EQ(stream["codec_name"], "h264");
    EXPECT_EQ(stream["bit_depth"], 8);
    EXPECT_EQ((*video.streams)["audio"][0]["codec_name"], "aac");
    EXPECT_EQ(video.video_settings.selected_track, 0);
    EXPECT_EQ(video.width(), 128);
    EXPECT_EQ(video.height(), 72);
    // AAC is stored in whole frames of samples, so the clip's length need not be exactly one
    // second.
    EXPECT_NEAR(video.duration.to_double(), 1.0, 0.1);
    EXPECT_EQ((*video.format)["format_name"], "mov,mp4,m4a,3gp,3g2,mj2");
}

TEST(ParseClips, MatroskaTracksAndCovers) {
    const Video video = parsed(kvtest::tracks_clip());
    EXPECT_EQ(indexes(video, "video"), (std::vector<int>{0}));
    EXPECT_EQ(indexes(video, "audio"), (std::vector<int>{1, 2}));
    EXPECT_EQ(indexes(video, "subtitle"), (std::vector<int>{3}));
    // The cover comes back as an attached picture, the font as an attachment.
    EXPECT_EQ(indexes(video, "attachment"), (std::vector<int>{4, 5}));
    // The 1 is the place in the audio group; in the file this is stream 2.
    EXPECT_EQ((*video.streams)["audio"][1]["tags"]["language"], "ger");
    EXPECT_EQ((*video.streams)["subtitle"][0]["codec_name"], "subrip");
}

TEST(ParseClips, Hdr10HevcAndItsMasteringData) {
    Video video = parsed(kvtest::hdr10_clip());
    const auto& stream = (*video.streams)["video"][0];
    EXPECT_EQ(stream["codec_name"], "hevc");
    EXPECT_EQ(stream["bit_depth"], 10);
    EXPECT_EQ(video.color_transfer(), "smpte2084");
    EXPECT_EQ(video.color_primaries(), "bt2020");

    // The colour tags above are available from the parse alone; the mastering display and light
    // level are checked only after this second pass, which works on the already parsed record.
    korvane::parse_hdr_details(video, kvtest::ffprobe_tool());
    ASSERT_EQ(video.hdr10_streams.size(), 1u);
    using T = kvtest::Hdr10Tags;
    // An ordered_json object compares its members in sequence, so this fixes the order of the keys
    // as well as their values.
    EXPECT_EQ(video.hdr10_streams[0].json(),
              (ordered_json{{"index", 0},
                            {"master_display",
                             {{"red", T::red}, {"green", T::green}, {"blue", T::blue}, {"white", T::white},
                              {"luminance", T::luminance}}},
                            {"cll", T::max_cll}}));
    EXPECT_EQ(video.cll(), std::string(T::max_cll));
}

TEST(ParseClips, SdrClipHasNoHdr10Data) {
    Video video = parsed(kvtest::h264_clip());
    // A leftover entry for a stream the clip does not have. It must be gone afterwards, which
    // shows that the call replaces the list and does not merely append to it.
    video.hdr10_streams.push_back(Tessel(ordered_json{{"index", 9}}));
    korvane::parse_hdr_details(video, kvtest::ffprobe_tool());
    EXPECT_TRUE(video.hdr10_streams.empty());
}

TEST(ParseClips, ConcatenationListOfClips) {
    kvtest::TempDir dir;
    const fs::path list = dir / "concat_0123abcd.txt";
    // The list holds what the reader has to cope with: a comment line, quoted paths, and a second
    // entry with two blanks after "file".
    kvtest::write_file(list, "# two inputs\nfile '" + kvtest::h264_clip().string() + "'\nfile  '" +
                                 kvtest::h264_clip().string() + "'\n");
    const Video video = parsed(list);
    EXPECT_TRUE(video.concat);
    // Two entries still give one video stream, as the streams of the entries are not added
    // together.
    EXPECT_EQ(indexes(video, "video"), (std::vector<int>{0}));
    // The analysis reads the entry that was probed, not the list.
    const fs::path hdr_list = dir / "concat_hdr.txt";
    kvtest::write_file(hdr_list, "file '" + kvtest::hdr10_clip().string() + "'\n");
    Video hdr = parsed(hdr_list);
    korvane::parse_hdr_details(hdr, kvtest::ffprobe_tool());
    EXPECT_EQ(hdr.hdr10_streams.size(), 1u);
}

// --- what is not a readable video -------------------------------------------------------------------

TEST(ParseFailures, EndInVaneErrorWithoutLeftovers) {
    kvtest::TempDir dir;
    kvtest::write_file(dir / "empty.mkv", "");
    kvtest::write_file(dir / "notes.mkv", "just some text, not a video\n");
    std::string noise;
    // A fixed formula instead of random data, so each run tests the same bytes: 13, 151, 38 and so
    // on, all between 0 and 250.
    for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) % 251);
    kvtest::write_file(dir / "noise.mp4", noise);
    const auto audio = dir / "audio.m4a";
    // The only case that ffprobe can read. It gets past the exit code check and has to be turned
    // down for having no video stream.
    kvtest::copy_of_clip({"audio.m4a", {}, {{"-f", "lavfi", "-i", "sine=duration=0.2", "-c:a", "aac", "audio.m4a"}}},
                         audio);
    struct Case {
        fs::path file;
        std::string message_start;
    };
    const Case cases[] = {
        {dir / "empty.mkv", "Error code returned running FFprobe: "},
        {dir / "notes.mkv", "Error code returned running FFprobe: "},
        {dir / "noise.mp4", "Error code returned running FFprobe: "},
        {dir / "missing.mkv", "Error code returned running FFprobe: "},
        {audio, "There were no video streams detected: "},
    };
    for (const auto& c : cases) {
        Video video{.source = c.file};
        const std::string message = vane_error([&] { korvane::parse(video, kvtest::ffprobe_tool()); });
        EXPECT_TRUE(message.starts_with(c.message_start)) << c.file << ": " << message;
        // Holds for the audio file too, where ffprobe did report a stream: the record's streams
        // stay unset unless the whole parse succeeds.
        EXPECT_FALSE(video.streams);
    }
    Video video{.source = kvtest::h264_clip()};
    // A program that does not exist fails before there is any exit code, so it has a message of
    // its own. The text is searched for anywhere in the message, not only at its start.
    EXPECT_TRUE(vane_error([&] { korvane::parse(video, dir / "no-ffprobe"); }).find("could not be started") !=
                std::string::npos);
    EXPECT_TRUE(kvtest::child_processes().empty());
}

// --- interlacing and crop --------------------------------------------------------------------------

TEST(DetectInterlaced, WovenClipAndPlainTestsrc) {
    // Only the source is set: the detector needs no earlier parse. The path to examine is a
    // separate argument, which lets the second call below look at another file with the same
    // record.
    Video video{.source = kvtest::interlaced_clip()};
    korvane::detect_interlaced(video, kvtest::ffmpeg_tool(), video.source);
    // The field holds either false or the field order as a string; "bff" is bottom field first.
    // The deinterlace setting has to follow it in both directions.
    EXPECT_EQ(video.interlaced, (std::variant<bool, std::string>("bff")));
    EXPECT_TRUE(video.video_settings.deinterlace);

    // The same video record examined on a progressive entry turns back.
    korvane::detect_interlaced(video, kvtest::ffmpeg_tool(), kvtest::h264_clip());
    EXPECT_EQ(video.interlaced, (std::variant<bool, std::string>(false)));
    EXPECT_FALSE(video.video_settings.deinterlace);
}

// A phone's display rotation turns the picture before any filter; the
// detector reads the coded frames, which are progressive.
TEST(DetectInterlaced, ARotatedProgressiveClipStaysProgressive) {
    const Video probed = parsed(kvtest::rotated_progressive_clip());
    ASSERT_EQ(probed.width(), 160);  // shown turned
    ASSERT_NE(probed.current_video_stream(), nullptr);
    EXPECT_EQ(probed.current_video_stream()->value("field_order", ""), "progressive");

    // Starts from the wrong answer on purpose. With the default values a detector that wrote
    // nothing would pass as well; here both fields have to be actively reset.
    Video video{.source = kvtest::rotated_progressive_clip(), .interlaced = std::string("bff")};
    video.video_settings.deinterlace = true;
    korvane::detect_interlaced(video, kvtest::ffmpeg_tool(), video.source);
    EXPECT_EQ(video.interlaced, (std::variant<bool, std::string>(false)));
    EXPECT_FALSE(video.video_settings.deinterlace);
}

TEST(AutoCrop, FindsTheLetterbox) {
    using L = kvtest::Letterbox;
    std::vector<korvane::CropSample> samples;
    // Each call appends one sample to the same vector, so two start times give two entries.
    for (const korvane::Number start : {korvane::Number(0), korvane::Number(0.5)})
        korvane::get_auto_crop(kvtest::ffmpeg_tool(), kvtest::letterboxed_clip(), L::width, L::height, 0, start,
                               samples);
    // The edges of a sample come in the order right, bottom, left, top. Bars above and below
    // therefore show up in the second and fourth places.
    EXPECT_EQ(samples, (std::vector<korvane::CropSample>{{0, L::bar, 0, L::bar}, {0, L::bar, 0, L::bar}}));

    // Past the end there are no frames and so no sample.
    korvane::get_auto_crop(kvtest::ffmpeg_tool(), kvtest::letterboxed_clip(), L::width, L::height, 0, 30, samples);
    // The vector was not cleared, so the two are the samples from before and the late start added
    // none.
    EXPECT_EQ(samples.size(), 2u);
}

// The detector and the encode both see the picture as shown: the bars of a
// rotated letterboxed clip stand left and right, and the crop built from the
// sample cuts exactly them off in the command line's filter graph.
TEST(AutoCrop, ARotatedClipsSampleFitsTheCommandLinesCrop) {
    using L = kvtest::Letterbox;
    const auto source = kvtest::rotated_letterboxed_clip();
    const Video video = parsed(source);
    const int width = video.width(), height = video.height();
    // Shown width and height are the coded ones swapped. The expected values below rest on this,
    // so the test stops here if the rotation was not applied.
    ASSERT_EQ(std::pair(width, height), std::pair(L::height, L::width));

    std::vector<korvane::CropSample> samples;
    korvane::get_auto_crop(kvtest::ffmpeg_tool(), source, width, height, 0, 0, samples);
    ASSERT_EQ(samples, (std::vector<korvane::CropSample>{{L::bar, 0, L::bar, 0}}));

    // The names bind by position, so they must follow the order of the sample's fields, which
    // differs from that of the crop's fields below.
    const auto [right, bottom, left, top] = samples[0];
    // The crop keeps what lies between the edges. With a bar on the left and one on the right, the
    // width becomes the shown width less two bars, and the height stays as it is.
    const korvane::Crop crop{.top = top, .right = right, .bottom = bottom, .left = left,
                             .width = width - left - right, .height = height - top - bottom};
    const std::string graph = korvane::generate_filters({.crop = crop, .raw_filters = true});
    kvtest::TempDir dir;
    const auto out = dir / "cropped.mp4";
    // The graph goes to FFmpeg as generated, and "-map [v]" relies on its output carrying that
    // label. Ten frames are enough to measure the result.
    const auto r = korvane::execute({kvtest::ffmpeg_tool().string(), "-y", "-i", source.string(), "-filter_complex",
                                     graph, "-map", "[v]", "-frames:v", "10", "-c:v", "libx264", "-preset",
                                     "ultrafast", out.string()});
    ASSERT_EQ(r.returncode, 0) << graph << "\n" << r.err;
    const Video cropped = parsed(out);
    EXPECT_EQ(std::pair(cropped.width(), cropped.height()), std::pair(L::height - 2 * L::bar, L::width));
    // The size alone would also be right if the cut had been made in the wrong place. A second
    // search on the output has to find no bar on any edge; the vector is emptied first because the
    // search appends.
    samples.clear();
    korvane::get_auto_crop(kvtest::ffmpeg_tool(), out, cropped.width(), cropped.height(), 0, 0, samples);
    EXPECT_EQ(samples, (std::vector<korvane::CropSample>{{0, 0, 0, 0}}));
}

// A phone's HEVC clip lists a Dolby Vision record before its display matrix.
// The size the search is given still turns, so it fits the frames FFmpeg
// turns before the detector, and no edge of the sample comes out negative.
TEST(AutoCrop, TheMatrixAfterADolbyVisionRecordStillTurnsTheSearch) {
    using L = kvtest::Letterbox;
    const auto source = kvtest::rotated_letterboxed_clip();
    // Probed by hand rather than through parse, so that the JSON can be changed before the streams
    // are grouped.
    const auto probed = korvane::execute({kvtest::ffprobe_tool().string(), "-v", "quiet", "-print_format", "json",
                                          "-show_format", "-show_streams", source.string()});
    ordered_json phone = ordered_json::parse(probed.out);
    auto& side_data = phone["streams"][0]["side_data_list"];
    // Indexing a missing key creates a null instead of failing, so a probe without side data is
    // caught here, before the insert.
    ASSERT_TRUE(side_data.is_array()) << probed.out;
    // Put at the front, so the display matrix is no longer the first entry. Code that looked only
    // at the first one would miss the rotation.
    side_data.insert(side_data.begin(), ordered_json{{"side_data_type", "DOVI configuration record"},
                                                     {"dv_profile", 8}, {"rpu_present_flag", 1}});
    const Video video{.source = source, .streams = korvane::group_streams(Tessel(phone))};
    ASSERT_EQ(std::pair(video.width(), video.height()), std::pair(L::height, L::width));

    std::vector<korvane::CropSample> samples;
    // The search runs on the unchanged file; only the size comes from the edited probe. The sample
    // must match the one of the plain rotated clip.
    korvane::get_auto_crop(kvtest::ffmpeg_tool(), source, video.width(), video.height(), 0, 0, samples);
    EXPECT_EQ(samples, (std::vector<korvane::CropSample>{{L::bar, 0, L::bar, 0}}));
}

// --- covers --------------------------------------------------------------------------------------------

TEST(Covers, ExtractedIntoTheWorkFolder) {
    kvtest::TempDir work;
    Video video = parsed(kvtest::tracks_clip());
    video.work_path = work.path();
    // With the last argument true the call must write nothing. It has to come before the real
    // extraction, while the folder is still empty.
    korvane::extract_attachments(video, kvtest::ffmpeg_tool(), true);
    EXPECT_TRUE(fs::is_empty(work.path()));
    korvane::extract_attachments(video, kvtest::ffmpeg_tool());
    ASSERT_TRUE(fs::exists(work / "cover.jpg"));
    // Equal byte for byte: the picture is copied out of the file, not encoded again.
    EXPECT_EQ(kvtest::read_file(work / "cover.jpg"), kvtest::read_file(kvtest::cover_file()));
    EXPECT_FALSE(fs::exists(work / "font.ttf")) << "only covers are extracted";
}

TEST(Covers, SlowCopyIsKilledAfterFiveSeconds) {
    kvtest::TempDir dir;
    // The shell starts a sleep of its own, notes its process number and waits for it. Killing just
    // the shell would leave that sleep running, which is what the last check of the test looks
    // for.
    const auto ffmpeg = vanetest::script(dir.path(), "ffmpeg", "sleep 30 & echo $! > \"" + (dir / "pid").string() + "\"; wait");
    // Streams made by hand, since the source does not exist and the script never opens it. One
    // attachment whose file name marks it as a cover is enough to start a copy.
    ordered_json streams = {{"video", ordered_json::array()},
                            {"attachment", {{{"index", 4}, {"tags", {{"filename", "cover.png"}}}}}}};
    Video video{.source = "/in.mkv", .streams = Tessel(streams), .work_path = dir.path()};
    LogCapture logs;
    const auto started = std::chrono::steady_clock::now();
    korvane::extract_attachments(video, ffmpeg);
    const auto took = std::chrono::steady_clock::now() - started;
    // Five seconds with a little slack below. The upper bound lies far under the 30 seconds of the
    // sleep, so the call cannot pass by waiting for the script to end by itself.
    EXPECT_GE(took, std::chrono::milliseconds(4900));
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_TRUE(logs.has("WARNING", "WARNING Timeout while extracting cover file cover.png"));
    EXPECT_TRUE(kvtest::wait_process_gone(std::stoi(kvtest::read_file(dir / "pid"))));
}

// --- preview command ---------------------------------------------------------------------------------

TEST(ThumbnailCommand, RunsWithTheRealFfmpeg) {
    kvtest::TempDir dir;
    const auto out = dir / "thumbnail_preview.jpg";
    // The crop leaves 160x96. Scaling to width 80 halves that to 80x48, and the -8 asks for a
    // height divisible by 8, which 48 already is.
    const auto command = korvane::generate_thumbnail_command(kvtest::ffmpeg_tool(), kvtest::letterboxed_clip(), out,
                                                             "-vf \"crop=160:96:0:16,scale=80:-8\"", 0.4);
    const auto r = korvane::execute(command);
    EXPECT_EQ(r.returncode, 0) << r.err;
    const auto probe = korvane::probe(kvtest::ffprobe_tool(), out);
    EXPECT_EQ(probe["streams"][0]["codec_name"], "mjpeg");
    EXPECT_EQ(probe["streams"][0]["width"], 80);
    EXPECT_EQ(probe["streams"][0]["height"], 48);
}

// --- HDR10+ through the pipe -------------------------------------------------------------------------------

struct Hdr10PlusRun {
    kvtest::TempDir dir;
    fs::path tool = kvtest::fixture_tool("hdr10plus_tool");
    kvtest::ScopedEnv log{"KV_HDR10PLUS_LOG", (dir / "calls.log").string()};
    // The tool's version is remembered for the whole process. Forgotten before and after each run,
    // it is asked for again, so the "--version" call shows up in the log and one test's version
    // does not reach the next.
    Hdr10PlusRun() { korvane::detail::forget_hdr10_parser_version(); }
    ~Hdr10PlusRun() { korvane::detail::forget_hdr10_parser_version(); }
    // Reads the log anew on each call, so it shows the state at that moment.
    std::vector<std::string> calls() const { return vanetest::logged_lines(dir / "calls.log"); }
};

// Takes the number after the last "read=": "--verify - read=5000" gives 5000. The line must
// contain that mark.
long bytes_read(const std::string& call) { return std::stol(call.substr(call.rfind("read=") + 5)); }

TEST(DetectHdr10Plus, ToolReadsTheStreamAndGivesTheVerdict) {
    Hdr10PlusRun run;
    // Set through the environment, which the tool inherits when it is started, so it has to be in
    // place before the detection.
    kvtest::ScopedEnv verdict("KV_HDR10PLUS_VERDICT", "detected");
    Video video = parsed(kvtest::hdr10_clip());
    korvane::detect_hdr10_plus(video, kvtest::ffmpeg_tool(), run.tool);
    EXPECT_EQ(video.hdr10_plus, (std::vector<int>{0}));
    const auto calls = run.calls();
    ASSERT_EQ(calls.size(), 2u);
    // The first call only asks for the version and gets no input. The answer decides the form of
    // the second: "extract" appears here but not with the older version in the next test.
    EXPECT_EQ(calls[0], "--version read=0");
    EXPECT_TRUE(calls[1].starts_with("--verify extract - read=")) << calls[1];
    // The stream itself went through the pipe, not just a few header bytes.
    EXPECT_GT(bytes_read(calls[1]), 1000);
    EXPECT_TRUE(kvtest::child_processes().empty());
}

TEST(DetectHdr10Plus, OlderToolAndNoMetadata) {
    Hdr10PlusRun run;
    kvtest::ScopedEnv version("KV_HDR10PLUS_VERSION", "0.9.1");
    Video video = parsed(kvtest::hdr10_clip());
    // A value from before that no stream of this clip could give, so it can be told apart from a
    // fresh result.
    video.hdr10_plus = {3};
    korvane::detect_hdr10_plus(video, kvtest::ffmpeg_tool(), run.tool);
    EXPECT_EQ(video.hdr10_plus, (std::vector<int>{3})) << "kept when no stream has metadata";
    ASSERT_EQ(run.calls().size(), 2u);
    EXPECT_TRUE(run.calls()[1].starts_with("--verify - read="));
    EXPECT_TRUE(kvtest::child_processes().empty());
}

TEST(DetectHdr10Plus, BothChildrenEndWhenTheToolStopsEarly) {
    Hdr10PlusRun run;
    kvtest::ScopedEnv verdict("KV_HDR10PLUS_VERDICT", "detected");
    // In this mode the tool gives its verdict without reading its input, leaving FFmpeg with a
    // pipe that nobody empties.
    kvtest::ScopedEnv mode("KV_HDR10PLUS_MODE", "noread");
    // A longer stream, so FFmpeg is still writing when the tool has gone.
    const auto long_clip = run.dir / "long.mkv";
    kvtest::copy_of_clip({"long.mkv",
                          {},
                          {{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=20", "-c:v", "libx265",
                            "-preset", "ultrafast", "-x265-params", "log-level=error", "long.mkv"}}},
                         long_clip);
    Video video = parsed(long_clip);
    // Taken after the clip was made and parsed, so that only the detection is timed.
    const auto started = std::chrono::steady_clock::now();
    korvane::detect_hdr10_plus(video, kvtest::ffmpeg_tool(), run.tool);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // The verdict counts even though FFmpeg could not deliver the whole stream.
    EXPECT_EQ(video.hdr10_plus, (std::vector<int>{0}));
    EXPECT_TRUE(kvtest::child_processes().empty());
}

TEST(DetectHdr10Plus, ToolThatCannotStartEndsFfmpegToo) {
    Hdr10PlusRun run;
    // The version is known from a first check; then the tool can no longer be run.
    const fs::path tool = run.dir / "hdr10plus_tool";
    // A copy, because the permission change below must not touch the fixture that other tests use.
    fs::copy_file(run.tool, tool);
    Video video = parsed(kvtest::hdr10_clip());
    korvane::detect_hdr10_plus(video, kvtest::ffmpeg_tool(), tool);
    ::chmod(tool.c_str(), 0644);
    // Capturing starts after the first, successful run, so the error can only come from the
    // second.
    LogCapture logs;
    // Without any execute bit the file cannot be started, not even by root. The version check is
    // already answered from memory, so the failure comes at the point where the tool should join
    // FFmpeg.
    korvane::detect_hdr10_plus(video, kvtest::ffmpeg_tool(), tool);
    EXPECT_TRUE(logs.has("ERROR", "Unexpected error while trying to detect HDR10+ metadata in stream 0"));
    EXPECT_TRUE(video.hdr10_plus.empty());
    EXPECT_TRUE(kvtest::child_processes().empty());
}

// --- the whole load through the task forms -----------------------------------------------------------------

TEST(LoadTasks, ProbeTasksInLoadingOrderFromTheConfiguration) {
    kvtest::ConfigSandbox sandbox;
    Hdr10PlusRun run;
    kvtest::ScopedEnv verdict("KV_HDR10PLUS_VERDICT", "detected");
    korvane::Config config = sandbox.config();
    config.ffmpeg = kvtest::ffmpeg_tool();
    config.ffprobe = kvtest::ffprobe_tool();
    config.hdr10plus_parser = run.tool;
    korvane::Korvane app;
    // The configuration is copied into the app here, so the tool paths have to be set before this
    // line.
    app.config = std::make_shared<korvane::Config>(config);

    kvtest::TempDir work;
    // The task forms take no video of their own; they work on the app's current one, which must
    // exist before the first call.
    app.current_video = std::make_shared<Video>(Video{.source = kvtest::hdr10_clip(), .work_path = work.path()});
    // Comes first because the later steps work on the streams it fills in.
    korvane::parse(app, config);
    korvane::extract_attachments(app, config);
    korvane::detect_interlaced(app, config, app.current_video->source);
    korvane::parse_hdr_details(app, config);
    korvane::detect_hdr10_plus(app, config);

    const Video& video = *app.current_video;
    EXPECT_EQ(indexes(video, "video"), (std::vector<int>{0}));
    // The detector's verdict on this tiny moving picture is its own; the two fields agree.
    EXPECT_EQ(video.video_settings.deinterlace, std::holds_alternative<std::string>(video.interlaced));
    ASSERT_EQ(video.hdr10_streams.size(), 1u);
    EXPECT_EQ(video.cll(), std::string(kvtest::Hdr10Tags::max_cll));
    EXPECT_EQ(video.hdr10_plus, (std::vector<int>{0}));
    EXPECT_TRUE(fs::is_empty(work.path())) << "the clip has no covers";
    // Probes a different file than the current video: the H.264 clip with its one video and one
    // audio stream.
    EXPECT_EQ(korvane::probe(app, kvtest::h264_clip())["streams"].size(), 2u);
    EXPECT_TRUE(kvtest::child_processes().empty());
}

}  // namespace
