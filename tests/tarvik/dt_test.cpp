/*
 * Formats a fixed date-time through named fields such as {year-full}, parses ISO text into
 * DateTime values, and pins the tables of phrases and patterns. The formatting cases share one
 * constant that has no zone; the zone test works on a copy. Where the clock is involved, only the
 * year or a difference in minutes is compared, because the exact value changes between runs.
 */
#include "tarvik/dt.h"

#include <gtest/gtest.h>

#include <regex>

#include "tarvik/errors.h"

using tarvik::DateTime;

namespace {

// The hour and fraction are chosen to tell codes apart: 14 becomes 02 and PM on a 12-hour clock,
// and 123 microseconds show the padding to 000123.
const DateTime kMarch5{2019, 3, 5, 14, 7, 0, 123, std::nullopt};

}  // namespace

TEST(DatetimeFormat, PhrasesBecomeCodes) {
    struct Case {
        const char* format;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"Report {year-full}-{month}-{day} {24-hour}:{min}", "Report 2019-03-05 14:07"},
        {"{year}", "19"},  // the earlier row wins
        {"{years}|{yearfull}|{year-name}|{year-fullname}", "19|2019|2019|2019"},
        {"[{}]", "[]"},      // time-zone name, empty without zone
        {"[{tz}{offset}]", "[]"},
        {"{iso}", "2019-03-05T14:07:00"},
        {"{isoformat}", "2019-03-05T14:07:00"},
        {"{hour}|{12-hour}|{24hour}", "02|02|14"},
        {"{sec}|{seconds}|{micro}|{microseconds}", "00|00|000123|000123"},
        {"{minutes}", "07"},
        {"{monthname}|{month-full}", "Mar|March"},
        {"{weekday}|{yearday}|{day-name}|{weekday-fullname}", "2|064|Tue|Tuesday"},
        {"{week}|{monday-week}", "09|09"},
        {"{period}", "PM"},
        {"100%% {{literal}}", "100% {literal}"},
        {"%Y/%m", "2019/03"},  // codes written directly pass through
    };
    for (const auto& c : cases) EXPECT_EQ(tarvik::datetime_format(c.format, kMarch5), c.expected) << c.format;
    // On a Sunday the two week numbers differ.
    EXPECT_EQ(tarvik::datetime_format("{weeks}|{mon-week}", DateTime{2019, 3, 10}), "10|09");
}

TEST(DatetimeFormat, FieldsFromValuesAndTheCurrentTime) {
    // Fields that are not date phrases are filled from the arguments, by position or by name, in
    // the same call.
    EXPECT_EQ(tarvik::dtf("{0}-{name}-{year-full}", kMarch5, "first", fmt::arg("name", 7)), "first-7-2019");
    EXPECT_THROW(tarvik::datetime_format("{nothing}", kMarch5), tarvik::LookupError);
    EXPECT_THROW(tarvik::datetime_format("{0}", kMarch5), tarvik::LookupError);
    EXPECT_THROW(tarvik::datetime_format("a } b", kMarch5), tarvik::ValueError);
    const auto year = std::to_string(tarvik::now().year);
    EXPECT_EQ(tarvik::datetime_format("{year-full}"), year);
}

TEST(DatetimeFormat, ZoneFields) {
    DateTime dt = kMarch5;
    // The offset is -330 minutes, printed as -0530. The name contains %Y so that expanding codes
    // inside an inserted zone name would show up as X2019.
    dt.tz = tarvik::TimeZone{std::chrono::hours(-5) - std::chrono::minutes(30), "X%Y"};
    EXPECT_EQ(tarvik::datetime_format("{tz} {offset} {utc-offset}", dt), "X%Y -0530 -0530");
    // The pair %% has to be consumed first; a plain search for %f would turn %%f into %000123.
    EXPECT_EQ(tarvik::strftime(dt, "%%f %f"), "%f 000123");
}

