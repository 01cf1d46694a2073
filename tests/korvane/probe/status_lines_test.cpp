/*
 * Checks the path from one line of tool output to the texts shown in a progress label. A line is
 * first sorted by kind, then parsed into a small record of texts. For FFmpeg the record's speed
 * text and the selected length of the video give the time left, while its bitrate text and the
 * same length give the size. The standalone encoders print both values themselves, so theirs are
 * just picked out. Most tests loop over a table, and those for the estimates also check what is
 * logged, because an unreadable value must show N/A and leave an error while a value that is
 * merely absent stays silent.
 */
#include "korvane/probe/status_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "korvane/models/video.h"
#include "support/log_capture.h"

using korvane::EncoderProgress;
using korvane::FFmpegProgress;
using korvane::Number;
using korvane::StatusLineKind;

// Both questions are asked of each line independently, and a NAL message still has the plain kind.
// Units 62 and 63 count but 61 does not, and the text must end the line. The repeat notice counts
// only when nothing but white space stands before it.
TEST(StatusLines, SortsOutputLines) {
    struct Case {
        std::string line;
        bool nal;
        StatusLineKind kind;
    };
    // The start of the line decides first: one beginning with "frame=" is FFmpeg's even if it
    // contains "remain", while a single leading space makes it plain. The summary line has neither
    // mark, so it is plain as well.
    const std::vector<Case> cases = {
        {"frame=   37 fps=0.0 q=33.7 size=       3kB time=00:00:00.41 bitrate=  59.3kbits/s speed=1.23x",
         false, StatusLineKind::ffmpeg_progress},
        {"[hevc @ 0x55d5c4c0a8c0] Skipping NAL unit 62", true, StatusLineKind::plain},
        {"[hevc @ 0x55d5c4c0a8c0] Skipping NAL unit 63", true, StatusLineKind::plain},
        {"[hevc @ 0x55d5c4c0a8c0] Skipping NAL unit 61", false, StatusLineKind::plain},
        {"Skipping NAL unit 62 twice", false, StatusLineKind::plain},  // only at the end
        {"    Last message repeated 3 times", true, StatusLineKind::plain},
        {"\tLast message repeated 1 times", true, StatusLineKind::plain},
        {"[aac @ 0x1] Last message repeated 1 times", false, StatusLineKind::plain},
        {"[47.3%] 1181 frames: 196.48 fps, 4871 kb/s, remain 0:00:06, GPU 9%, VE 45%, VD 9%, est out size 7.0MB",
         false, StatusLineKind::encoder_progress},
        {"frame=  100 fps=0.0 q=28.0 size=N/A time=00:00:02.20 bitrate=N/A speed=3.09x remain", false,
         StatusLineKind::ffmpeg_progress},  // FFmpeg's first
        {" frame=  100", false, StatusLineKind::plain},
        {"encoded 1000 frames, 200.00 fps, 5000.00 kbps, 12.34 MB", false, StatusLineKind::plain},
        {"", false, StatusLineKind::plain},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(korvane::is_nal_message(c.line), c.nal) << c.line;
        EXPECT_EQ(korvane::status_line_kind(c.line), c.kind) << c.line;
    }
}

