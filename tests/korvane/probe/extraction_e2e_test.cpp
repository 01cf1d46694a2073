/*
 * Runs subtitle and HDR10+ extraction from end to end, with a real FFmpeg and a fixture tool whose
 * behaviour is set through environment variables. A run takes a job, one or two line sinks and an
 * atomic stop flag; the tests then look at the files written and the lines collected. Failures are
 * expected as log lines, not exceptions, and several tests end by checking that no child process
 * is left.
 */
#include "korvane/probe/extraction.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "korvane/probe/vane_test_support.h"
#include "support/media.h"
#include "support/processes.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using korvane::Hdr10PlusExtraction;
using korvane::SubtitleExtraction;

namespace {

// Collects the lines a run reports. The sink captures this object's address and appends without a
// lock, so the object must stay in place for the whole run and lines must not arrive from two
// threads at once.
struct Lines {
    std::vector<std::string> all;
    korvane::ExtractionLine sink() {
        return [this](const std::string& line) { all.push_back(line); };
    }
    bool has_prefix(const std::string& prefix) const {
        return std::any_of(all.begin(), all.end(), [&](const auto& l) { return l.starts_with(prefix); });
    }
    // Gives the first match, or an empty string if there is none, so a later search in the result
    // fails cleanly.
    std::string starting(const std::string& prefix) const {
        for (const auto& l : all)
            if (l.starts_with(prefix)) return l;
        return {};
    }
};

// The parsed value is dereferenced unchecked, so pass only well-formed version texts.
korvane::VersionNumber version(const char* text) { return *korvane::VersionNumber::parse(text); }

}  // namespace

// --- subtitles ---------------------------------------------------------------------------------

TEST(SubtitleExtraction, FileNameBesideTheOutputVideo) {
    // Backslashes become slashes, and the track number is added after the full file name,
    // extension included, so two tracks of one video get different files.
    EXPECT_EQ(korvane::subtitle_file_name("C:\\videos\\out.mkv", 2), "C:/videos/out.mkv.2.srt");
    EXPECT_EQ(korvane::subtitle_file_name("D:\\out\\movie.mkv", 3), "D:/out/movie.mkv.3.srt");
    EXPECT_EQ(korvane::subtitle_file_name("/home/me/out.mp4", 0), "/home/me/out.mp4.0.srt");
}

TEST(SubtitleExtraction, TrackOfAMatroskaClipBecomesAnSrtFile) {
    kvtest::TempDir dir{"kvsrt"};
    const std::string output = (dir / "out.mkv").string();
    Lines log;
    std::atomic<bool> stop{false};
    // Only the name of the output video is used here: out.mkv itself is never made.
    korvane::run_subtitle_extraction({kvtest::ffmpeg_tool(), kvtest::tracks_clip(), output, 3}, log.sink(), stop);

    const fs::path srt = output + ".3.srt";
    ASSERT_TRUE(fs::exists(srt)) << ::testing::PrintToString(log.all);
    EXPECT_NE(kvtest::read_file(srt).find("Hello"), std::string::npos);
    EXPECT_EQ(log.all, (std::vector<std::string>{"INFO:Extracting subtitles to " + srt.string(),
                                                  "INFO:Extracted subtitles successfully"}));
}

TEST(SubtitleExtraction, FailuresAreLoggedOnly) {
    kvtest::TempDir dir{"kvsrt"};
    const std::string output = (dir / "out.mkv").string();
    std::atomic<bool> stop{false};
    {
        // No stream 9: FFmpeg returns 1 and its output is in the warning.
        Lines log;
        korvane::run_subtitle_extraction({kvtest::ffmpeg_tool(), kvtest::tracks_clip(), output, 9}, log.sink(), stop);
        const std::string warning = log.starting("WARNING:Could not extract subtitle track 9: ");
        EXPECT_NE(warning.find("ffmpeg version"), std::string::npos) << warning;
    }
    {
        Lines log;
        // A program that cannot be started is reported as an error, while one that ran and failed,
        // as above, is a warning.
        korvane::run_subtitle_extraction({dir / "no-ffmpeg", kvtest::tracks_clip(), output, 3}, log.sink(), stop);
        EXPECT_TRUE(log.has_prefix("ERROR:Could not extract subtitle track 3 - ")) << ::testing::PrintToString(log.all);
    }
    EXPECT_TRUE(kvtest::child_processes().empty());
}

