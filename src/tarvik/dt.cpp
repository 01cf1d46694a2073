/*
 * Turns phrase templates into date-time texts, reads ISO texts back and asks the clock for the
 * current time. A template goes through the phrase patterns, which leave strftime codes, then
 * through fmt, which fills the remaining fields, and last through strftime. That order matters,
 * because a phrase still in braces would look to fmt like a field. The phrase table and the
 * patterns compiled from it are shared by the calls and stay unchanged once built. A day count
 * from 1970 supplies the weekday and day of the year that the C library expects.
 */
#include "tarvik/dt.h"

#include <cstdlib>
#include <ctime>
#include <regex>

#include "tarvik/errors.h"

namespace tarvik {

namespace {

// Braces are literal in every phrase pattern.
const DtExps g_dt_exps{DatetimeExps{
    {
        {"%I", R"(\{(?:12)?-?hours?\})"},
        {"%H", R"(\{24-?hours?\})"},
        {"%S", R"(\{seco?n?d?s?\})"},
        {"%M", R"(\{minu?t?e?s?\})"},
        {"%f", R"(\{micro-?(?:second)?s?\})"},
        {"%Z", R"(\{(?:(tz|time-?zone))?\})"},
        {"%y", R"(\{years?\})"},
        {"%Y", R"(\{years?-?(?:(full|name|full-?name))?s?\})"},
        {"%m", R"(\{months?\})"},
        {"%b", R"(\{months?-?name\})"},
        {"%B", R"(\{months?-?(?:(full|full-?name))?s?\})"},
        {"%d", R"(\{days?\})"},
        {"%w", R"(\{week-?days?\})"},
        {"%j", R"(\{year-?days?\})"},
        {"%a", R"(\{(?:week)?-?days?-?name\})"},
        {"%A", R"(\{(?:week)?-?days?-?fullname\})"},
        {"%U", R"(\{weeks?\})"},
        {"%W", R"(\{mon(?:day)?-?weeks?\})"},
        {"%x", R"(\{date\})"},
        {"%X", R"(\{time\})"},
        {"%c", R"(\{date-?time\})"},
        {"%z", R"(\{(?:utc)?-?offset\})"},
        {"%p", R"(\{periods?\})"},
        {"%Y-%m-%dT%H:%M:%S", R"(\{iso-?(?:format)?\})"},
    },
    R"(((?:[\d]{2}|[\d]{4})[\- _\\/]?[\d]{2}[\- _\\/]?[\d]{2}))",
    R"(([\d]{2}:[\d]{2}(?:\.[\d]{6})?))",
    R"(((?:[\d]{2}|[\d]{4})[\- _\\/]?[\d]{2}[\- _\\/]?[\d]{2}T[\d]{2}:[\d]{2}(?:\.[\d]{6})?))",
}};

// The patterns are compiled on the first call and kept in table order. The order decides overlaps:
// "{year}" fits both the %y and the %Y pattern and becomes %y because that row comes first.
const std::vector<std::pair<std::string, std::regex>>& compiled_rows() {
    static const auto rows = [] {
        std::vector<std::pair<std::string, std::regex>> out;
        for (const auto& [code, pattern] : g_dt_exps.datetime.format) out.emplace_back(code, std::regex(pattern));
        return out;
    }();
    return rows;
}

// Century years are leap years when 400 divides them: 2000 is one, 1900 is not.
bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table unchecked.
int days_in_month(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
long long days_from_civil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day falls at the end of its year; January and
    // February belong to the year before.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted by 399 to round down to their
    // 400-year block.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day within the March-based year: 1 March gives 0, 1 January gives 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A block of 400 years has 146097 days. For 1970-01-01 the block is 4 and doe is 135080, so
    // 584388 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

std::tm to_tm(const DateTime& dt) {
    std::tm t{};
    t.tm_year = dt.year - 1900;
    t.tm_mon = dt.month - 1;
    t.tm_mday = dt.day;
    t.tm_hour = dt.hour;
    t.tm_min = dt.minute;
    t.tm_sec = dt.second;
    const long long days = days_from_civil(dt.year, static_cast<unsigned>(dt.month), static_cast<unsigned>(dt.day));
    // The remainder can be as low as -6 before 1970, and adding 11 keeps it positive: day 0 gives
    // 4, day -1 gives 3.
    t.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    t.tm_yday = static_cast<int>(days - days_from_civil(dt.year, 1, 1));
    t.tm_isdst = -1;
    return t;
}

std::string c_strftime(const std::tm& t, const std::string& format) {
    if (format.empty()) return {};
    // The trailing blank tells an empty result from a buffer that was too small.
    const std::string f = format + " ";
    std::string buf(f.size() * 4 + 64, '\0');
    for (;;) {
        const std::size_t n = std::strftime(buf.data(), buf.size(), f.c_str(), &t);
        if (n > 0) {
            // The count leaves out the closing null, so one less drops the added blank.
            buf.resize(n - 1);
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

// The sign is taken before the absolute value, and seconds appear when they are not zero: -12600
// gives "-0330", 3661 gives "+010101".
std::string offset_text(std::chrono::seconds off) {
    long long s = off.count();
    const char sign = s < 0 ? '-' : '+';
    s = std::llabs(s);
    std::string out = fmt::format("{}{:02d}{:02d}", sign, s / 3600, (s / 60) % 60);
    if (s % 60) out += fmt::format("{:02d}", s % 60);
    return out;
}

DateTime from_time(std::chrono::system_clock::time_point tp, bool local) {
    // Rounding down keeps the microseconds in 0..999999 before 1970 too: -0.25 s becomes second -1
    // and 750000 microseconds.
    const auto secs = std::chrono::floor<std::chrono::seconds>(tp);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(tp - secs).count();
    const std::time_t t = std::chrono::system_clock::to_time_t(secs);
    std::tm tm{};
    if (local) localtime_r(&t, &tm);
    else gmtime_r(&t, &tm);
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                    static_cast<int>(micros), std::nullopt};
}

}  // namespace

const DtExps& dt_exps() { return g_dt_exps; }

std::string strftime(const DateTime& dt, std::string_view format) {
    // %f, %z and %Z are filled here, the rest by the C library; "%%" stays a pair.
    std::string prepared;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            prepared += c;
            continue;
        }
        // Taking the next character along with the percent sign keeps "%%f" a literal pair
        // followed by "f", not a microsecond code.
        const char k = format[++i];
        if (k == 'f') {
            prepared += fmt::format("{:06d}", dt.microsecond);
        } else if (k == 'z') {
            if (dt.tz) prepared += offset_text(dt.tz->offset);
        } else if (k == 'Z') {
            if (dt.tz)
                for (char n : dt.tz->name) {
                    // The prepared text still goes through the C library, so a percent sign in a
                    // zone name is doubled to survive.
                    if (n == '%') prepared += '%';
                    prepared += n;
                }
        } else {
            prepared += '%';
            prepared += k;
        }
    }
    return c_strftime(to_tm(dt), prepared);
}

std::string detail::datetime_format_args(std::string_view desired_format, const std::optional<DateTime>& dt,
                                         fmt::format_args args) {
    std::string text(desired_format);
    for (const auto& [code, re] : compiled_rows()) text = std::regex_replace(text, re, code);
    const DateTime when = dt ? *dt : now();
    try {
        text = fmt::vformat(text, args);
    } catch (const fmt::format_error& e) {
        const std::string what = e.what();
        // fmt reports both cases with one exception type, so its message text tells a missing
        // argument from a malformed template.
        if (what.find("argument not found") != std::string::npos) throw LookupError(what);
        throw ValueError(what);
    }
    return strftime(when, text);
}

DateTime datetime_from_iso(std::string_view iso_string) {
    static const std::regex recogniser(g_dt_exps.datetime.datetime);
    const std::string s(iso_string);
    // This looser test looks at the start of the text: "hello" stops here with TypeError, while
    // "2024-13-01T10:00:00" passes and fails below with ValueError.
    if (!std::regex_search(s, recogniser, std::regex_constants::match_continuous))
        throw TypeError("String is not in ISO format");
    static const std::string base =
        R"(^(\d{4})-(1[0-2]|0[1-9]|[1-9])-(3[01]|[12]\d|0[1-9]|[1-9]| [1-9])T(2[0-3]|[0-1]\d|\d):([0-5]\d|\d):(6[0-1]|[0-5]\d|\d))";
    static const std::regex with_fraction(base + R"(\.([0-9]{1,6})$)");
    static const std::regex plain(base + "$");
    std::smatch m;
    int micro = 0;
    if (std::regex_match(s, m, with_fraction)) {
        std::string frac = m[7].str();
        // The digits are padded on the right to microseconds: ".5" becomes "500000". The pattern
        // allows one to six digits, so the padding count cannot drop below zero.
        frac.append(6 - frac.size(), '0');
        micro = std::stoi(frac);
    } else if (!std::regex_match(s, m, plain)) {
        throw ValueError(fmt::format("time data '{}' does not match format '%Y-%m-%dT%H:%M:%S'", s));
    }
    DateTime dt{std::stoi(m[1].str()), std::stoi(m[2].str()), std::stoi(m[3].str()), std::stoi(m[4].str()),
                std::stoi(m[5].str()),  std::stoi(m[6].str()), micro,                 std::nullopt};
    if (dt.year < 1) throw ValueError(fmt::format("year {} is out of range", dt.year));
    // The pattern accepts day 31 in any month; 2023-02-29 is caught here.
    if (dt.day > days_in_month(dt.year, dt.month)) throw ValueError("day is out of range for month");
    // The pattern also lets seconds 60 and 61 through.
    if (dt.second > 59) throw ValueError("second must be in 0..59");
    return dt;
}

DateTime now(bool utc, std::optional<TimeZone> tz) {
    const auto tp = std::chrono::system_clock::now();
    // The `utc` flag wins when a zone is given as well.
    if (utc) return from_time(tp, false);
    if (tz) {
        // Shifting the instant and splitting it as UTC gives the zone's wall clock whatever the
        // process's own zone: 23:30 UTC with an offset of 3600 s gives 00:30 the next day.
        DateTime dt = from_time(tp + tz->offset, false);
        dt.tz = std::move(tz);
        return dt;
    }
    return from_time(tp, true);
}

}  // namespace tarvik
