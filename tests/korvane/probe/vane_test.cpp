// Probing without the real tools: output parsing, stream grouping, the tool
// runner, concatenation lists, the preview command, and probe failures shown
// through a fake ffprobe.

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

#include "korvane/encoders/common/quoting.h"
#include "korvane/models/rotation.h"
#include "korvane/probe/vane.h"
#include "korvane/probe/vane_analysis.h"
#include "korvane/probe/vane_tasks.h"
#include "korvane/probe/vane_test_support.h"
#include "support/config_sandbox.h"
#include "support/log_capture.h"
#include "support/processes.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using korvane::ordered_json;
using korvane::Tessel;
using korvane::VaneError;
using vanetest::fixture_json;
using kvtest::LogCapture;
using vanetest::script;
using vanetest::vane_error;

// --- tool outputs -------------------------------------------------------------------

TEST(ToolOutputs, VersionIsTheThirdPieceAtSingleBlanks) {
    struct Case {
        std::string output, version;
    };
    // Splitting happens at each single blank and takes index 2: "ffmpeg", "version",
    // "5.1.9-0+deb12u1". A git build such as N-112233-gabcdef is no number, so the version has to
    // stay a plain text.
    const Case cases[] = {
        {"ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers\nbuilt with gcc 12\n",
         "5.1.9-0+deb12u1"},
        {"ffmpeg version N-112233-gabcdef Copyright", "N-112233-gabcdef"},
        {"ffmpeg version 7.0", "7.0"},
        // Two blanks make an empty piece, as in the tools' own splitting.
        {"ffmpeg  version 6.1 x", "version"},
    };
    // The whole tool output is streamed on failure, because the expected version alone would not
    // tell which case broke.
    for (const auto& c : cases) EXPECT_EQ(korvane::parse_tool_version(c.output, "ffmpeg"), c.version) << c.output;

    // Two pieces leave nothing at index 2, so the parser throws. The message quotes the output it
    // was given, and empty output shows as an empty pair of quotes.
    EXPECT_EQ(vane_error([] { korvane::parse_tool_version("ffprobe version", "ffprobe"); }),
              "Cannot parse version of ffprobe from \"ffprobe version\"");
    EXPECT_EQ(vane_error([] { korvane::parse_tool_version("", "ffmpeg"); }), "Cannot parse version of ffmpeg from \"\"");
}

TEST(ToolOutputs, BuildFeaturesComeFromTheLastConfigurationLine) {
    // The features of the first configuration line (libx264, gpl) must not show up, since a later
    // line replaces them. In the last line, --prefix and --disable-doc add nothing, the double
    // blank makes no empty entry, and the \r must not stay attached to cuda-llvm.
    const std::string output =
        "ffmpeg version 6.0 Copyright\n"
        "configuration: --enable-libx264 --enable-gpl\n"
        "  configuration: --enable-ignored (not at the line start)\n"
        "configuration: --prefix=/usr --enable-libx265 --disable-doc --enable-libsvtav1  --enable-cuda-llvm\r\n"
        "libavutil      58.  2.100 / 58.  2.100\n";
    EXPECT_EQ(korvane::parse_build_features(output),
              (std::vector<std::string>{"libx265", "libsvtav1", "cuda-llvm"}));
    // The word "configuration" stands inside a line here, not at its start. That counts as no
    // configuration at all: the result is an empty list, not an error.
    EXPECT_TRUE(korvane::parse_build_features("ffmpeg version 6.0\nno configuration here\n").empty());
}

TEST(ToolOutputs, AudioEncodersAreTheAudioLinesAfterTheRule) {
    // The legend line " A..... = Audio" also begins with an A, and reading it as an encoder would
    // yield "=" as a name. The dashes separate the legend from the real entries. "A..X.D" for flac
    // shows that the other flag letters do not matter.
    const std::string output =
        "Encoders:\n"
        " V..... = Video\n"
        " A..... = Audio\n"
        " S..... = Subtitle\n"
        " ------\n"
        " V....D libx264              libx264 H.264 / AVC / MPEG-4 AVC (codec h264)\n"
        " A....D aac                  AAC (Advanced Audio Coding)\n"
        " A....D libopus              libopus Opus (codec opus)\n"
        " S..... srt                  SubRip subtitle (codec subrip)\n"
        " A..X.D flac                 FLAC (Free Lossless Audio Codec)\n";
    EXPECT_EQ(korvane::parse_audio_encoders(output), (std::vector<std::string>{"aac", "libopus", "flac"}));
    EXPECT_TRUE(korvane::parse_audio_encoders(" A....D aac  AAC\n").empty()) << "nothing counts before the rule";
}

// --- tables -------------------------------------------------------------------------

TEST(GuessBitDepth, TablesFirstThenPrimaries) {
    struct Case {
        const char* pix_fmt;
        std::optional<std::string_view> primaries;
        int depth;
    };
    // yuv420p16le is the format that the primaries settle: bt2020 and bt2020nc give 10, while
    // bt709 or no primaries give 8. An empty pixel format also ends at 8, so the caller gets a
    // usable depth from a stream that names none.
    const Case cases[] = {
        {"yuv420p", std::nullopt, 8},        {"yuv420p", "bt2020", 8},  // the table wins over the primaries
        {"rgb48le", std::nullopt, 8},        {"rgba64le", std::nullopt, 8},
        {"yuv420p10le", std::nullopt, 10},   {"p010le", "bt709", 10},
        {"yuv444p12le", std::nullopt, 12},   {"gray12le", std::nullopt, 12},
        {"yuv420p16le", "bt2020nc", 10},     {"yuv420p16le", "bt2020", 10},
        {"yuv420p16le", std::nullopt, 8},    {"yuv420p16le", "bt709", 8},
        {"", std::nullopt, 8},
    };
    // value_or is for the failure text; the function itself receives the empty optional, which is
    // a case of its own.
    for (const auto& c : cases)
        EXPECT_EQ(korvane::guess_bit_depth(c.pix_fmt, c.primaries), c.depth)
            << c.pix_fmt << " " << c.primaries.value_or("(none)");
}

