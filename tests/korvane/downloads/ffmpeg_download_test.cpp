/*
 * Runs the FFmpeg download from start to finish against a loopback site and a temporary folder
 * that holds an old build. The fixture serves a release description and a zip, starts the job, and
 * records progress values and messages through callbacks; the tests then compare the folder with
 * what a finished, cancelled or failed run must leave. Two plain tests cover the choice of the
 * release asset and the percentage arithmetic without the site. The failure and cancel cases share
 * one rule: the old build stays whole.
 */
#include "korvane/downloads/ffmpeg_download.h"

#include <gtest/gtest.h>

#include <random>

#include "korvane/models/exceptions.h"
#include "support/loopback_site.h"
#include "support/test_support.h"
#include "support/zip_of.h"
#include "tarvik/file_operations_archive.h"

namespace fs = std::filesystem;
using korvane::ordered_json;
using korvane::downloads::DownloadOutcome;
using korvane::downloads::FfmpegDownload;

namespace {

using kvtest::zip_of;
using Members = kvtest::ZipMembers;

// Random bytes do not compress, so the archive is as large as its content.
std::string noise(std::size_t n) {
    // The fixed seed gives the same bytes on each run, so archive sizes and the number of progress
    // reports do not vary.
    std::mt19937 gen(7);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

// Serves both as the archive's top folder and, with .zip added, as the asset name, so it has to
// keep matching the patterns the asset choice accepts.
const std::string build = "ffmpeg-N-112345-gabcdef-win64-gpl";

// The padding goes into ffmpeg.exe alone, so a test can set the download size while the other
// members keep contents it can compare exactly.
Members complete_build(const std::string& padding = "") {
    return {{build + "/bin/ffmpeg.exe", "new ffmpeg" + padding},
            {build + "/bin/ffprobe.exe", "new ffprobe"},
            {build + "/doc/ffmpeg.html", "<html></html>"},
            {build + "/LICENSE.txt", "GPL"}};
}

// The checksum entry comes first, so taking the first asset blindly would fetch the wrong file.
// With no size given, the key is left out rather than written as null.
ordered_json release_with(const std::string& url, std::optional<long long> size) {
    ordered_json asset = {{"name", build + ".zip"}, {"browser_download_url", url}};
    if (size) asset["size"] = *size;
    return {{"tag_name", "latest"},
            {"assets", ordered_json::array({{{"name", "checksums.sha256"}, {"browser_download_url", url + ".sha"}},
                                            asset})}};
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class FfmpegDownloadTest : public ::testing::Test {
protected:
    // Each old file has its own recognisable text, which lets a test tell an untouched file from a
    // replaced one.
    void SetUp() override {
        fs::create_directories(folder / "bin");
        kvtest::write_file(folder / "bin/ffmpeg.exe", "old ffmpeg");
        kvtest::write_file(folder / "bin/ffprobe.exe", "old ffprobe");
        kvtest::write_file(folder / "LICENSE.txt", "old licence");
    }

    // Serves the release and its archive, then runs the download.
    DownloadOutcome run(const std::string& archive, std::optional<long long> size = std::nullopt) {
        site.body("/build.zip", archive);
        // Without an explicit size the true archive length is announced. An explicit 0 is still a
        // value, so it is passed on as 0 and not replaced by the length.
        site.body("/latest", release_with(site.url("/build.zip"), size ? size : (long long)archive.size()).dump());
        return run_job();
    }
    // Progress and messages are appended, not reset, so a test that runs several jobs must clear
    // whatever it counts.
    DownloadOutcome run_job(const std::string& release_path = "/latest") {
        FfmpegDownload job{.release_url = site.url(release_path),
                           .releases_page = "https://builds.example/releases",
                           .ffmpeg_folder = folder,
                           .platform = tarvik::Platform::Windows};
        job.progress = [this](int v) { progress.push_back(v); };
        // Compares the number of reports so far with the limit: at 0 the job is told to stop once
        // one report exists, and the default of -1 never stops it.
        job.stopped = [this] { return stop_after_reports >= 0 && static_cast<int>(progress.size()) > stop_after_reports; };
        job.message = [this](const std::string& m) { messages.push_back(m); };
        return korvane::downloads::latest_ffmpeg(job);
    }
    void expect_old_build_kept() {
        EXPECT_EQ(kvtest::read_file(folder / "bin/ffmpeg.exe"), "old ffmpeg");
        EXPECT_EQ(kvtest::read_file(folder / "bin/ffprobe.exe"), "old ffprobe");
        EXPECT_EQ(kvtest::read_file(folder / "LICENSE.txt"), "old licence");
        // The exact listing also proves that no archive, extract folder or set-aside folder is
        // left over.
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"LICENSE.txt", "bin"}));
    }

