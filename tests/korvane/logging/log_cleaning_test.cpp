/*
 * Fills a private log folder with files of chosen names, contents and modification times, runs
 * clean_logs on it, and checks what is left. Two clocks are involved: the date in a file's name
 * decides whether it is old, while the modification time marks the log still in use and is set
 * separately. Old GUI logs are deleted, old conversion logs move into one zip, and younger
 * conversion logs lose their noise lines if there is enough noise to be worth it. The remaining
 * tests cover the reported progress, the unchanged working folder, odd bytes, and an archive that
 * cannot be written.
 */
#include "korvane/logging/log_cleaning.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <regex>
#include <set>
#include <thread>

#include "support/log_capture.h"
#include "support/test_support.h"
#include "tarvik/log.h"

namespace fs = std::filesystem;
using kvtest::read_file;
using kvtest::write_file;
using V = std::vector<std::string>;

namespace {

// The name time of a log made `days` ago, as file_date writes it.
std::string stamp(double days) {
    // Whole days are turned into seconds, 86400 to the day, so a log of 13 days and one of 15 fall
    // on either side of the fourteen-day limit with a day to spare.
    const auto t = std::chrono::system_clock::to_time_t(
        std::chrono::system_clock::now() - std::chrono::seconds(static_cast<long long>(days * 86400)));
    std::tm tm{};
    // The name carries local time, so the conversion must be the local one; UTC would shift the
    // age by the zone's offset.
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H.%M.%S", &tm);
    return buf;
}

void set_mtime(const fs::path& p, std::chrono::seconds ago) {
    const std::time_t t = std::time(nullptr) - static_cast<std::time_t>(ago.count());
    // The pair is access time, then modification time; both get the same whole second.
    const timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

V listing(const fs::path& dir) {
    V out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared
    // with an expected list.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::pair<std::string, std::string>> zip_entries(const fs::path& p) {
    std::vector<std::pair<std::string, std::string>> out;
    struct archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    // Checks the opening by itself, because the loop below ends in the same way on a failure as at
    // the end of the archive, and would just return fewer entries.
    EXPECT_EQ(archive_read_open_filename(a, p.c_str(), 16384), ARCHIVE_OK);
    archive_entry* e;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        std::string data;
        char buf[8192];
        la_ssize_t n;
        while ((n = archive_read_data(a, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
        out.emplace_back(archive_entry_pathname(e), data);
    }
    archive_read_free(a);
    // Sorted by name, so the tests can address entries by position whatever order they were
    // written in.
    std::sort(out.begin(), out.end());
    return out;
}

// These are the two kinds of line the cleaning removes. They are 37 and 33 characters long, which
// the noise limit of 100 is measured against.
const std::string noise_line = "[hevc @ 0x55d0c] Skipping NAL unit 62";
const std::string repeat_line = "    Last message repeated 3 times";

// A conversion log whose noise lines amount to well over 100 characters.
std::string noisy_log() {
    // Five rounds give 5 * (37 + 33) = 350 characters of noise, before counting line breaks. The
    // lone carriage return near the end must come out as an ordinary line break.
    std::string text = "frame=1 fps=0.0\n";
    for (int i = 0; i < 5; ++i) text += noise_line + "\n" + repeat_line + "\n";
    return text + "frame=2\rframe=3\nDone\n";
}

// Gives each test its own home with an empty log folder. The home is a member, so it is in place
// before SetUp asks it for the path and lasts until TearDown is done. The starting folder is kept
// both to restore it and to compare against.
class LogCleaning : public testing::Test {
protected:
    void SetUp() override {
        logs_ = home_.data_home() / "Korvane/logs";
        fs::create_directories(logs_);
        start_ = fs::current_path();
    }
    void TearDown() override { fs::current_path(start_); }
    fs::path log(const std::string& name, const std::string& text, std::chrono::seconds modified_ago) {
        const fs::path p = logs_ / name;
        write_file(p, text);
        // Has to follow the write, which would otherwise set the modification time back to now.
        set_mtime(p, modified_ago);
        return p;
    }
    kvtest::IsolatedHome home_;
    fs::path logs_;
    fs::path start_;
};

}  // namespace

TEST(LogNameTime, ReadsTheLast19CharactersBeforeTheEnding) {
    EXPECT_TRUE(korvane::detail::log_name_time("vane_gui_2024-01-31T12.30.05.log"));
    EXPECT_TRUE(korvane::detail::log_name_time("vane_conversion_a b_2024-02-29T00.00.00.log"));
    // One flaw per name: no date, month 13, 29 February in a year that is not a leap year, hour
    // 25, an X in place of the T, and a name shorter than 19 characters. The accepted 2024-02-29
    // is the leap year counterpart.
    const char* unreadable[] = {"vane_gui.log", "vane_gui_2024-13-01T00.00.00.log", "vane_gui_2023-02-29T00.00.00.log",
                                "vane_gui_2024-01-31T25.00.00.log", "vane_gui_2024-01-31X12.30.05.log", "x.log"};
    for (const char* n : unreadable) EXPECT_FALSE(korvane::detail::log_name_time(n)) << n;
}

TEST_F(LogCleaning, FourteenDayRuleZipAndStrippedLines) {
    const auto hour = std::chrono::hours(1);
    const std::string gui_young = "vane_gui_" + stamp(13) + ".log";
    const std::string gui_old = "vane_gui_" + stamp(15) + ".log";
    // With no readable date the age cannot be told, and such a GUI log is expected to be deleted
    // like an old one.
    const std::string gui_undated = "vane_gui_crashed.log";
    const std::string conv_old = "vane_conversion_clip_" + stamp(20) + ".log";
    // The digit runs straight into the year, as in vane_22024-..., so the date is found by
    // counting back from the ending and not by looking for an underscore.
    const std::string conv_2 = "vane_2" + stamp(30) + ".log";
    const std::string conv_young = "vane_conversion_noisy_" + stamp(2) + ".log";
    const std::string conv_quiet = "vane_conversion_quiet_" + stamp(2) + ".log";
    const std::string conv_busy = "vane_conversion_running_" + stamp(0) + ".log";
    log(gui_young, "g", hour);
    log(gui_old, "g", hour);
    log(gui_undated, "g", hour);
    log(conv_old, noisy_log(), hour * 2);
    log(conv_2, "old line\n", hour * 2);
    log(conv_young, noisy_log(), hour);
    // One noise line of 37 characters stays below the limit, so this file must keep even that
    // line.
    const std::string few = "a\n" + noise_line + "\nb\n";  // less than 100 characters of noise
    log(conv_quiet, few, hour);
    log(conv_busy, noisy_log(), std::chrono::seconds(0));  // the worker's current log
    log("notes.txt", "keep " + noise_line, hour * 2);
    // Old by its name and named like a conversion log, but without the .log ending, so it must be
    // left alone.
    const std::string not_a_log = "vane_conversion_x_" + stamp(20) + ".txt";
    log(not_a_log, noise_line, hour);

    kvtest::LogCapture capture;
    std::vector<int> progress;
    int events = 0;
    korvane::clean_logs(
        logs_, [&](int p) { progress.push_back(p); }, [&] { ++events; });

    const V after = listing(logs_);
    V zips;
    // The zip is named after the moment of the run, so it is found by its ending and its name is
    // then checked by pattern.
    std::copy_if(after.begin(), after.end(), std::back_inserter(zips), [](const std::string& n) { return n.ends_with(".zip"); });
    ASSERT_EQ(zips.size(), 1u) << capture.text();
    EXPECT_TRUE(std::regex_match(zips[0], std::regex(R"(vane_conversion_logs_\d{4}-\d\d-\d\dT\d\d\.\d\d\.\d\d\.zip)")))
        << zips[0];
    V expected = {gui_young, conv_young, conv_quiet, conv_busy, "notes.txt", not_a_log, zips[0]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after, expected);

    // The old conversion logs went into the zip under their bare names, stripped.
    const std::string stripped = "frame=1 fps=0.0\nframe=2\nframe=3\nDone";
    const auto entries = zip_entries(logs_ / zips[0]);
    ASSERT_EQ(entries.size(), 2u);
    // "vane_2" sorts before "vane_c", which puts this entry first. It has no noise and keeps its
    // final line break, unlike the stripped log after it.
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{conv_2, "old line\n"}));
    EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{conv_old, stripped}));

    EXPECT_EQ(read_file(logs_ / conv_young), stripped);
    EXPECT_EQ(read_file(logs_ / conv_quiet), few);
    EXPECT_EQ(read_file(logs_ / conv_busy), noisy_log());  // never rewritten while it may be written

    EXPECT_TRUE(capture.has("DEBUG:Deleting " + gui_old));
    EXPECT_TRUE(capture.has("DEBUG:Deleting " + gui_undated));
    EXPECT_FALSE(capture.has("DEBUG:Deleting " + gui_young));
    EXPECT_TRUE(capture.has("DEBUG:Adding " + conv_old + " to be compress"));
    EXPECT_TRUE(capture.has("DEBUG:Adding " + conv_2 + " to be compress"));
    // The text is plain ASCII, so its size in bytes equals the number of characters the message
    // reports.
    const auto before_len = noisy_log().size();
    EXPECT_TRUE(capture.has("DEBUG:Compressed " + conv_young + " from " + std::to_string(before_len) +
                            " characters to " + std::to_string(stripped.size())))
        << capture.text();

    // Progress: i / count * 75 before each entry, then 95 and 100.
    const std::size_t count = 10;
    ASSERT_EQ(progress.size(), count + 2);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(progress[i], static_cast<int>(i * 75 / count));
    EXPECT_EQ(progress[count], 95);
    EXPECT_EQ(progress[count + 1], 100);
    EXPECT_EQ(events, static_cast<int>(count));

    EXPECT_EQ(fs::current_path(), start_);
}