TEST(CleanFileString, StripsBlanksAndKeepsQuotes) {
    // The tab, blank and newline go from the outside, while the blank inside "/a b/c.mkv" is part
    // of the name and stays.
    EXPECT_EQ(korvane::vane::clean_file_string(" \t'/a b/c.mkv' \n"), "'/a b/c.mkv'");
    EXPECT_EQ(korvane::vane::clean_file_string("\"x.mkv\""), "\"x.mkv\"");
    // The shared helper strips the quotes as well; this one must not.
    EXPECT_EQ(korvane::clean_file_string("\"x.mkv\""), "x.mkv");
}

// --- grouping streams -----------------------------------------------------------------

TEST(GroupStreams, SortsEveryKindAndAddsBitDepths) {
    // The capture has to exist before the grouping runs, because the unknown codec is logged
    // during that call.
    LogCapture logs;
    const Tessel grouped = korvane::group_streams(Tessel(fixture_json("mixed_streams.json")));
    // Each stream keeps the index it had in the probe result, so a list of indexes shows both
    // which streams landed in a group and that their order was kept.
    auto indexes = [&](const char* kind) {
        std::vector<int> out;
        for (const auto& s : grouped[kind]) out.push_back(s["index"].get<int>());
        return out;
    };
    // 0 is an attached picture and 3 an image by its MIMETYPE tag: both are attachments, like the font.
    EXPECT_EQ(indexes("attachment"), (std::vector<int>{0, 3, 4}));
    // The first video is index 1, not 0, because the cover in front of it was moved to the
    // attachments. The Parse tests rely on this when they expect track 1 to be selected.
    EXPECT_EQ(indexes("video"), (std::vector<int>{1, 8, 9, 10}));
    EXPECT_EQ(indexes("audio"), (std::vector<int>{2}));
    EXPECT_EQ(indexes("subtitle"), (std::vector<int>{5}));
    EXPECT_EQ(indexes("data"), (std::vector<int>{6}));
    // A stream of unknown kind is an error in the log, not an exception: the groups checked above
    // were still filled.
    EXPECT_TRUE(logs.has("ERROR", "Unknown codec: holographic"));
    // The groups come out in this fixed order, not in the order in which the kinds first appear in
    // the file, where an attachment comes first.
    std::vector<std::string> order;
    for (const auto& [name, v] : grouped.items()) order.push_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"video", "audio", "subtitle", "attachment", "data"}));

    // From the pixel format, from bits_per_raw_sample (a text of digits), from the primaries, and the fallback.
    std::vector<int> depths;
    for (const auto& s : grouped["video"]) depths.push_back(s["bit_depth"].get<int>());
    // These belong to the streams 1, 8, 9 and 10, in that order.
    EXPECT_EQ(depths, (std::vector<int>{10, 12, 8, 8}));
    // Depths are added to video streams. The first attachment is the cover picture, which has none
    // although it is an image as well.
    EXPECT_FALSE(grouped["attachment"][0].contains("bit_depth"));

    // The rotation side data travels with the stream, so the video's size turns.
    EXPECT_EQ(korvane::determine_rotation(grouped.json(), 1), (std::pair<int, int>{1080, 1920}));
}

TEST(GroupStreams, RefusesResultsWithoutVideo) {
    const ordered_json only_cover = fixture_json("only_cover.json");
    // Only the start is compared, because the message goes on with the whole probe result as JSON.
    EXPECT_TRUE(vane_error([&] { korvane::group_streams(Tessel(only_cover)); })
                    .starts_with("There were no video streams detected: {\"streams\":"));
    // A result with no "streams" key at all gets a different message from one whose streams hold
    // no video, so the two cases can be told apart.
    EXPECT_EQ(vane_error([] { korvane::group_streams(Tessel(ordered_json{{"format", {{"size", "1"}}}})); }),
              "Not a video file, FFprobe output: {\"format\":{\"size\":\"1\"}}");
}

// --- the tool runner --------------------------------------------------------------------

TEST(Execute, RunsInTheWorkFolderWithInputClosedAndReadsUtf8) {
    kvtest::TempDir dir;
    // Each command proves one thing: pwd the work folder, cat the closed input, the two outputs
    // that they stay separate, and exit 3 that the code is passed on. In the printf, \303\251 is a
    // valid é in UTF-8, while \377 is a byte that UTF-8 never contains.
    const auto tool = script(dir.path(), "tool",
                             "pwd; cat; printf 'caf\\303\\251 \\377 end'; echo 'to error' >&2; exit 3");
    // A non-zero return code is a normal result of execute. Judging it is left to the callers,
    // unlike a tool that cannot start, which throws.
    const auto r = korvane::execute({tool.string(), "ignored argument"}, dir.path());
    EXPECT_EQ(r.returncode, 3);
    // cat ends at once: the tool's input is closed, not the test's terminal.
    EXPECT_EQ(r.out, dir.path().string() + "\ncaf\xC3\xA9 \xEF\xBF\xBD end");
    EXPECT_EQ(r.err, "to error\n");
    // The bad byte was replaced by U+FFFD (EF BF BD) in the text above, so this flag is what still
    // tells a caller that the output was not UTF-8.
    EXPECT_FALSE(r.valid_utf8);
    // The work folder and the time limit may be left out.
    EXPECT_TRUE(korvane::execute({"/bin/echo", "fine"}).valid_utf8);
}

