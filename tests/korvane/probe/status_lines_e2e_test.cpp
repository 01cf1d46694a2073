// Status lines as the tools print them while they run: the real FFmpeg
// writing a file, and the NVEncC, QSVEncC and VCEEncC stand-ins.
#include "korvane/probe/status_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "korvane/probe/time_texts.h"
#include "support/log_capture.h"
#include "support/media.h"
#include "support/test_support.h"
#include "tarvik/string_manipulation_text.h"

using korvane::StatusLineKind;

namespace {

// FFmpeg ends its running progress updates with a carriage return instead of a newline, so the
// split has to break there too, or the updates would run together as one line. Trailing padding is
// stripped, which lets the plain lines below be compared exactly.
std::vector<std::string> lines_of(const std::string& output) {
    std::vector<std::string> lines;
    for (auto line : tarvik::text::split_lines(output)) lines.emplace_back(tarvik::text::rstrip(line));
    return lines;
}

}  // namespace

TEST(StatusLinesE2E, FFmpegsOwnProgressLinesGiveTimeLeftAndSize) {
    kvtest::TempDir dir;
    const auto out = dir / "out.mkv";
    // Read at the source's own pace, so the encode takes its two seconds and reports along the way.
    const auto r = kvtest::run({kvtest::ffmpeg_tool().string(), "-hide_banner", "-nostdin", "-re", "-f", "lavfi", "-i",
                                "testsrc2=size=320x240:rate=25:duration=2", "-c:v", "libx264", "-preset", "ultrafast",
                                "-crf", "0", "-stats_period", "0.2", "-y", out.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const korvane::Number length = 2;

    // The capture starts after the FFmpeg run, so it holds what the parsing calls log and nothing
    // from starting the tool.
    kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
    std::vector<korvane::FFmpegProgress> progress;
    for (const auto& line : lines_of(r.err)) {
        if (korvane::status_line_kind(line) != StatusLineKind::ffmpeg_progress) continue;
        auto p = korvane::parse_ffmpeg_progress(line);
        ASSERT_TRUE(p) << line;
        EXPECT_TRUE(std::regex_match(p->speed, std::regex(R"((\d\d:\d\d:\d\d\.\d\d|N/A)\|(\d+(\.\d+)?|N/A))")))
            << line;
        EXPECT_TRUE(std::regex_match(p->bitrate, std::regex(R"(\d+\.\d+kbits/s|N/A)"))) << line;
        // An empty result is allowed here: it means the label keeps its value, as happens when an
        // early line reports a speed of 0.
        auto left = korvane::time_left_from_speed(p->speed, length);
        if (left) {
            EXPECT_TRUE(std::regex_match(*left, std::regex(R"(\d+:\d\d:\d\d|N/A)"))) << line;
        }
        progress.push_back(*p);
    }
    // A report every 0.2 s over about two seconds gives roughly ten lines. Three is a loose lower
    // bound that leaves room for a slow machine.
    EXPECT_GE(progress.size(), 3u) << r.err;
    EXPECT_EQ(log.text().find("ERROR"), std::string::npos) << log.text();

    // The last line covers the whole clip; its bitrate over the length is the file's size.
    ASSERT_FALSE(progress.empty());
    const auto& last = progress.back();
    // The speed text joins time and factor with a bar, so the part before the bar is the time
    // reached. At 25 frames a second one frame lasts 0.04 s, which the tolerance of 0.1 covers.
    EXPECT_NEAR(korvane::time_to_number(last.speed.substr(0, last.speed.find('|'))), 2.0, 0.1);
    EXPECT_EQ(korvane::time_left_from_speed(last.speed, length), "0:00:00");
    const std::string size = korvane::size_from_bitrate(last.bitrate, length);
    ASSERT_TRUE(size.ends_with("MB")) << size;
    const double megabytes = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
    // stod reads the number and stops at the MB suffix. The margin is 5% of the real size, plus
    // 0.01 because the estimate is rounded to two decimals and the file may be small.
    EXPECT_NEAR(std::stod(size), megabytes, megabytes * 0.05 + 0.01) << last.bitrate;
}

TEST(StatusLinesE2E, StandaloneEncodersStatusLines) {
    // The child process inherits this variable, so it has to stay set until the last tool in the
    // loop has run.
    kvtest::ScopedEnv mode("KV_FIXTURE_MODE", "encode");
    for (const std::string tool : {"NVEncC64", "QSVEncC64", "VCEEncC64"}) {
        const auto r = kvtest::run({kvtest::fixture_tool(tool).string()});
        ASSERT_EQ(r.exit_code, 0) << tool << r.err;
        std::vector<korvane::EncoderProgress> progress;
        std::vector<std::string> plain;
        for (const auto& line : lines_of(r.err)) {
            switch (korvane::status_line_kind(line)) {
                case StatusLineKind::encoder_progress: progress.push_back(korvane::parse_encoder_progress(line)); break;
                case StatusLineKind::plain: plain.push_back(line); break;
                case StatusLineKind::ffmpeg_progress: ADD_FAILURE() << tool << ": " << line; break;
            }
        }
        // Comparing the whole list checks the order and also that no other line was taken for
        // progress. Time left comes first, then the estimated size.
        EXPECT_EQ(progress, (std::vector<korvane::EncoderProgress>{{"0:00:21", "13.1MB"}, {"0:00:02", "58.3MB"}}))
            << tool;
        // Before the total is known, and the summary, carry no estimate.
        EXPECT_EQ(plain, (std::vector<std::string>{"24 frames: 0.00 fps, 0 kb/s",
                                                   "encoded 2400 frames, 150.00 fps, 4012.51 kbps, 47.83 MB",
                                                   "encode time 0:00:16, CPU: 5.1%, GPU: 12.0%"}))
            << tool;
    }
}