TEST(DatetimeFromIso, Table) {
    EXPECT_EQ(tarvik::dtiso("2019-07-04T08:30:00"), (DateTime{2019, 7, 4, 8, 30, 0, 0, std::nullopt}));
    // The fraction is read as decimal places, so .5 means 500000 microseconds, not 5.
    EXPECT_EQ(tarvik::datetime_from_iso("2019-07-04T08:30:00.5"), (DateTime{2019, 7, 4, 8, 30, 0, 500000, std::nullopt}));
    EXPECT_EQ(tarvik::datetime_from_iso("2024-02-29T23:59:59.123456"),
              (DateTime{2024, 2, 29, 23, 59, 59, 123456, std::nullopt}));

    struct Bad {
        const char* text;
        bool recognised;  // false: TypeError, true: ValueError
    };
    // Text without separators or without the T is not taken for ISO at all, while text of roughly
    // that shape with a wrong detail is a bad value.
    const std::vector<Bad> bad = {
        {"20190704T083000", false},
        {"July 4th", false},
        {"2019-07-04 08:30:00", false},
        {"2019-07-04T08:30:00Z", true},
        {"2019-07-04T08:30", true},           // seconds missing
        {"2019/07/04T08:30:00", true},        // recognised separators, other form
        {"19-07-04T08:30:00", true},          // two-digit year
        {"2019-02-29T08:30:00", true},        // no such day
        {"2019-07-04T08:30:60", true},        // no such second
        {"2019-07-04T08:30:00.1234567", true},
    };
    for (const auto& b : bad) {
        if (b.recognised) EXPECT_THROW(tarvik::datetime_from_iso(b.text), tarvik::ValueError) << b.text;
        else EXPECT_THROW(tarvik::datetime_from_iso(b.text), tarvik::TypeError) << b.text;
    }
    try {
        tarvik::datetime_from_iso("20190704T083000");
    } catch (const tarvik::TypeError& e) {
        EXPECT_STREQ(e.what(), "String is not in ISO format");
    }
}

TEST(Now, UtcLocalAndZone) {
    const auto utc = tarvik::now(true);
    const auto zoned = tarvik::now(false, tarvik::TimeZone{std::chrono::hours(1), "ONE"});
    EXPECT_FALSE(utc.tz);
    EXPECT_FALSE(tarvik::now().tz);
    ASSERT_TRUE(zoned.tz);
    EXPECT_EQ(zoned.tz->name, "ONE");
    // The zone is one hour ahead, and 61 allows for the minute turning between the two calls.
    // Adding 1440 handles midnight: 00:10 against 23:10 gives 10 - 1390 + 1440 = 60.
    const int diff = ((zoned.hour * 60 + zoned.minute) - (utc.hour * 60 + utc.minute) + 1440) % 1440;
    EXPECT_TRUE(diff == 60 || diff == 61) << diff;
}

TEST(DtExps, TableAndRecognisers) {
    const auto& t = tarvik::dt_exps().datetime;
    ASSERT_EQ(t.format.size(), 24u);
    EXPECT_EQ(t.format.front().first, "%I");
    EXPECT_EQ(t.format.back().first, "%Y-%m-%dT%H:%M:%S");
    // Compares addresses, so both functions must hand out the same table and not an equal copy.
    EXPECT_EQ(&tarvik::datetime_regex(), &t);
    EXPECT_TRUE(std::regex_match("2019 07_04", std::regex(t.date)));
    EXPECT_TRUE(std::regex_match("19/07\\04", std::regex(t.date)));
    EXPECT_TRUE(std::regex_match("08:30.123456", std::regex(t.time)));
    // The time pattern takes a fraction straight after the minutes but no seconds field.
    EXPECT_FALSE(std::regex_match("08:30:00", std::regex(t.time)));
    EXPECT_TRUE(std::regex_match("20190704T08:30", std::regex(t.datetime)));
}