TEST(Execute, ToolsThatCannotStartRaiseVaneError) {
    kvtest::TempDir dir;
    const std::string missing = vane_error([&] { korvane::execute({(dir / "missing-tool").string()}); });
    // The system's own reason follows the colon and differs between platforms, so the check stops
    // there.
    EXPECT_TRUE(missing.starts_with("\"" + (dir / "missing-tool").string() + "\" could not be started: ")) << missing;
    kvtest::write_file(dir / "not-executable", "#!/bin/sh\n");
    EXPECT_NE(vane_error([&] { korvane::execute({(dir / "not-executable").string()}); }).find("could not be started"),
              std::string::npos);
    // /bin/true itself can run; here the missing work folder prevents the start. It is reported
    // the same way as a missing tool.
    EXPECT_NE(vane_error([&] { korvane::execute({"/bin/true"}, dir / "no-such-folder"); }).find("could not be started"),
              std::string::npos);
}

TEST(Execute, TimeLimitKillsTheWholeGroup) {
    kvtest::TempDir dir;
    // The script puts a sleep in the background, writes that sleep's process id ($!) to the file
    // named by its first argument and then waits for it. Killing just the shell would leave the
    // sleep running for a minute.
    const auto tool = script(dir.path(), "hang", "sleep 60 & echo $! > \"$1\"; wait");
    const auto started = std::chrono::steady_clock::now();
    try {
        // The limit also has to leave the script enough time to write its pid file, which is read
        // further down. 300 milliseconds appear as 0.3 seconds in the message.
        korvane::execute({tool.string(), (dir / "pid").string()}, std::nullopt, std::chrono::milliseconds(300));
        // Reached when execute returns normally, which would otherwise go unnoticed by the catch
        // below.
        ADD_FAILURE() << "no time-out";
    } catch (const korvane::ToolTimeout& e) {
        EXPECT_EQ(std::string(e.what()), "\"" + tool.string() + "\" did not finish within 0.3 seconds and was stopped");
    }
    // The bound lies far below the 60 seconds of the sleep. The sleep inherits the tool's output,
    // so a runner that killed the shell alone and went on reading until the output closed would
    // exceed it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // stoi throws on an empty file, so the test also fails if the script was stopped before it
    // wrote the id.
    const pid_t grandchild = std::stoi(kvtest::read_file(dir / "pid"));
    // The sleep is a child of the shell, not of the test, so the test cannot wait for it directly
    // and has to watch for its id to vanish.
    EXPECT_TRUE(kvtest::wait_process_gone(grandchild)) << "the tool's own child still runs";
    // The shell was the test's own child. It must have been collected as well, or it would remain
    // here as a finished but unreaped process.
    EXPECT_TRUE(kvtest::child_processes().empty());
}

// --- start-up tasks with a failing tool -------------------------------------------------------

TEST(TaskForms, ToolsComeFromTheConfiguration) {
    kvtest::ConfigSandbox sandbox;
    // This is a copy, so clearing its tools leaves the sandbox's configuration as it was. The last
    // check of this test uses that one to find an FFmpeg again.
    korvane::Config config = sandbox.config();
    config.ffmpeg.reset();
    config.ffprobe.reset();
    config.hdr10plus_parser.reset();
    korvane::Korvane app;
    // Turns the outcome into a text for comparing: the missing tool's name, or a fixed phrase if
    // the task went through. Other exceptions are not caught and fail the test.
    auto missing = [&](auto&& task) {
        try {
            task();
        } catch (const korvane::MissingFF& e) {
            return std::string(e.what());
        }
        return std::string("no MissingFF");
    };
    EXPECT_EQ(missing([&] { korvane::ffmpeg_configuration(app, config); }), "ffmpeg");
    EXPECT_EQ(missing([&] { korvane::ffprobe_configuration(app, config); }), "ffprobe");
    EXPECT_EQ(missing([&] { korvane::probe(app, "x.mkv"); }), "ffprobe") << "no configuration on the state record";
    // The state record gets its own copy of the configuration, still without ffprobe. Setting
    // config.ffprobe further down does not change it.
    app.config = std::make_shared<korvane::Config>(config);
    EXPECT_EQ(missing([&] { korvane::probe(app, "x.mkv"); }), "ffprobe");
    EXPECT_EQ(missing([&] { korvane::generate_thumbnail_command(config, "i", "o", ""); }), "ffmpeg");
    // FFmpeg is missing from this configuration too, so the message shows that the absent video is
    // noticed first.
    EXPECT_EQ(vane_error([&] { korvane::parse_hdr_details(app, config); }), "No video is loaded");

    // No HDR10+ tool: nothing to do, not even FFmpeg is needed.
    app.current_video = std::make_shared<korvane::Video>(korvane::Video{.source = "/in.mkv"});
    EXPECT_NO_THROW(korvane::detect_hdr10_plus(app, config));
    // Cover extraction switched off needs no FFmpeg either.
    config.disable_cover_extraction = true;
    EXPECT_NO_THROW(korvane::extract_attachments(app, config));

    // From here on the configuration names an ffprobe, while FFmpeg stays unset: parse has to
    // manage with ffprobe alone.
    config.ffprobe = kvtest::fixture_tool("fake_ffprobe");
    kvtest::ScopedEnv file("KV_FAKE_FFPROBE_FILE", (kvtest::fixtures_dir() / "probe/mixed_streams.json").string());
    korvane::parse(app, config);
    // The overload for the state record works on app.current_video, so the result is read from
    // there.
    EXPECT_EQ(app.current_video->video_settings.selected_track, 1);
    EXPECT_EQ(korvane::generate_thumbnail_command(sandbox.config(), "i", "o", "").front(),
              (sandbox.bin() / "ffmpeg").string());
}

