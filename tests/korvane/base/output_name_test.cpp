/*
 * Checks how a pattern becomes an output name and where the values for it come from.
 * fill_output_name answers nullopt for a pattern it cannot fill, and generate_output_name then
 * uses the default pattern and logs a warning. The values are built from a given time and random
 * source, so a test can control both.
 */
#include "korvane/base/output_name.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "support/config_sandbox.h"
#include "support/fixed_random.h"
#include "support/log_capture.h"

using korvane::OutputNameValues;

namespace {

const OutputNameValues values{"Holiday.2019", "2024-05-06T07-08-09", "a1b2", "0123abcd"};

}  // namespace

TEST(OutputName, FillsThePlaceholders) {
    struct Case {
        const char* pattern;
        std::optional<std::string> name;
    };
    // Doubled braces stand for one literal brace, so "{{source}}" gives "{source}" and the value
    // is not put in. {ext} is accepted but adds nothing: "{rand_8}{ext}" gives just "0123abcd".
    const Case cases[] = {
        {"{source}-korvane-{rand_4}", "Holiday.2019-korvane-a1b2"},
        {"{source}_{datetime}", "Holiday.2019_2024-05-06T07-08-09"},
        {"{rand_8}{ext}", "0123abcd"},
        {"{source}{source}", "Holiday.2019Holiday.2019"},
        {"plain", "plain"},
        {"{{source}} {source}", "{source} Holiday.2019"},
        {"", ""},
        // Not fillable: an unknown or malformed placeholder, a brace without its pair.
        {"{title}", std::nullopt},
        {"{source:>20}", std::nullopt},
        {"{}", std::nullopt},
        {"{source", std::nullopt},
        {"source}", std::nullopt},
        {"{source}}", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(korvane::fill_output_name(c.pattern, values), c.name) << c.pattern;
}

TEST(OutputName, AnUnfillablePatternFallsBackToTheDefaultWithAWarning) {
    kvtest::LogCapture logs;
    EXPECT_EQ(korvane::generate_output_name("{source}-{nope}", values), "Holiday.2019-korvane-a1b2");
    EXPECT_TRUE(logs.has_prefix("WARNING:Output name pattern \"{source}-{nope}\" cannot be filled"));
    // The empty pattern is the default, without a warning.
    kvtest::LogCapture quiet;
    // fill_output_name turns the same empty pattern into an empty name; the default comes in only
    // at this level.
    EXPECT_EQ(korvane::generate_output_name("", values), "Holiday.2019-korvane-a1b2");
    EXPECT_TRUE(quiet.records().empty());
}

TEST(OutputName, ValuesAreDrawnFromTheClockAndTheRandomSource) {
    // tm counts years from 1900 and months from 0, so 124 and 4 mean May 2024. With tm_isdst at
    // -1, mktime works out summer time itself, and the expected hour stays 7 in the machine's own
    // zone.
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 6;
    local.tm_hour = 7;
    local.tm_min = 8;
    local.tm_sec = 9;
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
    kvtest::Sequence random;
    const OutputNameValues v = korvane::output_name_values("clip", random, when);
    EXPECT_EQ(v.source, "clip");
    EXPECT_EQ(v.datetime, "2024-05-06T07-08-09");
    EXPECT_TRUE(std::regex_match(v.rand_4, std::regex("[0-9a-f]{4}"))) << v.rand_4;
    EXPECT_TRUE(std::regex_match(v.rand_8, std::regex("[0-9a-f]{8}"))) << v.rand_8;
    // Every name draws afresh.
    EXPECT_NE(korvane::output_name_values("clip", random, when).rand_8, v.rand_8);
}