TEST_F(LogCleaning, TheWorkingFolderNeverChanges) {
    // Other threads read the working folder: it stays put even while the zip is
    // written. A log big enough that writing it takes a while gives the watcher
    // time to see any change.
    std::string big;
    // A xorshift generator with a fixed start gives the same digits on each run. Random digits
    // compress poorly, so about 2 MiB of them keeps the zip writer busy.
    std::uint64_t x = 88172645463325252ULL;
    while (big.size() < (2u << 20)) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        big += std::to_string(x) + "\n";
    }
    log("vane_conversion_big_" + stamp(20) + ".log", big, std::chrono::hours(1));
    log("vane_conversion_b_" + stamp(0) + ".log", "", std::chrono::seconds(0));
    std::atomic<bool> done{false};
    std::set<fs::path> seen;
    std::thread watcher([&] {
        while (!done) {
            std::error_code ec;
            // Uses the form that reports through an error code, because an exception leaving the
            // thread function would end the whole program.
            seen.insert(fs::current_path(ec));
        }
    });
    korvane::clean_logs(logs_);
    done = true;
    // The set has no lock of its own, so it may be read here only after the thread has ended.
    watcher.join();
    EXPECT_EQ(seen, (std::set<fs::path>{start_}));
}

TEST_F(LogCleaning, LengthsCountCharactersAndUndecodableBytesAreDropped) {
    // 40 two-byte letters per noise line: over 100 characters of noise, counted as characters.
    std::string text = "keep \xFF\xFEthis\n";
    const std::string wide_noise = "Skipping NAL unit " + [] {
        std::string s;
        for (int i = 0; i < 40; ++i) s += "\xC3\xA9";
        return s;
    }();
    for (int i = 0; i < 2; ++i) text += wide_noise + "\n";
    const std::string name = "vane_conversion_u_" + stamp(1) + ".log";
    log(name, text, std::chrono::hours(1));
    // Modified an hour later than the log under test, so this one takes the place of the log in
    // use and the other is free to be rewritten.
    log("vane_conversion_newer_" + stamp(0) + ".log", "", std::chrono::seconds(0));
    kvtest::LogCapture capture;
    korvane::clean_logs(logs_);
    EXPECT_EQ(read_file(logs_ / name), "keep this");
    // Read without the two bad bytes: 10 + 2 * (18 + 40 + 1) = 128 characters.
    EXPECT_TRUE(capture.has("DEBUG:Compressed " + name + " from 128 characters to 9")) << capture.text();
}