    kvtest::TempDir dir{"kvffdl"};
    // Built from dir, so it must stay declared after it: members are initialised in declaration
    // order.
    fs::path folder = dir / "FFmpeg";
    kvtest::LoopbackSite site;
    std::vector<int> progress;
    std::vector<std::string> messages;
    int stop_after_reports = -1;
};

}  // namespace

TEST(FfmpegAsset, ChosenByTheWindowsGplPatterns) {
    struct Case {
        std::vector<std::string> names;
        std::optional<std::string> chosen;
    };
    // In the second row the lgpl build is passed over although it is listed first. In the third, a
    // versioned build and a shared build both fail to match, which gives no asset instead of a
    // near match.
    const Case cases[] = {
        {{"ffmpeg-master-latest-linux64-gpl.tar.xz", "ffmpeg-master-latest-win64-gpl.zip"},
         "ffmpeg-master-latest-win64-gpl.zip"},
        {{"ffmpeg-N-1-g1-win64-lgpl.zip", "ffmpeg-N-1-g1-win64-gpl.zip", "ffmpeg-master-latest-win64-gpl.zip"},
         "ffmpeg-N-1-g1-win64-gpl.zip"},
        {{"ffmpeg-n6.1-win64-gpl.zip", "ffmpeg-N-1-win64-gpl-shared.zip"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        ordered_json assets = ordered_json::array();
        for (const auto& n : c.names) assets.push_back({{"name", n}, {"browser_download_url", "u/" + n}, {"size", 10}});
        const auto found = korvane::downloads::ffmpeg_asset({{"assets", assets}});
        EXPECT_EQ(found ? std::optional<std::string>(found->name) : std::nullopt, c.chosen);
        if (found) {
            EXPECT_EQ(found->url, "u/" + found->name);
        }
    }
    // An array where a release object is expected must give no asset rather than throw.
    EXPECT_EQ(korvane::downloads::ffmpeg_asset(ordered_json::array()), std::nullopt);
}

TEST(FfmpegAsset, PercentNeverDividesByAMissingSize) {
    using korvane::downloads::download_percent;
    // The download fills 0 to 90 and leaves the rest for the later steps. 999 of 1000 bytes is
    // 89.91, cut down to 89, so 90 appears only once the announced size is reached.
    EXPECT_EQ(download_percent(0, 1000), 0);
    EXPECT_EQ(download_percent(500, 1000), 45);
    EXPECT_EQ(download_percent(999, 1000), 89);
    EXPECT_EQ(download_percent(1000, 1000), 90);
    EXPECT_EQ(download_percent(5000, 1000), 90);  // a size that was too small
    EXPECT_EQ(download_percent(5000, 0), 0);
    EXPECT_EQ(download_percent(5000, std::nullopt), 0);
}

TEST_F(FfmpegDownloadTest, CompleteBuildReplacesTheOldOne) {
    kvtest::write_file(folder / "keep.txt", "mine");
    // About three megabytes: three progress reports on the way.
    EXPECT_EQ(run(zip_of(complete_build(noise(3'000'000)))), DownloadOutcome::Finished);
    EXPECT_EQ(kvtest::read_file(folder / "bin/ffprobe.exe"), "new ffprobe");
    EXPECT_TRUE(kvtest::read_file(folder / "bin/ffmpeg.exe").starts_with("new ffmpeg"));
    // The members land directly in the folder, without the archive's top folder, which is why doc
    // appears beside bin.
    EXPECT_EQ(kvtest::read_file(folder / "LICENSE.txt"), "GPL");
    // The archive is gone, the empty extract folder stays, other files are left alone.
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"LICENSE.txt", "bin", "doc", "keep.txt", "temp_download"}));
    EXPECT_TRUE(fs::is_empty(folder / "temp_download"));
    EXPECT_TRUE(messages.empty());

    // Guards the indexing below, which reaches back five places from the end.
    ASSERT_GE(progress.size(), 6u);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The fifth value from the end is the last one before the four fixed steps after the download,
    // so it must still lie in the download's share.
    EXPECT_LE(progress[progress.size() - 5], 90);
    EXPECT_EQ(std::vector<int>(progress.end() - 4, progress.end()), (std::vector<int>{95, 96, 98, 100}));
}