TEST(StartupTasks, FailingToolsRaiseVaneError) {
    kvtest::IsolatedHome home;
    kvtest::TempDir dir;
    korvane::Korvane app;
    // Writes to both outputs and fails, so that the tests can tell which of the three a task
    // reports where.
    const auto broken = script(dir.path(), "broken", "echo out; echo err >&2; exit 3");
    {
        LogCapture logs;
        // The exception carries the path and the return code; what the tool printed goes to the
        // log, one entry for each output.
        EXPECT_EQ(vane_error([&] { korvane::ffmpeg_configuration(app, broken); }),
                  "\"" + broken.string() + "\" file not found or errored while executing. Return code 3");
        EXPECT_TRUE(logs.has("ERROR", broken.string() + " command stdout: out"));
        EXPECT_TRUE(logs.has("ERROR", broken.string() + " command stderr: err"));
    }
    // The same broken tool gives a shorter message for ffprobe, without the return code.
    EXPECT_EQ(vane_error([&] { korvane::ffprobe_configuration(app, broken); }),
              "\"" + broken.string() + "\" file not found");

    // \351 is é in Latin-1. In UTF-8 that byte would open a longer sequence, and the "t" or
    // newline after it cannot continue one. The tool exits with 0, so the encoding is the reason
    // for the failure.
    const auto latin1 = script(dir.path(), "latin1", "printf 'ffmpeg version 6.0 \\351t\\351\\n'");
    // Each lambda has a type of its own; the unary plus turns them into plain function pointers,
    // so that one list can hold all three. The fs::path parameter also picks the overload that
    // takes a tool path and not a configuration.
    for (auto task : {+[](korvane::Korvane& a, const fs::path& t) { korvane::ffmpeg_configuration(a, t); },
                      +[](korvane::Korvane& a, const fs::path& t) { korvane::ffprobe_configuration(a, t); },
                      +[](korvane::Korvane& a, const fs::path& t) { korvane::ffmpeg_audio_encoders(a, t); }})
        EXPECT_EQ(vane_error([&] { task(app, latin1); }), "\"" + latin1.string() + "\" printed output that is not UTF-8");

    EXPECT_TRUE(vane_error([&] { korvane::ffmpeg_audio_encoders(app, dir / "none"); }).find("could not be started") !=
                std::string::npos);
    // All the failed runs above used the same state record, and none may leave a half-filled
    // result in it.
    EXPECT_TRUE(app.ffmpeg_version.empty());
    EXPECT_FALSE(app.audio_encoders.has_value());

    // Only the return code decides OpenCL.
    EXPECT_FALSE(korvane::ffmpeg_opencl_support(app, broken));
    // The script prints nothing at all, and an exit code of 0 is enough. The answer is both
    // returned and stored on the state record.
    EXPECT_TRUE(korvane::ffmpeg_opencl_support(app, script(dir.path(), "ok", "exit 0")));
    EXPECT_TRUE(app.opencl_support);
}

// --- probe failures through a fake ffprobe ---------------------------------------------------------

struct FakeProbe {
    // The folder has to be declared first: members are built in this order, and log and pidfile
    // below use its path. They are also destroyed in reverse, so the variables are restored before
    // the folder goes.
    kvtest::TempDir dir;
    fs::path tool = kvtest::fixture_tool("fake_ffprobe");
    // The mode and the file are set by the constructor, while the variables below are the same for
    // every fake.
    kvtest::ScopedEnv mode;
    kvtest::ScopedEnv file;
    kvtest::ScopedEnv frames{"KV_FAKE_FFPROBE_FRAMES", std::nullopt};
    kvtest::ScopedEnv log{"KV_FAKE_FFPROBE_LOG", (dir / "calls.log").string()};
    kvtest::ScopedEnv pidfile{"KV_FAKE_FFPROBE_PIDFILE", (dir / "pids").string()};
    // The fake tool is steered through the environment that it inherits. The mode picks its
    // behaviour (such as "empty", "fail", "garbage", "hang" or "file"), and json names a probe
    // result among the fixtures.
    explicit FakeProbe(const std::string& m, const std::string& json = "mixed_streams.json")
        : mode("KV_FAKE_FFPROBE_MODE", m), file("KV_FAKE_FFPROBE_FILE", (kvtest::fixtures_dir() / "probe" / json).string()) {}
    // One line for each call of the fake, holding its arguments joined by blanks.
    std::vector<std::string> calls() const { return vanetest::logged_lines(dir / "calls.log"); }
};

TEST(Probe, EveryFailureEndsInVaneError) {
    {
        FakeProbe fake("empty");
        EXPECT_EQ(vane_error([&] { korvane::probe(fake.tool, "x.mkv"); }),
                  "No output from FFprobe, not a known video type. stderr: ");
    }
    {
        FakeProbe fake("fail");
        EXPECT_EQ(vane_error([&] { korvane::probe(fake.tool, "x.mkv"); }),
                  "Error code returned running FFprobe: {}\n - Invalid data found when processing input\n");
    }
    {
        // The two outputs part ways here: the exception carries what the tool wrote as its error
        // text, while the log entry also holds the output that could not be read as JSON.
        FakeProbe fake("garbage");
        LogCapture logs;
        EXPECT_EQ(vane_error([&] { korvane::probe(fake.tool, "x.mkv"); }), "garbage on purpose\n");
        EXPECT_TRUE(logs.has("ERROR", "Could not read output: this is not json\n - garbage on purpose"));
    }
    {
        kvtest::TempDir dir;
        EXPECT_NE(vane_error([&] { korvane::probe(dir / "ffprobe", "x.mkv"); }).find("could not be started"),
                  std::string::npos);
    }
    {
        // The time limit is handed through probe to the runner, so the message is the one of
        // execute.
        FakeProbe fake("hang");
        const std::string message =
            vane_error([&] { korvane::probe(fake.tool, "x.mkv", std::chrono::milliseconds(300)); });
        EXPECT_NE(message.find("did not finish within 0.3 seconds"), std::string::npos) << message;
        // The fake writes its own id first and that of the sleep it started second.
        std::istringstream pids(kvtest::read_file(fake.dir / "pids"));
        pid_t shell = 0, sleeper = 0;
        pids >> shell >> sleeper;
        // The sleeper is not the test's child, so its end may be seen a little later and is waited
        // for. The shell is, and must already be gone when probe returns.
        EXPECT_TRUE(kvtest::wait_process_gone(sleeper));
        EXPECT_FALSE(kvtest::process_running(shell));
    }
    // Checked after all the blocks, so a process left behind by any of the failures shows up here.
    EXPECT_TRUE(kvtest::child_processes().empty());
}