TEST_F(LogCleaning, ArchiveFailurePassesOnAndDeletesNothing) {
    const std::string old = "vane_conversion_a_" + stamp(20) + ".log";
    log(old, "x\n", std::chrono::hours(1));
    // The age is worked out backwards from now so that the modification time lands on second
    // 160000000. The date in the name stays 20 days old, so the file is still picked for the zip.
    // Zip dates start in 1980.
    set_mtime(logs_ / old, std::chrono::seconds(std::time(nullptr) - 160000000));  // 1975: no zip can hold it
    log("vane_conversion_b_" + stamp(0) + ".log", "", std::chrono::seconds(0));
    EXPECT_ANY_THROW(korvane::clean_logs(logs_));
    EXPECT_EQ(fs::current_path(), start_);
    EXPECT_TRUE(fs::exists(logs_ / old));  // nothing deleted
    // A zip that was begun before the failure must not be left behind either.
    for (const auto& n : listing(logs_)) EXPECT_FALSE(n.ends_with(".zip")) << n;
}

TEST_F(LogCleaning, NothingOldMeansNoZip) {
    log("vane_gui_" + stamp(1) + ".log", "g", std::chrono::hours(1));
    std::vector<int> progress;
    korvane::clean_logs(logs_, [&](int p) { progress.push_back(p); });
    EXPECT_EQ(listing(logs_).size(), 1u);
    // One entry reports 0 * 75 / 1 = 0 and the end reports 100. The 95 is missing because there
    // was no zip to write.
    EXPECT_EQ(progress, (std::vector<int>{0, 100}));
}