// The parser skips the padding after each equals sign, joins time and speed with a bar and drops
// every x at the end of the speed. So "time=00:00:00.24" with "speed=0.349x" becomes
// "00:00:00.24|0.349", and "2xx" becomes "2".
TEST(StatusLines, ReadsFFmpegProgressLines) {
    struct Case {
        std::string line;
        // No value means the line is not a clean run of keys and values, for example with a
        // doubled equals sign or stray words between pairs. A missing key is different: the record
        // still exists, with an empty text in that place.
        std::optional<FFmpegProgress> progress;
    };
    // FFmpeg 5.1's own lines, as this machine's FFmpeg writes them (x264 and x265
    // into Matroska, and into the null muxer), then the newer FFmpeg's forms.
    const std::vector<Case> cases = {
        {"frame=    1 fps=0.0 q=0.0 size=       1kB time=00:00:00.00 bitrate=N/A speed=   0x    ",
         FFmpegProgress{"00:00:00.00|0", "N/A"}},
        {"frame=   75 fps=0.0 q=28.0 size=       1kB time=00:00:00.24 bitrate=  24.2kbits/s speed=0.349x    ",
         FFmpegProgress{"00:00:00.24|0.349", "24.2kbits/s"}},
        {"frame=   96 fps= 87 q=28.0 size=       1kB time=00:00:01.09 bitrate=   5.3kbits/s speed=0.992x    ",
         FFmpegProgress{"00:00:01.09|0.992", "5.3kbits/s"}},
        {"frame=  150 fps= 50 q=-1.0 Lsize=    2007kB time=00:00:06.01 bitrate=2734.4kbits/s speed=2.02x    ",
         FFmpegProgress{"00:00:06.01|2.02", "2734.4kbits/s"}},
        {"frame=   75 fps=0.0 q=35.2 Lsize=     220kB time=00:00:03.01 bitrate= 597.2kbits/s speed=3.21x    ",
         FFmpegProgress{"00:00:03.01|3.21", "597.2kbits/s"}},
        {"frame=  100 fps=0.0 q=-1.0 Lsize=N/A time=00:00:04.01 bitrate=N/A speed=4.25x    ",
         FFmpegProgress{"00:00:04.01|4.25", "N/A"}},
        {"frame=  240 fps= 48 q=28.0 size=    1536kB time=00:00:10.01 bitrate=1257.1kbits/s speed=2.01x",
         FFmpegProgress{"00:00:10.01|2.01", "1257.1kbits/s"}},
        {"frame=    0 fps=0.0 q=0.0 size=       0KiB time=N/A bitrate=N/A speed=N/A    ",
         FFmpegProgress{"N/A|N/A", "N/A"}},
        {"frame=  480 fps=120 q=28.0 size=    2816KiB time=00:00:19.96 bitrate=1155.8kbits/s speed=4.99x "
         "elapsed=0:00:04.00    ",
         FFmpegProgress{"00:00:19.96|4.99", "1155.8kbits/s"}},
        // A key FFmpeg did not write gives an empty value.
        {"frame=   10 fps=0.0 q=0.0 size=       1kB", FFmpegProgress{"|", ""}},
        {"frame=", FFmpegProgress{"|", ""}},
        {"frame=  10 time=1 speed=2xx", FFmpegProgress{"1|2", ""}},
        // Not keys and values: left alone.
        {"frame== 10 time=00:00:01.00 speed=1x", std::nullopt},
        {"frame=  10 time=00:00:01.00 and more speed=1x", std::nullopt},
        {"frame=  10 time=00:00:01.00 speed=1x 2x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::parse_ffmpeg_progress(c.line), c.progress) << c.line;
}

TEST(StatusLines, MovieLengthIsTheSelectedPart) {
    // A null video is a valid argument and gives length 0, which the two estimates below treat as
    // having no length.
    EXPECT_EQ(korvane::get_movie_length(nullptr), Number(0));
    struct Case {
        Number duration, start, end;
        Number length;
        std::string text;
    };
    // The length is end minus start, and an end of 0 stands for the end of the source: 160 - 60 =
    // 100, but 200.0 - 60 = 140.0 when no end is set.
    const std::vector<Case> cases = {
        {200, 60, 160, 100, "100"},
        {200.0, 60, 0, 140.0, "140.0"},  // no end time: up to the end of the source
        {200.0, 0, 0, 200.0, "200.0"},
        {200, 0, 12.5, 12.5, "12.5"},
    };
    for (const auto& c : cases) {
        korvane::Video v;
        v.duration = c.duration;
        v.video_settings.start_time = c.start;
        v.video_settings.end_time = c.end;
        const Number length = korvane::get_movie_length(&v);
        EXPECT_EQ(length, c.length);
        // The text shows whether the result stayed a whole number or became a floating one. That
        // form is visible to users, since the bitrate error line prints the length as "1000" or
        // "100.0".
        EXPECT_EQ(length.str(), c.text);
    }
}

// Time left is the length minus the time reached, divided by the speed: (100 - 40) / 2.0 = 30
// seconds. For 3600 it is (3600 - 10.01) / 2.01 = 1786.06, cut to 1786 seconds, or 0:29:46.
TEST(StatusLines, TimeLeftFromTheSpeed) {
    struct Case {
        std::string speed;
        Number length;
        std::optional<std::string> shown;  // none: the label keeps its value
        bool logged;
    };
    // The order of checks shows in these rows. An empty text or an N/A part returns N/A quietly,
    // and a speed of exactly 0 gives no value. A speed of 0.0001 or below zero is an error even
    // when the length is 0, so the length is looked at later. The last row has an accepted speed,
    // but 1e300 / 0.001 seconds fits no duration.
    const std::vector<Case> cases = {
        {"00:00:40.00|2.0", 100, "0:00:30", false},
        {"00:00:40.00|2", 100.0, "0:00:30", false},
        {"00:00:10.01|2.01", 3600, "0:29:46", false},  // rounded down to the second
        {"01:00:00.00|0.5", 3 * 3600, "4:00:00", false},
        {"00:00:00.00|0.349", 6, "0:00:17", false},
        {"00:00:50.00|1", 40, "0:00:00", false},  // past the end: nothing left, not a negative day
        {"", 100, "N/A", false},
        {"N/A|N/A", 100, "N/A", false},  // FFmpeg's first lines
        {"00:00:01.00|N/A", 100, "N/A", false},
        {"00:00:00.00|0", 100, std::nullopt, false},   // speed 0x
        {"00:00:00.00|0.0", 100, std::nullopt, false},
        {"00:00:40.00|2.0", 0, std::nullopt, false},   // no video: no length
        {"00:00:40.00|0.0001", 100, "N/A", true},      // too slow to tell
        {"00:00:40.00|-1", 100, "N/A", true},
        {"00:00:40.00|0.0001", 0, "N/A", true},  // the speed is checked before the length
        {"00:00:40.00|fast", 100, "N/A", true},
        {"00:00:40.00|", 100, "N/A", true},  // FFmpeg wrote no speed
        {"00:00:40.00|nan", 100, "N/A", true},
        {"00:00:40.00", 100, "N/A", true},
        {"1|2|3", 100, "N/A", true},
        {"00:00:00.00|0.001", 1e300, "N/A", true},  // beyond any duration
    };
    for (const auto& c : cases) {
        // Each case gets a fresh capture, so an error logged by one row cannot satisfy the check
        // of the next.
        kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
        EXPECT_EQ(korvane::time_left_from_speed(c.speed, c.length), c.shown) << c.speed;
        const bool logged = log.text().find("ERROR|can't update size ETA") != std::string::npos;
        EXPECT_EQ(logged, c.logged) << c.speed << "\n" << log.text();
    }
}

// Kilobits per second times seconds, divided by 8000, gives megabytes: 1257.1 * 1000 / 8000 =
// 157.1375, shown as 157.14MB, and 2734.4 * 6.01 / 8000 = 2.054, shown as 2.05MB.
TEST(StatusLines, SizeEstimateFromTheBitrate) {
    struct Case {
        std::string bitrate;
        Number length;
        std::string shown;
        std::string logged;  // the error line, empty for none
    };
    // A zero rate or zero length gives N/A instead of "0.00MB", without an error. Only a text that
    // lacks the kbits/s unit or has no readable number before it is logged.
    const std::vector<Case> cases = {
        {"1257.1kbits/s", 1000, "157.14MB", ""},
        {"2734.4kbits/s", 6.01, "2.05MB", ""},
        {"  24.2kbits/s", 100, "0.30MB", ""},
        {"8000kbits/s", 1, "1.00MB", ""},
        {"", 1000, "N/A", ""},
        {"N/A", 1000, "N/A", ""},
        {" N/A ", 1000, "N/A", ""},
        {"1257.1kbits/s", 0, "N/A", ""},  // no length: no estimate
        {"0.0kbits/s", 1000, "N/A", ""},
        {"1257.1", 1000, "N/A", "ERROR|can't update bitrate: 1257.1 - length 1000"},
        {"fastkbits/s", 100.0, "N/A", "ERROR|can't update bitrate: fastkbits/s - length 100.0"},
    };
    for (const auto& c : cases) {
        kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
        EXPECT_EQ(korvane::size_from_bitrate(c.bitrate, c.length), c.shown) << c.bitrate;
        // Without an expected error the log must be completely empty. Otherwise rfind from
        // position 0 tests that the log begins with that line, and further lines may follow it.
        if (c.logged.empty()) EXPECT_EQ(log.text(), "") << c.bitrate;
        else EXPECT_EQ(log.text().rfind(c.logged + "\n", 0), 0u) << log.text();
    }
}

// Values are found by their labels, not by their position, so time and size may come in either
// order and the fields between them may differ per encoder. Spaces around a value are trimmed. A
// missing size stays without a value, as before the encoder can estimate one.
TEST(StatusLines, ReadsStandaloneEncoderLines) {
    struct Case {
        std::string line;
        EncoderProgress progress;
    };
    const std::vector<Case> cases = {
        {"[47.3%] 1181 frames: 196.48 fps, 4871 kb/s, remain 0:00:06, GPU 9%, VE 45%, VD 9%, est out size 7.0MB",
         {"0:00:06", "7.0MB"}},
        {"[12.5%] 300 frames: 98.21 fps, 5120 kb/s, remain 0:00:21, GPU 31%, MFX 64%, est out size 13.1MB",
         {"0:00:21", "13.1MB"}},
        {"[88.0%] 2112 frames: 150.00 fps, 3998 kb/s, remain 0:00:02, GPU 12%, VCE 71%, est out size 58.3MB",
         {"0:00:02", "58.3MB"}},
        {"remain 0:05:10, est out size 210.3MB", {"0:05:10", "210.3MB"}},
        {"1181 frames: 196.48 fps, 4871 kb/s, remain 1:02:03", {"1:02:03", std::nullopt}},
        {"est out size 1.2GB , remain  0:00:01 ", {"0:00:01", "1.2GB"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::parse_encoder_progress(c.line), c.progress) << c.line;
}