TEST(Probe, PassesTheFileWithoutOuterBlanks) {
    FakeProbe fake("file");
    const Tessel result = korvane::probe(fake.tool, "  /media/a b.mkv\n");
    EXPECT_EQ(result["format"]["format_name"], "matroska,webm");
    // The comparison covers the whole log: exactly one call, with the options in this order and
    // the file last. The blank inside the name survives, the outer ones do not.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{
                                "-v quiet -loglevel panic -print_format json -show_format -show_streams /media/a b.mkv"}));
}

// --- parse -------------------------------------------------------------------------------------

TEST(Parse, StoresStreamsTrackFormatAndDuration) {
    FakeProbe fake("file");
    korvane::Video video{.source = "/media/mixed.mkv"};
    // A value that parse has to replace; with the default, a parse that left the track alone could
    // be harder to notice.
    video.video_settings.selected_track = 7;
    korvane::parse(video, fake.tool);
    EXPECT_FALSE(video.concat);
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(video.streams);
    EXPECT_EQ((*video.streams)["video"].size(), 4u);
    EXPECT_EQ(video.video_settings.selected_track, 1) << "the first video stream, not the cover before it";
    ASSERT_TRUE(video.format);
    EXPECT_EQ((*video.format)["size"], "123456");
    EXPECT_EQ(video.duration, korvane::Number(12.48));
    // The width as shown, after the rotation: stream 1 is turned to 1080 by 1920, as in the
    // grouping test.
    EXPECT_EQ(video.width(), 1080);
}

// A phone's HEVC clip may list its Dolby Vision record before the display
// matrix; the turn counts wherever it stands, with its direction.
TEST(Parse, ThePhonesDisplayMatrixCountsWhereverItStands) {
    FakeProbe fake("file", "phone_rotations.json");
    korvane::Video video{.source = "/media/IMG_4711.MOV"};
    korvane::parse(video, fake.tool);
    ASSERT_EQ(video.video_settings.selected_track, 0);
    struct Case {
        int track;
        const char* side_data;
        int rotation;  // counterclockwise
        std::pair<int, int> shown;
    };
    // The matrix angle and the expected rotation both count counterclockwise, brought into 0 to
    // 359: -90 becomes 270 and 90 stays 90. The older tag counts clockwise, so its 270 means the
    // same turn as a matrix of 90. The sizes are those after turning, hence higher than wide.
    const Case cases[] = {
        {0, "Dolby Vision, then the matrix of -90", 270, {1080, 1920}},
        {1, "Dolby Vision, then the matrix of 90", 90, {1080, 1920}},
        {2, "the matrix of -90 first", 270, {720, 1280}},
        {3, "the matrix of 90 first, and the clockwise tag 270 an older probe writes", 90, {720, 1280}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side_data);
        // Changing the track is enough. Rotation and size are worked out from the selected stream
        // when asked for, so no second parse is needed.
        video.video_settings.selected_track = c.track;
        ASSERT_NE(video.current_video_stream(), nullptr);
        EXPECT_EQ(korvane::rotation_of(*video.current_video_stream()), c.rotation);
        EXPECT_EQ(std::pair(video.width(), video.height()), c.shown);
    }
}

TEST(Parse, ConcatenationListProbesItsFirstEntry) {
    FakeProbe fake("file");
    // Both entries must exist, even though b.mkv is never probed, because reading a list refuses
    // missing files.
    kvtest::write_file(fake.dir / "a.mkv", "");
    kvtest::write_file(fake.dir / "b.mkv", "");
    // The ending in capitals also checks that the list is recognised whatever the case.
    const fs::path list = fake.dir / "concat_1234abcd.TXT";
    kvtest::write_file(list, "file '" + (fake.dir / "a.mkv").string() + "'\nfile '" + (fake.dir / "b.mkv").string() + "'\n");
    korvane::Video video{.source = list};
    korvane::parse(video, fake.tool);
    EXPECT_TRUE(video.concat);
    // Stops the test if nothing was logged, since the next line reads the first call.
    ASSERT_EQ(fake.calls().size(), 1u);
    EXPECT_TRUE(fake.calls()[0].ends_with(" " + (fake.dir / "a.mkv").string()));
}

TEST(Parse, DurationFallsBackToZero) {
    kvtest::TempDir dir;
    // One result has no duration, the other has one that is not a number. Both must end at 0.
    for (const char* format : {R"({"format_name": "x"})", R"({"duration": "N/A"})"}) {
        kvtest::write_file(dir / "probe.json",
                           std::string(R"({"streams": [{"index": 0, "codec_type": "video", "pix_fmt": "yuv420p"}], "format": )") +
                               format + "}");
        FakeProbe fake("file");
        // Has to come after the fake, whose constructor sets the same variable to its own fixture.
        // This one overrides it and, being destroyed first, puts that value back.
        kvtest::ScopedEnv file("KV_FAKE_FFPROBE_FILE", (dir / "probe.json").string());
        // Starts at 5, so that the 0 below proves a write and not an untouched default.
        korvane::Video video{.source = "/x.mkv", .duration = 5};
        korvane::parse(video, fake.tool);
        EXPECT_EQ(video.duration, korvane::Number(0)) << format;
    }
}

