/*
 * Checks the parts around a running command that can be tested without starting one: cutting its
 * output into lines, judging how it ended once its output could not be read, setting its priority,
 * and naming and formatting its log. The process, the system call and the platform are passed in
 * as callables or arguments, so refusals and other platforms can be played through on any machine.
 * The line splitter keeps state between reads, so its feed calls come in stream order and the rest
 * is taken last. Only the log format test writes real files, inside a temporary home.
 */
#include "korvane/worker/command_runner.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "korvane/base/paths.h"
#include "korvane/platform/windows_priority.h"
#include "korvane/worker/conversion_worker.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "tarvik/errors.h"
#include "tarvik/log.h"

using Lines = std::vector<std::string>;

// Each chunk stands for one read from the command. Complete lines go to the callback without their
// line end, and what has no line end yet is held back for the next chunk or for rest().
TEST(OutputLines, EveryLineEndCountsAndBadBytesAreReplaced) {
    struct Case {
        std::vector<std::string> chunks;
        Lines lines;
        std::string rest;
    };
    // In "\n\n\r\r\n" the last two bytes are one line end, which makes four empty lines and not
    // five. The euro sign in the last case is cut after two of its three bytes, so an unfinished
    // character at the end of a chunk has to wait for the next one before it may be replaced as
    // bad.
    const Case cases[] = {
        {{"a\nb\rc\r\nd"}, {"a", "b", "c"}, "d"},
        {{"frame=1\rframe=2\rframe=3\r"}, {"frame=1", "frame=2", "frame=3"}, ""},
        // A "\r\n" split between two reads is one line end.
        {{"a\r", "\nb\r", "", "\n"}, {"a", "b"}, ""},
        {{"a\r", "b\n"}, {"a", "b"}, ""},
        {{"\n\n\r\r\n"}, {"", "", "", ""}, ""},
        {{"par", "tial", " line"}, {}, "partial line"},
        {{"bad \xff byte\n", "cut \xe2\x82", "\xac euro\n"}, {"bad \xEF\xBF\xBD byte", "cut \xE2\x82\xAC euro"}, ""},
    };
    for (const auto& c : cases) {
        // A new splitter for each case: a held back "\r" or half line would otherwise leak into
        // the next one.
        korvane::OutputLines splitter;
        Lines got;
        for (const auto& chunk : c.chunks) splitter.feed(chunk, [&](std::string l) { got.push_back(std::move(l)); });
        EXPECT_EQ(got, c.lines) << ::testing::PrintToString(c.chunks);
        EXPECT_EQ(splitter.rest(""), c.rest) << ::testing::PrintToString(c.chunks);
    }
}

// "one" has already gone to the callback and must not come again. The held "two" is joined with
// the final bytes, and "\r\n" and "\r" both become "\n".
TEST(OutputLines, RestKeepsEverythingNotPassedOnWithPlainLineEnds) {
    korvane::OutputLines splitter;
    splitter.feed("one\rtwo", [](std::string) {});
    EXPECT_EQ(splitter.rest(" more\r\nthree\rfour\n\xff"), "two more\nthree\nfour\n\xEF\xBF\xBD");

    korvane::OutputLines after_cr;
    after_cr.feed("x\r", [](std::string) {});
    // The "\r" has already ended the line "x", so the "\n" that opens the remaining bytes belongs
    // to it and adds no empty line.
    EXPECT_EQ(after_cr.rest("\nlast"), "last");
}

// The kill flag excuses a bad exit status, but not a wait that throws: then nobody knows whether
// the process has ended at all. Exceptions of both types must be turned into a failure and not
// escape.
TEST(OutputFailure, AnEndThatCannotBeWaitedForIsAFailure) {
    struct Case {
        const char* label;
        std::function<int()> wait;
        bool killed;
        bool failed;
    };
    const std::vector<Case> cases = {
        {"clean end", [] { return 0; }, false, false},
        {"error code", [] { return 1; }, false, true},
        {"signal from elsewhere", [] { return -9; }, false, true},
        {"the runner's own kill", [] { return -9; }, true, false},
        {"wait fails", []() -> int { throw tarvik::ProcessError("no process"); }, false, true},
        {"wait fails after a kill", []() -> int { throw std::runtime_error("gone"); }, true, true},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::failed_after_output_error(c.wait, c.killed), c.failed) << c.label;
}

