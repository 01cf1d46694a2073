/*
 * Checks the two directions between time texts and durations: a text with colons is read into
 * seconds, and a duration is written as hours, minutes and seconds with a day count where needed.
 * Neither direction throws on the bad input tried here; it gives a fallback value and logs a line,
 * so the cases compare both result and log.
 */
#include "korvane/probe/time_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"

using namespace std::chrono_literals;

TEST(TimeToNumber, ReadsTimeTexts) {
    struct Case {
        std::string text;
        double seconds;
        std::string log;  // expected log line, empty for none
    };
    // Pieces weigh 60 times more toward the left: 1:01:01 is 3600 + 60 + 1 = 3661. An unreadable
    // piece also discards what stood before it, so 1:x:05 gives 5 and not 3605. A bad fraction
    // gives 0 for the whole text.
    const std::vector<Case> cases = {
        {"90", 90, ""},
        {"90.5", 90.5, ""},
        {"2:03", 123, ""},
        {"1:01:01", 3661, ""},
        {"1:00:00:00", 216000, ""},  // each further piece weighs 60 times more
        {"0:01.05", 1.05, ""},       // five hundredths, not five tenths
        {"0:00.5", 0.5, ""},
        {"1:30.", 90, ""},
        {"1:30...", 90, ""},
        {"1.2.3", 1, ""},  // two points: no fraction
        {"1:x:05", 5, "INFO|Not a valid int for time conversion: x\n"},
        {"x:05", 5, "INFO|Not a valid int for time conversion: x\n"},
        {"1:00.5a", 0, "INFO|bad micro value\n"},
        {"", 0, "INFO|Not a valid int for time conversion: \n"},
    };
    for (const auto& c : cases) {
        kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
        EXPECT_DOUBLE_EQ(korvane::time_to_number(c.text), c.seconds) << c.text;
        EXPECT_EQ(log.text(), c.log) << c.text;
    }
}

TEST(TimedeltaToStr, ShowsHoursMinutesSecondsAndDays) {
    using std::chrono::duration;
    struct Case {
        std::chrono::microseconds d;
        std::string text;
    };
    // Fractions are dropped, not rounded, so 59.999 s shows 0:00:59. A negative duration is split
    // into a negative day count and a positive rest: -1 s is -1 day plus 86399 s, or 23:59:59.
    const std::vector<Case> cases = {
        {1h + 2min + 3900ms, "1:02:03"},
        {0s, "0:00:00"},
        {30s, "0:00:30"},
        {59999ms, "0:00:59"},
        {23h + 59min + 59s, "23:59:59"},
        {24h + 1s, "1 day, 0:00:01"},
        {std::chrono::days(2) + 3h, "2 days, 3:00:00"},
        {-1s, "-1 day, 23:59:59"},
        {-std::chrono::days(2), "-2 days, 0:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::timedelta_to_str(c.d), c.text) << c.d.count();

    // Other duration types, and a fraction held in a floating duration.
    EXPECT_EQ(korvane::timedelta_to_str(duration<double>(3.9)), "0:00:03");
    EXPECT_EQ(korvane::timedelta_to_str(std::chrono::hours(25)), "1 day, 1:00:00");
}

TEST(TimedeltaToStr, AnythingButADurationIsNotAvailable) {
    {
        kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
        EXPECT_EQ(korvane::timedelta_to_str(std::any(5.0)), "N/A");
        EXPECT_EQ(log.text(), "WARNING|Wanted timedelta found but found double\n");
    }
    {
        kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
        EXPECT_EQ(korvane::timedelta_to_str(std::any()), "N/A");
        // For an empty value only the start of the message is checked, since the type name printed
        // after it depends on the platform.
        EXPECT_NE(log.text().find("WARNING|Wanted timedelta found but found "), std::string::npos);
    }
    // This capture must stay empty: whole and floating durations held in std::any are both
    // recognised and log nothing.
    kvtest::LogCapture log{"korvane", kvtest::level_bar_message};
    EXPECT_EQ(korvane::timedelta_to_str(std::any(std::chrono::seconds(61))), "0:01:01");
    EXPECT_EQ(korvane::timedelta_to_str(std::any(std::chrono::duration<double>(7.5))), "0:00:07");
    EXPECT_EQ(log.text(), "");
}