TEST(Parse, ResultWithoutVideoFailsAndStoresNothing) {
    FakeProbe fake("file", "only_cover.json");
    korvane::Video video{.source = "/song.flac"};
    EXPECT_TRUE(vane_error([&] { korvane::parse(video, fake.tool); }).starts_with("There were no video streams detected: "));
    // The grouping fails before anything is stored, so the video does not end up with half a
    // result.
    EXPECT_FALSE(video.streams);
}

// --- concatenation lists ---------------------------------------------------------------------------

struct ConcatFolder {
    kvtest::TempDir dir;
    // Creates an empty file, because the list reader checks that each entry exists but does not
    // look inside it.
    fs::path file(const std::string& name) {
        kvtest::write_file(dir / name, "");
        return dir / name;
    }
    // Calls without a name write to the same file, so a test that needs two lists at once has to
    // name one of them.
    fs::path list(const std::string& text, const std::string& name = "concat_0badf00d.txt") {
        kvtest::write_file(dir / name, text);
        return dir / name;
    }
};

TEST(ConcatList, ReadsFileLinesAndSkipsTheRest) {
    ConcatFolder f;
    const auto a = f.file("a.mkv"), b = f.file("b b.mkv"), c = f.file("c.mkv"), d = f.file("d.mkv");
    // The entry behind the # names a file that does not exist, so reading it would throw and not
    // merely add an item. The other lines cover a Windows line end, a tab in front, double quotes,
    // no quotes, a "duration" line and an empty line.
    const auto list = f.list("# written by the concatenation window\n"
                             "file '" + a.string() + "'\n"
                             "   # file '/not/there.mkv'\n"
                             "file  '" + b.string() + "'\r\n"   // two blanks after "file"
                             "duration 5\n"
                             "\tfile \"" + c.string() + "\"  \n"
                             "file " + d.string() + "\n"
                             "\n");
    EXPECT_EQ(korvane::get_all_concat_items(list), (std::vector<fs::path>{a, b, c, d}));
}

