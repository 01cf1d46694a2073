/*
 * Converts between time texts and seconds in both directions. `time_to_number` first tries the
 * text as one plain number, then as colon-separated parts with an optional fraction, and logs bad
 * pieces instead of throwing. In the other direction, durations of different units are brought to
 * microseconds and formatted by `timedelta_text`. The overload for std::any finds the held
 * duration type by trying a fixed list, then hands the value to the same template.
 */
#include "korvane/probe/time_texts.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>
#include <typeinfo>

#include "korvane/base/language.h"
#include "korvane/base/log.h"
#include "korvane/models/record.h"
#include "tarvik/log.h"
#include "tarvik/string_manipulation_text.h"

namespace korvane {

namespace {

// A decimal number as a whole text ("90", "-1.5", "1e3"), blanks around allowed.
std::optional<double> plain_number(std::string_view s) {
    s = tarvik::text::strip(s);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // from_chars would accept the minus in "+-5" once the plus is gone, so a second sign is
        // refused here.
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Leftover characters make the text no plain number, which sends "2:03" on to the colon
    // reading. "inf" and "nan" are refused too.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

double time_to_number(std::string_view text) {
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    // A plain number skips the splitting below, so "-1.5" and "1e3" work although the parts
    // reading has no place for them.
    if (auto v = plain_number(text)) return *v;

    const auto first_point = text.find('.');
    const std::string_view base = text.substr(0, first_point);
    double total = 0;
    if (first_point != std::string_view::npos) {
        const std::string_view rest = text.substr(first_point + 1);
        // More than one point drops the fraction: "7.2.3" reads as 7.
        if (rest.find('.') == std::string_view::npos) {
            // One point: the digits after it are the decimal fraction ("05" = 0.05).
            const bool digits = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](unsigned char c) {
                return std::isdigit(c);
            });
            if (!digits) {
                log().info(t("bad micro value"));
                // A bad fraction voids the whole text, so "1:02.5a" gives 0 and not 62.
                return 0;
            }
            total = *plain_number("0." + std::string(rest));
        }
    }

    // Seconds, minutes, hours... from the right. A bad piece ends the reading:
    // what stands left of it has lost its place and counts nothing either.
    double weight = 1;
    // "1:01:01" adds 1 * 1, then 1 * 60, then 1 * 3600, which makes 3661. In "1:x:30" the 30
    // counts, "x" ends the loop and the 1 is not reached.
    std::string_view remaining = base;
    while (true) {
        const auto colon = remaining.rfind(':');
        const std::string_view piece =
            colon == std::string_view::npos ? remaining : remaining.substr(colon + 1);
        const auto value = records::parse_whole(piece);
        if (!value) {
            log().info(fmt::format("{}: {}", t("Not a valid int for time conversion"), piece));
            break;
        }
        total += static_cast<double>(*value) * weight;
        weight *= 60;
        if (colon == std::string_view::npos) break;
        remaining = remaining.substr(0, colon);
    }
    return total;
}

namespace detail {

// Minus one second becomes day -1 plus 86399 seconds: "-1 day, 23:59:59". 90061 seconds become "1
// day, 1:01:01".
std::string timedelta_text(std::chrono::microseconds d) {
    constexpr long long us_per_day = 86'400'000'000LL;
    const long long us = d.count();
    long long days = us / us_per_day;
    // Integer division rounds toward zero, so a negative remainder means the day count is one too
    // high.
    if (us % us_per_day < 0) --days;  // floor, so the rest is never negative
    const long long seconds = (us - days * us_per_day) / 1'000'000;
    std::string text = fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
    if (days != 0) text = fmt::format("{} {}, {}", days, (days == 1 || days == -1) ? "day" : "days", text);
    return text;
}

}  // namespace detail

namespace {

std::string type_name(const std::any& value) {
    if (!value.has_value()) return "nothing";
    const char* mangled = value.type().name();
    int status = 0;
    // __cxa_demangle returns memory from malloc, hence free as the deleter. If it fails, the
    // mangled name is used.
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                      &std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(mangled);
}

template <class D>
bool held(const std::any& value, std::string& out) {
    // any_cast matches the exact type only, so each unit needs its own try: held seconds are not
    // found as milliseconds. The call below picks the duration template, not the std::any
    // overload, and so does not recurse.
    if (const auto* d = std::any_cast<D>(&value)) {
        out = timedelta_to_str(*d);
        return true;
    }
    return false;
}

}  // namespace

std::string timedelta_to_str(const std::any& value) {
    using namespace std::chrono;
    std::string out;
    if (held<nanoseconds>(value, out) || held<microseconds>(value, out) || held<milliseconds>(value, out) ||
        held<seconds>(value, out) || held<minutes>(value, out) || held<hours>(value, out) ||
        held<days>(value, out) || held<duration<double>>(value, out) ||
        held<system_clock::duration>(value, out) || held<steady_clock::duration>(value, out))
        return out;
    log().warning("Wanted timedelta found but found " + type_name(value));
    return "N/A";
}

}  // namespace korvane