// --- HDR10+ ------------------------------------------------------------------------------------

TEST(Hdr10PlusExtraction, ToolArgumentsFollowItsVersion) {
    using V = std::vector<std::string>;
    // The extract subcommand is absent for 0.9.2 and present from 1.0.0 on. The final hyphen makes
    // the tool read the stream from its standard input.
    EXPECT_EQ(korvane::hdr10plus_extract_arguments(version("0.9.2"), "/w/metadata.json"),
              (V{"-o", "/w/metadata.json", "-"}));
    EXPECT_EQ(korvane::hdr10plus_extract_arguments(version("1.0.0"), "/w/metadata.json"),
              (V{"extract", "-o", "/w/metadata.json", "-"}));
    EXPECT_EQ(korvane::hdr10plus_extract_arguments(version("1.2.0"), "/w/metadata.json"),
              (V{"extract", "-o", "/w/metadata.json", "-"}));
    // Spaces and quotes around the source are stripped, but the space inside the path stays, as
    // the path is a single argument. The bitstream filter rewrites the copied track with start
    // codes, the form a raw HEVC stream needs on the pipe.
    EXPECT_EQ(korvane::hdr10plus_ffmpeg_command("ffmpeg", " \"/v/in put.mkv\" ", 2),
              (V{"ffmpeg", "-y", "-i", "/v/in put.mkv", "-map", "0:2", "-c:v", "copy", "-bsf:v", "hevc_mp4toannexb",
                 "-f", "hevc", "-"}));
}

class Hdr10PlusRun : public ::testing::Test {
protected:
    Hdr10PlusExtraction job() const {
        return {.ffmpeg = kvtest::ffmpeg_tool(),
                .tool = kvtest::fixture_tool("hdr10plus_tool"),
                .source = kvtest::hdr10_clip(),
                .work_path = work,
                .selected_track = 0,
                .hdr10_plus = {0}};
    }
    // The work folder must exist before the run, and is made here because a test may have removed
    // it.
    std::string run(const Hdr10PlusExtraction& j) {
        fs::create_directories(work);
        return korvane::run_hdr10plus_extraction(j, log.sink(), progress.sink(), stop);
    }
    std::vector<std::string> calls() const { return vanetest::logged_lines(dir / "calls.log"); }

    // Declaration order matters: work and the tool's log path are both built from dir, so dir has
    // to come first.
    kvtest::TempDir dir{"kvhdr"};
    fs::path work = dir / "temp_0123456789abcdef01234567";
    kvtest::ScopedEnv tool_log{"KV_HDR10PLUS_LOG", (dir / "calls.log").string()};
    Lines log, progress;
    std::atomic<bool> stop{false};
};

TEST_F(Hdr10PlusRun, OldAndNewToolsWriteTheMetadata) {
    struct Case {
        const char* version;
        std::string tool_arguments;
    };
    for (const Case& c : {Case{"0.9.2", "-o " + (work / "metadata.json").string() + " -"},
                          Case{"1.6.1", "extract -o " + (work / "metadata.json").string() + " -"}}) {
        SCOPED_TRACE(c.version);
        kvtest::ScopedEnv v("KV_HDR10PLUS_VERSION", c.version);
        // Everything from the round before is removed, or the old metadata file and log lines
        // could make the second version pass.
        fs::remove_all(work);
        fs::remove(dir / "calls.log");
        log.all.clear();
        progress.all.clear();

        const std::string path = run(job());

        EXPECT_EQ(path, (work / "metadata.json").string());
        ASSERT_TRUE(fs::exists(path)) << ::testing::PrintToString(log.all);
        // The whole track went through the pipe.
        const auto metadata = kvtest::read_file(path);
        EXPECT_NE(metadata.find("\"BytesRead\":"), std::string::npos);
        const auto calls = this->calls();
        // The tool is started twice, first for its version and then for the extraction, so the
        // entry at index 1 is the one that read the pipe.
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_TRUE(calls[1].starts_with(c.tool_arguments + " read=")) << calls[1];
        // The 5 skips the text read= so that only the byte count is converted.
        EXPECT_GT(std::stol(calls[1].substr(calls[1].rfind("read=") + 5)), 1000);

        EXPECT_EQ(log.all.front(), "INFO:Extracting HDR10+ metadata to " + path);
        EXPECT_EQ(log.all[1], std::string("Using HDR10 parser version ") + c.version);
        EXPECT_EQ(log.all[2], "Running command: " + kvtest::ffmpeg_tool().string() + " -y -i " +
                                  kvtest::hdr10_clip().string() +
                                  " -map 0:0 -c:v copy -bsf:v hevc_mp4toannexb -f hevc - | " +
                                  kvtest::fixture_tool("hdr10plus_tool").string() + " " + c.tool_arguments);
        EXPECT_TRUE(log.all.back().starts_with("DEBUG: HDR10+ Extract: Parsing HEVC file")) << log.all.back();

        // The status line starts with the announcement, then only FFmpeg's progress lines.
        ASSERT_GE(progress.all.size(), 2u);
        EXPECT_EQ(progress.all.front(), "Extracting HDR10+ metadata");
        for (std::size_t i = 1; i < progress.all.size(); ++i)
            EXPECT_TRUE(progress.all[i].starts_with("frame")) << progress.all[i];
        EXPECT_TRUE(fs::exists(work / "hdr10extract_out.txt"));
        // FFmpeg's own output is kept in this file, so it stays out of the status lines.
        EXPECT_NE(kvtest::read_file(work / "hdr10extract_out.txt").find("ffmpeg version"), std::string::npos);
    }
    EXPECT_TRUE(kvtest::child_processes().empty());
}