TEST(Priority, LevelsPerPlatform) {
    namespace w = korvane::platform::windows;
    // Lower nice values mean higher priority, so this list runs from the most to the least
    // favoured, in the order the levels are offered.
    const std::vector<std::pair<std::string, int>> nice = {{"Realtime", -20},    {"High", -10},
                                                           {"Above Normal", -5}, {"Normal", 0},
                                                           {"Below Normal", 10}, {"Idle", 20}};
    const std::vector<std::pair<std::string, int>> windows = {
        {"Realtime", w::REALTIME_PRIORITY_CLASS},        {"High", w::HIGH_PRIORITY_CLASS},
        {"Above Normal", w::ABOVE_NORMAL_PRIORITY_CLASS}, {"Normal", w::NORMAL_PRIORITY_CLASS},
        {"Below Normal", w::BELOW_NORMAL_PRIORITY_CLASS}, {"Idle", w::IDLE_PRIORITY_CLASS}};
    for (auto [p, expected] : {std::pair{tarvik::Platform::Linux, nice}, std::pair{tarvik::Platform::MacOS, nice},
                               std::pair{tarvik::Platform::Windows, windows}}) {
        std::vector<std::pair<std::string, int>> got;
        for (const auto& level : korvane::priority_levels(p)) got.emplace_back(std::string(level.name), level.value);
        EXPECT_EQ(got, expected);
        for (const auto& [name, value] : expected) EXPECT_EQ(korvane::priority_value(name, p), value);
        // Names are matched with their exact case; an unknown one gives no value instead of
        // falling back to a default.
        EXPECT_EQ(korvane::priority_value("normal", p), std::nullopt);
    }
    // The table above compares the constants with themselves, so two of them are pinned here to
    // the numbers Windows uses.
    EXPECT_EQ(w::NORMAL_PRIORITY_CLASS, 0x20);
    EXPECT_EQ(w::IDLE_PRIORITY_CLASS, 0x40);
}

TEST(Priority, ARefusedPriorityIsAWarningAndTheCommandGoesOn) {
    struct Case {
        std::string name;
        int error;  // what the system answers: 0 accepts
        std::string logged;
    };
    const std::vector<Case> cases = {
        // Raising the priority needs rights a user may not have.
        {"Realtime", EPERM, "WARNING|The system refused the priority Realtime"},
        {"High", EACCES, "WARNING|The system refused the priority High"},
        {"Below Normal", 0, "INFO|Set command priority to Below Normal"},
        // Anything else is still an error.
        {"High", ESRCH, "ERROR|Could not set process priority to High"},
    };
    for (const auto& c : cases) {
        kvtest::LogCapture log{"korvane-core", kvtest::level_bar_message};
        std::optional<int> asked;
        korvane::apply_priority(
            c.name,
            [&](int value) {
                // Noted before the error is raised, so the refused cases also show that the right
                // value was asked for.
                asked = value;
                if (c.error) tarvik::raise_os_error(c.error, "could not set priority");
            },
            tarvik::Platform::Linux);
        // Reaching this line already shows that the error did not leave apply_priority, which
        // would have stopped the command.
        EXPECT_EQ(asked, korvane::priority_value(c.name, tarvik::Platform::Linux));
        EXPECT_TRUE(log.text().starts_with(c.logged)) << log.text();
    }
}

