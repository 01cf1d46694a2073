// Source analysis without the real tools: the detector outputs, the HDR10 value
// conversion, the HDR10 reading through a fake ffprobe, and the HDR10+ tool's
// version rule.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "korvane/probe/vane.h"
#include "korvane/probe/vane_analysis.h"
#include "korvane/probe/vane_tasks.h"
#include "korvane/probe/vane_test_support.h"
#include "support/log_capture.h"
#include "support/processes.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using korvane::CropSample;
using korvane::ordered_json;
using korvane::Tessel;
using korvane::VersionNumber;
using vanetest::fixture_json;
using kvtest::LogCapture;
using vanetest::script;
using vanetest::vane_error;

// --- interlacing ----------------------------------------------------------------------

std::string idet_line(int tff, int bff, int progressive, const char* kind = "Single") {
    // The counts are right-aligned in 13 columns as the idet filter pads them, so the reader has
    // to accept a run of spaces after each colon. The undetermined count is fixed because no
    // verdict in these tests depends on it.
    return fmt::format("[Parsed_idet_0 @ 0x5581] {} frame detection: TFF:{:>13} BFF:{:>13} Progressive:{:>13} "
                       "Undetermined:{:>13}\n",
                       kind, tff, bff, progressive, 3);
}

// A line speaks for interlacing when its two field counts together exceed the progressive count,
// and the larger field then names the order. 40 + 10 = 50 against 30 gives "tff", and 16 + 15 = 31
// still does, but 15 + 15 = 30 is only equal and gives false.
TEST(InterlaceVerdict, FieldsAgainstProgressiveFrames) {
    using Verdict = std::variant<bool, std::string>;
    struct Case {
        std::string output;
        Verdict verdict;
    };
    const Case cases[] = {
        {idet_line(40, 10, 30), std::string("tff")},
        {idet_line(10, 40, 30), std::string("bff")},
        {idet_line(10, 10, 30), false},
        {idet_line(15, 15, 30), false},  // equal is not more
        {idet_line(16, 15, 30), std::string("tff")},
        {idet_line(15, 15, 30, "Multi") + idet_line(0, 0, 99), false},  // only single-frame lines count
        {idet_line(0, 0, 90) + idet_line(0, 90, 10), std::string("bff")},  // a later line may still decide
        {"frame=  100 fps=0.0\rsomething else\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::interlace_from_idet(c.output), c.verdict) << c.output;
}

TEST(InterlaceVerdict, LineWithoutACountIsLoggedAndSkipped) {
    LogCapture logs;
    // This line ends before the progressive count, so there is nothing to compare the fields with.
    // It is logged in full, and the next line still decides: 1 + 50 = 51 against 2 gives "bff".
    const std::string broken = "[Parsed_idet_0 @ 0x1] Single frame detection: TFF: 40 BFF: 10";
    EXPECT_EQ(korvane::interlace_from_idet(broken + "\n" + idet_line(1, 50, 2)), (std::variant<bool, std::string>("bff")));
    EXPECT_TRUE(logs.has("ERROR", "Could not extract interlaced information via regex: " + broken));
}

TEST(InterlaceVerdict, CountsPastWholeNumbersAreUnreadableLines) {
    // This is the largest signed 64-bit value. Adding the other field's 1 would overflow, which is
    // undefined behaviour for signed integers, so such a line has to be rejected before the sum is
    // used.
    const std::string top = "9223372036854775807";
    const std::string lines[] = {
        // The sum of the two field counts overflows.
        "[Parsed_idet_0 @ 0x1] Single frame detection: TFF: " + top + " BFF: 1 Progressive: 0 Undetermined: 0",
        "[Parsed_idet_0 @ 0x1] Single frame detection: TFF: 1 BFF: " + top + " Progressive: 0 Undetermined: 0",
        // A count no number holds.
        "[Parsed_idet_0 @ 0x1] Single frame detection: TFF: 99999999999999999999 BFF: 1 Progressive: 0",
    };
    // Each extreme line is followed once by a progressive line and once by a bottom-field line.
    // The verdict is that of the second line both times, so the unreadable one leaves no partial
    // counts behind.
    for (const auto& line : lines) {
        LogCapture logs;
        EXPECT_EQ(korvane::interlace_from_idet(line + "\n" + idet_line(0, 0, 90)), (std::variant<bool, std::string>(false)));
        EXPECT_EQ(korvane::interlace_from_idet(line + "\n" + idet_line(1, 50, 2)), (std::variant<bool, std::string>("bff")));
        EXPECT_TRUE(logs.has("ERROR", "Could not extract interlaced information via regex: " + line)) << line;
    }
}

TEST(DetectInterlaced, FailuresLeaveTheVideoAlone) {
    kvtest::TempDir dir;
    // Both fields start with values that differ from the progressive result, so the checks after
    // the two failures can show that neither was touched.
    korvane::Video video{.source = "/in.mkv", .interlaced = std::string("tff")};
    video.video_settings.deinterlace = true;
    {
        LogCapture logs;
        korvane::detect_interlaced(video, dir / "missing-ffmpeg", "/in.mkv");
        EXPECT_TRUE(logs.has("ERROR", "Error while running the interlace detection command"));
    }
    {
        LogCapture logs;
        // A tool that succeeds but prints nothing is treated like a failure: a warning is logged
        // and the earlier verdict stays.
        korvane::detect_interlaced(video, script(dir.path(), "silent", "exit 0"), "/in.mkv");
        EXPECT_TRUE(logs.has("WARNING", "Could not extract interlaced information"));
    }
    EXPECT_EQ(video.interlaced, (std::variant<bool, std::string>("tff")));
    EXPECT_TRUE(video.video_settings.deinterlace);

    // The arguments, with the null device of each platform.
    const auto ffmpeg = script(dir.path(), "ffmpeg", "echo \"$*\" >&2");
    korvane::detect_interlaced(video, ffmpeg, " /in/a.mkv ", tarvik::Platform::Windows);
    EXPECT_EQ(video.interlaced, (std::variant<bool, std::string>(false)));
    EXPECT_FALSE(video.video_settings.deinterlace);
    // The arguments go to a file that each run overwrites, so the file shows the latest command.
    // The extra x on stderr keeps the output from being empty, which would take the warning path
    // instead.
    const auto printed = script(dir.path(), "ffmpeg_log", "echo \"$*\" > \"" + (dir / "args").string() + "\"; echo x >&2");
    korvane::detect_interlaced(video, printed, " /in/a.mkv ", tarvik::Platform::Windows);
    EXPECT_EQ(kvtest::read_file(dir / "args"),
              "-hide_banner -noautorotate -i /in/a.mkv -vf idet -frames:v 100 -an -sn -dn -f rawvideo NUL -y\n");
    korvane::detect_interlaced(video, printed, "/in/a.mkv", tarvik::Platform::Linux);
    EXPECT_EQ(kvtest::read_file(dir / "args"),
              "-hide_banner -noautorotate -i /in/a.mkv -vf idet -frames:v 100 -an -sn -dn -f rawvideo /dev/null -y\n");
}

// --- crop -------------------------------------------------------------------------------

std::string crop_line(const std::string& value) {
    // Only the text after "crop=" varies, in the order width:height:x:y. The other numbers stay
    // fixed even where they contradict it, so a reader that used them would fail the tests.
    return "[Parsed_cropdetect_0 @ 0x55] x1:0 x2:1919 y1:140 y2:939 w:1920 h:800 x:0 y:140 pts:1 t:0.04 crop=" + value;
}

// A sample holds the cuts on all four sides. The far edges are what remains of the frame: for
// 1920:800:0:140 in 1920x1080 the bottom is 1080 - 800 - 140 = 140, and for 1440:1080:240:0 the
// right side is 1920 - 1440 - 240 = 240. The first two rows swap the detector lines and must give
// the same sample.
TEST(CropSampler, KeepsTheTightestPair) {
    struct Case {
        std::vector<std::string> values;
        int width, height;
        std::optional<CropSample> sample;
    };
    const Case cases[] = {
        // A smaller height with a larger top is not taken over 800/140.
        {{"1920:800:0:140", "1920:816:0:132"}, 1920, 1080, CropSample{0, 140, 0, 140}},
        {{"1920:816:0:132", "1920:800:0:140"}, 1920, 1080, CropSample{0, 140, 0, 140}},
        {{"1440:1080:240:0"}, 1920, 1080, CropSample{240, 0, 240, 0}},
        // A kept 0 (no cut) gives way to any later value.
        {{"1920:1080:0:0", "1916:1076:2:2"}, 1920, 1080, CropSample{2, 2, 2, 2}},
        {{}, 1920, 1080, std::nullopt},
    };
    for (const auto& c : cases) {
        // The progress update ends in a carriage return with the first detector line right behind
        // it, as both share FFmpeg's stderr. The detector line must still be found.
        std::string output = "Input #0, matroska\nframe=    1 fps=0.0 q=-0.0 size=N/A\r";
        for (const auto& v : c.values) output += crop_line(v) + "\n";
        EXPECT_EQ(korvane::crop_from_cropdetect(output, c.width, c.height), c.sample) << output;
    }
}

TEST(CropSampler, ValuesPastAnyFrameSizeArePassedOver) {
    const std::string top = "9223372036854775807";
    // Working out an edge subtracts these values from the frame size, so they would overflow: 1920
    // minus the most negative one is past 64 bits, and 1920 + 2147483647 is past a 32-bit int.
    for (const std::string& extreme : {"-" + top + ":0:0:0", top + ":800:0:140", "1920:" + top + ":0:140",
                                       "1920:800:-" + top + ":140", "1920:800:0:" + top,
                                       std::string("-2147483647:800:0:140")}) {
        EXPECT_EQ(korvane::crop_from_cropdetect(crop_line(extreme), 1920, 1080), std::nullopt) << extreme;
        // A good line between two extreme ones shows that the first does not spoil the start state
        // and the last does not replace the sample already kept.
        const std::string output = crop_line(extreme) + "\n" + crop_line("1920:800:0:140") + "\n" + crop_line(extreme);
        EXPECT_EQ(korvane::crop_from_cropdetect(output, 1920, 1080), (CropSample{0, 140, 0, 140})) << extreme;
    }
}

// Frames the detector saw turned otherwise than the size given (160x128 shown,
// 128x160 detected) give no edge below zero: such values are passed over.
TEST(CropSampler, NoEdgeComesOutNegative) {
    struct Case {
        std::vector<std::string> values;
        std::optional<CropSample> sample;
    };
    // The edges are worked out against 160x128. 128:160:0:0 leaves 128 - 160 = -32 at the bottom,
    // 128:128:0:16 leaves -16, and 160:96:4:16 leaves 160 - 160 - 4 = -4 on the right. 160:96:0:16
    // leaves 128 - 96 - 16 = 16, so it alone counts in the mixed row.
    const Case cases[] = {
        {{"128:160:0:0"}, std::nullopt},
        {{"128:128:0:16"}, std::nullopt},
        {{"160:96:4:16"}, std::nullopt},
        {{"128:160:0:0", "160:96:0:16", "128:160:0:0"}, CropSample{0, 16, 0, 16}},
        // The whole picture fits: nothing to cut.
        {{"160:128:0:0"}, CropSample{0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::string output;
        for (const auto& v : c.values) output += crop_line(v) + "\n";
        EXPECT_EQ(korvane::crop_from_cropdetect(output, 160, 128), c.sample) << output;
    }
}

TEST(CropSampler, ValueThatIsNotFourNumbersFails) {
    // A malformed value fails the whole call, unlike an out-of-range one, which is only passed
    // over. Too few numbers, too many, a letter and an empty value all count as malformed.
    for (const char* bad : {"1920:800:0", "1920:800:0:x", "1920:800:0:140:5", ""})
        EXPECT_THROW(korvane::crop_from_cropdetect(crop_line(bad), 1920, 1080), korvane::VaneError) << bad;
}

TEST(CropSampler, RunsTenFramesFromTheStartTime) {
    kvtest::TempDir dir;
    const auto ffmpeg = script(dir.path(), "ffmpeg",
                               "echo \"$*\" > \"" + (dir / "args").string() + "\"\n"
                               "echo '" + crop_line("1920:800:0:140") + "' >&2");
    // The list starts with one sample to show that results are appended, so a caller can collect
    // samples from several start times in one list.
    std::vector<CropSample> samples{{1, 1, 1, 1}};
    korvane::get_auto_crop(ffmpeg, " /in/a.mkv", 1920, 1080, 3, 62.5, samples);
    EXPECT_EQ(samples, (std::vector<CropSample>{{1, 1, 1, 1}, {0, 140, 0, 140}}));
    // The seek stands before -i, so FFmpeg seeks in the input instead of decoding up to the start
    // time. The track number becomes the map 0:3, and the space before the path is trimmed.
    EXPECT_EQ(kvtest::read_file(dir / "args"),
              "-y -hide_banner -ss 62.5 -i /in/a.mkv -map 0:3 -vf cropdetect=round=2 -vframes 10 -f null -\n");
    // When the detector prints nothing, no sample is added and no exception is thrown, so the list
    // keeps its two entries.
    korvane::get_auto_crop(script(dir.path(), "quiet", "exit 0"), "/in/a.mkv", 1920, 1080, 0, 0, samples);
    EXPECT_EQ(samples.size(), 2u);
}

// --- HDR10 values -------------------------------------------------------------------------

ordered_json mastering(std::initializer_list<std::pair<const char*, ordered_json>> changes = {}) {
    // This base item is fully valid, so a test changes one key and knows that any difference comes
    // from it.
    ordered_json item = {{"side_data_type", "Mastering display metadata"},
                         {"red_x", "34000/50000"},   {"red_y", "16000/50000"},
                         {"green_x", "13250/50000"}, {"green_y", "34500/50000"},
                         {"blue_x", "7500/50000"},   {"blue_y", "3000/50000"},
                         {"white_point_x", "15635/50000"}, {"white_point_y", "16450/50000"},
                         {"min_luminance", "50/10000"}, {"max_luminance", "10000000/10000"}};
    for (const auto& [k, v] : changes) {
        // A null change removes the key, which lets a table row describe a missing value.
        if (v.is_null()) item.erase(k);
        else item[k] = v;
    }
    return item;
}

// Unlike the helper above, a null passed here stays in the map as null, so the refusal test also
// covers a value that is present but null.
ordered_json light(ordered_json max_content, ordered_json max_average) {
    return {{"side_data_type", "Content light level metadata"}, {"max_content", max_content}, {"max_average", max_average}};
}

ordered_json side_data(std::vector<ordered_json> items) { return {{"side_data_list", items}}; }

// Colour coordinates are scaled to a base of 50000 and luminances to 10000, whatever base the
// source used. The luminance pair is written maximum first, then minimum.
TEST(ConvertMasteringDisplay, ReadsFractionsOnTheirBases) {
    const auto [md, cll] = korvane::convert_mastering_display(side_data({mastering(), light(1000, 400)}));
    ASSERT_TRUE(md);
    EXPECT_EQ(*md, (ordered_json{{"red", "(34000,16000)"}, {"green", "(13250,34500)"}, {"blue", "(7500,3000)"},
                                 {"white", "(15635,16450)"}, {"luminance", "(10000000,50)"}}));
    EXPECT_EQ(cll, "1000,400");

    struct Case {
        // The key names the input value, while the field names the output text it ends up in,
        // since two inputs are joined into each text.
        const char* key;
        ordered_json value;
        const char* field;
        std::string expected;
    };
    // Worked through: 17000 / 25000 * 50000 = 34000, 1 / 3 * 50000 = 16666.67 cut to 16666, 0.68 *
    // 50000 = 34000, and 4000 / 1 * 10000 = 40000000. Spaces around the parts of a fraction are
    // accepted. The last row is the largest result allowed, 4294967295.
    const Case cases[] = {
        {"red_x", "17000/25000", "red", "(34000,16000)"},       // twice the numerator on half the base
        {"red_x", "34/50", "red", "(34000,16000)"},
        {"red_x", "1/3", "red", "(16666,16000)"},               // cut toward zero
        {"red_x", 0.68, "red", "(34000,16000)"},                // a number is the value itself
        {"white_point_y", "16450/50000", "white", "(15635,16450)"},
        {"max_luminance", "1000/1", "luminance", "(10000000,50)"},
        {"min_luminance", "1/10000", "luminance", "(10000000,1)"},
        {"max_luminance", 1000, "luminance", "(10000000,50)"},
        {"max_luminance", " 4000 / 1 ", "luminance", "(40000000,50)"},
        {"red_x", "4294967295/50000", "red", "(4294967295,16000)"},
    };
    for (const auto& c : cases) {
        const auto [m, l] = korvane::convert_mastering_display(side_data({mastering({{c.key, c.value}})}));
        // The check has to stop the test here, because the next line dereferences the optional.
        ASSERT_TRUE(m) << c.key;
        EXPECT_EQ((*m)[c.field], c.expected) << c.key << " " << c.value.dump();
        EXPECT_FALSE(l);
    }
}

TEST(ConvertMasteringDisplay, ContentLightAsNumbersOrTexts) {
    struct Case {
        ordered_json content, average;
        std::string cll;
    };
    // Light levels use a base of 1, so "800/2" becomes 400. Zeros are real values and give "0,0",
    // not an absent result.
    const Case cases[] = {
        {1000, 400, "1000,400"}, {0, 0, "0,0"}, {"1000", "400", "1000,400"}, {"1000/1", "800/2", "1000,400"},
    };
    for (const auto& c : cases) {
        const auto [md, cll] = korvane::convert_mastering_display(side_data({light(c.content, c.average)}));
        EXPECT_FALSE(md);
        EXPECT_EQ(cll, c.cll) << c.content.dump();
    }
}

TEST(ConvertMasteringDisplay, RefusesUnreadableAndOutOfRangeValues) {
    struct Case {
        const char* key;
        ordered_json value;
        std::string message;
    };
    // Two kinds of refusal differ in their message: text that cannot be read as whole numbers, and
    // numbers out of range. A missing value is read as 0/0, and a denominator of zero or less is
    // refused. After scaling, the result must lie from 0 to 4294967295, so 4294967296/50000 is one
    // too many and 5000000 * 10000 is far past the limit.
    const Case cases[] = {
        {"red_x", "0/0", "HDR value outside expected range, red_x was 0/0"},
        {"red_x", nullptr, "HDR value outside expected range, red_x was 0/0"},  // missing
        {"green_y", "5/-1", "HDR value outside expected range, green_y was 5/-1"},
        {"blue_x", "abc/50000", "Could not parse HDR value abc/50000 from blue_x"},
        {"blue_x", "1.5/50000", "Could not parse HDR value 1.5/50000 from blue_x"},
        {"blue_x", ordered_json::array(), "Could not parse HDR value [] from blue_x"},
        {"red_x", "-1/50000", "HDR value outside expected range"},
        {"red_x", "4294967296/50000", "HDR value outside expected range"},
        {"max_luminance", "5000000/1", "HDR value outside expected range"},
        {"red_x", -0.5, "HDR value outside expected range"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vane_error([&] { korvane::convert_mastering_display(side_data({mastering({{c.key, c.value}})})); }),
                  c.message)
            << c.key << " " << c.value.dump();
    EXPECT_EQ(vane_error([] { korvane::convert_mastering_display(side_data({light(1000, nullptr)})); }),
              "HDR value outside expected range, max_average was 0/0");
}

TEST(ConvertMasteringDisplay, LastItemOfEachKindWins) {
    // The items are walked in order and later ones replace earlier ones, for each kind on its own.
    // 35400 therefore wins over 34000 and "1000,400" over "1,2", while the rotation entry between
    // them is ignored.
    const auto [md, cll] = korvane::convert_mastering_display(side_data(
        {light(1, 2), mastering(), {{"side_data_type", "Display Matrix"}, {"rotation", 90}},
         mastering({{"red_x", "35400/50000"}}), light(1000, 400)}));
    ASSERT_TRUE(md);
    EXPECT_EQ((*md)["red"], "(35400,16000)");
    EXPECT_EQ(cll, "1000,400");
    // A stream without any side data is normal and gives two empty results, not an exception.
    const auto none = korvane::convert_mastering_display({{"index", 0}});
    EXPECT_FALSE(none.first);
    EXPECT_FALSE(none.second);
}

// --- HDR10 details through a fake ffprobe ------------------------------------------------------

struct HdrProbe {
    // The directory must stay the first member. Members are built in the order of declaration, and
    // the log setting below uses this path. Destruction runs the other way, so the variables are
    // restored before the directory is removed.
    kvtest::TempDir dir;
    fs::path tool = kvtest::fixture_tool("fake_ffprobe");
    kvtest::ScopedEnv mode{"KV_FAKE_FFPROBE_MODE", "file"};
    kvtest::ScopedEnv file{"KV_FAKE_FFPROBE_FILE", (kvtest::fixtures_dir() / "probe/only_cover.json").string()};
    kvtest::ScopedEnv frames{"KV_FAKE_FFPROBE_FRAMES", (kvtest::fixtures_dir() / "probe/hdr10_frames.json").string()};
    kvtest::ScopedEnv log{"KV_FAKE_FFPROBE_LOG", (dir / "calls.log").string()};
    // The fake tool logs its arguments on each run, so the number of lines here is the number of
    // times it was started.
    std::vector<std::string> calls() const { return vanetest::logged_lines(dir / "calls.log"); }
    korvane::Video video{.source = "/in/hdr.mkv", .streams = Tessel(fixture_json("hdr10_streams.json"))};
};

const ordered_json frame_display = {{"red", "(34000,16000)"}, {"green", "(13250,34500)"}, {"blue", "(7500,3000)"},
                                    {"white", "(15635,16450)"}, {"luminance", "(10000000,1)"}};

TEST(ParseHdrDetails, SelectedStreamMapFirstOtherStreamsThroughTheirFrames) {
    HdrProbe probe;
    korvane::parse_hdr_details(probe.video, probe.tool);
    ASSERT_EQ(probe.video.hdr10_streams.size(), 2u);
    EXPECT_EQ(probe.video.hdr10_streams[0].json(),
              (ordered_json{{"index", 0},
                            {"master_display",
                             {{"red", "(35400,14600)"}, {"green", "(8500,39850)"}, {"blue", "(6550,2300)"},
                              {"white", "(15635,16450)"}, {"luminance", "(40000000,50)"}}},
                            {"cll", "1000,400"}}));
    EXPECT_EQ(probe.video.hdr10_streams[1].json(),
              (ordered_json{{"index", 1}, {"master_display", frame_display}, {"cll", "0,0"}}));
    // Only stream 1 needed its first frame.
    EXPECT_EQ(probe.calls(),
              (std::vector<std::string>{"-loglevel panic -select_streams 1 -print_format json -show_frames "
                                        "-read_intervals %+#1 -show_entries "
                                        "frame=color_space,color_primaries,color_transfer,side_data_list,pix_fmt "
                                        "/in/hdr.mkv"}));
    // The video's own accessors return the values of the selected stream, here the first. The
    // check before the dereference turns an absent value into a failed comparison instead of a
    // crash.
    EXPECT_EQ(probe.video.master_display() ? (*probe.video.master_display())["red"] : ordered_json(), "(35400,14600)");
    EXPECT_EQ(probe.video.cll(), "1000,400");
}

TEST(ParseHdrDetails, AnotherSelectedTrackIsReadFromItsFrame) {
    HdrProbe probe;
    // The fixture's stream 1 carries no usable values in its map, so being selected does not save
    // its frame read. Together with stream 0 that makes two runs.
    probe.video.video_settings.selected_track = 1;
    korvane::parse_hdr_details(probe.video, probe.tool);
    EXPECT_EQ(probe.calls().size(), 2u) << "stream 0 is not the selected track, so its frame is read too";
    ASSERT_EQ(probe.video.hdr10_streams.size(), 2u);
    EXPECT_EQ(probe.video.hdr10_streams[0]["master_display"], frame_display);
}

TEST(ParseHdrDetails, BadDataIsLoggedAndSkipped) {
    HdrProbe probe;
    // The selected stream's own value is broken: logged, then its frame is read instead.
    probe.video.streams->json()["video"][0]["side_data_list"][0]["red_x"] = "x/50000";
    {
        LogCapture logs;
        korvane::parse_hdr_details(probe.video, probe.tool);
        EXPECT_TRUE(logs.has("ERROR", "Could not parse HDR value x/50000 from red_x"));
        // The count is taken before the later blocks run, because they use the same log file and
        // add to it.
        EXPECT_EQ(probe.calls().size(), 2u);
        ASSERT_EQ(probe.video.hdr10_streams.size(), 2u);
        EXPECT_EQ(probe.video.hdr10_streams[0]["master_display"], frame_display);
    }
    {
        LogCapture logs;
        // This inner setting overrides the fixture's mode until the block ends, after which the
        // fake tool answers normally again.
        kvtest::ScopedEnv garbage("KV_FAKE_FFPROBE_MODE", "garbage");
        korvane::parse_hdr_details(probe.video, probe.tool);
        EXPECT_TRUE(logs.has("ERROR", "COULD NOT PARSE FFPROBE HDR METADATA, PLEASE OPEN ISSUE WITH THESE DETAILS:\n"
                                      "STDOUT: this is not json\n\nSTDERR: garbage on purpose\n"));
        // The list held two entries from the block before. That it is empty now shows that each
        // call starts over instead of adding to earlier results.
        EXPECT_TRUE(probe.video.hdr10_streams.empty());
    }
    {
        // Output without frames, or frames without side data: nothing found.
        kvtest::ScopedEnv frames("KV_FAKE_FFPROBE_FRAMES", std::nullopt);
        korvane::parse_hdr_details(probe.video, probe.tool);
        EXPECT_TRUE(probe.video.hdr10_streams.empty());
        kvtest::write_file(probe.dir / "bare.json", R"({"frames": [{"pix_fmt": "yuv420p10le", "side_data_list": []}]})");
        // This setting nests inside the one above it, and the two are undone in reverse order,
        // which brings the fixture's own frames file back.
        kvtest::ScopedEnv bare("KV_FAKE_FFPROBE_FRAMES", (probe.dir / "bare.json").string());
        korvane::parse_hdr_details(probe.video, probe.tool);
        EXPECT_TRUE(probe.video.hdr10_streams.empty());
    }
}

// --- HDR10+ tool version ---------------------------------------------------------------------------

TEST(Hdr10ParserVersion, VerifyArgumentsChangeAtOnePointZero) {
    using V = std::vector<std::string>;
    EXPECT_EQ(korvane::hdr10plus_verify_arguments(*VersionNumber::parse("1.0.0")), (V{"--verify", "extract", "-"}));
    EXPECT_EQ(korvane::hdr10plus_verify_arguments(*VersionNumber::parse("1.6.1")), (V{"--verify", "extract", "-"}));
    EXPECT_EQ(korvane::hdr10plus_verify_arguments(*VersionNumber::parse("0.9.2")), (V{"--verify", "-"}));
    // A pre-release sorts before its release, so 1.0.0-beta is still below 1.0.0 and takes the
    // older arguments without "extract".
    EXPECT_EQ(korvane::hdr10plus_verify_arguments(*VersionNumber::parse("1.0.0-beta")), (V{"--verify", "-"}));
}

// The tool's version is remembered for the whole process, so tests would otherwise see each
// other's answers. This fixture clears it on entry and again on exit, which keeps the result
// independent of the order the tests run in.
struct Hdr10Tool {
    kvtest::TempDir dir;
    fs::path tool = kvtest::fixture_tool("hdr10plus_tool");
    kvtest::ScopedEnv log{"KV_HDR10PLUS_LOG", (dir / "calls.log").string()};
    Hdr10Tool() { korvane::detail::forget_hdr10_parser_version(); }
    ~Hdr10Tool() { korvane::detail::forget_hdr10_parser_version(); }
    std::vector<std::string> calls() const { return vanetest::logged_lines(dir / "calls.log"); }
};

TEST(Hdr10ParserVersion, AskedOncePerProcess) {
    Hdr10Tool t;
    kvtest::ScopedEnv version("KV_HDR10PLUS_VERSION", "1.2.3");
    LogCapture logs;
    EXPECT_EQ(korvane::get_hdr10_parser_version(t.tool), *VersionNumber::parse("1.2.3"));
    EXPECT_TRUE(logs.has("DEBUG", "Using HDR10 parser version 1.2.3"));
    // The tool would now report another version, yet the first answer comes back and the log shows
    // a single run, so the second call never started the tool.
    kvtest::ScopedEnv later("KV_HDR10PLUS_VERSION", "9.9.9");
    EXPECT_EQ(korvane::get_hdr10_parser_version(t.tool), *VersionNumber::parse("1.2.3"));
    EXPECT_EQ(t.calls(), (std::vector<std::string>{"--version read=0"}));
}

// A failed query is not remembered, so the next call asks again. The tool runs once for the exit
// code, once for the line without a name, twice in the loop and once for the success, which makes
// the five calls counted at the end.
TEST(Hdr10ParserVersion, FailuresLeaveItUnknown) {
    Hdr10Tool t;
    {
        kvtest::ScopedEnv code("KV_HDR10PLUS_VERSION_EXIT", "2");
        EXPECT_THROW(korvane::get_hdr10_parser_version(t.tool), korvane::VaneError);
    }
    {
        kvtest::ScopedEnv line("KV_HDR10PLUS_VERSION_LINE", "1.0.0");
        EXPECT_EQ(vane_error([&] { korvane::get_hdr10_parser_version(t.tool); }),
                  "Cannot parse version of the HDR10+ tool from \"1.0.0\n\"");
    }
    // The second line starts like a version, but its last number has twenty digits and fits no
    // 64-bit integer, so it is refused like plain text.
    for (const char* line : {"hdr10plus_tool unknown", "hdr10plus_tool 1-99999999999999999999"}) {
        kvtest::ScopedEnv replaced("KV_HDR10PLUS_VERSION_LINE", line);
        EXPECT_EQ(vane_error([&] { korvane::get_hdr10_parser_version(t.tool); }),
                  "Cannot parse version of the HDR10+ tool from \"" + std::string(line) + "\n\"");
    }
    kvtest::ScopedEnv version("KV_HDR10PLUS_VERSION", "0.6.0");
    EXPECT_EQ(korvane::get_hdr10_parser_version(t.tool), *VersionNumber::parse("0.6"));
    EXPECT_EQ(t.calls().size(), 5u);
}

TEST(DetectHdr10Plus, NoToolNoCheckNoError) {
    Hdr10Tool t;
    HdrProbe probe;
    // The 7 is a marker that no stream has. If it is still there afterwards, the function returned
    // without replacing the list.
    probe.video.hdr10_plus = {7};
    // A tool can be absent in three ways: no path given, an empty path, or a path where no file
    // exists. All three must return before the version is asked and before FFmpeg is started.
    korvane::detect_hdr10_plus(probe.video, "/no/ffmpeg", std::nullopt);
    korvane::detect_hdr10_plus(probe.video, "/no/ffmpeg", fs::path());
    korvane::detect_hdr10_plus(probe.video, "/no/ffmpeg", t.dir / "hdr10plus_tool");
    EXPECT_EQ(probe.video.hdr10_plus, (std::vector<int>{7}));
    EXPECT_TRUE(t.calls().empty());
}

TEST(DetectHdr10Plus, VersionFailureFailsTheTask) {
    Hdr10Tool t;
    HdrProbe probe;
    kvtest::ScopedEnv code("KV_HDR10PLUS_VERSION_EXIT", "1");
    // A version that cannot be read throws out of the check, because without it the arguments for
    // the streams cannot be chosen. A failure in a single stream's pipe is handled differently, as
    // the next test shows.
    EXPECT_THROW(korvane::detect_hdr10_plus(probe.video, "/no/ffmpeg", t.tool), korvane::VaneError);
}

TEST(DetectHdr10Plus, FailedPipesAreLoggedPerStream) {
    Hdr10Tool t;
    HdrProbe probe;
    probe.video.hdr10_plus = {7};
    LogCapture logs;
    // FFmpeg cannot start: each stream's check fails on its own and the load goes on.
    korvane::detect_hdr10_plus(probe.video, t.dir / "missing-ffmpeg", t.tool);
    EXPECT_TRUE(logs.has("DEBUG", "Checking for hdr10+ in stream 0"));
    EXPECT_TRUE(logs.has("ERROR", "Unexpected error while trying to detect HDR10+ metadata in stream 0"));
    EXPECT_TRUE(logs.has("ERROR", "Unexpected error while trying to detect HDR10+ metadata in stream 1"));
    // With no stream checked successfully, the earlier list is left as it was and not emptied.
    EXPECT_EQ(probe.video.hdr10_plus, (std::vector<int>{7}));
    // A pipe that fails halfway must not leave a process behind, so nothing started for either
    // stream may still be a child of this one.
    EXPECT_TRUE(kvtest::child_processes().empty());
}

}  // namespace
