// The screenshot views keep the answers of the probes that only read their
// clip: which commands count as such, and how a kept answer stands in for a
// run of the tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "korvane/probe/kept_answers.h"
#include "korvane/widgets/screenshots.h"
#include "support/config_sandbox.h"

namespace fs = std::filesystem;

// Each command a load or a view starts: only those that read and write
// nothing may be answered again.
TEST(ScreenshotProbes, OnlyTheCommandsThatWriteNothingAreKept) {
    const std::string clip = "/tmp/clip.mkv";
    struct Case {
        const char* what;
        std::vector<std::string> command;
        bool kept;
    };
    const Case cases[] = {
        {"the stream report",
         {"/usr/bin/ffprobe", "-v", "quiet", "-loglevel", "panic", "-print_format", "json", "-show_format",
          "-show_streams", clip},
         true},
        {"the first frame's colours",
         {"/usr/bin/ffprobe", "-loglevel", "panic", "-select_streams", "0", "-print_format", "json", "-show_frames",
          "-read_intervals", "%+#1", clip},
         true},
        {"the interlace search",
         {"/usr/bin/ffmpeg", "-hide_banner", "-noautorotate", "-i", clip, "-vf", "idet", "-frames:v", "100", "-an",
          "-sn", "-dn", "-f", "rawvideo", "/dev/null", "-y"},
         true},
        {"the crop search",
         {"/usr/bin/ffmpeg", "-y", "-hide_banner", "-ss", "0", "-i", clip, "-map", "0:0", "-vf",
          "cropdetect=round=2", "-vframes", "10", "-f", "null", "-"},
         true},
        {"a report written to a file", {"/usr/bin/ffprobe", "-show_streams", "-o", "/tmp/report.json", clip}, false},
        {"the cover extraction",
         {"/usr/bin/ffmpeg", "-y", "-i", clip, "-map", "0:4", "-c", "copy", "-vframes", "1", "cover.jpg"}, false},
        {"the large preview",
         {"/usr/bin/ffmpeg", "-y", "-ss", "1", "-i", clip, "-frames:v", "1", "/tmp/work/large.png"}, false},
        {"a frame written to the null device's name in a folder",
         {"/usr/bin/ffmpeg", "-i", clip, "-f", "null", "/tmp/dev/null/out.mkv"}, false},
        {"another tool", {"/usr/bin/mkvmerge", "-o", "/dev/null", clip}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::only_reads(c.command), c.kept) << c.what;
}

namespace {

// A tool that counts its runs in `runs` and answers with its work folder.
struct CountingTool {
    kvtest::ConfigSandbox sandbox{false};
    fs::path runs = sandbox.root() / "runs";

    std::vector<std::string> command(int code = 0) const {
        return {"/bin/sh", "-c", "echo run >> '" + runs.string() + "'; pwd; exit " + std::to_string(code)};
    }
    long count() const {
        std::ifstream in(runs);
        return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
    }
};

bool every_command(const std::vector<std::string>&) { return true; }

}  // namespace

TEST(ScreenshotProbes, AKeptAnswerStandsInForTheSameCommandInTheSameFolderWhileItsScopeLives) {
    CountingTool tool;
    const fs::path other = tool.sandbox.root() / "other";
    fs::create_directories(other);
    {
        const korvane::KeptAnswers kept(every_command);
        const auto first = korvane::execute(tool.command());
        const auto again = korvane::execute(tool.command());
        EXPECT_EQ(tool.count(), 1);
        EXPECT_EQ(again.out, first.out);
        EXPECT_EQ(again.returncode, 0);

        // Another folder is another command.
        EXPECT_EQ(korvane::execute(tool.command(), other).out, other.string() + "\n");
        EXPECT_EQ(tool.count(), 2);

        // A failure is not kept: the next run may go well.
        EXPECT_EQ(korvane::execute(tool.command(3)).returncode, 3);
        EXPECT_EQ(korvane::execute(tool.command(3)).returncode, 3);
        EXPECT_EQ(tool.count(), 4);

        // One made inside changes nothing: the outer one still answers.
        {
            const korvane::KeptAnswers inner([](const std::vector<std::string>&) { return false; });
            korvane::execute(tool.command());
        }
        EXPECT_EQ(tool.count(), 4);
    }
    // Gone with its scope.
    korvane::execute(tool.command());
    EXPECT_EQ(tool.count(), 5);
}

TEST(ScreenshotProbes, ACommandTheScopeDoesNotAcceptRunsEachTime) {
    CountingTool tool;
    const korvane::KeptAnswers kept(korvane::only_reads);
    korvane::execute(tool.command());
    korvane::execute(tool.command());
    EXPECT_EQ(tool.count(), 2);
}