TEST(ConversionLog, FileName) {
    const std::string date = "2024-01-31T12.30.05";
    const std::string sixty_four(64, 'a');
    struct Case {
        std::string log_name;
        tarvik::Platform platform;
        std::string expected;
    };
    // Names are cut to 64 characters: 63 times "x" plus "é" is 64 characters but 65 bytes, and
    // only "èà" is dropped. An empty name leaves two underscores in a row. Linux drops just the
    // slash, while Windows also loses the colon, quotes and question mark.
    const Case cases[] = {
        {"My Film", tarvik::Platform::Linux, "vane_conversion_My Film_2024-01-31T12.30.05.log"},
        {"", tarvik::Platform::Linux, "vane_conversion__2024-01-31T12.30.05.log"},
        {sixty_four + "bcd", tarvik::Platform::Linux, "vane_conversion_" + sixty_four + "_" + date + ".log"},
        // The cut counts characters, not bytes.
        {std::string(63, 'x') + "éèà", tarvik::Platform::Linux, "vane_conversion_" + std::string(63, 'x') + "é_" + date + ".log"},
        {"a/b", tarvik::Platform::Linux, "vane_conversion_ab_2024-01-31T12.30.05.log"},
        {"Film: \"Act\" 1?", tarvik::Platform::Linux, "vane_conversion_Film: \"Act\" 1?_" + date + ".log"},
        {"Film: \"Act\" 1?", tarvik::Platform::Windows, "vane_conversion_Film Act 1_" + date + ".log"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(korvane::conversion_log_name(c.log_name, date, c.platform), c.expected) << c.log_name;
}

TEST(ConversionLog, LineFormat) {
    // Must come before the first use of logs_dir(), so that the files are made and removed in the
    // temporary home and not among the user's own logs.
    kvtest::IsolatedHome home;
    std::filesystem::create_directories(korvane::logs_dir());
    auto& log = tarvik::logging::get_logger("korvane-test-conversion-log");
    // Without this level the DEBUG case could be filtered out before it reaches the handler.
    log.set_level(tarvik::logging::DEBUG);
    log.set_propagate(false);
    struct Case {
        int level;
        std::string message;
        std::vector<std::string> lines;  // "@ " stands for the time stamp and " - "
    };
    const Case cases[] = {
        {tarvik::logging::INFO, "Running command: ffmpeg -i in.mkv", {"@Running command: ffmpeg -i in.mkv"}},
        {tarvik::logging::DEBUG, "Using work dir: /w", {"@Using work dir: /w"}},
        {tarvik::logging::INFO, "", {"@"}},
        // The rest of a stream: its lines follow without time stamps.
        {tarvik::logging::INFO, "frame=10\nframe=20\n", {"@frame=10", "frame=20", ""}},
        {tarvik::logging::ERROR, "Überschrift ✓", {"@Überschrift ✓"}},
    };
    const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - )");
    for (const auto& c : cases) {
        auto handler = korvane::conversion_log_handler("format test");
        log.add_handler(handler);
        log.log(c.level, c.message);
        // Taken off before the file is read, and so that the next case's message goes only to its
        // own new handler.
        tarvik::remove_file_handlers(log);
        const auto path = korvane::logs_dir();
        std::string content;
        for (const auto& f : std::filesystem::directory_iterator(path)) {
            content = kvtest::read_file(f.path());
            // Each case must find only its own file, because content keeps just the last one read.
            std::filesystem::remove(f.path());
        }
        std::vector<std::string> lines;
        // The message "frame=10\nframe=20\n" gets one more line end from the log, so the file ends
        // in two and the last of its three lines is empty.
        size_t start = 0;
        while (start < content.size()) {
            size_t end = content.find('\n', start);
            lines.push_back(content.substr(start, end - start));
            start = end + 1;
        }
        // The loop below indexes both lists together, so a different count has to stop the test
        // here.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.message;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (c.lines[i].rfind("@", 0) == 0) {
                std::smatch m;
                ASSERT_TRUE(std::regex_search(lines[i], m, stamp)) << lines[i];
                EXPECT_EQ(m.suffix().str(), c.lines[i].substr(1));
            } else {
                EXPECT_EQ(lines[i], c.lines[i]);
            }
        }
    }
}