TEST(ConcatList, NamesAreReadAsFFmpegReadsThem) {
    struct Case {
        std::string rest;  // the line after "file "
        std::string name;
    };
    // In the second case the quotes close after "it", \' adds a plain apostrophe, and the quotes
    // open again for "s.mkv". The third does so twice, with an empty pair between. Outside quotes
    // a backslash escapes the next character; inside them it is part of the name. Blanks after the
    // closing quote are dropped.
    const Case cases[] = {
        {R"('/v/a.mkv')", "/v/a.mkv"},
        {R"('/v/it'\''s.mkv')", "/v/it's.mkv"},
        {R"('/v/'\'''\''x.mkv')", "/v/''x.mkv"},
        {R"(/v/it\'s.mkv)", "/v/it's.mkv"},
        {R"('C:/Videos/Trip\clip1.mp4')", R"(C:/Videos/Trip\clip1.mp4)"},  // literal inside quotes
        {"'/v/a b.mkv'  ", "/v/a b.mkv"},
        {R"("/v/it's.mkv")", "/v/it's.mkv"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::read_concat_name(c.rest), c.name) << c.rest;
    // Quoting and reading must undo each other, even for a name that is a lone quote or has
    // several in a row.
    for (const std::string name : {"/v/a.mkv", "/v/it's.mkv", "'", "/v/''x'.mkv"})
        EXPECT_EQ(korvane::read_concat_name(korvane::quote_concat_name(name)), name) << name;
}

TEST(ConcatList, WrittenPerPlatformAndReadBack) {
    using tarvik::Platform;
    // The platform decides the separator in front of the file name and the line end. Line ends
    // stand between entries, so the last one has none.
    EXPECT_EQ(korvane::concat_list_text("C:/Videos/Trip", {"clip1.mp4", "clip2.mp4"}, Platform::Windows),
              "file 'C:/Videos/Trip\\clip1.mp4'\r\nfile 'C:/Videos/Trip\\clip2.mp4'");
    EXPECT_EQ(korvane::concat_list_text("/v", {"it's.mkv"}, Platform::Linux), R"(file '/v/it'\''s.mkv')");
    EXPECT_EQ(korvane::concat_list_text("/v", {}, Platform::Linux), "");

    ConcatFolder f;
    const auto a = f.file("it's.mkv"), b = f.file("b.mkv");
    // The folder and the name hold no quoting of their own; the writer adds it, and the reader has
    // to arrive at the same two files.
    const auto list = f.list(korvane::concat_list_text(f.dir.path().string(), {"it's.mkv", "b.mkv"}, Platform::Linux));
    EXPECT_EQ(korvane::get_all_concat_items(list), (std::vector<fs::path>{a, b}));
    // A list of an older version holds the quote as it is.
    const auto old = f.list("file '" + a.string() + "'\n", "concat_old.txt");
    // By the quoting rules a bare apostrophe would end the quoted part in the middle of the name.
    // The reader still has to find the real file.
    EXPECT_EQ(korvane::get_all_concat_items(old), (std::vector<fs::path>{a}));
}

TEST(ConcatList, RelativeNamesAreReadFromTheListsFolder) {
    ConcatFolder f;
    const auto a = f.file("a.mkv");
    // Whatever the current folder is, as FFmpeg reads the same list.
    EXPECT_EQ(korvane::get_all_concat_items(f.list("file 'a.mkv'\n")), (std::vector<fs::path>{a}));
}

TEST(ConcatList, RefusesMissingFilesAndEmptyLists) {
    ConcatFolder f;
    const auto a = f.file("a.mkv");
    const fs::path missing = f.dir / "gone.mkv";
    // The good entry stands first, to show that it does not save the list.
    const auto list = f.list("file '" + a.string() + "'\nfile '" + missing.string() + "'\n");
    EXPECT_EQ(vane_error([&] { korvane::get_all_concat_items(list); }), "No file \"" + missing.string() + "\" exists");
    // Position 0 is a.mkv, which exists, yet the call fails: the whole list is checked before one
    // entry is picked.
    EXPECT_EQ(vane_error([&] { korvane::get_concat_item(list, 0); }), "No file \"" + missing.string() + "\" exists");
    // Joined to the list's folder, an empty name would give the folder itself, which exists. It is
    // refused all the same, and the message shows the name as empty.
    EXPECT_EQ(vane_error([&] { korvane::get_all_concat_items(f.list("file ''\n")); }), "No file \"\" exists");

    const auto empty = f.list("# nothing but a comment\n", "concat_empty.txt");
    EXPECT_TRUE(korvane::get_all_concat_items(empty).empty());
    // No entries are fine when all are asked for, but a single one cannot be picked from nothing.
    EXPECT_EQ(vane_error([&] { korvane::get_concat_item(empty); }), "concat file must start with `file` on each line.");
    EXPECT_NE(vane_error([&] { korvane::get_concat_item(f.dir / "no-list.txt"); }).find("Could not read concat file"),
              std::string::npos);
}

TEST(ConcatList, PositionsSpreadOverLongLists) {
    ConcatFolder f;
    // Each file is named after its place in the list, so the stem of a returned path is its index.
    // The list's own name carries its length, which keeps the three lists apart.
    auto list_of = [&](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "file '" + f.file(std::to_string(i) + ".mkv").string() + "'\n";
        return f.list(text, "list" + std::to_string(n) + ".txt");
    };
    auto entry = [&](const fs::path& list, int position) {
        return std::stoi(korvane::get_concat_item(list, position).stem().string());
    };
    const auto long_list = list_of(25);
    // The expected indexes fit position * (25 / 10) - 1 in whole numbers: 1 * 2 - 1 = 1, 5 * 2 - 1
    // = 9, 10 * 2 - 1 = 19. Position 0 stands apart and means the first entry. The last five
    // entries are not reached.
    EXPECT_EQ(entry(long_list, 0), 0);
    EXPECT_EQ(entry(long_list, 1), 1);
    EXPECT_EQ(entry(long_list, 5), 9);
    EXPECT_EQ(entry(long_list, 10), 19);
    const auto ten = list_of(10);
    // With ten entries the step is 1, so position 10 gives index 9, the last one.
    EXPECT_EQ(entry(ten, 10), 9);
    const auto short_list = list_of(5);
    EXPECT_EQ(entry(short_list, 0), 0);
    // With fewer than ten entries the step 5 / 10 is 0, and each position from 1 on gives the last
    // entry.
    for (int p = 1; p <= 10; ++p) EXPECT_EQ(entry(short_list, p), 4) << p;
}

TEST(ConcatList, SourceIsAListByItsNameEnding) {
    // The name's last letters decide, in either case and even without a dot. A folder called w.txt
    // does not make the movie inside it a list.
    EXPECT_TRUE(korvane::is_concat_source("/w/concat_12345678.txt"));
    EXPECT_TRUE(korvane::is_concat_source("/w/LIST.TXT"));
    EXPECT_TRUE(korvane::is_concat_source("/w/listtxt"));
    EXPECT_FALSE(korvane::is_concat_source("/w.txt/movie.mkv"));
}

// --- preview command ------------------------------------------------------------------------------

TEST(ThumbnailCommand, BuildsTheArgumentListInOrder) {
    using V = std::vector<std::string>;
    // The seek stands before -i, which makes FFmpeg seek in the input and not decode up to that
    // point. The 2 becomes the map 0:2, and true adds the two OpenCL device options. The outer
    // blanks of the source are removed, and the filters text is split at its blanks, with the
    // double quotes taken off.
    EXPECT_EQ(korvane::generate_thumbnail_command("/usr/bin/ffmpeg", " /in/a b.mkv ", "/w/thumbnail_preview.jpg",
                                                  "-vf \"crop=100:100:0:0,scale='min(320,iw)':-8\"", 12.5, 2, true),
              (V{"/usr/bin/ffmpeg", "-ss", "12.5", "-loglevel", "warning", "-i", "/in/a b.mkv", "-init_hw_device",
                 "opencl:0.0=ocl", "-filter_hw_device", "ocl", "-vf", "crop=100:100:0:0,scale='min(320,iw)':-8",
                 "-map", "0:2", "-an", "-y", "-map_metadata", "-1", "-frames:v", "1", "/w/thumbnail_preview.jpg"}));
    // Start 0 adds no seek, no filters add nothing, and a filters text with its own map gets no other.
    EXPECT_EQ(korvane::generate_thumbnail_command("ffmpeg", "in.mkv", "out.jpg", ""),
              (V{"ffmpeg", "-loglevel", "warning", "-i", "in.mkv", "-map", "0:0", "-an", "-y", "-map_metadata", "-1",
                 "-frames:v", "1", "out.jpg"}));
    // A whole start time is written as "3", without decimals. The blank at the end of the filters
    // text must not add an empty argument.
    EXPECT_EQ(korvane::generate_thumbnail_command("ffmpeg", "in.mkv", "out.jpg",
                                                  "-filter_complex '[0:3][0:0]overlay' -map 0:a? ", 3),
              (V{"ffmpeg", "-ss", "3", "-loglevel", "warning", "-i", "in.mkv", "-filter_complex", "[0:3][0:0]overlay",
                 "-map", "0:a?", "-an", "-y", "-map_metadata", "-1", "-frames:v", "1", "out.jpg"}));
}

TEST(ThumbnailCommand, FiltersSplitLikeCommandLines) {
    auto words = [](std::string_view filters) {
        auto cmd = korvane::generate_thumbnail_command("f", "i", "o", filters);
        // Searching from the back finds the last "-an". base() of a reverse iterator points one
        // past the element found, so 1 is taken off to land on it.
        const auto tail = std::find(cmd.rbegin(), cmd.rend(), "-an").base() - 1;
        // The first five words are f, -loglevel, warning, -i and i; there is no seek, as the start
        // is 0. If the filters bring no map, the generated "-map 0:0" stands right before "-an",
        // and its two words are cut off too.
        return std::vector<std::string>(cmd.begin() + 5, tail - (filters.find("-map") == filters.npos ? 2 : 0));
    };
    using V = std::vector<std::string>;
    // The backslash and the single quotes of the graph reach FFmpeg as written.
    EXPECT_EQ(words(R"(-filter_complex "[0:0]scale='min(440\,iw):-8'[v]" -map "[v]")"),
              (V{"-filter_complex", R"([0:0]scale='min(440\,iw):-8'[v])", "-map", "[v]"}));
    // Quoted and bare pieces that touch form one word: 'a b', "c" and d make "a bcd". An empty
    // pair of quotes is kept as an empty argument.
    EXPECT_EQ(words(R"(-vf 'a b'"c"d "")"), (V{"-vf", "a bcd", ""}));
    // An unclosed quote is a ValueError, not a VaneError, so a caller that catches only the latter
    // would miss it.
    EXPECT_THROW(korvane::generate_thumbnail_command("f", "i", "o", "-vf 'unclosed"), tarvik::ValueError);
}

// --- covers -----------------------------------------------------------------------------------------

TEST(Covers, NamesAreTheFourStemsInTheWorkFolder) {
    // The ending is free and may be missing; the stem has to match exactly.
    for (const char* name : {"cover.jpg", "small_cover.png", "cover_land.jpeg", "small_cover_land.webp", "cover"})
        EXPECT_TRUE(korvane::is_cover_name(name)) << name;
    // Capitals do not match, and "cover.tar.jpg" has the stem "cover.tar". Names with a folder
    // part are refused with either kind of slash, because the name is used as the output file in
    // the work folder and "../cover.jpg" would land outside it.
    for (const char* name : {"Cover.jpg", "cover.tar.jpg", "back_cover.jpg", "", ".cover", "font.ttf",
                             "../cover.jpg", "sub/cover.jpg", "..\\cover.jpg"})
        EXPECT_FALSE(korvane::is_cover_name(name)) << name;
}

TEST(Covers, ExtractsOnlyCoversIntoTheWorkFolder) {
    kvtest::TempDir dir;
    fs::create_directories(dir / "work");
    const auto ffmpeg = script(dir.path(), "ffmpeg", "echo \"$PWD $*\" >> \"" + (dir / "calls.log").string() + "\"");
    ordered_json streams = {{"video", ordered_json::array()}, {"attachment", ordered_json::array()}};
    // Indexes 4 and 7 are covers, 5 has a name that is not a cover's, and 6 has no tags at all,
    // which must be skipped without an error.
    streams["attachment"].push_back({{"index", 4}, {"tags", {{"filename", "cover.jpg"}}}});
    streams["attachment"].push_back({{"index", 5}, {"tags", {{"filename", "font.ttf"}}}});
    streams["attachment"].push_back({{"index", 6}});
    streams["attachment"].push_back({{"index", 7}, {"tags", {{"filename", "small_cover_land.png"}}}});
    korvane::Video video{.source = "/in/movie.mkv", .streams = Tessel(streams), .work_path = dir / "work"};

    // Runs before the real extraction, since the proof is that the log does not exist yet.
    korvane::extract_attachments(video, ffmpeg, true);
    EXPECT_FALSE(fs::exists(dir / "calls.log"));
    korvane::extract_attachments(video, ffmpeg);
    const std::string work = (dir / "work").string();
    // The map uses the stream's index in the file, not its place among the attachments. The output
    // is a bare name, so it lands in the work folder, where the tool is run.
    EXPECT_EQ(vanetest::logged_lines(dir / "calls.log"),
              (std::vector<std::string>{
                  work + " -y -i /in/movie.mkv -map 0:4 -c copy -vframes 1 cover.jpg",
                  work + " -y -i /in/movie.mkv -map 0:7 -c copy -vframes 1 small_cover_land.png"}));

    // A failing copy is logged with FFmpeg's own words and does not stop the others.
    const auto failing = script(dir.path(), "failing",
                                "echo \"$*\" >> \"" + (dir / "failed.log").string() +
                                    "\"; echo 'Stream map matches no streams.' >&2; exit 1");
    {
        LogCapture logs;
        EXPECT_NO_THROW(korvane::extract_attachments(video, failing));
        // Two lines mean that the second cover was still tried after the first had failed.
        EXPECT_EQ(vanetest::logged_lines(dir / "failed.log").size(), 2u);
        EXPECT_TRUE(logs.has("WARNING", "Could not extract cover file cover.jpg: Stream map matches no streams."));
        EXPECT_TRUE(
            logs.has("WARNING", "Could not extract cover file small_cover_land.png: Stream map matches no streams."));
    }
    LogCapture logs;
    // A tool that cannot start is handled like a failing copy: a warning, no exception. The reason
    // after the colon comes from the system and is left out of the check.
    EXPECT_NO_THROW(korvane::extract_attachments(video, dir / "missing-ffmpeg"));
    EXPECT_TRUE(logs.has("WARNING", "Could not extract cover file cover.jpg: "));
}

}  // namespace