TEST_F(Hdr10PlusRun, UnmarkedSelectedTrackTakesTheFirstMarkedOne) {
    auto j = job();
    // Track 1 is not among the marked tracks 0 and 2, so the run falls back to 0, the first in the
    // list.
    j.hdr10_plus = {0, 2};
    j.selected_track = 1;
    run(j);
    EXPECT_EQ(log.all.front(),
              "WARNING:Selected video track not detected to have HDR10+ data, selecting first track that does");
    EXPECT_NE(log.starting("Running command: ").find(" -map 0:0 "), std::string::npos);
}

TEST_F(Hdr10PlusRun, EndsBeforeThePipeReportEmpty) {
    {
        auto j = job();
        j.hdr10_plus.clear();
        EXPECT_EQ(run(j), "");
        EXPECT_EQ(log.all, (std::vector<std::string>{"ERROR:No tracks have HDR10+ data to extract"}));
    }
    {
        kvtest::ScopedEnv fails("KV_HDR10PLUS_VERSION_EXIT", "1");
        log.all.clear();
        EXPECT_EQ(run(job()), "");
        EXPECT_TRUE(log.has_prefix("ERROR:Could not read the HDR10+ tool's version: ")) << log.all.back();
        EXPECT_FALSE(log.has_prefix("Running command"));
    }
    // The call log covers both blocks. Its single entry is the failed version query, which shows
    // that the job without marked tracks never started the tool.
    EXPECT_EQ(calls(), (std::vector<std::string>{"--version read=0"}));
}

// The returned path says where the metadata would be, not that it was written, so a caller has to
// check that the file exists.
TEST_F(Hdr10PlusRun, AFailingToolStillGivesThePath) {
    kvtest::ScopedEnv fail("KV_HDR10PLUS_MODE", "fail");
    const std::string path = run(job());
    EXPECT_EQ(path, (work / "metadata.json").string());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(log.all.back(), "DEBUG: HDR10+ Extract: ");
    EXPECT_TRUE(kvtest::child_processes().empty());
}

TEST_F(Hdr10PlusRun, StopEndsBothProcesses) {
    // FFmpeg waits on a source nobody writes, the tool sleeps: neither ends by itself.
    const fs::path fifo = dir / "source.mkv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    kvtest::ScopedEnv hang("KV_HDR10PLUS_MODE", "hang");
    auto j = job();
    j.source = fifo;
    // The run blocks this thread, so the flag has to be set from another one, after a delay that
    // lets both processes start.
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        stop = true;
    });
    const auto started = std::chrono::steady_clock::now();
    const std::string path = run(j);
    // Joined before any check, since the thread uses this fixture.
    stopper.join();
    // Half a second goes on the delay, which leaves about 4.5 for noticing the flag and ending
    // both processes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    // A stopped run also returns the path; only the warning tells it from a finished one.
    EXPECT_EQ(path, (work / "metadata.json").string());
    EXPECT_TRUE(log.has_prefix("WARNING:HDR10+ extraction stopped"));
    EXPECT_TRUE(kvtest::child_processes().empty());
}
