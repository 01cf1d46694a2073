#pragma once
// Date-time texts: readable phrases such as {year-full} turned into strftime
// codes, ISO date-time texts, and the current time.

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik {

// A fixed offset from UTC with its name ("UTC", "CET", ...).
struct TimeZone {
    std::chrono::seconds offset{0};
    std::string name;
    static TimeZone utc() { return {std::chrono::seconds(0), "UTC"}; }
    bool operator==(const TimeZone&) const = default;
};

// A calendar date and time to the microsecond, with or without a time zone.
struct DateTime {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    std::optional<TimeZone> tz;
    bool operator==(const DateTime&) const = default;
};

// The phrase table: for each strftime code, the phrases that stand for it,
// applied in this order; and the date, time and date-time recognisers.
struct DatetimeExps {
    std::vector<std::pair<std::string, std::string>> format;  // (code, phrase pattern)
    std::string date;
    std::string time;
    std::string datetime;
};
struct DtExps {
    DatetimeExps datetime;
};
const DtExps& dt_exps();
// The same table with member access.
inline const DatetimeExps& datetime_regex() { return dt_exps().datetime; }

// strftime-style formatting of a date-time; %f (microseconds), %z (offset)
// and %Z (zone name) are empty-safe for a date-time without zone.
std::string strftime(const DateTime& dt, std::string_view format);

namespace detail {
std::string datetime_format_args(std::string_view desired_format, const std::optional<DateTime>& dt,
                                 fmt::format_args args);
}

// Replaces the phrases by their codes, fills the remaining {0} / {name} fields
// from `args` (fmt::arg("name", v) for named ones), then formats the date-time
// (now when absent). A field nothing fills fails with LookupError; a malformed
// template with ValueError.
template <class... Args>
std::string datetime_format(std::string_view desired_format, const std::optional<DateTime>& datetime_instance = {},
                            const Args&... args) {
    return detail::datetime_format_args(desired_format, datetime_instance, fmt::make_format_args(args...));
}
template <class... Args>
std::string dtf(std::string_view desired_format, const std::optional<DateTime>& datetime_instance = {},
                const Args&... args) {
    return detail::datetime_format_args(desired_format, datetime_instance, fmt::make_format_args(args...));
}

// Reads "YYYY-MM-DDTHH:MM:SS" with an optional fraction of the second into a
// date-time without zone. Not recognised at the start: TypeError "String is not
// in ISO format"; recognised but not of that form: ValueError.
DateTime datetime_from_iso(std::string_view iso_string);
inline DateTime dtiso(std::string_view iso_string) { return datetime_from_iso(iso_string); }

// The current date-time: UTC without zone, local without zone, or in `tz`
// (carrying it).
DateTime now(bool utc = false, std::optional<TimeZone> tz = std::nullopt);

}  // namespace tarvik