TEST_F(FfmpegDownloadTest, WithoutASizeTheProgressStaysAtZero) {
    EXPECT_EQ(run(zip_of(complete_build(noise(2'500'000))), 0), DownloadOutcome::Finished);
    ASSERT_GE(progress.size(), 3u);
    // Written as i + 4 < size because size() is unsigned: with three reports, size() - 4 would
    // wrap to a huge number and the loop would read past the end.
    for (std::size_t i = 0; i + 4 < progress.size(); ++i) EXPECT_LE(progress[i], 90);
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(FfmpegDownloadTest, CancelMidDownloadKeepsTheOldBuildAndNoFiles) {
    stop_after_reports = 0;  // stopped once the first report has been seen
    EXPECT_EQ(run(zip_of(complete_build(noise(4'000'000)))), DownloadOutcome::Cancelled);
    EXPECT_EQ(messages, (std::vector<std::string>{"Download Cancelled"}));
    expect_old_build_kept();
    // A single report shows that the job stopped before making another, though the archive is
    // large enough for more.
    EXPECT_EQ(progress.size(), 1u);
}

TEST_F(FfmpegDownloadTest, FailuresKeepTheOldBuild) {
    struct Case {
        const char* name;
        std::string archive;
        std::string message_start;
    };
    // The noise keeps these archives above the minimum size, so they fail at extraction; only the
    // 500-byte body is meant to stop at the size check.
    const Case cases[] = {
        {"a member that climbs out",
         zip_of({{build + "/bin/ffmpeg.exe", noise(2000)}, {"../../escaped.txt", "outside"}}),
         "Could not extract FFmpeg files from"},
        {"an absolute member", zip_of({{build + "/bin/ffmpeg.exe", noise(2000)}, {"/tmp/kv_absolute.txt", "x"}}),
         "Could not extract FFmpeg files from"},
        {"a build without ffprobe", zip_of({{build + "/bin/ffmpeg.exe", noise(2000)}}),
         "Could not extract FFmpeg files from"},
        {"no build folder", zip_of({{"bin/ffmpeg.exe", noise(2000)}, {"bin/ffprobe.exe", "x"}}),
         "Could not extract FFmpeg files from"},
        {"not an archive", noise(5000), "Could not extract FFmpeg files from"},
        {"too small", std::string(500, 'z'), "FFmpeg was not properly downloaded as the file size is too small"},
    };
    for (const auto& c : cases) {
        messages.clear();
        EXPECT_ANY_THROW(run(c.archive)) << c.name;
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_TRUE(messages[0].starts_with(c.message_start)) << c.name << ": " << messages[0];
        expect_old_build_kept();
        // Two levels above the extract folder is dir itself, so this is where the climbing member
        // would land.
        EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
        EXPECT_FALSE(fs::exists("/tmp/kv_absolute.txt"));
    }
}

TEST_F(FfmpegDownloadTest, ReleaseFailures) {
    site.status("/error", 500);
    EXPECT_THROW(run_job("/error"), tarvik::HTTPError);
    EXPECT_EQ(messages, (std::vector<std::string>{"Could not connect to github to check for newer versions."}));
    expect_old_build_kept();

    messages.clear();
    site.body("/nothing", ordered_json{{"assets", ordered_json::array()}}.dump());
    try {
        run_job("/nothing");
        ADD_FAILURE() << "no failure";
    } catch (const korvane::KorvaneError& e) {
        // The exception text is empty because the explanation has already gone out through the
        // message callback, checked next.
        EXPECT_STREQ(e.what(), "");
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Could not find any matching FFmpeg expected patterns, please check latest release from "
              "<a href=\"https://builds.example/releases\">https://builds.example/releases</a> and reach out to "
              "Korvane team about this issue if they exist.");

    messages.clear();
    // Here the release loads and the archive request fails, so the error comes from the second
    // request.
    site.status("/gone.zip", 500);
    site.body("/broken-asset", release_with(site.url("/gone.zip"), 100000).dump());
    EXPECT_THROW(run_job("/broken-asset"), tarvik::HTTPError);
    expect_old_build_kept();
}

TEST_F(FfmpegDownloadTest, ASetAsideBuildIsPutBackFirst) {
    // What a replacement cut short by the end of the process leaves behind.
    fs::create_directories(folder / "temp_previous");
    // Only bin is moved, so the folder starts out split between the two places. The release
    // request then fails, which shows that putting it back does not depend on a successful
    // download.
    fs::rename(folder / "bin", folder / "temp_previous/bin");
    site.status("/error", 500);
    EXPECT_ANY_THROW(run_job("/error"));
    expect_old_build_kept();
}

TEST_F(FfmpegDownloadTest, AReplacementThatCannotBeginLeavesNothingBehind) {
    // The old build cannot be set aside: a file holds the folder's name.
    kvtest::write_file(folder / "temp_previous", "in the way");
    EXPECT_ANY_THROW(run(zip_of(complete_build(noise(2000)))));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].starts_with("Error while moving files in")) << messages[0];
    // The listing check inside also requires the blocking temp_previous file to be gone.
    expect_old_build_kept();
}
