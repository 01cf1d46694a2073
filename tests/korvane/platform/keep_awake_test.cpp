/*
 * Checks that the sleep calls reach a setter function with the right flags on Windows only, and
 * that a setter that throws leads to a log entry, not to an exception in the caller. The setter
 * and the platform are passed in, so the Windows path can be tested on any system.
 */
#include "korvane/platform/keep_awake.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/log_capture.h"
#include "tarvik/errors.h"

namespace {

// Shared by the whole file because the recorder is a plain function without captures; clear it
// before counting calls.
std::vector<std::uint32_t> calls;
void record_state(std::uint32_t flags) { calls.push_back(flags); }
void refuse_state(std::uint32_t) { throw tarvik::OSError("SetThreadExecutionState failed", 5); }

}  // namespace

TEST(KeepAwake, AsksWindowsAndDoesNothingElsewhere) {
    calls.clear();
    {
        kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
        korvane::prevent_sleep_mode(tarvik::Platform::Windows, record_state);
        korvane::allow_sleep_mode(tarvik::Platform::Windows, record_state);
        // Asking sends the top bit plus 1, and allowing sends the top bit alone, in that order.
        EXPECT_EQ(calls, (std::vector<std::uint32_t>{2147483649u, 2147483648u}));
        EXPECT_EQ(log.text(),
                  "DEBUG|System has been asked to not sleep\n"
                  "DEBUG|System has been allowed to enter sleep mode again\n");
    }
    calls.clear();
    kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
    for (auto p : {tarvik::Platform::Linux, tarvik::Platform::MacOS}) {
        korvane::prevent_sleep_mode(p, record_state);
        korvane::allow_sleep_mode(p, record_state);
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(log.text(), "");
    // The real call outside Windows is a no-op as well.
    korvane::prevent_sleep_mode();
    korvane::allow_sleep_mode();
}

TEST(KeepAwake, FailuresAreLoggedWithTheirTrace) {
    kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
    // Neither call may let the exception out, or the second would never run.
    korvane::prevent_sleep_mode(tarvik::Platform::Windows, refuse_state);
    korvane::allow_sleep_mode(tarvik::Platform::Windows, refuse_state);
    const auto text = log.text();
    EXPECT_NE(text.find("ERROR|Could not prevent system from possibly going to sleep during conversion"),
              std::string::npos);
    EXPECT_NE(text.find("ERROR|Could not allow system to resume sleep mode"), std::string::npos);
    EXPECT_NE(text.find("SetThreadExecutionState failed"), std::string::npos) << text;
}
